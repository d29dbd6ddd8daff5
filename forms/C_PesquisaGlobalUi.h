#pragma once
// The pieces the lookup dialogs share: the tool strip, the query and its grid, the menus, the case modes of the
// search strip and the handling of the statement's lines.
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "forms/C_PesquisaGlobal5Model.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/Variant.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace pesquisa::ui_util {

// Hourglass while a statement is rebuilt and reopened; the default cursor again afterwards, also on failure.
struct Ampulheta {
    Ampulheta() { ui::Screen->SetCursor(ui::crHourGlass); }
    ~Ampulheta() { ui::Screen->SetCursor(ui::crDefault); }
    Ampulheta(const Ampulheta&) = delete;
    Ampulheta& operator=(const Ampulheta&) = delete;
};

template <class T, class... Args>
T* Novo(ui::TComponent* owner, ui::TWinControl* parent, const std::string& name, Args&&... args) {
    T* c = new T(owner, std::forward<Args>(args)...);
    c->SetName(name);
    if constexpr (std::is_base_of_v<ui::TControl, T>) {
        if (parent) c->SetParent(parent);
    }
    return c;
}

// Flat tool-strip button with the navy bold caption of the dialogs' tool strips.
inline ui::TSpeedButton* BotaoBarra(ui::TForm* owner, ui::TWinControl* parent, const std::string& name,
                                    const std::string& caption, int left, int width = 70) {
    auto* b = Novo<ui::TSpeedButton>(owner, parent, name);
    b->SetCaption(caption);
    b->SetFlat(true);
    ui::TFont f;
    f.Color = ui::clNavy;
    f.Bold = true;
    b->SetFont(f);
    b->SetBounds(left, 2, width, 30);
    return b;
}

