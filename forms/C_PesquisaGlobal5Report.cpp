/*
 * Runs a modal lookup that returns a list of texts: one value from the current row, or one for
 * each ticked row when multiple selection is on. The caller fills parametrosPesquisa before each
 * Open, which runs the statement, maps its fields onto a fixed set of grid columns and shows the
 * form; FormShow then makes the first search. Each search starts from the caller's statement and
 * adds the text condition, the situation condition and the sort, in that order. Ticks are edits to
 * the SEL field of the fetched rows, so reopening the query loses them unless they are put back.
 * The parameters are cleared when the dialog ends.
 */
#include "forms/C_PesquisaGlobal5Report.h"

#include "forms/C_PesquisaGlobal5Model.h"
#include "forms/C_PesquisaGlobalModel.h"
#include "forms/C_PesquisaGlobalUi.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WidgetBridge.h"

#include <map>

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

using namespace ui;
using pesquisa::ui_util::Ampulheta;
using pesquisa::ui_util::Novo;
namespace util = pesquisa::ui_util;

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {

// Packs red in the low byte, as TColor expects: RGB(10, 36, 106) gives 0x6A240A.
constexpr TColor RGB(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}
constexpr TColor kFundoSelecionado = RGB(10, 36, 106);

// Draws the view's cells with the colours the form chooses; the selection column as a check box.
class PinturaCelulas : public QStyledItemDelegate {
public:
    explicit PinturaCelulas(TF_PesquisaGlobal5Report* form, QObject* parent)
        : QStyledItemDelegate(parent), FForm(form) {}

    // Asks the form for the colours of each cell, so the rule for red and selected rows lives in
    // one place, cxGrid1DBTableView1CustomDrawCell. That method looks at the row number alone and
    // not at the column.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selecionada = option.state & QStyle::State_Selected;
        TColor fonte = clBlack, fundo = clWindow;
        FForm->cxGrid1DBTableView1CustomDrawCell(index.row(), selecionada, fonte, fundo);
        // Pen and font are changed below; save and restore keep them from reaching the next cell,
        // which is drawn with the same painter.
        p->save();
        p->fillRect(option.rect, ToQColor(fundo));
        const QString texto = index.data(Qt::DisplayRole).toString();
        if (index.column() == 0) {
            QStyleOptionButton caixa;
            const int lado = 13;
            // Centres the 13-pixel box: with the cell's centre at x = 20 it runs from 14 to 26.
            caixa.rect = QRect(option.rect.center().x() - lado / 2, option.rect.center().y() - lado / 2, lado, lado);
            // The box is ticked when the cell's text is exactly 1; an empty cell or any other text
            // draws it empty.
            caixa.state = QStyle::State_Enabled | (texto == "1" ? QStyle::State_On : QStyle::State_Off);
            caixa.palette = option.palette;
            // The option may come without a widget, in which case the application's style draws
            // the box.
            const QWidget* w = option.widget;
            (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_CheckBox, &caixa, p, w);
        } else {
            p->setPen(ToQColor(fonte));
            p->setFont(option.font);
            // A model that gives no alignment returns an invalid variant; the text then goes left
            // and vertically centred.
            const auto alinhamento = index.data(Qt::TextAlignmentRole);
            const Qt::Alignment a = alinhamento.isValid() ? Qt::Alignment(alinhamento.toInt())
                                                          : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
            p->drawText(option.rect.adjusted(3, 0, -3, 0), int(a), texto);
        }
        p->restore();
    }

private:
    // Not owned. The form must live as long as the view can still paint.
    TF_PesquisaGlobal5Report* FForm;
};

// Pictures of the selection buttons: a ticked box (1), an empty box (0), a half-filled box (-1).
void DesenhaSelecao(QPainter& p, int tipo) {
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 12, 12));
    if (tipo == 1) {
        p.setPen(QPen(QColor(10, 36, 106), 2));
        p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(6.5, 11), QPointF(11.5, 4.5)}));
    } else if (tipo == -1) {
        p.setBrush(QColor(10, 36, 106));
        p.setPen(Qt::NoPen);
        // Covers the lower right half of the box, the picture for inverting the selection.
        p.drawPolygon(QPolygonF({QPointF(2, 14), QPointF(14, 2), QPointF(14, 14)}));
    }
}

