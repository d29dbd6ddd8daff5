/*
 * Runs a modal lookup over a caller's SELECT and hands back one column of the row the user
 * accepts. Open wraps and runs the statement, shows or hides the search strip by style and keeps
 * the query open while the dialog is up. The search and the title click share one path: take the
 * statement's lines, rewrite one clause through the model functions, put the lines back and
 * reopen, so each keeps what the other did. Accepting and cancelling just set the modal result;
 * Open reads the row after that.
 */
#include "forms/C_PesquisaGlobal2.h"

#include "forms/C_PesquisaGlobal5Model.h"
#include "forms/C_PesquisaGlobalModel.h"
#include "forms/C_PesquisaGlobalUi.h"

using namespace ui;
using pesquisa::ui_util::Ampulheta;
using pesquisa::ui_util::Novo;
namespace util = pesquisa::ui_util;

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(TComponent* AOwner) : TForm(AOwner) {
    SetName("F_PesquisaGlobal2");
    SetCaption("Pesquisa ");
    SetClientSize(705, 440);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);

    // Comes before the grid is made, because CriaGrade is handed DataSource1 further down.
    util::CriaConsulta(Query, DataSource1);

    util::CriaBarraPesquisar(this);

    // search strip: column, operator, text and the search button; the case modes under them
    Panel1 = Novo<TPanel>(this, this, "Panel1");
    Panel1->SetAlign(alTop);
    Panel1->SetHeight(51);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetCaption("");
    ComboBox1 = Novo<TComboBox>(this, Panel1, "ComboBox1", csDropDownList);
    ComboBox1->SetBounds(8, 4, 145, 21);
    ComboBox2 = Novo<TComboBox>(this, Panel1, "ComboBox2", csDropDownList);
    ComboBox2->SetBounds(158, 4, 95, 21);
    TFont negrito;
    negrito.Bold = true;
    ComboBox2->SetFont(negrito);
    // The chosen text goes as it stands to pesquisa::Predicado. Contendo, Iniciado and Finalizado
    // become LIKE patterns there and other text is used as the SQL operator itself, so a new item
    // must be one or the other. DefaultOperator picks from this list, not from kOperadores.
    ComboBox2->SetItems(std::vector<std::string>(pesquisa::kOperadores2.begin(), pesquisa::kOperadores2.end()));
    Word_Search = Novo<TEdit>(this, Panel1, "Word_Search");
    Word_Search->SetBounds(258, 4, 340, 21);
    B_Pesquisa = Novo<TSpeedButton>(this, Panel1, "B_Pesquisa");
    B_Pesquisa->SetCaption("&Pesquisar");
    util::GlifoLupa(B_Pesquisa);
    B_Pesquisa->SetBounds(604, 2, 93, 25);
    util::CriaRadiosCaixa(this, Panel1, 8, 29, 104, 0, 100, 18);
    ComboBox1->SetTabOrder(0);
    ComboBox2->SetTabOrder(1);
    Word_Search->SetTabOrder(2);
    RadioMaiuscula->SetTabOrder(3);
    RadioMinuscula->SetTabOrder(4);
    RadioIdentico->SetTabOrder(5);

    DBGrid1 = util::CriaGrade(this, DataSource1.get());

    util::CriaMenus(this, "&Pesquisar", &TF_PesquisaGlobal2::Localizar1, "Localizar1", "&Localizar",
                    &TF_PesquisaGlobal2::Localizar1Click);
    SetPopupMenu(PopupMenu1);
    DBGrid1->SetPopupMenu(PopupMenu1);
    Panel1->SetPopupMenu(PopupMenu2);

    B_Pesquisa->OnClick = [this](TObject* s) { B_PesquisaClick(s); };
    DBGrid1->OnDblClick = [this](TObject* s) { DBGrid1DblClick(s); };
    DBGrid1->OnTitleClick = [this](TColumn* c) { DBGrid1TitleClick(c); };
    DBGrid1->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { DBGrid1KeyDown(s, k, sh); };
    Word_Search->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { Word_SearchKeyDown(s, k, sh); };
    OnShow = [this](TObject* s) { FormShow(s); };
    SetActiveControl(Word_Search);
}

// The grid lets go of the query before the owned controls are freed.
void TF_PesquisaGlobal2::BeforeDestruction() {
    if (!Destroying()) util::SoltaGrade(DBGrid1);
    TForm::BeforeDestruction();
}

// Query and DataSource1 are members, so they die when this body ends, before the TForm part. The
// links are cut here so that neither the grid nor the data source is left pointing at something
// already freed.
TF_PesquisaGlobal2::~TF_PesquisaGlobal2() {
    if (DBGrid1) DBGrid1->SetDataSource(nullptr);
    if (DataSource1) DataSource1->SetDataSet(nullptr);
}