// Puts a picture drawn by `desenho` (16 by 16) on a speed button, beside its caption when it has one.
template <class Desenho> void Glifo(ui::TSpeedButton* b, Desenho desenho) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        desenho(p);
    }
    auto* w = static_cast<QToolButton*>(b->Widget());
    w->setIcon(QIcon(pm));
    w->setToolButtonStyle(b->Caption().empty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

// The magnifier of the search buttons.
inline void GlifoLupa(ui::TSpeedButton* b) {
    Glifo(b, [](QPainter& p) {
        p.setPen(QPen(QColor(40, 60, 120), 2));
        p.setBrush(QColor(220, 235, 250));
        p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
        p.setPen(QPen(QColor(90, 60, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
    });
}

// The tool bar lines its controls up by their Left, and each new control starts at 0 and shifts the others: once
// all are on the bar, they are put back at their places from left to right, in the order they were created.
void PoeNaOrdem(std::initializer_list<std::pair<ui::TControl*, int>> controles);

// The white strip on top: its panel, the line under it, the inner panel and the tool bar named `nomeBarra`
// (buttons 70 by 30), all named as the dialogs' forms name them.
struct BarraTopo {
    ui::TPanel* painel;
    ui::TBevel* linha;
    ui::TPanel* interno;
    ui::TToolBar* barra;
};
BarraTopo MontaBarraTopo(ui::TForm* form, const std::string& nomeBarra);

// The same strip put in the dialog's fields Panel_ToolBar, Bevel_Panel and Panel_TopToolBar; gives the tool bar.
template <class Dialogo> ui::TToolBar* CriaBarraTopo(Dialogo* d, const std::string& nomeBarra) {
    const BarraTopo b = MontaBarraTopo(d, nomeBarra);
    d->Panel_ToolBar = b.painel;
    d->Bevel_Panel = b.linha;
    d->Panel_TopToolBar = b.interno;
    return b.barra;
}

// The tool strip of the dialogs searched from their strip: OK and Cancela (calling the dialog's B_OKClick and
// B_CancelaClick), the gap ToolButton1 and the hidden Tabela, in ToolBar1.
template <class Dialogo> void CriaBarraPesquisar(Dialogo* d) {
    d->ToolBar1 = CriaBarraTopo(d, "ToolBar1");
    d->B_OK = BotaoBarra(d, d->ToolBar1, "B_OK", "&OK", 0);
    d->B_Cancela = BotaoBarra(d, d->ToolBar1, "B_Cancela", "&Cancela", 70);
    d->ToolButton1 = Novo<ui::TToolButton>(d, d->ToolBar1, "ToolButton1");
    d->ToolButton1->SetStyle(ui::tbsSeparator); // a plain gap after Cancela
    d->ToolButton1->SetBounds(140, 0, 8, 30);
    d->B_Tabela = BotaoBarra(d, d->ToolBar1, "B_Tabela", "&Tabela", 148);
    d->B_Tabela->SetVisible(false);
    PoeNaOrdem({{d->B_OK, 0}, {d->B_Cancela, 70}, {d->ToolButton1, 140}, {d->B_Tabela, 148}});
    d->B_OK->OnClick = [d](ui::TObject* s) { d->B_OKClick(s); };
    d->B_Cancela->OnClick = [d](ui::TObject* s) { d->B_CancelaClick(s); };
}

// The tool strip of the dialogs searched from a Localizar button: OK, Cancela, the divider ToolButton2, Localizar
// (off until there is a text) and the hidden Tabela in ToolBar2, the margin Panel2 on the right; the buttons call
// the dialog's B_OKClick, B_CancelaClick and B_LocalizaClick.
template <class Dialogo> void CriaBarraLocalizar(Dialogo* d) {
    d->ToolBar2 = CriaBarraTopo(d, "ToolBar2");
    d->B_OK = BotaoBarra(d, d->ToolBar2, "B_OK", "&OK", 0);
    d->B_Cancela = BotaoBarra(d, d->ToolBar2, "B_Cancela", "&Cancela", 70);
    d->ToolButton2 = Novo<ui::TToolButton>(d, d->ToolBar2, "ToolButton2");
    d->ToolButton2->SetBounds(140, 0, 8, 30); // the divider between Cancela and Localizar
    d->B_Localiza = BotaoBarra(d, d->ToolBar2, "B_Localiza", "&Localizar", 148);
    d->B_Localiza->SetHint("Localiza um registro");
    d->B_Localiza->SetShowHint(true);
    d->B_Localiza->SetEnabled(false);
    d->B_Tabela = BotaoBarra(d, d->ToolBar2, "B_Tabela", "&Tabela", 218);
    d->B_Tabela->SetVisible(false);
    PoeNaOrdem({{d->B_OK, 0}, {d->B_Cancela, 70}, {d->ToolButton2, 140}, {d->B_Localiza, 148}, {d->B_Tabela, 218}});
    d->Panel2 = Novo<ui::TPanel>(d, d->Panel_TopToolBar, "Panel2");
    d->Panel2->SetAlign(ui::alRight);
    d->Panel2->SetWidth(10);
    d->Panel2->SetBevelOuter(ui::bvNone);
    d->Panel2->SetColor(ui::clWhite);
    d->Panel2->SetCaption("");
    d->B_OK->OnClick = [d](ui::TObject* s) { d->B_OKClick(s); };
    d->B_Cancela->OnClick = [d](ui::TObject* s) { d->B_CancelaClick(s); };
    d->B_Localiza->OnClick = [d](ui::TObject* s) { d->B_LocalizaClick(s); };
}

// "Query" on the alias "Data_Base" and "DataSource1" over it.
void CriaConsulta(std::unique_ptr<db::TQuery>& query, std::unique_ptr<db::TDataSource>& fonte);

// The read-only grid over the query, filling the form, titles in bold and clickable.
ui::TDBGrid* CriaGrade(ui::TForm* form, db::TDataSource* fonte);

// The grid's menu (search, OK on Enter, cancel on Esc) and the search strip's menu with its one item.
struct Menus {
    ui::TPopupMenu* grade;
    ui::TMenuItem* pesquisar;
    ui::TMenuItem* separador;
    ui::TMenuItem* ok;
    ui::TMenuItem* cancela;
    ui::TPopupMenu* faixa;
    ui::TMenuItem* localizar;
};
struct AcoesMenus {
    std::string legendaPesquisar; // caption of the grid menu's search item
    std::string nomeLocalizar;    // name and caption of the strip menu's item
    std::string legendaLocalizar;
    ui::TNotifyEvent pesquisar, ok, cancela, localizar;
};
Menus MontaMenus(ui::TForm* form, const AcoesMenus& acoes);

// The same menus put in the dialog's fields PopupMenu1, Pesquisar1, N1, OK1, Cancela1 and PopupMenu2, the strip
// menu's item in `itemFaixa`; the grid menu's items call the dialog's Pesquisar1Click, OK1Click and Cancela1Click,
// the strip menu's item calls `acaoFaixa`.
template <class Dialogo>
void CriaMenus(Dialogo* d, const std::string& legendaPesquisar, ui::TMenuItem* Dialogo::*itemFaixa,
               const std::string& nomeFaixa, const std::string& legendaFaixa,
               void (Dialogo::*acaoFaixa)(ui::TObject*)) {
    AcoesMenus a;
    a.legendaPesquisar = legendaPesquisar;
    a.nomeLocalizar = nomeFaixa;
    a.legendaLocalizar = legendaFaixa;
    a.pesquisar = [d](ui::TObject* s) { d->Pesquisar1Click(s); };
    a.ok = [d](ui::TObject* s) { d->OK1Click(s); };
    a.cancela = [d](ui::TObject* s) { d->Cancela1Click(s); };
    a.localizar = [d, acaoFaixa](ui::TObject* s) { (d->*acaoFaixa)(s); };
    const Menus m = MontaMenus(d, a);
    d->PopupMenu1 = m.grade;
    d->Pesquisar1 = m.pesquisar;
    d->N1 = m.separador;
    d->OK1 = m.ok;
    d->Cancela1 = m.cancela;
    d->PopupMenu2 = m.faixa;
    d->*itemFaixa = m.localizar;
}

// The three case modes (upper case checked), laid out from (left, top) one step apart.
struct RadiosCaixa {
    ui::TRadioButton* maiuscula;
    ui::TRadioButton* minuscula;
    ui::TRadioButton* identico;
};
RadiosCaixa MontaRadiosCaixa(ui::TForm* form, ui::TWinControl* parent, int left, int top, int passoX, int passoY,
                             int largura, int altura);
pesquisa::Caixa CaixaEscolhida(const ui::TRadioButton* maiuscula, const ui::TRadioButton* minuscula);

// The same buttons put in the dialog's fields RadioMaiuscula, RadioMinuscula and RadioIdentico.
template <class Dialogo>
void CriaRadiosCaixa(Dialogo* d, ui::TWinControl* parent, int left, int top, int passoX, int passoY, int largura,
                     int altura) {
    const RadiosCaixa r = MontaRadiosCaixa(d, parent, left, top, passoX, passoY, largura, altura);
    d->RadioMaiuscula = r.maiuscula;
    d->RadioMinuscula = r.minuscula;
    d->RadioIdentico = r.identico;
}
// The case mode the dialog's buttons choose.
template <class Dialogo> pesquisa::Caixa CaixaEscolhida(const Dialogo& d) {
    return CaixaEscolhida(d.RadioMaiuscula, d.RadioMinuscula);
}

// The statement's lines, and a new text for them (closing the query, as editing the statement does).
std::vector<std::string> LinhasSql(const db::TQuery& q);
void DefineLinhasSql(db::TQuery& q, const std::vector<std::string>& linhas);

// Names of the open query's columns, in order.
std::vector<std::string> NomesCampos(db::TQuery& q);

// Index (0-based) of the list item numbered `item` from 1, or -1 when there is no such item.
int ItemOuNenhum(int item, int quantidade);

// Column `coluna` (1-based) of the current row, Null when the query is closed, empty or has no such column.
rtl::Variant ValorColuna(db::TQuery& q, int coluna);

// The single-hit rule after a search: false when nothing was found; with one row that row is current and the
// answer is true; with several the first one is current and the search stops there (Abort).
bool LinhaUnica(db::TQuery& q);

// The grid lets go of the query before the owned controls are freed; the pointer is cleared.
void SoltaGrade(ui::TDBGrid*& grade);

} // namespace pesquisa::ui_util
