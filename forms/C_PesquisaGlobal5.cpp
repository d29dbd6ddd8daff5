#include "forms/C_PesquisaGlobal5.h"

#include "forms/C_PesquisaGlobal5Model.h"

#include <type_traits>
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dispatch.h"

using namespace ui;

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

namespace {

// Hourglass while the statement is rebuilt and reopened; the default cursor again afterwards, also on failure.
struct Ampulheta {
    Ampulheta() { Screen->SetCursor(crHourGlass); }
    ~Ampulheta() { Screen->SetCursor(crDefault); }
};

template <class T> T* Novo(TComponent* owner, TWinControl* parent, const std::string& name) {
    T* c = new T(owner);
    c->SetName(name);
    if constexpr (std::is_base_of_v<TControl, T>) {
        if (parent) c->SetParent(parent);
    }
    return c;
}

TSpeedButton* Botao(TForm* owner, TWinControl* parent, const std::string& name, const std::string& caption, int left) {
    auto* b = Novo<TSpeedButton>(owner, parent, name);
    b->SetCaption(caption);
    b->SetFlat(true);
    TFont f;
    f.Color = clNavy;
    f.Bold = true;
    b->SetFont(f);
    b->SetBounds(left, 2, 70, 30);
    return b;
}

} // namespace

TF_PesquisaGlobal5::TF_PesquisaGlobal5(TComponent* AOwner) : TForm(AOwner) {
    SetName("F_PesquisaGlobal5");
    SetCaption("Pesquisa ");
    SetClientSize(540, 438);
    SetPosition(poScreenCenter);
    SetKeyPreview(false);

    Query = std::make_unique<db::TQuery>();
    Query->Name = "Query";
    Query->SetDatabaseName("Data_Base");
    Query->AfterOpen = [this](db::TDataSet* ds) { Dispatch(this, [&] { QueryAfterOpen(ds); }); };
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
    ToolBar2 = Novo<TToolBar>(this, Panel_TopToolBar, "ToolBar2");
    ToolBar2->SetAlign(alClient);
    ToolBar2->SetTransparent(true);
    ToolBar2->SetButtonHeight(30);
    ToolBar2->SetButtonWidth(70);
    B_OK = Botao(this, ToolBar2, "B_OK", "&OK", 0);
    B_Cancela = Botao(this, ToolBar2, "B_Cancela", "&Cancela", 70);
    ToolButton2 = Novo<TToolButton>(this, ToolBar2, "ToolButton2");
    ToolButton2->SetWidth(8);
    B_Localiza = Botao(this, ToolBar2, "B_Localiza", "&Localizar", 148);
    B_Localiza->SetHint("Localiza um registro");
    B_Localiza->SetShowHint(true);
    B_Localiza->SetEnabled(false);
    B_Tabela = Botao(this, ToolBar2, "B_Tabela", "&Tabela", 218);
    B_Tabela->SetVisible(false);
    Panel2 = Novo<TPanel>(this, Panel_TopToolBar, "Panel2");
    Panel2->SetAlign(alRight);
    Panel2->SetWidth(10);
    Panel2->SetBevelOuter(bvNone);
    Panel2->SetColor(clWhite);
    Panel2->SetCaption("");

    // search strip
    Panel1 = Novo<TPanel>(this, this, "Panel1");
    Panel1->SetAlign(alTop);
    Panel1->SetHeight(54);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetCaption("");
    ComboBox1 = Novo<TComboBox>(this, Panel1, "ComboBox1");
    ComboBox1->SetStyle(csDropDownList);
    ComboBox1->SetBounds(8, 4, 145, 21);
    ComboBox2 = Novo<TComboBox>(this, Panel1, "ComboBox2");
    ComboBox2->SetStyle(csDropDownList);
    ComboBox2->SetBounds(158, 4, 90, 21);
    std::vector<std::string> ops(pesquisa::kOperadores.begin(), pesquisa::kOperadores.end());
    ComboBox2->SetItems(ops);
    Word_Search = Novo<TEdit>(this, Panel1, "Word_Search");
    Word_Search->SetBounds(253, 4, 279, 21);
    RadioMaiuscula = Novo<TRadioButton>(this, Panel1, "RadioMaiuscula");
    RadioMaiuscula->SetCaption("&Maiúsculas");
    RadioMaiuscula->SetBounds(8, 30, 100, 18);
    RadioMaiuscula->SetChecked(true);
    RadioMinuscula = Novo<TRadioButton>(this, Panel1, "RadioMinuscula");
    RadioMinuscula->SetCaption("Mi&núsculas");
    RadioMinuscula->SetBounds(112, 30, 100, 18);
    RadioIdentico = Novo<TRadioButton>(this, Panel1, "RadioIdentico");
    RadioIdentico->SetCaption("&Idêntico");
    RadioIdentico->SetBounds(216, 30, 100, 18);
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
    TFont tf;
    tf.Bold = true;
    DBGrid1->SetTitleFont(tf);

    PopupMenu1 = Novo<TPopupMenu>(this, nullptr, "PopupMenu1");
    Pesquisar1 = PopupMenu1->AddItem("Pesquisar1", "&Localizar", VK_F3, [this](TObject* s) { Pesquisar1Click(s); });
    N1 = PopupMenu1->AddItem("N1", "-");
    OK1 = PopupMenu1->AddItem("OK1", "OK", VK_RETURN, [this](TObject* s) { OK1Click(s); });
    Cancela1 = PopupMenu1->AddItem("Cancela1", "Cancela", VK_ESCAPE, [this](TObject* s) { Cancela1Click(s); });
    PopupMenu2 = Novo<TPopupMenu>(this, nullptr, "PopupMenu2");
    Localizar1 = PopupMenu2->AddItem("Localizar1", "Localizar", VK_RETURN, [this](TObject* s) { Localizar1Click(s); });
    SetPopupMenu(PopupMenu1);
    DBGrid1->SetPopupMenu(PopupMenu1);
    Word_Search->SetPopupMenu(PopupMenu2);

    B_OK->OnClick = [this](TObject* s) { B_OKClick(s); };
    B_Cancela->OnClick = [this](TObject* s) { B_CancelaClick(s); };
    B_Localiza->OnClick = [this](TObject* s) { B_LocalizaClick(s); };
    DBGrid1->OnDblClick = [this](TObject* s) { DBGrid1DblClick(s); };
    DBGrid1->OnTitleClick = [this](TColumn* c) { DBGrid1TitleClick(c); };
    Word_Search->OnChange = [this](TObject* s) { Word_SearchChange(s); };
    Word_Search->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { Word_SearchKeyDown(s, k, sh); };
    OnShow = [this](TObject* s) { FormShow(s); };
    SetActiveControl(Word_Search);
}

