#include "forms/C_PesquisaGlobal2.h"

#include "forms/C_PesquisaGlobal5Model.h"
#include "forms/C_PesquisaGlobalModel.h"
#include "forms/C_PesquisaGlobalUi.h"

using namespace ui;
using pesquisa::ui_util::Ampulheta;
using pesquisa::ui_util::BotaoBarra;
using pesquisa::ui_util::Novo;

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(TComponent* AOwner) : TForm(AOwner) {
    SetName("F_PesquisaGlobal2");
    SetCaption("Pesquisa ");
    SetClientSize(705, 440);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);

    Query = std::make_unique<db::TQuery>();
    Query->Name = "Query";
    Query->SetDatabaseName("Data_Base");
    DataSource1 = std::make_unique<db::TDataSource>();
    DataSource1->Name = "DataSource1";
    DataSource1->SetDataSet(Query.get());

    // white tool strip
    Panel_ToolBar = Novo<TPanel>(this, this, "Panel_ToolBar");
    Panel_ToolBar->SetAlign(alTop);
    Panel_ToolBar->SetHeight(37);
    Panel_ToolBar->SetBevelOuter(bvNone);
    Panel_ToolBar->SetColor(clWhite);
    Panel_ToolBar->SetCaption("");
    Bevel_Panel = Novo<TBevel>(this, Panel_ToolBar, "Bevel_Panel");
    Bevel_Panel->SetAlign(alBottom);
    Bevel_Panel->SetHeight(2);
    Bevel_Panel->SetShape(bsBottomLine);
    Panel_TopToolBar = Novo<TPanel>(this, Panel_ToolBar, "Panel_TopToolBar");
    Panel_TopToolBar->SetAlign(alClient);
    Panel_TopToolBar->SetBevelOuter(bvNone);
    Panel_TopToolBar->SetColor(clWhite);
    Panel_TopToolBar->SetCaption("");
    ToolBar1 = Novo<TToolBar>(this, Panel_TopToolBar, "ToolBar1");
    ToolBar1->SetAlign(alClient);
    ToolBar1->SetTransparent(true);
    ToolBar1->SetButtonHeight(30);
    ToolBar1->SetButtonWidth(70);
    B_OK = BotaoBarra(this, ToolBar1, "B_OK", "&OK", 0);
    B_Cancela = BotaoBarra(this, ToolBar1, "B_Cancela", "&Cancela", 70);
    ToolButton1 = Novo<TToolButton>(this, ToolBar1, "ToolButton1");
    ToolButton1->SetWidth(8);
    B_Tabela = BotaoBarra(this, ToolBar1, "B_Tabela", "&Tabela", 148);
    B_Tabela->SetVisible(false);

    // search strip: column, operator, text and the search button; the case modes under them
    Panel1 = Novo<TPanel>(this, this, "Panel1");
    Panel1->SetAlign(alTop);
    Panel1->SetHeight(51);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetCaption("");
    ComboBox1 = Novo<TComboBox>(this, Panel1, "ComboBox1");
    ComboBox1->SetStyle(csDropDownList);
    ComboBox1->SetBounds(8, 4, 145, 21);
    ComboBox2 = Novo<TComboBox>(this, Panel1, "ComboBox2");
    ComboBox2->SetStyle(csDropDownList);
    ComboBox2->SetBounds(158, 4, 95, 21);
    TFont negrito;
    negrito.Bold = true;
    ComboBox2->SetFont(negrito);
    ComboBox2->SetItems(std::vector<std::string>(pesquisa::kOperadores2.begin(), pesquisa::kOperadores2.end()));
    Word_Search = Novo<TEdit>(this, Panel1, "Word_Search");
    Word_Search->SetBounds(258, 4, 340, 21);
    B_Pesquisa = Novo<TSpeedButton>(this, Panel1, "B_Pesquisa");
    B_Pesquisa->SetCaption("&Pesquisar");
    pesquisa::ui_util::GlifoLupa(B_Pesquisa);
    B_Pesquisa->SetBounds(604, 2, 93, 25);
    RadioMaiuscula = Novo<TRadioButton>(this, Panel1, "RadioMaiuscula");
    RadioMaiuscula->SetCaption("&Maiúsculas");
    RadioMaiuscula->SetBounds(8, 29, 100, 18);
    RadioMaiuscula->SetChecked(true);
    RadioMinuscula = Novo<TRadioButton>(this, Panel1, "RadioMinuscula");
    RadioMinuscula->SetCaption("Mi&núsculas");
    RadioMinuscula->SetBounds(112, 29, 100, 18);
    RadioIdentico = Novo<TRadioButton>(this, Panel1, "RadioIdentico");
    RadioIdentico->SetCaption("&Idêntico");
    RadioIdentico->SetBounds(216, 29, 100, 18);
    ComboBox1->SetTabOrder(0);
    ComboBox2->SetTabOrder(1);
    Word_Search->SetTabOrder(2);
    RadioMaiuscula->SetTabOrder(3);
    RadioMinuscula->SetTabOrder(4);
    RadioIdentico->SetTabOrder(5);

    DBGrid1 = Novo<TDBGrid>(this, this, "DBGrid1");
    DBGrid1->SetAlign(alClient);
    DBGrid1->SetDataSource(DataSource1.get());
    DBGrid1->SetReadOnly(true);
    DBGrid1->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs | dgTitleClick |
                        dgTitleHotTrack);
    DBGrid1->SetTitleFont(negrito);

    PopupMenu1 = Novo<TPopupMenu>(this, nullptr, "PopupMenu1");
    Pesquisar1 = PopupMenu1->AddItem("Pesquisar1", "&Pesquisar", VK_F3, [this](TObject* s) { Pesquisar1Click(s); });
    N1 = PopupMenu1->AddItem("N1", "-");
    OK1 = PopupMenu1->AddItem("OK1", "OK", VK_RETURN, [this](TObject* s) { OK1Click(s); });
    Cancela1 = PopupMenu1->AddItem("Cancela1", "Cancela", VK_ESCAPE, [this](TObject* s) { Cancela1Click(s); });
    PopupMenu2 = Novo<TPopupMenu>(this, nullptr, "PopupMenu2");
    Localizar1 = PopupMenu2->AddItem("Localizar1", "&Localizar", VK_RETURN, [this](TObject* s) { Localizar1Click(s); });
    SetPopupMenu(PopupMenu1);
    DBGrid1->SetPopupMenu(PopupMenu1);
    Panel1->SetPopupMenu(PopupMenu2);

    B_OK->OnClick = [this](TObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](TObject* s) { B_CancelaClick(s); };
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
    if (!Destroying() && DBGrid1) {
        DBGrid1->SetDataSource(nullptr);
        DBGrid1 = nullptr;
    }
    TForm::BeforeDestruction();
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2() {
    if (DBGrid1) DBGrid1->SetDataSource(nullptr);
    if (DataSource1) DataSource1->SetDataSet(nullptr);
}