// The empty order field makes the statement end at the ORDER BY marker, so no sort is added until
// a title is clicked. Query stays open through ShowModal because the result is read from its
// current row.
rtl::Variant TF_PesquisaGlobal2::Open(const std::string& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                      pgStyle Style) {
    util::DefineLinhasSql(*Query, pesquisa::MontaSQL(SQL, ""));
    Query->Open(); // a bad statement raises to the caller; the dialog is not shown

    if (Style == C_PesquisaGlobal2::pgWordSearch) {
        B_Pesquisa->SetVisible(true);
        Panel1->SetVisible(true);
        Pesquisar1->SetEnabled(true);
        // Takes the field names unfiltered, so DefaultField matches the column's position in the
        // result with no correction.
        ComboBox1->SetItems(util::NomesCampos(*Query));
        ComboBox1->SetItemIndex(util::ItemOuNenhum(DefaultField, ComboBox1->ItemCount()));
        ComboBox2->SetItemIndex(util::ItemOuNenhum(DefaultOperator, ComboBox2->ItemCount()));
    } else {
        B_Pesquisa->SetVisible(false);
        Panel1->SetVisible(false);
        Pesquisar1->SetEnabled(false);
    }

    rtl::Variant result;
    // Drops the answer of an earlier showing, which would otherwise still be there when the form
    // is used again.
    SetModalResult(mrNone);
    if (ShowModal() == mrOk) result = util::ValorColuna(*Query, ResultField);
    Query->Close();
    return result;
}

std::string TF_PesquisaGlobal2::Predicado(const std::string& operador, const std::string& valor) {
    return pesquisa::Predicado(operador, valor);
}

void TF_PesquisaGlobal2::B_OKClick(TObject*) {
    SetModalResult(mrOk);
}
void TF_PesquisaGlobal2::B_CancelaClick(TObject*) {
    SetModalResult(mrCancel);
}
// Goes through the OK button, so that double click, menu and Enter in the grid share one way of
// accepting.
void TF_PesquisaGlobal2::DBGrid1DblClick(TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobal2::DBGrid3D1DblClick(TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobal2::OK1Click(TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobal2::Cancela1Click(TObject*) {
    B_Cancela->Click();
}
void TF_PesquisaGlobal2::Pesquisar1Click(TObject*) {
    B_Pesquisa->Click();
}

// Searches, then moves the focus to the grid so the keyboard works on the rows found. CanFocus is
// asked first because a hidden or disabled control cannot take the focus.
void TF_PesquisaGlobal2::Localizar1Click(TObject*) {
    B_Pesquisa->Click();
    if (DBGrid1->CanFocus()) DBGrid1->SetFocus();
}

// Replaces the WHERE line of the statement now in Query and reopens it; a sort chosen by title
// click stays, since AplicaBusca leaves the ORDER BY part alone.
void TF_PesquisaGlobal2::B_PesquisaClick(TObject*) {
    Ampulheta a;
    auto l = util::LinhasSql(*Query);
    pesquisa::AplicaBusca(l, ComboBox1->Text(), ComboBox2->Text(), Word_Search->Text(), util::CaixaEscolhida(*this));
    util::DefineLinhasSql(*Query, l);
    Query->Open();
}

// Kept for forms that bind it; this dialog's search button stays enabled.
void TF_PesquisaGlobal2::Word_SearchChange(TObject*) {
    B_Pesquisa->SetEnabled(!Word_Search->Text().empty());
}

void TF_PesquisaGlobal2::Word_SearchKeyDown(TObject*, Word& Key, TShiftState) {
    if (Key == VK_RETURN) {
        Key = 0; // the strip's menu has Enter too: search once
        B_Pesquisa->Click();
    }
}

// Enter accepts the current row. Zeroing the key marks it as handled, so nothing later acts on the
// same press.
void TF_PesquisaGlobal2::DBGrid1KeyDown(TObject*, Word& Key, TShiftState) {
    if (Key == VK_RETURN) {
        Key = 0;
        B_OK->Click();
    }
}

// With the pgSingle style the strip is hidden and the edit cannot take the focus, hence the test.
void TF_PesquisaGlobal2::FormShow(TObject*) {
    if (Word_Search->CanFocus()) Word_Search->SetFocus();
}

void TF_PesquisaGlobal2::DBGrid1TitleClick(TColumn* Column) {
    Ampulheta a;
    auto l = util::LinhasSql(*Query);
    pesquisa::AplicaOrdem(l, Column->FieldName);
    util::DefineLinhasSql(*Query, l);
    Query->Open();
}
