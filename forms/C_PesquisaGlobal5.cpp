/*
 * Runs a modal lookup that wraps a caller's SELECT, narrows it by one column and returns a value
 * from the accepted row. Open prepares the statement and the strip, ShowModal triggers FormShow,
 * and the value is read once the dialog has ended with mrOk. Searching and sorting rewrite
 * separate parts of the same statement and reopen it, and each opening runs QueryAfterOpen, which
 * hides the ROWID column again. A search that leaves a single row accepts it at once.
 */
#include "forms/C_PesquisaGlobal5.h"

#include "forms/C_PesquisaGlobal5Model.h"
#include "forms/C_PesquisaGlobalUi.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dispatch.h"

using namespace ui;
using pesquisa::ui_util::Ampulheta;
using pesquisa::ui_util::Novo;
namespace util = pesquisa::ui_util;

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(TComponent* AOwner) : TForm(AOwner) {
    SetName("F_PesquisaGlobal5");
    SetCaption("Pesquisa ");
    SetClientSize(540, 438);
    SetPosition(poScreenCenter);
    SetKeyPreview(false);

    util::CriaConsulta(Query, DataSource1);
    // Set before the first opening, so that the ROWID column is hidden from the start as well as
    // after each search or sort.
    Query->AfterOpen = [this](db::TDataSet* ds) { Dispatch(this, [&] { QueryAfterOpen(ds); }); };

    util::CriaBarraLocalizar(this);

    // search strip
    Panel1 = Novo<TPanel>(this, this, "Panel1");
    Panel1->SetAlign(alTop);
    Panel1->SetHeight(54);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetCaption("");
    ComboBox1 = Novo<TComboBox>(this, Panel1, "ComboBox1", csDropDownList);
    ComboBox1->SetBounds(8, 4, 145, 21);
    ComboBox2 = Novo<TComboBox>(this, Panel1, "ComboBox2", csDropDownList);
    ComboBox2->SetBounds(158, 4, 90, 21);
    std::vector<std::string> ops(pesquisa::kOperadores.begin(), pesquisa::kOperadores.end());
    // The chosen item's text is what Predicado compares or uses as the SQL operator, so these
    // strings are more than captions.
    ComboBox2->SetItems(ops);
    Word_Search = Novo<TEdit>(this, Panel1, "Word_Search");
    Word_Search->SetBounds(253, 4, 279, 21);
    util::CriaRadiosCaixa(this, Panel1, 8, 30, 104, 0, 100, 18);
    ComboBox1->SetTabOrder(0);
    ComboBox2->SetTabOrder(1);
    Word_Search->SetTabOrder(2);
    RadioMaiuscula->SetTabOrder(3);
    RadioMinuscula->SetTabOrder(4);
    RadioIdentico->SetTabOrder(5);

    DBGrid1 = util::CriaGrade(this, DataSource1.get());

    util::CriaMenus(this, "&Localizar", &TF_PesquisaGlobal5::Localizar1, "Localizar1", "Localizar",
                    &TF_PesquisaGlobal5::Localizar1Click);
    SetPopupMenu(PopupMenu1);
    DBGrid1->SetPopupMenu(PopupMenu1);
    Word_Search->SetPopupMenu(PopupMenu2);

    DBGrid1->OnDblClick = [this](TObject* s) { DBGrid1DblClick(s); };
    DBGrid1->OnTitleClick = [this](TColumn* c) { DBGrid1TitleClick(c); };
    Word_Search->OnChange = [this](TObject* s) { Word_SearchChange(s); };
    Word_Search->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { Word_SearchKeyDown(s, k, sh); };
    OnShow = [this](TObject* s) { FormShow(s); };
    SetActiveControl(Word_Search);
}

// The grid lets go of the query before the owned controls are freed.
void TF_PesquisaGlobal5::BeforeDestruction() {
    if (!Destroying()) util::SoltaGrade(DBGrid1);
    TForm::BeforeDestruction();
}

// The members Query and DataSource1 are destroyed right after this body and before the TForm part,
// so the grid and the data source must drop their references first.
TF_PesquisaGlobal5::~TF_PesquisaGlobal5() {
    if (DBGrid1) DBGrid1->SetDataSource(nullptr);
    if (DataSource1) DataSource1->SetDataSet(nullptr);
}