// Each button is 23 pixels wide and the callers place them at 4, 28 and 52, which leaves one pixel
// between neighbours.
TSpeedButton* BotaoSelecao(TF_PesquisaGlobal5Report* form, TWinControl* parent, const std::string& name,
                           const std::string& hint, int tipo, int left) {
    auto* b = Novo<TSpeedButton>(form, parent, name);
    b->SetFlat(true);
    b->SetHint(hint);
    b->SetShowHint(true);
    b->SetBounds(left, 1, 23, 22);
    util::Glifo(b, [tipo](QPainter& p) { DesenhaSelecao(p, tipo); });
    return b;
}

// Refuses Null instead of turning it into an empty text. In Open this means that accepting without
// a current row, or on a row whose result column is Null, ends in an exception when a single value
// is wanted.
std::string TextoEstrito(const rtl::Variant& v) {
    if (v.IsNull()) throw rtl::Exception("Could not convert variant of type (Null) into type (String)");
    return v.AsString();
}

} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(TComponent* AOwner) : TForm(AOwner) {
    SetName("F_PesquisaGlobal5Report");
    SetCaption("Pesquisa ");
    SetClientSize(526, 380);
    SetPosition(poScreenCenter);

    util::CriaConsulta(Query, DataSource1);
    Query->CachedUpdates = true; // ticks are edits of the fetched rows, never written back

    util::CriaBarraLocalizar(this);

    // search strip: column, operator and text above the situation boxes; the case modes on the right
    Panel1 = Novo<TPanel>(this, this, "Panel1");
    Panel1->SetAlign(alTop);
    Panel1->SetHeight(57);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetCaption("");
    Panel3 = Novo<TPanel>(this, Panel1, "Panel3");
    Panel3->SetAlign(alRight);
    Panel3->SetWidth(87);
    Panel3->SetBevelOuter(bvNone);
    Panel3->SetCaption("");
    Panel4 = Novo<TPanel>(this, Panel1, "Panel4");
    Panel4->SetAlign(alClient);
    Panel4->SetBevelOuter(bvNone);
    Panel4->SetCaption("");
    Panel5 = Novo<TPanel>(this, Panel4, "Panel5");
    Panel5->SetAlign(alTop);
    Panel5->SetHeight(35);
    Panel5->SetBevelOuter(bvNone);
    Panel5->SetCaption("");
    ComboBox1 = Novo<TComboBox>(this, Panel5, "ComboBox1", csDropDownList);
    ComboBox1->SetBounds(8, 8, 145, 21);
    ComboBox2 = Novo<TComboBox>(this, Panel5, "ComboBox2", csDropDownList);
    ComboBox2->SetBounds(158, 8, 90, 21);
    ComboBox2->SetItems(std::vector<std::string>(pesquisa::kOperadores.begin(), pesquisa::kOperadores.end()));
    Word_Search = Novo<TEdit>(this, Panel5, "Word_Search");
    Word_Search->SetBounds(253, 8, 178, 21);
    pnlAtivo = Novo<TPanel>(this, Panel4, "pnlAtivo");
    pnlAtivo->SetAlign(alClient);
    pnlAtivo->SetBevelOuter(bvNone);
    pnlAtivo->SetCaption("");
    chkAtivos = Novo<TCheckBox>(this, pnlAtivo, "chkAtivos");
    chkAtivos->SetCaption("Ativos");
    chkAtivos->SetBounds(8, 2, 70, 17);
    // Set while no OnClick is attached yet, so it does not start a search; the handlers are bound
    // at the end of the constructor.
    chkAtivos->SetChecked(true);
    chkInativos = Novo<TCheckBox>(this, pnlAtivo, "chkInativos");
    chkInativos->SetCaption("Inativos");
    chkInativos->SetBounds(84, 2, 80, 17);
    util::CriaRadiosCaixa(this, Panel3, 4, 3, 0, 17, 82, 17);
    ComboBox1->SetTabOrder(0);
    ComboBox2->SetTabOrder(1);
    Word_Search->SetTabOrder(2);

    // selection buttons under the grid
    pnlMultiplasSelecao = Novo<TPanel>(this, this, "pnlMultiplasSelecao");
    pnlMultiplasSelecao->SetAlign(alBottom);
    pnlMultiplasSelecao->SetHeight(25);
    pnlMultiplasSelecao->SetBevelOuter(bvNone);
    pnlMultiplasSelecao->SetCaption("");
    b_SelecionarTodos = BotaoSelecao(this, pnlMultiplasSelecao, "b_SelecionarTodos", "Selecionar Todos", 1, 4);
    b_DesmarcarTodos = BotaoSelecao(this, pnlMultiplasSelecao, "b_DesmarcarTodos", "Desmarcar Todos", 0, 28);
    b_InverterSelecao = BotaoSelecao(this, pnlMultiplasSelecao, "b_InverterSelecao", "Inverter Seleção", -1, 52);

    cxGrid1 = Novo<TcxGrid>(this, this, "cxGrid1");
    cxGrid1->SetAlign(alClient);
    // The user cannot type into the cells. Ticks are made by code, through AlternaSelecao,
    // MarcaTodos and the double click.
    cxGrid1->SetReadOnly(true);
    cxGrid1->SetOptions(dgTitles | dgColumnResize | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection |
                        dgTitleClick | dgTitleHotTrack);
    cxGrid1->SetDataSource(DataSource1.get());
    // The position in this array is the grid column's index. Column 0 must stay the tick column,
    // because the painter draws it as a check box, and kColunasVista must agree with the number of
    // entries, since the loop below uses it to index the array.
    TColumn** vista[] = {&grdColunSelecionado,
                         &cxGrid1DBTableView1Column2,
                         &cxGrid1DBTableView1Column3,
                         &cxGrid1DBTableView1Column4,
                         &cxGrid1DBTableView1Column5,
                         &cxGrid1DBTableView1Column6,
                         &cxGrid1DBTableView1Column7,
                         &cxGrid1DBTableView1Column8,
                         &cxGrid1DBTableView1Column9,
                         &cxGrid1DBTableView1Column10,
                         &grdAtivo};
    for (int i = 0; i < pesquisa::kColunasVista; ++i) {
        // widths are minimums: the columns fit their contents (the first data column at least 50)
        TColumn* c = cxGrid1->AddColumn("", "", i == 0 ? 41 : i == 1 ? 50 : 20);
        if (i != pesquisa::kColunaAtivo) c->TitleAlignment = taCenter;
        // Stays hidden until Open has decided which field, if any, the column shows.
        c->Visible = false;
        *vista[i] = c;
    }
    grdColunSelecionado->Alignment = taCenter;
    auto* tabela = static_cast<QTableView*>(cxGrid1->View());
    // setItemDelegate does not take ownership; the view passed as parent is what frees the
    // delegate.
    tabela->setItemDelegate(new PinturaCelulas(this, tabela));
    tabela->horizontalHeader()->setMinimumSectionSize(20);

    util::CriaMenus(this, "&Localizar", &TF_PesquisaGlobal5Report::Localizar1, "Localizar1", "Localizar",
                    &TF_PesquisaGlobal5Report::Localizar1Click);
    SetPopupMenu(PopupMenu1);
    cxGrid1->SetPopupMenu(PopupMenu1);
    Word_Search->SetPopupMenu(PopupMenu2);

    Word_Search->OnChange = [this](TObject* s) { Word_SearchChange(s); };
    Word_Search->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { Word_SearchKeyDown(s, k, sh); };
    chkAtivos->OnClick = [this](TObject* s) { chkAtivosClick(s); };
    chkInativos->OnClick = [this](TObject* s) { chkInativosClick(s); };
    b_SelecionarTodos->OnClick = [this](TObject* s) { b_SelecionarTodosClick(s); };
    b_DesmarcarTodos->OnClick = [this](TObject* s) { b_DesmarcarTodosClick(s); };
    b_InverterSelecao->OnClick = [this](TObject* s) { b_InverterSelecaoClick(s); };
    cxGrid1->OnDblClick = [this](TObject* s) { cxGrid1DBTableView1DblClick(s); };
    cxGrid1->OnTitleClick = [this](TColumn* c) { cxGrid1TitleClick(c); };
    // a click on the selection column, or the space bar, ticks and unticks the row
    cxGrid1->OnCellClick = [this](TColumn* c) {
        if (c == grdColunSelecionado) AlternaSelecao();
    };
    cxGrid1->OnKeyDown = [this](TObject*, Word& k, TShiftState) {
        // The key is zeroed so that the view does not react to the space bar as well.
        if (k == VK_SPACE) {
            k = 0;
            AlternaSelecao();
        }
    };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
    SetActiveControl(Word_Search);
}