std::vector<std::string> TF_PesquisaGlobal2::Linhas() const {
    const rtl::TStringList& s = Query->SQL();
    std::vector<std::string> l;
    for (int i = 0; i < s.Count(); ++i)
        l.push_back(s[i]);
    return l;
}

void TF_PesquisaGlobal2::DefineLinhas(const std::vector<std::string>& l) {
    Query->Close();
    rtl::TStringList& s = Query->SQL();
    s.Clear();
    for (const auto& x : l)
        s.Add(x);
}

rtl::Variant TF_PesquisaGlobal2::Open(const std::string& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                      pgStyle Style) {
    DefineLinhas(pesquisa::MontaSQL(SQL, ""));
    Query->Open(); // a bad statement raises to the caller; the dialog is not shown

    if (Style == C_PesquisaGlobal2::pgWordSearch) {
        B_Pesquisa->SetVisible(true);
        Panel1->SetVisible(true);
        Pesquisar1->SetEnabled(true);
        std::vector<std::string> campos;
        for (int i = 0; i < Query->FieldCount(); ++i)
            campos.push_back(Query->Fields(i)->FieldName());
        ComboBox1->SetItems(campos);
        const int campo = DefaultField - 1;
        ComboBox1->SetItemIndex(campo >= 0 && campo < ComboBox1->ItemCount() ? campo : -1);
        const int op = DefaultOperator - 1;
        ComboBox2->SetItemIndex(op >= 0 && op < ComboBox2->ItemCount() ? op : -1);
    } else {
        B_Pesquisa->SetVisible(false);
        Panel1->SetVisible(false);
        Pesquisar1->SetEnabled(false);
    }

    rtl::Variant result;
    SetModalResult(mrNone);
    if (ShowModal() == mrOk && Query->Active() && !Query->IsEmpty() && ResultField >= 1 &&
        ResultField <= Query->FieldCount())
        result = Query->Fields(ResultField - 1)->AsVariant();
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

void TF_PesquisaGlobal2::Localizar1Click(TObject*) {
    B_Pesquisa->Click();
    if (DBGrid1->CanFocus()) DBGrid1->SetFocus();
}

void TF_PesquisaGlobal2::B_PesquisaClick(TObject*) {
    Ampulheta a;
    auto l = Linhas();
    pesquisa::Caixa caixa = RadioMaiuscula->Checked()   ? pesquisa::Caixa::Maiuscula
                            : RadioMinuscula->Checked() ? pesquisa::Caixa::Minuscula
                                                        : pesquisa::Caixa::Identico;
    pesquisa::AplicaBusca(l, ComboBox1->Text(), ComboBox2->Text(), Word_Search->Text(), caixa);
    DefineLinhas(l);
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

void TF_PesquisaGlobal2::DBGrid1KeyDown(TObject*, Word& Key, TShiftState) {
    if (Key == VK_RETURN) {
        Key = 0;
        B_OK->Click();
    }
}

void TF_PesquisaGlobal2::FormShow(TObject*) {
    if (Word_Search->CanFocus()) Word_Search->SetFocus();
}

void TF_PesquisaGlobal2::DBGrid1TitleClick(TColumn* Column) {
    Ampulheta a;
    auto l = Linhas();
    pesquisa::AplicaOrdem(l, Column->FieldName);
    DefineLinhas(l);
    Query->Open();
}