// The grid lets go of the query before the owned controls are freed.
void TF_PesquisaGlobal5::BeforeDestruction() {
    if (!Destroying() && DBGrid1) {
        DBGrid1->SetDataSource(nullptr);
        DBGrid1 = nullptr;
    }
    TForm::BeforeDestruction();
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() {
    if (DBGrid1) DBGrid1->SetDataSource(nullptr);
    if (DataSource1) DataSource1->SetDataSet(nullptr);
}

std::vector<std::string> TF_PesquisaGlobal5::Linhas() const {
    const rtl::TStringList& s = Query->SQL();
    std::vector<std::string> l;
    for (int i = 0; i < s.Count(); ++i)
        l.push_back(s[i]);
    return l;
}

void TF_PesquisaGlobal5::DefineLinhas(const std::vector<std::string>& l) {
    // a new text closes the query, as editing the statement does
    Query->Close();
    rtl::TStringList& s = Query->SQL();
    s.Clear();
    for (const auto& x : l)
        s.Add(x);
}

rtl::Variant TF_PesquisaGlobal5::Open(const std::string& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                      pgStyle Style, const std::string& OrderField) {
    Query->Close();
    DefineLinhas(pesquisa::MontaSQL(SQL, OrderField));
    Query->Open(); // a bad statement raises to the caller; the dialog is not shown

    if (Style == pgWordSearch) {
        B_Localiza->SetVisible(true);
        Panel1->SetVisible(true);
        Pesquisar1->SetEnabled(true);
        std::vector<std::string> campos;
        for (int i = 0; i < Query->FieldCount(); ++i)
            campos.push_back(Query->Fields(i)->FieldName());
        auto lista = pesquisa::ColunasBusca(campos, DefaultField);
        ComboBox1->SetItems(lista.nomes);
        ComboBox1->SetItemIndex(lista.selecionado);
        int op = DefaultOperator - 1;
        ComboBox2->SetItemIndex(op >= 0 && op < ComboBox2->ItemCount() ? op : -1);
        SetTag(1);
    } else {
        B_Localiza->SetVisible(false);
        Panel1->SetVisible(false);
        Pesquisar1->SetEnabled(false);
        SetTag(0);
    }

    rtl::Variant result;
    SetModalResult(mrNone);
    if (ShowModal() == mrOk && Query->Active() && !Query->IsEmpty() && ResultField >= 1 &&
        ResultField <= Query->FieldCount())
        result = Query->Fields(ResultField - 1)->AsVariant();
    Query->Close();
    return result;
}

std::string TF_PesquisaGlobal5::Predicado(const std::string& operador, const std::string& valor) {
    return pesquisa::Predicado(operador, valor);
}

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

void TF_PesquisaGlobal5::Localizar1Click(TObject*) {
    B_LocalizaClick(B_Localiza);
    if (DBGrid1->CanFocus()) DBGrid1->SetFocus();
}

void TF_PesquisaGlobal5::B_LocalizaClick(TObject*) {
    {
        Ampulheta a;
        auto l = Linhas();
        pesquisa::Caixa caixa = RadioMaiuscula->Checked()   ? pesquisa::Caixa::Maiuscula
                                : RadioMinuscula->Checked() ? pesquisa::Caixa::Minuscula
                                                            : pesquisa::Caixa::Identico;
        pesquisa::AplicaBusca(l, ComboBox1->Text(), ComboBox2->Text(), Word_Search->Text(), caixa);
        DefineLinhas(l);
        Query->Open();
    }
    // one row closes the dialog with it; several leave the first one current
    if (Query->IsEmpty()) return;
    Query->First();
    int passos = 0;
    while (!Query->Eof()) {
        Query->Next();
        if (++passos >= 2) {
            Query->First();
            rtl::Abort();
        }
    }
    Query->First();
    B_OKClick(B_OK);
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

void TF_PesquisaGlobal5::DBGrid1TitleClick(TColumn* Column) {
    Ampulheta a;
    auto l = Linhas();
    pesquisa::AplicaOrdem(l, Column->FieldName);
    DefineLinhas(l);
    Query->Open();
}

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