// The grid lets go of the query before the owned controls are freed.
void TF_PesquisaGlobal5Report::BeforeDestruction() {
    if (!Destroying()) util::SoltaGrade(cxGrid1);
    TForm::BeforeDestruction();
}

// Query and DataSource1 go as soon as this body ends, ahead of the TForm part, so the grid and the
// data source let go of them here.
TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report() {
    if (cxGrid1) cxGrid1->SetDataSource(nullptr);
    if (DataSource1) DataSource1->SetDataSet(nullptr);
}

TColumn* TF_PesquisaGlobal5Report::VistaColuna(int index) const {
    return cxGrid1->Columns(index);
}

// Puts every parameter back to its default, so values of one lookup do not reach the next and the
// caller has to fill them again.
void TF_PesquisaGlobal5Report::LimpaParametros() {
    parametrosPesquisa = TParametrosPesquisa{};
}

// Throws away the conditions and sort of earlier searches by rebuilding from the caller's SQL.
// With abre false the lines are set but not run, so that B_LocalizaClick can complete them first.
void TF_PesquisaGlobal5Report::MontaSql(bool abre) {
    util::DefineLinhasSql(*Query, pesquisa::MontaSqlReport(parametrosPesquisa.Sql));
    if (abre) Query->Open();
}

// Columns as wide as their heading and the rows shown (the grid scrolls sideways when they do not fit);
// with automatic width the last one also takes the room left.
void TF_PesquisaGlobal5Report::AjustaLarguras(bool automatica) {
    auto* tabela = static_cast<QTableView*>(cxGrid1->View());
    QHeaderView* h = tabela->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setStretchLastSection(automatica);
    cxGrid1->FitColumns(); // the selection column keeps its 41 pixels, the first data column at least 50
}

