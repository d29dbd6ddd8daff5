/*
 * Builds the controls, menus, query and grid that the lookup dialogs have in common, and handles
 * their SQL lines and result rows. Controls are created with the form as owner and handed back as
 * bare pointers in small structs, to be copied into a dialog's fields. The query and its data
 * source belong to the caller's smart pointers instead, so the grid has to let go of them before
 * they are destroyed.
 */
#include "forms/C_PesquisaGlobalUi.h"

#include "platform/rtl/SysUtils.h"

using namespace ui;

namespace pesquisa::ui_util {

void PoeNaOrdem(std::initializer_list<std::pair<TControl*, int>> controles) {
    for (const auto& [controle, left] : controles)
        controle->SetLeft(left);
}

BarraTopo MontaBarraTopo(TForm* form, const std::string& nomeBarra) {
    BarraTopo b{};
    b.painel = Novo<TPanel>(form, form, "Panel_ToolBar");
    b.painel->SetAlign(alTop);
    b.painel->SetHeight(37);
    b.painel->SetBevelOuter(bvNone);
    b.painel->SetColor(clWhite);
    b.painel->SetCaption("");
    b.linha = Novo<TBevel>(form, b.painel, "Bevel_Panel");
    b.linha->SetAlign(alBottom);
    b.linha->SetHeight(2);
    b.linha->SetShape(bsBottomLine);
    b.interno = Novo<TPanel>(form, b.painel, "Panel_TopToolBar");
    b.interno->SetAlign(alClient);
    b.interno->SetBevelOuter(bvNone);
    b.interno->SetColor(clWhite);
    b.interno->SetCaption("");
    b.barra = Novo<TToolBar>(form, b.interno, nomeBarra);
    b.barra->SetAlign(alClient);
    b.barra->SetTransparent(true);
    b.barra->SetButtonHeight(30);
    b.barra->SetButtonWidth(70);
    return b;
}

void CriaConsulta(std::unique_ptr<db::TQuery>& query, std::unique_ptr<db::TDataSource>& fonte) {
    query = std::make_unique<db::TQuery>();
    query->Name = "Query";
    query->SetDatabaseName("Data_Base");
    fonte = std::make_unique<db::TDataSource>();
    fonte->Name = "DataSource1";
    fonte->SetDataSet(query.get());
}

TDBGrid* CriaGrade(TForm* form, db::TDataSource* fonte) {
    auto* g = Novo<TDBGrid>(form, form, "DBGrid1");
    g->SetAlign(alClient);
    g->SetDataSource(fonte);
    g->SetReadOnly(true);
    g->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs | dgTitleClick |
                  dgTitleHotTrack);
    TFont negrito;
    negrito.Bold = true;
    g->SetTitleFont(negrito);
    return g;
}

Menus MontaMenus(TForm* form, const AcoesMenus& acoes) {
    Menus m{};
    m.grade = Novo<TPopupMenu>(form, nullptr, "PopupMenu1");
    m.pesquisar = m.grade->AddItem("Pesquisar1", acoes.legendaPesquisar, VK_F3, acoes.pesquisar);
    // A caption of "-" makes this item a dividing line.
    m.separador = m.grade->AddItem("N1", "-");
    m.ok = m.grade->AddItem("OK1", "OK", VK_RETURN, acoes.ok);
    m.cancela = m.grade->AddItem("Cancela1", "Cancela", VK_ESCAPE, acoes.cancela);
    m.faixa = Novo<TPopupMenu>(form, nullptr, "PopupMenu2");
    // Enter is also the shortcut of OK1, so this item needs a menu of its own: Enter confirms in
    // one and searches in the other.
    m.localizar = m.faixa->AddItem(acoes.nomeLocalizar, acoes.legendaLocalizar, VK_RETURN, acoes.localizar);
    return m;
}

RadiosCaixa MontaRadiosCaixa(TForm* form, TWinControl* parent, int left, int top, int passoX, int passoY, int largura,
                             int altura) {
    RadiosCaixa r{};
    r.maiuscula = Novo<TRadioButton>(form, parent, "RadioMaiuscula");
    r.maiuscula->SetCaption("&Maiúsculas");
    r.maiuscula->SetBounds(left, top, largura, altura);
    r.maiuscula->SetChecked(true);
    r.minuscula = Novo<TRadioButton>(form, parent, "RadioMinuscula");
    r.minuscula->SetCaption("Mi&núsculas");
    // With top 10, passoX 0 and passoY 20 the three buttons stand at 10, 30 and 50.
    r.minuscula->SetBounds(left + passoX, top + passoY, largura, altura);
    r.identico = Novo<TRadioButton>(form, parent, "RadioIdentico");
    r.identico->SetCaption("&Idêntico");
    r.identico->SetBounds(left + 2 * passoX, top + 2 * passoY, largura, altura);
    return r;
}

// Identico is the fallback, so it is also the answer when no button is checked.
pesquisa::Caixa CaixaEscolhida(const TRadioButton* maiuscula, const TRadioButton* minuscula) {
    return maiuscula->Checked()   ? pesquisa::Caixa::Maiuscula
           : minuscula->Checked() ? pesquisa::Caixa::Minuscula
                                  : pesquisa::Caixa::Identico;
}

// Returns copies, so a caller can change the list and hand it to DefineLinhasSql, which clears the
// query's own lines before adding.
std::vector<std::string> LinhasSql(const db::TQuery& q) {
    const rtl::TStringList& s = q.SQL();
    std::vector<std::string> l;
    for (int i = 0; i < s.Count(); ++i)
        l.push_back(s[i]);
    return l;
}

void DefineLinhasSql(db::TQuery& q, const std::vector<std::string>& linhas) {
    q.Close();
    rtl::TStringList& s = q.SQL();
    s.Clear();
    for (const auto& x : linhas)
        s.Add(x);
}

std::vector<std::string> NomesCampos(db::TQuery& q) {
    std::vector<std::string> campos;
    for (int i = 0; i < q.FieldCount(); ++i)
        campos.push_back(q.Fields(i)->FieldName());
    return campos;
}

// With 3 items, 1 gives 0 and 3 gives 2, while 0 and 4 give -1; an empty list gives -1 for any
// number.
int ItemOuNenhum(int item, int quantidade) {
    const int i = item - 1;
    return i >= 0 && i < quantidade ? i : -1;
}

rtl::Variant ValorColuna(db::TQuery& q, int coluna) {
    // The query is known to be open before its rows and fields are asked for.
    if (!q.Active() || q.IsEmpty() || coluna < 1 || coluna > q.FieldCount()) return rtl::Variant();
    return q.Fields(coluna - 1)->AsVariant();
}

bool LinhaUnica(db::TQuery& q) {
    if (q.IsEmpty()) return false;
    q.First();
    int passos = 0;
    while (!q.Eof()) {
        q.Next();
        // Two steps are enough to tell one row from several, so a long result is not read through.
        // With one row the first Next reaches the end and the loop stops at 1; with two or more
        // the count reaches 2, and Abort leaves by exception, so the caller's code after this call
        // does not run.
        if (++passos >= 2) {
            q.First();
            rtl::Abort();
        }
    }
    q.First();
    return true;
}

// Nothing is deleted here, since the form owns the grid; a second call finds null and returns.
void SoltaGrade(TDBGrid*& grade) {
    if (!grade) return;
    grade->SetDataSource(nullptr);
    grade = nullptr;
}

} // namespace pesquisa::ui_util