// DefaultField and ResultField both count the result's columns from 1 with ROWID included.
// DefaultOperator counts from 1 in kOperadores, so 3 preselects Contendo. OrderField may be empty,
// which leaves the rows without an added sort.
rtl::Variant TF_PesquisaGlobal5::Open(const std::string& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                      pgStyle Style, const std::string& OrderField) {
    Query->Close();
    util::DefineLinhasSql(*Query, pesquisa::MontaSQL(SQL, OrderField));
    Query->Open(); // a bad statement raises to the caller; the dialog is not shown

    if (Style == pgWordSearch) {
        B_Localiza->SetVisible(true);
        Panel1->SetVisible(true);
        Pesquisar1->SetEnabled(true);
        // ROWID is left out of the list while DefaultField still counts it; ColunasBusca makes the
        // correction.
        auto lista = pesquisa::ColunasBusca(util::NomesCampos(*Query), DefaultField);
        ComboBox1->SetItems(lista.nomes);
        ComboBox1->SetItemIndex(lista.selecionado);
        ComboBox2->SetItemIndex(util::ItemOuNenhum(DefaultOperator, ComboBox2->ItemCount()));
        // FormShow reads the tag to decide where the focus goes: 1 for the search box, 0 for the
        // grid.
        SetTag(1);
    } else {
        B_Localiza->SetVisible(false);
        Panel1->SetVisible(false);
        Pesquisar1->SetEnabled(false);
        SetTag(0);
    }

    rtl::Variant result;
    SetModalResult(mrNone);
    // The query must still be open here, on the row the user accepted. A hidden ROWID field stays
    // in the row, so ResultField can name it.
    if (ShowModal() == mrOk) result = util::ValorColuna(*Query, ResultField);
    Query->Close();
    return result;
}

// A plain forward for callers. The search reaches pesquisa::Predicado through AplicaBusca, so a
// change made here would not alter it.
std::string TF_PesquisaGlobal5::Predicado(const std::string& operador, const std::string& valor) {
    return pesquisa::Predicado(operador, valor);
}

// Ends the modal loop with mrOk; double click, menu and a single search hit all arrive here.
void TF_PesquisaGlobal5::B_OKClick(TObject*) {
    SetModalResult(mrOk);
}
void TF_PesquisaGlobal5::B_CancelaClick(TObject*) {
    SetModalResult(mrCancel);
}
void TF_PesquisaGlobal5::DBGrid1DblClick(TObject*) {
    B_OKClick(B_OK);
}
void TF_PesquisaGlobal5::DBGrid3D1DblClick(TObject*) {
    B_OKClick(B_OK);
}
void TF_PesquisaGlobal5::OK1Click(TObject*) {
    B_OKClick(B_OK);
}
void TF_PesquisaGlobal5::Cancela1Click(TObject*) {
    B_CancelaClick(B_Cancela);
}
void TF_PesquisaGlobal5::Pesquisar1Click(TObject*) {
    B_LocalizaClick(B_Localiza);
}

// Moves on to the grid after the search, so the user can walk the hits with the keyboard.
void TF_PesquisaGlobal5::Localizar1Click(TObject*) {
    B_LocalizaClick(B_Localiza);
    if (DBGrid1->CanFocus()) DBGrid1->SetFocus();
}

// The inner block ends the Ampulheta before the dialog can close. Menu and Enter call this method
// directly, so the button's enabled state does not hold them back.
void TF_PesquisaGlobal5::B_LocalizaClick(TObject*) {
    {
        Ampulheta a;
        auto l = util::LinhasSql(*Query);
        pesquisa::AplicaBusca(l, ComboBox1->Text(), ComboBox2->Text(), Word_Search->Text(),
                              util::CaixaEscolhida(*this));
        util::DefineLinhasSql(*Query, l);
        Query->Open();
    }
    // one row closes the dialog with it; several leave the first one current
    if (util::LinhaUnica(*Query)) B_OKClick(B_OK);
}

void TF_PesquisaGlobal5::Word_SearchChange(TObject*) {
    B_Localiza->SetEnabled(!Word_Search->Text().empty());
}

void TF_PesquisaGlobal5::Word_SearchKeyDown(TObject*, Word& Key, TShiftState) {
    if (Key == VK_RETURN) {
        Key = 0; // the search box's menu has Enter too: search once
        B_LocalizaClick(B_Localiza);
    }
}

void TF_PesquisaGlobal5::FormShow(TObject*) {
    if (Tag() == 1) {
        if (Word_Search->CanFocus()) Word_Search->SetFocus();
        Word_Search->SelectAll();
    } else if (DBGrid1->CanFocus()) {
        DBGrid1->SetFocus();
    }
}

// AplicaOrdem cuts the lines from the ORDER BY marker on, so the search condition above it stays.
// The sort is ascending each time, also on a second click of the same title.
void TF_PesquisaGlobal5::DBGrid1TitleClick(TColumn* Column) {
    Ampulheta a;
    auto l = util::LinhasSql(*Query);
    pesquisa::AplicaOrdem(l, Column->FieldName);
    util::DefineLinhasSql(*Query, l);
    Query->Open();
}

// Hides the field without removing it: the value remains readable by position, and the grid is
// refreshed to drop the column.
void TF_PesquisaGlobal5::QueryAfterOpen(db::TDataSet* DataSet) {
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        if (pesquisa::EhRowId(DataSet->Fields(i)->FieldName())) DataSet->Fields(i)->SetVisible(false);
    DBGrid1->Refresh();
}

void TF_PesquisaGlobal5::B_SairClick(TObject*) {
    Close();
}
void TF_PesquisaGlobal5::B_SairClick2(TObject*) {
    Close();
}