// Returns a null pointer when the user cancels. After OK there is a list, which with multiple
// selection can be empty, for instance when several rows are shown and none is ticked. An error
// clears the parameters, closes the query and goes on to the caller.
std::unique_ptr<rtl::TStringList> TF_PesquisaGlobal5Report::Open() {
    std::unique_ptr<rtl::TStringList> lista;
    try {
        // p refers to the member itself, which FormCloseQuery clears on a cancel before ShowModal
        // returns; it may be read after the dialog just on the mrOk path. multi is a copy and
        // keeps its value.
        TParametrosPesquisa& p = parametrosPesquisa;
        const bool multi = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->SetVisible(multi);

        // The sort belongs to one showing: state and header arrow both start clean, or the first
        // search would apply the previous sort.
        FOrdem.clear();
        FOrdemDescendente = false;
        static_cast<QTableView*>(cxGrid1->View())->horizontalHeader()->setSortIndicatorShown(false);

        // Has to be opened here, because the situation field and the column map are worked out
        // from the result's field names.
        MontaSql();
        // the situation filter, from the caller or from an ATIVO column of the statement
        p.nomeCampoAtivo = pesquisa::CampoAtivo(p.nomeCampoAtivo, p.Sql, util::NomesCampos(*Query));
        // Must be known before ShowModal: the first search, made in FormShow, and the row colours
        // both depend on it.
        FSituacao = !p.nomeCampoAtivo.empty();
        pnlAtivo->SetVisible(FSituacao);
        B_Localiza->SetVisible(true);
        Panel1->SetVisible(true);
        Pesquisar1->SetEnabled(true);

        const auto mapa =
            pesquisa::MapeiaColunas(util::NomesCampos(*Query), multi, p.nomeCampoAtivo, p.DefaultField.AsInteger());
        for (int v = 0; v < pesquisa::kColunasVista; ++v) {
            TColumn* c = VistaColuna(v);
            c->FieldName = mapa.vista[static_cast<size_t>(v)];
            c->Visible = mapa.visivel[static_cast<size_t>(v)];
            c->TitleCaption = "";
            const db::TField* f = c->FieldName.empty() ? nullptr : Query->FindField(c->FieldName);
            // Numbers go right, other fields left, and the tick column is centred. A grid column
            // without a field has no type to look at and falls to the left case.
            c->Alignment = v == 0                                                                  ? taCenter
                           : f && (f->DataType() == db::ftFloat || f->DataType() == db::ftInteger) ? taRightJustify
                                                                                                   : taLeftJustify;
        }
        // The painter reads the situation through this column to colour the rows, so it is bound
        // to the field explicitly.
        if (FSituacao) grdAtivo->FieldName = p.nomeCampoAtivo;
        // the selection column has no caption
        grdColunSelecionado->TitleCaption = multi ? " " : "";
        cxGrid1->Refresh();
        AjustaLarguras(mapa.larguraAutomatica);

        ComboBox1->SetItems(mapa.lista);
        ComboBox1->SetItemIndex(mapa.selecionado);
        ComboBox2->SetItemIndex(util::ItemOuNenhum(p.DefaultOperator.AsInteger(), ComboBox2->ItemCount()));
        SetTag(1);

        SetModalResult(mrNone);
        if (ShowModal() == mrOk) {
            lista = std::make_unique<rtl::TStringList>();
            const int resultado = p.ResultField.AsInteger();
            // With multiple selection ResultField is used directly as the zero-based index, so one
            // leading field is left out of the count. ResultField 2 reads Fields(2) in that case
            // and Fields(1) otherwise.
            const int indice = multi ? resultado : resultado - 1;
            // Reads whatever row is current when it is called, which lets the loop below use it
            // for row after row. An index outside the result raises, and no row at all gives Null.
            auto valor = [&]() -> rtl::Variant {
                if (!Query->Active() || Query->IsEmpty()) return rtl::Variant();
                if (indice < 0 || indice >= Query->FieldCount())
                    throw rtl::Exception(rtl::Format("Coluna %d fora do resultado da pesquisa.", resultado));
                return Query->Fields(indice)->AsVariant();
            };
            if (multi) {
                if (Query->Active() && !Query->IsEmpty()) {
                    Query->First();
                    // Fetched after the dialog, since searches and sorts have reopened the query
                    // in the meantime.
                    db::TField* sel = mapa.indiceSel >= 0 ? Query->Fields(mapa.indiceSel) : nullptr;
                    // A lone row is returned whether ticked or not, because a search with one hit
                    // closes the dialog without ticking it.
                    if (Query->RecordCount() == 1) {
                        lista->Add(TextoEstrito(valor()));
                    } else {
                        for (; !Query->Eof(); Query->Next())
                            if (sel && sel->AsInteger() == 1) lista->Add(TextoEstrito(valor()));
                    }
                }
            } else {
                lista->Add(TextoEstrito(valor()));
            }
            // FormCloseQuery leaves the parameters alone on mrOk, as ResultField was still needed
            // above, so they are cleared here.
            LimpaParametros();
        }
    } catch (...) {
        LimpaParametros();
        Query->Close();
        throw;
    }
    Query->Close();
    return lista;
}

std::string TF_PesquisaGlobal5Report::Predicado(const std::string& operador, const std::string& valor) {
    return pesquisa::Predicado(operador, valor);
}

void TF_PesquisaGlobal5Report::B_OKClick(TObject*) {
    SetModalResult(mrOk);
}
void TF_PesquisaGlobal5Report::B_CancelaClick(TObject*) {
    SetModalResult(mrCancel);
}
void TF_PesquisaGlobal5Report::OK1Click(TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobal5Report::Cancela1Click(TObject*) {
    B_Cancela->Click();
}
void TF_PesquisaGlobal5Report::Pesquisar1Click(TObject*) {
    B_Localiza->Click();
}
// Leaves the focus on the grid, where the space bar can tick the rows found.
void TF_PesquisaGlobal5Report::Localizar1Click(TObject*) {
    B_Localiza->Click();
    if (cxGrid1->CanFocus()) cxGrid1->SetFocus();
}
void TF_PesquisaGlobal5Report::DBGrid1DblClick(TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobal5Report::DBGrid3D1DblClick(TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobal5Report::B_SairClick(TObject*) {
    Close();
}
void TF_PesquisaGlobal5Report::B_SairClick2(TObject*) {
    Close();
}

void TF_PesquisaGlobal5Report::Word_SearchChange(TObject*) {
    B_Localiza->SetEnabled(!Word_Search->Text().empty());
}

void TF_PesquisaGlobal5Report::Word_SearchKeyDown(TObject*, Word& Key, TShiftState) {
    if (Key == VK_RETURN) {
        Key = 0; // the search box's menu has Enter too: search once
        B_Localiza->Click();
    }
}

// Searches with the strip's current settings. With a situation filter and both boxes empty it just
// tells the user and leaves the rows as they are. The query is reopened, so ticks made before the
// search are gone afterwards.
void TF_PesquisaGlobal5Report::B_LocalizaClick(TObject*) {
    if (FSituacao && !chkAtivos->Checked() && !chkInativos->Checked()) {
        MessageDlg("Informe uma das situações, \"Ativo\" ou \"Inativo\" !", mtInformation, {mbOK});
        return;
    }
    {
        // every search starts again from the caller's statement
        MontaSql(false);
        Ampulheta a;
        auto l = util::LinhasSql(*Query);
        pesquisa::AplicaBusca(l, ComboBox1->Text(), ComboBox2->Text(), Word_Search->Text(),
                              util::CaixaEscolhida(*this));
        // This line is appended at the end, not placed between markers, so starting from the lines
        // of the last search would add it a second time. It must also come before the sort.
        if (FSituacao)
            l.push_back(pesquisa::LinhaSituacao(parametrosPesquisa.nomeCampoAtivo, chkAtivos->Checked(),
                                                chkInativos->Checked()));
        AplicaOrdemGrade(l);
        util::DefineLinhasSql(*Query, l);
        Query->Open();
    }
    // one row closes the dialog with it; several leave the first one current
    if (util::LinhaUnica(*Query)) B_OK->Click();
}

// The grid's sort closes the statement, after the situation condition.
void TF_PesquisaGlobal5Report::AplicaOrdemGrade(std::vector<std::string>& linhas) const {
    if (!linhas.empty() && linhas.back().rfind("ORDER BY ", 0) == 0) linhas.pop_back();
    if (!FOrdem.empty())
        linhas.push_back("ORDER BY " + pesquisa::Identificador(FOrdem) + (FOrdemDescendente ? " DESC" : ""));
}

// Sorts by the clicked column and keeps search condition and ticks. The tick column and columns
// without a field are ignored.
void TF_PesquisaGlobal5Report::cxGrid1TitleClick(TColumn* Column) {
    if (!Column || Column == grdColunSelecionado || Column->FieldName.empty() || !Query->Active()) return;
    Ampulheta a;
    // Compares with the old FOrdem, so it has to run before the next line. Clicking NOME three
    // times gives ascending, descending, ascending; another column starts ascending.
    FOrdemDescendente = rtl::SameText(FOrdem, Column->FieldName) ? !FOrdemDescendente : false;
    FOrdem = Column->FieldName;

    // the ticks live in the fetched rows only: note them by the row's other values and put them back
    db::TField* sel = parametrosPesquisa.utilizaMultiplasSelecao ? Query->FindField("SEL") : nullptr;
    // Joins the texts of all fields except SEL. The separator keeps AB, C apart from A, BC. sel is
    // captured by reference, so after the reopening the lambda skips the newly fetched field.
    auto chave = [&] {
        std::string k;
        for (int i = 0; i < Query->FieldCount(); ++i)
            if (Query->Fields(i) != sel) k += Query->Fields(i)->AsString() + '\x1f';
        return k;
    };
    // Holds a count for each key, because rows with equal values share one. If two of three
    // identical rows were ticked, two are ticked again after the sort.
    std::map<std::string, int> marcados;
    if (sel)
        for (Query->First(); !Query->Eof(); Query->Next())
            if (sel->AsInteger() != 0) ++marcados[chave()];

    // Works on the statement as last searched, not on the caller's, so the conditions stay in
    // force.
    auto l = util::LinhasSql(*Query);
    AplicaOrdemGrade(l);
    util::DefineLinhasSql(*Query, l);
    Query->Open();
    // Looked up again in the reopened result, before chave is used on it.
    sel = parametrosPesquisa.utilizaMultiplasSelecao ? Query->FindField("SEL") : nullptr;
    if (sel && !marcados.empty()) {
        for (Query->First(); !Query->Eof(); Query->Next()) {
            auto it = marcados.find(chave());
            if (it == marcados.end() || it->second == 0) continue;
            // Uses up one tick, so that further rows with the same key are not ticked beyond the
            // count noted.
            --it->second;
            Query->Edit();
            sel->SetAsInteger(1);
            Query->Post();
        }
        // The loop ends past the last row; this goes back to the top of the new order.
        Query->First();
        cxGrid1->Refresh();
    }
    auto* cabecalho = static_cast<QTableView*>(cxGrid1->View())->horizontalHeader();
    cabecalho->setSortIndicatorShown(true);
    cabecalho->setSortIndicator(Column->Index(), FOrdemDescendente ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Changing a box searches at once, except while FormShow is setting both boxes itself.
void TF_PesquisaGlobal5Report::chkAtivosClick(TObject*) {
    if (!FAjustando) B_Localiza->Click();
}
void TF_PesquisaGlobal5Report::chkInativosClick(TObject*) {
    if (!FAjustando) B_Localiza->Click();
}

// Flips the tick of the current row. Without multiple selection, a row or a SEL field there is
// nothing to flip. Values other than 0 count as ticked.
void TF_PesquisaGlobal5Report::AlternaSelecao() {
    if (!parametrosPesquisa.utilizaMultiplasSelecao || !Query->Active() || Query->IsEmpty()) return;
    db::TField* sel = Query->FindField("SEL");
    if (!sel) return;
    Query->Edit();
    sel->SetAsInteger(sel->AsInteger() != 0 ? 0 : 1);
    Query->Post();
    cxGrid1->Refresh();
}

// Ticks the row before accepting, since Open collects ticked rows when there are several and this
// one would otherwise be missing. It sets 1 instead of flipping, so a row already ticked stays in
// the result.
void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick(TObject*) {
    if (!Query->Active() || Query->IsEmpty()) return;
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        if (db::TField* sel = Query->FindField("SEL")) {
            Query->Edit();
            sel->SetAsInteger(1);
            Query->Post();
            cxGrid1->Refresh();
        }
    }
    B_OK->Click();
}

// modo 1 ticks every fetched row, 0 unticks them and -1 inverts each one, turning 0 into 1 and
// other values into 0.
void TF_PesquisaGlobal5Report::MarcaTodos(int modo) {
    if (!Query->Active() || Query->IsEmpty()) return;
    db::TField* sel = Query->FindField("SEL");
    if (!sel) return;
    // The walk moves the query's current row; its number is kept so the user returns to the same
    // place.
    const int marcador = Query->RecNo();
    Query->First();
    while (!Query->Eof()) {
        Query->Edit();
        const int atual = sel->AsInteger();
        sel->SetAsInteger(modo == 1 ? 1 : modo == 0 ? 0 : (atual != 0 ? 0 : 1));
        Query->Post();
        Query->Next();
    }
    Query->SetRecNo(marcador);
    cxGrid1->Refresh();
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick(TObject*) {
    MarcaTodos(1);
}
void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick(TObject*) {
    MarcaTodos(0);
}
void TF_PesquisaGlobal5Report::b_InverterSelecaoClick(TObject*) {
    MarcaTodos(-1);
}

// Selected rows are white on dark blue, which wins over the red for rows whose situation is not 1.
// The value comes from the grid's cell, because the row being painted is usually not the query's
// current one.
void TF_PesquisaGlobal5Report::cxGrid1DBTableView1CustomDrawCell(int row, bool selecionada, TColor& fonte,
                                                                 TColor& fundo) {
    if (selecionada) {
        fonte = clWhite;
        fundo = kFundoSelecionado;
        return;
    }
    fundo = clWindow;
    fonte = FSituacao && cxGrid1->CellText(row, pesquisa::kColunaAtivo) != "1" ? clRed : clBlack;
}

void TF_PesquisaGlobal5Report::FormCreate(TObject*) {
    LimpaParametros();
}

// Each showing starts with active rows only and runs the first search by itself.
void TF_PesquisaGlobal5Report::FormShow(TObject*) {
    if (Word_Search->CanFocus()) Word_Search->SetFocus();
    Word_Search->SelectAll();
    // Setting the boxes can fire their click handlers; the flag holds those back so that one
    // search runs, after both have their values.
    FAjustando = true;
    chkInativos->SetChecked(false);
    chkAtivos->SetChecked(true);
    FAjustando = false;
    try {
        // Called directly, so it runs even when the button is disabled for an empty search box. A
        // single hit sets mrOk here, which the reset at the end takes back, so the dialog stays
        // open.
        B_LocalizaClick(B_Localiza);
    } catch (const rtl::EAbort&) {
        // several rows: the first one stays current
    }
    // the wait for the user starts here, whatever the first search found
    SetModalResult(mrNone);
}

// Anything but OK clears the parameters now. On OK they must last, because Open still reads
// ResultField after ShowModal and clears them itself.
void TF_PesquisaGlobal5Report::FormCloseQuery(TObject*, bool& CanClose) {
    if (ModalResult() != mrOk) LimpaParametros();
    CanClose = true;
}
