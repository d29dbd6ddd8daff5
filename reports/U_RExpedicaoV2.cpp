/*
 * Puts the shipping report's filters on a form, checks what was filled in and turns it into a
 * statement that is previewed, printed or written to a PDF. Table entries describe the filter
 * rows, and building, enabling and reading the controls all walk those entries. A run takes a
 * snapshot of the form, lets MontaExpedicao build the statements and feeds the layouts from
 * Q_Expedicao and Q_ResumoAbate. The chosen company sets Filtro_Digitacao_Pedido, which steers
 * searches and template choice. FormShow has to run before a report, because it opens the company
 * query; GeraRelatorioPdf calls it directly and needs no window.
 */
#include "reports/U_RExpedicaoV2.h"

#include <QImage>
#include <QImageReader>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>

#include "data/U_TORVA.h"
#include "forms/C_PesquisaGlobal5.h"
#include "forms/C_PesquisaGlobalUi.h"
#include "platform/rtl/DateUtils.h"
#include "platform/report/Render.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/Services.h"
#include "platform/ui/Translation.h"
#include "reports/ExpedicaoConsulta.h"
#include "reports/ExpedicaoOpcoes.h"
#include "reports/U_RExpedicaoLinhas.h"

using namespace ui;
using namespace expedicao;

TF_RExpedicaoV2* F_RExpedicaoV2Form = nullptr;

TF_PesquisaGlobal5* PesquisaGlobal5() {
    // normally made at start-up; owned by the application without becoming its main form
    if (!F_PesquisaGlobal5) {
        F_PesquisaGlobal5 = new TF_PesquisaGlobal5(Application.get());
        // Called by hand because a plain new runs just the constructor; the pointer is then kept,
        // so later searches reuse this form.
        F_PesquisaGlobal5->AfterConstruction();
    }
    return F_PesquisaGlobal5;
}

TF_RExpedicaoV2* CriaRExpedicaoV2() {
    Application->CreateForm(F_RExpedicaoV2Form);
    return F_RExpedicaoV2Form;
}

namespace {

constexpr int kX = 10;      // check boxes
constexpr int kValor = 140; // value controls
constexpr int kLinha = 24;  // row pitch
const char* const kTitulo = "Relatório de Expedição";

// Creates a control with two separate relations: the owner, from which Find reaches it by name,
// and the parent it is drawn in. Label13, for example, has the form as owner but pnlBottom as
// parent.
template <class T> T* Novo(TComponent* owner, TWinControl* parent, const std::string& name) {
    T* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    return c;
}

TFont FonteDescricao() {
    TFont f;
    f.Name = "MS Sans Serif";
    f.Color = clNavy;
    f.Bold = true;
    return f;
}

// Moves the focus to a control given by name. A name that matches no window control, or a control
// that cannot take the focus now, leaves the focus where it is.
void Foca(TForm& f, const std::string& nome) {
    if (auto* c = f.Find<TWinControl>(nome))
        if (c->CanFocus()) c->SetFocus();
}

} // namespace

// The order matters: queries and data sources first, then the layouts that read from them, and
// Constroi near the end, because it binds the company picker to DS_Empresa. No query is opened
// here; FormShow opens the company and permission queries.
TF_RExpedicaoV2::TF_RExpedicaoV2(TComponent* AOwner) : TCF_RExpedicao(AOwner) {
    SetName("F_RExpedicaoV2");
    SetCaption(kTitulo);
    SetBorderStyle(bsSingle);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);
    SetClientSize(502, 620);

    Q_Empresa = std::make_unique<db::TQuery>();
    Q_Empresa->Name = "Q_Empresa";
    Q_Empresa->SetDatabaseName("Data_Base");
    Q_Empresa->CachedUpdates = true;
    // Lists the companies for which torva.permissao_empresa answers 1. to_char with '09' keeps a
    // blank for the sign, so company 7 shows as "( 07) NAME". As the code leads the composed
    // column, codes of one or two digits sort by code and not by company name.
    Q_Empresa->SetSQLText(
        "select * from(\nselect codigo_empresa,\n'('||to_char(codigo_empresa,'09')||') '||razao_social "
        "razao_social,\nuf,\ncidade ||' - ' ||uf cidade,\nrazao_social nome_empresa\nfrom "
        "torva_fis.empresa\nwhere torva.permissao_empresa(empresa.codigo_empresa) = 1\n)order by "
        "razao_social");
    DS_Empresa = std::make_unique<db::TDataSource>();
    DS_Empresa->Name = "DS_Empresa";
    DS_Empresa->SetDataSet(Q_Empresa.get());
    Q_Permissao = std::make_unique<db::TQuery>();
    Q_Permissao->Name = "Q_Permissao";
    Q_Permissao->SetDatabaseName("Data_Base");
    // USER is the database login, so this reads the row of whoever is connected. LeLookup treats a
    // missing row as no permission.
    Q_Permissao->SetSQLText("SELECT VISUALIZAR_REGIOES\nFROM TORVA_RH.FUNCIONARIO\nWHERE USERNAME = USER");
    Q_Expedicao = std::make_unique<db::TQuery>();
    Q_Expedicao->Name = "Q_Expedicao";
    Q_Expedicao->SetDatabaseName("Data_Base");
    Q_Expedicao->CachedUpdates = true;
    Q_Expedicao->AfterOpen = [this](db::TDataSet* ds) { Q_ExpedicaoAfterOpen(ds); };
    DS_Expedicao = std::make_unique<db::TDataSource>();
    DS_Expedicao->Name = "DS_Expedicao";
    DS_Expedicao->SetDataSet(Q_Expedicao.get());
    Q_ResumoAbate = std::make_unique<db::TQuery>();
    Q_ResumoAbate->Name = "Q_ResumoAbate";
    Q_ResumoAbate->SetDatabaseName("Data_Base");
    DS_ResumoAbate = std::make_unique<db::TDataSource>();
    DS_ResumoAbate->Name = "DS_ResumoAbate";
    DS_ResumoAbate->SetDataSet(Q_ResumoAbate.get());

    Layouts = std::make_unique<TExpedicaoLayouts>();
    Layouts->ppBDEPipeline1.SetDataSet(Q_Expedicao.get());
    Layouts->ppBDEPipeline2.SetDataSet(Q_ResumoAbate.get());
    // During a run the header comes from the snapshot taken at its start, so the form can change
    // without altering it and no header query is needed while the report's statement is being
    // read. Outside a run it is read from the form as it stands.
    Layouts->Cabecalho = [this] { return FCabecalho ? FCabecalho->dados : LeCabecalho(); };
    // The logo kept for the run serves just the company it was read for; a different code goes to
    // the database.
    Layouts->Logotipo = [this](double empresa) {
        return FCabecalho && FCabecalho->dados.codigoEmpresa == empresa ? FCabecalho->logo : Logotipo(empresa);
    };
    // The report reads the statement once, forward: only the page model and the current rows stay in memory.
    // A second generation of the same run (printing from the preview) executes it again.
    Q_Expedicao->SetUniDirectional(true);
    // FLido tells whether the current execution's rows have been handed to a generation. Executa
    // opens the statement and clears the flag, so the first generation uses those rows and sets
    // it. A second one finds it set and executes again, since a forward-only query cannot return
    // to its first row.
    Layouts->AntesDeGerar = [this] {
        if (FLido) {
            Q_Expedicao->Close();
            Q_Expedicao->Open();
        }
        FLido = true;
    };
    Layouts->AntesDoResumo = [this] {
        if (!Q_ResumoAbate->Active()) Q_ResumoAbate->Open();
    };

    // Needs DS_Empresa, created above, for the picker's list.
    Constroi();
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
}

// The company picker lets go of the list before the owned controls are freed.
void TF_RExpedicaoV2::BeforeDestruction() {
    if (!Destroying() && DBLookupComboBox1) {
        DBLookupComboBox1->SetListSource(nullptr);
        // Null tells the destructor that the picker is already detached; by then the control
        // itself may be gone.
        DBLookupComboBox1 = nullptr;
    }
    TCF_RExpedicao::BeforeDestruction();
}

TF_RExpedicaoV2::~TF_RExpedicaoV2() {
    if (DBLookupComboBox1) DBLookupComboBox1->SetListSource(nullptr);
    // The global may have been cleared or pointed at another form in the meantime, so it is reset
    // just when it still refers to this one.
    if (F_RExpedicaoV2Form == this) F_RExpedicaoV2Form = nullptr;
}

// Works in passes that build on each other: rows from the filter entries, lookup of those controls
// by name into the members, the fixed controls, tab order, then events. The names in the Find
// calls have to match the entries. A name that differs yields a null pointer, and the event wiring
// uses boxes, buttons and number fields without testing them.
void TF_RExpedicaoV2::Constroi() {
    const int topo = 44;
    Label9 = Novo<TLabel>(this, this, "Label9");
    Label9->SetCaption("Empresa");
    Label9->SetBounds(kX, topo + 3, 60, 16);
    DBLookupComboBox1 = Novo<TDBLookupComboBox>(this, this, "DBLookupComboBox1");
    DBLookupComboBox1->SetBounds(kValor, topo, 316, 22);
    DBLookupComboBox1->SetListSource(DS_Empresa.get());
    DBLookupComboBox1->KeyField = "CODIGO_EMPRESA";
    DBLookupComboBox1->ListField = "RAZAO_SOCIAL";
    DBLookupComboBox1->OnCloseUp = [this](TObject* s) { DBLookupComboBox1CloseUp(s); };
    DBLookupComboBox1->SetTabOrder(0);

    // one row per filter, top to bottom
    int y = topo + 30;
    // The first row sits at y = 44 + 30 = 74 and the next at 98. Within a row x moves past each
    // control: a number field at 140 is followed by its button at 222 and its label at 250, which
    // gets 492 - 250 = 242 pixels.
    for (Filtro f : kOrdemNaTela) {
        const LinhaFiltro& l = Linha(f);
        auto* cb = Novo<TCheckBox>(this, this, l.checkBox);
        cb->SetCaption(l.caption);
        cb->SetBounds(kX, y + 2, 128, 18);
        int x = kValor;
        switch (l.tipo) {
        case TipoValor::Numero: {
            auto* n = Novo<controls::TNumEdit>(this, this, l.valor1);
            n->SetDecimals(0);
            n->SetShowSeparator(false);
            n->SetAlignment(taRightJustify);
            n->SetBounds(x, y, 80, 22);
            x += 82;
            break;
        }
        case TipoValor::Texto: {
            auto* e = Novo<TEdit>(this, this, l.valor1);
            int w = l.id == Filtro::UnidadeFabril ? 38 : l.id == Filtro::Linhas ? 150 : 160;
            e->SetBounds(x, y, w, 22);
            x += w + 2;
            break;
        }
        case TipoValor::Datas:
        case TipoValor::DataHoras: {
            // With times, w is 150: the first field covers 140 to 290, the "a" starts at 292 and
            // the second field at 308. x itself is not advanced, so a button or label added to a
            // date entry would land on the first field.
            const bool horas = l.tipo == TipoValor::DataHoras;
            const int w = horas ? 150 : 100;
            Novo<TDateEdit>(this, this, l.valor1)->SetBounds(x, y, w, 22);
            if (horas) Find<TDateEdit>(l.valor1)->SetKind(dkDateTime);
            auto* a = Novo<TLabel>(this, this, std::string("LabelA_") + l.valor1);
            a->SetCaption("a");
            a->SetAlignment(taRightJustify);
            a->SetAutoSize(false);
            a->SetBounds(x + w + 2, y + 4, 12, 16);
            auto* d2 = Novo<TDateEdit>(this, this, l.valor2);
            d2->SetBounds(x + w + 18, y, w, 22);
            if (horas) d2->SetKind(dkDateTime);
            break;
        }
        }
        if (l.botao) {
            auto* b = Novo<TSpeedButton>(this, this, l.botao);
            b->SetFlat(true);
            b->SetCaption("");
            pesquisa::ui_util::GlifoLupa(b);
            if (l.hint && l.id != Filtro::Linhas) {
                b->SetHint(l.hint);
                b->SetShowHint(true);
            }
            b->SetBounds(x, y, 24, 22);
            x += 28;
        }
        if (l.label) {
            auto* lb = Novo<TLabel>(this, this, l.label);
            lb->SetFont(FonteDescricao());
            lb->SetAutoSize(false);
            lb->SetEllipsisPosition(epEndEllipsis); // a long name ends in "..." and shows whole as the hint
            lb->SetCaption("");
            lb->SetBounds(x, y + 5, 492 - x, 16);
        }
        y += kLinha;
    }

    cbRegiao = Find<TCheckBox>("cbRegiao");
    cbRomaneio = Find<TCheckBox>("cbRomaneio");
    cbPedido = Find<TCheckBox>("cbPedido");
    cbAgente = Find<TCheckBox>("cbAgente");
    cbCliente = Find<TCheckBox>("cbCliente");
    cbProduto = Find<TCheckBox>("cbProduto");
    cbLinhas = Find<TCheckBox>("cbLinhas");
    cbCaixa = Find<TCheckBox>("cbCaixa");
    cbProducao = Find<TCheckBox>("cbProducao");
    CbEtiqueta = Find<TCheckBox>("CbEtiqueta");
    cbMovimento = Find<TCheckBox>("cbMovimento");
    cbFaturamento = Find<TCheckBox>("cbFaturamento");
    cbUnidadeFabril = Find<TCheckBox>("cbUnidadeFabril");
    cbOp = Find<TCheckBox>("cbOp");
    nEdit1 = Find<controls::TNumEdit>("nEdit1");
    nEdit2 = Find<controls::TNumEdit>("nEdit2");
    nEdit3 = Find<controls::TNumEdit>("nEdit3");
    nEdit4 = Find<controls::TNumEdit>("nEdit4");
    nEdit5 = Find<controls::TNumEdit>("nEdit5");
    nEdit6 = Find<controls::TNumEdit>("nEdit6");
    nEdit7 = Find<controls::TNumEdit>("nEdit7");
    sEdit1 = Find<TEdit>("sEdit1");
    sEdit2 = Find<TEdit>("sEdit2");
    sEdit4 = Find<TEdit>("sEdit4");
    AdrockDateTimeEdit1 = Find<TDateEdit>("AdrockDateTimeEdit1");
    AdrockDateTimeEdit2 = Find<TDateEdit>("AdrockDateTimeEdit2");
    AdrockDateTimeEdit3 = Find<TDateEdit>("AdrockDateTimeEdit3");
    AdrockDateTimeEdit4 = Find<TDateEdit>("AdrockDateTimeEdit4");
    AdrockDateTimeEdit5 = Find<TDateEdit>("AdrockDateTimeEdit5");
    AdrockDateTimeEdit6 = Find<TDateEdit>("AdrockDateTimeEdit6");
    cxDateEtiquetaInicial = Find<TDateEdit>("cxDateEtiquetaInicial");
    cxDateEtiquetaFinal = Find<TDateEdit>("cxDateEtiquetaFinal");
    B_Regiao = Find<TSpeedButton>("B_Regiao");
    B_Romaneio = Find<TSpeedButton>("B_Romaneio");
    B_Pedido = Find<TSpeedButton>("B_Pedido");
    B_Agente = Find<TSpeedButton>("B_Agente");
    B_Cliente = Find<TSpeedButton>("B_Cliente");
    B_Produto = Find<TSpeedButton>("B_Produto");
    B_Linhas = Find<TSpeedButton>("B_Linhas");
    b_Op = Find<TSpeedButton>("b_Op");
    Label1 = Find<TLabel>("Label1");
    Label2 = Find<TLabel>("Label2");
    Label3 = Find<TLabel>("Label3");
    Label6 = Find<TLabel>("Label6");
    Label8 = Find<TLabel>("Label8");
    Label10 = Find<TLabel>("Label10");
    Label12 = Find<TLabel>("Label12");
    // Set before the handlers are attached further down, so none runs while the form is half
    // built. FormShow brings the controls into line through HabilitaFiltros.
    cbRomaneio->SetChecked(true);

    CheckBox1 = Novo<TCheckBox>(this, this, "CheckBox1");
    CheckBox1->SetCaption("Imprimir Observação nos Pedidos");
    CheckBox1->SetBounds(kX, y + 2, 300, 18);
    y += 21;
    cbCodRastreabilidade = Novo<TCheckBox>(this, this, "cbCodRastreabilidade");
    cbCodRastreabilidade->SetCaption("Imprimir Código de Rastreabilidade");
    cbCodRastreabilidade->SetBounds(kX, y + 2, 300, 18);
    y += 23;
    rgTipoImpressaoNovo = Novo<TRadioGroup>(this, this, "rgTipoImpressaoNovo");
    rgTipoImpressaoNovo->SetCaption("Tipo de Impressão");
    rgTipoImpressaoNovo->SetItems({"Analítico", "Sintético"});
    rgTipoImpressaoNovo->SetColumns(2);
    rgTipoImpressaoNovo->SetItemIndex(0);
    rgTipoImpressaoNovo->SetBounds(kX, y, 482, 52);
    y += 56;
    rdgQuebra = Novo<TRadioGroup>(this, this, "rdgQuebra");
    rdgQuebra->SetCaption("Quebra por");
    rdgQuebra->SetItems({"Linha", "Pedido"});
    rdgQuebra->SetColumns(2);
    rdgQuebra->SetItemIndex(0);
    rdgQuebra->SetBounds(kX, y, 482, 52);

    pnlBottom = Novo<TPanel>(this, this, "pnlBottom");
    pnlBottom->SetAlign(alBottom);
    pnlBottom->SetBevelOuter(bvNone);
    pnlBottom->SetCaption("");
    pnlBottom->SetHeight(50);
    Label13 = Novo<TLabel>(this, pnlBottom, "Label13");
    Label13->SetCaption("Nome Relatório");
    Label13->SetBounds(kX, 16, 100, 16);
    EdtNomeRelatorio = Novo<TEdit>(this, pnlBottom, "EdtNomeRelatorio");
    EdtNomeRelatorio->SetBounds(kValor, 12, 273, 22);

    // tab order: company, then each box before its controls, the break group last
    int ordem = 1;
    // The company picker holds position 0, so counting starts at 1. A row takes two positions, or
    // three when it has a second value. Search buttons get no position here; F3 in the field
    // reaches them.
    for (Filtro f : kOrdemNaTela) {
        const LinhaFiltro& l = Linha(f);
        Find<TWinControl>(l.checkBox)->SetTabOrder(ordem++);
        Find<TWinControl>(l.valor1)->SetTabOrder(ordem++);
        if (l.valor2) Find<TWinControl>(l.valor2)->SetTabOrder(ordem++);
    }
    CheckBox1->SetTabOrder(ordem++);
    cbCodRastreabilidade->SetTabOrder(ordem++);
    rgTipoImpressaoNovo->SetTabOrder(ordem++);
    rdgQuebra->SetTabOrder(ordem++);

    // events
    for (auto* cb : {cbRomaneio, cbPedido, cbProduto, cbProducao, cbCaixa, cbMovimento, cbCliente, cbLinhas,
                     cbFaturamento, cbUnidadeFabril, CbEtiqueta})
        cb->OnClick = [this](TObject* s) { cbRomaneioClick(s); };
    cbAgente->OnClick = [this](TObject* s) { cbAgenteClick(s); };
    cbRegiao->OnClick = [this](TObject* s) { cbRegiaoClick(s); };
    cbOp->OnClick = [this](TObject* s) { cbOpClick(s); };
    // The two events have separate jobs: OnClick chooses the template and drops filters, OnChange
    // adjusts the panel and the report name. rdgQuebra shares the click handler, although the
    // break itself is not used there but read by LeEstado.
    rgTipoImpressaoNovo->OnClick = [this](TObject* s) { rgTipoImpressaoNovoClick(s); };
    rgTipoImpressaoNovo->OnChange = [this](TObject* s) { cxRadioGroup1PropertiesChange(s); };
    rdgQuebra->OnClick = [this](TObject* s) { rgTipoImpressaoNovoClick(s); };

    B_Romaneio->OnClick = [this](TObject* s) { B_RomaneioClick(s); };
    B_Pedido->OnClick = [this](TObject* s) { B_PedidoClick(s); };
    B_Produto->OnClick = [this](TObject* s) { B_ProdutoClick(s); };
    B_Cliente->OnClick = [this](TObject* s) { B_ClienteClick(s); };
    B_Agente->OnClick = [this](TObject* s) { B_AgenteClick(s); };
    B_Regiao->OnClick = [this](TObject* s) { B_RegiaoClick(s); };
    b_Op->OnClick = [this](TObject* s) { b_OpClick(s); };
    B_Linhas->OnClick = [this](TObject* s) { B_LinhasClick(s); };
    nEdit1->OnExit = [this](TObject* s) { nEdit1Exit(s); };
    nEdit2->OnExit = [this](TObject* s) { nEdit2Exit(s); };
    nEdit3->OnExit = [this](TObject* s) { nEdit3Exit(s); };
    nEdit4->OnExit = [this](TObject* s) { nEdit4Exit(s); };
    nEdit5->OnExit = [this](TObject* s) { nEdit5Exit(s); };
    nEdit6->OnExit = [this](TObject* s) { nEdit6Exit(s); };
    nEdit7->OnExit = [this](TObject* s) { nEdit7Exit(s); };
    nEdit1->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { nEdit1KeyDown(s, k, sh); };
    nEdit2->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { nEdit2KyDown(s, k, sh); };
    nEdit3->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { nEdit3KeyDown(s, k, sh); };
    nEdit4->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { nEdit4KeyDown(s, k, sh); };
    nEdit5->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { nEdit5KeyDown(s, k, sh); };
    nEdit6->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { nEdit6KeyDown(s, k, sh); };
    nEdit7->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { nEdit7KeyDown(s, k, sh); };
    sEdit1->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { sEdit1KeyDown(s, k, sh); };
}

// ---------------------------------------------------------------------------------------------------------------
// State

double TF_RExpedicaoV2::CodigoEmpresa() const {
    // Zero stands for no company: the query is closed or has no permitted row. Otherwise the
    // answer is the query's current row, which follows the picker, so a caller that has just set a
    // key can compare the result to learn whether that company is in the list.
    if (!Q_Empresa->Active() || Q_Empresa->IsEmpty()) return 0;
    return Q_Empresa->FieldByName("CODIGO_EMPRESA")->AsFloat();
}

// Takes the snapshot that the check and MontaExpedicao work on. Values are copied for unchecked
// boxes too, so marcado has to be consulted before a value is used. Date entries must name both
// controls, because the default branch reads valor1 and valor2 without testing them.
EstadoRelatorio TF_RExpedicaoV2::LeEstado() const {
    EstadoRelatorio e;
    for (const auto& l : kLinhasFiltro) {
        ValorFiltro& v = e[l.id];
        v.marcado = Find<TCheckBox>(l.checkBox)->Checked();
        switch (l.tipo) {
        case TipoValor::Numero:
            v.numero = Find<controls::TNumEdit>(l.valor1)->Value();
            break;
        case TipoValor::Texto:
            v.texto = Find<TEdit>(l.valor1)->Text();
            break;
        default:
            v.inicio = Find<TDateEdit>(l.valor1)->Date();
            v.fim = Find<TDateEdit>(l.valor2)->Date();
            break;
        }
    }
    e.tipo = rgTipoImpressaoNovo->ItemIndex();
    e.quebra = rdgQuebra->ItemIndex();
    e.rastreabilidade = cbCodRastreabilidade->Checked();
    e.observacao = CheckBox1->Checked();
    e.filtroDigitacaoPedido = Filtro_Digitacao_Pedido;
    e.empresa = CodigoEmpresa();
    return e;
}

// Gathers the context for searches and descriptions from the fields as they stand at the call. It
// does not look at the check boxes, but HabilitaFiltros sets the number of an unchecked filter to
// 0.
EstadoLookup TF_RExpedicaoV2::LeLookup() const {
    EstadoLookup e;
    e.modoRegiao = Filtro_Digitacao_Pedido == "R";
    e.empresa = CodigoEmpresa();
    e.regiao = nEdit6->Value();
    e.romaneio = nEdit1->Value();
    e.pedido = nEdit2->Value();
    e.agente = nEdit5->Value();
    // Permission has to be stated: a closed query, no row for the user and a value other than 1
    // all give false.
    e.visualizarRegioes = Q_Permissao->Active() && !Q_Permissao->IsEmpty() &&
                          Q_Permissao->FieldByName("VISUALIZAR_REGIOES")->AsFloat() == 1;
    return e;
}

// Pairs the raw state with the texts as they appear on the form. Each filter's texts go to the
// slot numbered by its enumerator, so the arrays must be long enough for the highest Filtro value
// in the table.
DadosCabecalho TF_RExpedicaoV2::LeCabecalho() const {
    DadosCabecalho d;
    d.estado = LeEstado();
    for (const auto& l : kLinhasFiltro) {
        const auto i = static_cast<std::size_t>(l.id);
        if (l.label) d.label[i] = Find<TLabel>(l.label)->Caption();
        d.texto[i] = Find<TControl>(l.valor1)->Text();
        if (l.valor2) d.textoFim[i] = Find<TControl>(l.valor2)->Text();
    }
    // RAZAO_SOCIAL is the query's composed column, so this text carries the code in brackets
    // before the name.
    if (Q_Empresa->Active() && !Q_Empresa->IsEmpty()) d.empresa = Q_Empresa->FieldByName("RAZAO_SOCIAL")->AsString();
    d.codigoEmpresa = CodigoEmpresa();
    d.usuario = UsuarioBanco();
    d.titulo = EdtNomeRelatorio->Text();
    return d;
}

// ---------------------------------------------------------------------------------------------------------------
// Form

void TF_RExpedicaoV2::FormShow(TObject* Sender) {
    TF_Print_Form5::FormShow(Sender);
    // Both queries are reopened at each show, so changed permissions take effect without building
    // the form again.
    Q_Empresa->Close();
    Q_Empresa->Open();
    Q_Permissao->Close();
    Q_Permissao->Open();
    const double atual = EmpresaAtual().AsFloat();
    DBLookupComboBox1->SetKeyValue(atual);
    double empresa = atual;
    // a session company the user may not see: the picker shows the first permitted one, and so does the run
    if (!Q_Empresa->IsEmpty() && CodigoEmpresa() != atual) {
        // With session company 9 and a list of 2 and 5, CodigoEmpresa() does not answer 9, so
        // First() moves to 2 and the picker follows. With an empty list this branch is skipped,
        // and the session company still serves to load the parameter below.
        Q_Empresa->First();
        empresa = CodigoEmpresa();
        DBLookupComboBox1->SetKeyValue(empresa);
    }
    CarregaFiltroDigitacaoPedido(empresa);

    // DateOf drops the time, so the date-and-time rows start with both ends at 00:00 today. Dates
    // entered before an earlier close are replaced.
    const rtl::TDateTime hoje = rtl::DateOf(LocalNow());
    for (auto* d : {AdrockDateTimeEdit1, AdrockDateTimeEdit2, AdrockDateTimeEdit3, AdrockDateTimeEdit4,
                    AdrockDateTimeEdit5, AdrockDateTimeEdit6, cxDateEtiquetaInicial, cxDateEtiquetaFinal})
        d->SetDate(hoje);
    HabilitaFiltros();
    const bool sintetico = rgTipoImpressaoNovo->ItemIndex() == 1;
    EdtNomeRelatorio->SetText(sintetico ? kTituloSintetico : kTituloAnalitico);
    rdgQuebra->SetVisible(sintetico);
    if (sintetico)
        pnlBottom->SetHeight(pnlBottom->Height() - rdgQuebra->Height());
    else
        pnlBottom->SetHeight(rdgQuebra->Height() + 50);
}

void TF_RExpedicaoV2::FormClose(TObject*, TCloseAction&) {
    // the statement's rows go with the form's run; the form itself is hidden
    Q_Expedicao->Close();
    Q_ResumoAbate->Close();
}

// Loads the company setting that decides whether the form works by region or by team. A company
// without a parameter row counts as "R". That value labels the filter Região and other values
// label it Equipe; the searches and the template choice make the same test, so this must run
// whenever the company changes.
void TF_RExpedicaoV2::CarregaFiltroDigitacaoPedido(double empresa) {
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    q.SetSQLText("select /*PRG #344*/ p.filtro_digitacao_pedido\nfrom torva_ven.parametros p\nwhere p.codigo_empresa = "
                 ":codigo_empresa");
    q.ParamByName("codigo_empresa").SetAsFloat(empresa);
    q.Open();
    Filtro_Digitacao_Pedido = q.IsEmpty() ? "R" : q.Fields(0)->AsString();
    q.Close();
    cbRegiao->SetCaption(Filtro_Digitacao_Pedido == "R" ? "Região" : "Equipe");
}

// Brings each row into line with its box. Switching a filter off wipes a number with its
// description, or a text, but leaves dates alone, so a period is still there when the box is
// checked again. The second value, the button and the label are optional, hence the tests.
// Repeating the pass without a change has no further effect, so handlers can call it freely.
void TF_RExpedicaoV2::HabilitaFiltros() {
    for (const auto& l : kLinhasFiltro) {
        const bool on = Find<TCheckBox>(l.checkBox)->Checked();
        const TColor cor = on ? clWindow : clMenu;
        for (const char* nome : {l.valor1, l.valor2}) {
            if (!nome) continue;
            auto* c = Find<TControl>(nome);
            c->SetColor(cor);
            c->SetEnabled(on);
        }
        if (l.botao) Find<TControl>(l.botao)->SetEnabled(on);
        if (on) continue;
        if (l.tipo == TipoValor::Numero) {
            Find<controls::TNumEdit>(l.valor1)->SetValue(0);
            if (l.label) Find<TLabel>(l.label)->SetCaption("");
        } else if (l.tipo == TipoValor::Texto) {
            Find<TEdit>(l.valor1)->SetText("");
        }
    }
}

// Shared by the boxes that need nothing beyond the enabling pass.
void TF_RExpedicaoV2::cbRomaneioClick(TObject*) {
    HabilitaFiltros();
}
void TF_RExpedicaoV2::cbAgenteClick(TObject*) {
    HabilitaFiltros();
}
void TF_RExpedicaoV2::cbRegiaoClick(TObject*) {
    HabilitaFiltros();
}

// Checking cbOp forces item 0, Analítico, and locks the group. Unchecking it unlocks the group but
// does not bring back an earlier Sintético.
void TF_RExpedicaoV2::cbOpClick(TObject*) {
    HabilitaFiltros();
    if (cbOp->Checked()) {
        rgTipoImpressaoNovo->SetItemIndex(0);
        rgTipoImpressaoNovo->SetEnabled(false);
    } else {
        rgTipoImpressaoNovo->SetEnabled(true);
    }
}

// Relies on the picker having moved the query row that CodigoEmpresa() reads.
void TF_RExpedicaoV2::DBLookupComboBox1CloseUp(TObject*) {
    CarregaFiltroDigitacaoPedido(CodigoEmpresa());
}

// Derives what hangs on the print type. Item 1, Sintético, unchecks cbCaixa and empties sEdit4.
// When EscolheTemplate has no answer, TextoSQL and Report keep their earlier values. Executa calls
// this again before each run, because the company and the traceability box also affect the
// template and can change without passing through here.
void TF_RExpedicaoV2::rgTipoImpressaoNovoClick(TObject*) {
    const int tipo = rgTipoImpressaoNovo->ItemIndex();
    if (tipo == 1) {
        if (cbCaixa->Checked()) cbCaixa->SetChecked(false);
        sEdit4->SetText("");
    }
    if (auto t = EscolheTemplate(tipo, Filtro_Digitacao_Pedido == "R", cbCodRastreabilidade->Checked())) {
        TextoSQL = TemplateText(*t);
        Report = tipo == 1 ? ppSintetico() : ppAnalitico();
    }
    HabilitaFiltros();
}

// The panel changes by the height of the break group, and mudou stops that from happening twice
// for the same state. FormShow leaves it at 52 + 50 = 102 for Analítico; changing to Sintético
// gives 50 and shows rdgQuebra, and changing back gives 102. The report name is replaced as well,
// even one the user typed.
void TF_RExpedicaoV2::cxRadioGroup1PropertiesChange(TObject*) {
    const bool sintetico = rgTipoImpressaoNovo->ItemIndex() == 1;
    const bool mudou = rdgQuebra->Visible() != sintetico;
    rdgQuebra->SetVisible(sintetico);
    if (mudou) pnlBottom->SetHeight(pnlBottom->Height() + (sintetico ? -1 : 1) * rdgQuebra->Height());
    EdtNomeRelatorio->SetText(rgTipoImpressaoNovo->ItemIndex() == 0 ? kTituloAnalitico : kTituloSintetico);
}

void TF_RExpedicaoV2::Q_ExpedicaoAfterOpen(db::TDataSet*) {
    // weights print through the layouts' own format ("#,0.000;-#,0.000")
}

// ---------------------------------------------------------------------------------------------------------------
// Lookups

void TF_RExpedicaoV2::Pesquisa(Lookup l, controls::TNumEdit* campo, void (TF_RExpedicaoV2::*saida)(TObject*),
                               TObject* senderSaida) {
    ArgsPesquisa a = ListaLookup(l, LeLookup());
    rtl::Variant v = PesquisaGlobal5()->Open(a.sql, a.resultField, a.defaultField, a.defaultOperator, pgWordSearch, "");
    // A null answer leaves field and label untouched. Otherwise the field's exit handler is called
    // directly after the value is set, because assigning a value from code does not leave the
    // field and the description would stay that of the old number.
    if (v.IsNull()) return;
    campo->SetValue(v.AsFloat());
    (this->*saida)(senderSaida);
}

// The sender is null here because the exit handlers do not look at it.
void TF_RExpedicaoV2::B_RomaneioClick(TObject*) {
    Pesquisa(Lookup::Romaneio, nEdit1, &TF_RExpedicaoV2::nEdit1Exit, nullptr);
}
void TF_RExpedicaoV2::B_PedidoClick(TObject*) {
    Pesquisa(Lookup::Pedido, nEdit2, &TF_RExpedicaoV2::nEdit2Exit, nullptr);
}
void TF_RExpedicaoV2::B_ProdutoClick(TObject*) {
    Pesquisa(Lookup::Produto, nEdit3, &TF_RExpedicaoV2::nEdit3Exit, nullptr);
}
void TF_RExpedicaoV2::B_ClienteClick(TObject*) {
    Pesquisa(Lookup::Cliente, nEdit4, &TF_RExpedicaoV2::nEdit4Exit, nullptr);
}
void TF_RExpedicaoV2::B_AgenteClick(TObject*) {
    Pesquisa(Lookup::Agente, nEdit5, &TF_RExpedicaoV2::nEdit5Exit, nullptr);
}

void TF_RExpedicaoV2::B_RegiaoClick(TObject* Sender) {
    // The field takes the focus before the search opens, so its own OnExit runs once more when the
    // user moves on.
    if (nEdit6->CanFocus()) nEdit6->SetFocus();
    Pesquisa(Lookup::Regiao, nEdit6, &TF_RExpedicaoV2::nEdit6Exit, Sender);
}

void TF_RExpedicaoV2::b_OpClick(TObject* Sender) {
    if (nEdit7->CanFocus()) nEdit7->SetFocus();
    Pesquisa(Lookup::Op, nEdit7, &TF_RExpedicaoV2::nEdit7Exit, Sender);
}

void TF_RExpedicaoV2::B_LinhasClick(TObject*) {
    // This form is made the owner because the picker writes the codes into its owner's sEdit1; the
    // result of ShowModal is not used. Libera frees the picker and clears the global on the way
    // out, also when ShowModal throws.
    F_RExpedicaoLinhas = new TF_RExpedicaoLinhas(this);
    struct Libera {
        ~Libera() { FreeAndNil(F_RExpedicaoLinhas); }
    } libera;
    F_RExpedicaoLinhas->ShowModal();
}

namespace {
// F3 clicks the row's button; the key goes on
void F3(TSpeedButton* b, Word Key) {
    // Goes through the button's own click, so key and mouse share one handler.
    if (Key == VK_F3) b->Click();
}
} // namespace

void TF_RExpedicaoV2::nEdit1KeyDown(TObject*, Word& Key, TShiftState) {
    F3(B_Romaneio, Key);
}
void TF_RExpedicaoV2::nEdit2KyDown(TObject*, Word& Key, TShiftState) {
    F3(B_Pedido, Key);
}
void TF_RExpedicaoV2::nEdit3KeyDown(TObject*, Word& Key, TShiftState) {
    F3(B_Produto, Key);
}
void TF_RExpedicaoV2::nEdit4KeyDown(TObject*, Word& Key, TShiftState) {
    F3(B_Cliente, Key);
}
void TF_RExpedicaoV2::nEdit5KeyDown(TObject*, Word& Key, TShiftState) {
    F3(B_Agente, Key);
}
void TF_RExpedicaoV2::nEdit6KeyDown(TObject*, Word& Key, TShiftState) {
    F3(B_Regiao, Key);
}
void TF_RExpedicaoV2::nEdit7KeyDown(TObject*, Word& Key, TShiftState) {
    F3(b_Op, Key);
}
void TF_RExpedicaoV2::sEdit1KeyDown(TObject*, Word& Key, TShiftState) {
    F3(B_Linhas, Key);
}

// Fills the label beside a number field. Zero counts as no entry and shows the lookup's text for
// that case without a search in the database. A number that BuscaDescricao does not find clears
// the label, so the previous name does not stay beside it.
void TF_RExpedicaoV2::Descreve(Lookup l, controls::TNumEdit* campo, TLabel* label) {
    Descricao d = DescricaoLookup(l, LeLookup());
    const double v = campo->Value();
    if (v == 0) {
        label->SetCaption(d.vazio);
        return;
    }
    rtl::Variant r = BuscaDescricao(d.tabela, d.campo, d.chave, d.extra, TextoNumero(v));
    label->SetCaption(r.IsNull() ? std::string() : r.AsString());
}

void TF_RExpedicaoV2::nEdit1Exit(TObject*) {
    Descreve(Lookup::Romaneio, nEdit1, Label1);
}
void TF_RExpedicaoV2::nEdit2Exit(TObject*) {
    Descreve(Lookup::Pedido, nEdit2, Label2);
}
void TF_RExpedicaoV2::nEdit3Exit(TObject*) {
    Descreve(Lookup::Produto, nEdit3, Label3);
}
void TF_RExpedicaoV2::nEdit4Exit(TObject*) {
    Descreve(Lookup::Cliente, nEdit4, Label6);
}
void TF_RExpedicaoV2::nEdit5Exit(TObject*) {
    Descreve(Lookup::Agente, nEdit5, Label8);
}
void TF_RExpedicaoV2::nEdit6Exit(TObject*) {
    Descreve(Lookup::Regiao, nEdit6, Label10);
}
void TF_RExpedicaoV2::nEdit7Exit(TObject*) {
    Descreve(Lookup::Op, nEdit7, Label12);
}

// ---------------------------------------------------------------------------------------------------------------
// The run

void TF_RExpedicaoV2::B_VisualizaClick(TObject* Sender) {
    Executa(Sender);
}
// Both buttons lead to Executa, which tells them apart by comparing Sender with B_Imprime.
void TF_RExpedicaoV2::B_ImprimeClick(TObject* Sender) {
    Executa(Sender);
}

// Checks the filters, builds the statements, then previews, prints or writes a PDF. The local
// guard objects undo their part in reverse order on the way out, exceptions included: the header
// snapshot goes first, then an unfinished statement, and the cursor last.
void TF_RExpedicaoV2::Executa(TObject* Sender) {
    TF_Print_Form5::B_ImprimeClick(Sender);

    Verificacao v = VerificaFiltros(LeEstado());
    // A failed check shows its message and moves the focus before leaving. Abortar then raises
    // EAbort, which GeraRelatorioPdf catches; other failures simply return.
    if (v.resultado != Verificacao::Ok) {
        ShowMessage(v.mensagem);
        Foca(*this, v.foco);
        if (v.resultado == Verificacao::Abortar) rtl::Abort();
        return;
    }

    // the hourglass from here: the statement, then the pages (the preview has its own cursor once it shows)
    struct Ampulheta {
        Ampulheta() { Screen->SetCursor(crHourGlass); }
        ~Ampulheta() { Screen->SetCursor(crDefault); }
    } ampulheta;
    rgTipoImpressaoNovoClick(Sender);
    // Read again after the handler above, which may have unchecked cbCaixa and emptied fields; the
    // state used for the check can be out of date by now.
    const EstadoRelatorio e = LeEstado();
    Montagem m = MontaExpedicao(e);
    Aplica(*Q_Expedicao, m.expedicao);

    std::string memo;
    // The note costs a query of its own, so it is fetched just when the layout asks for it;
    // otherwise memo stays empty.
    if (m.layout.observacaoRomaneio) ObservacaoRomaneio(memo, m.layout.romaneio);
    Layouts->Aplica(m.layout, memo);

    report::TReport* r = m.sintetico ? ppSintetico() : ppAnalitico();
    Report = r;
    // A run stopped before the last row (Esc in the preview, a failure) leaves the statement where it stopped,
    // holding a read snapshot while the form idles: it goes, and a later generation executes it again.
    struct SoltaComando {
        db::TQuery& q;
        ~SoltaComando() {
            // A statement read to its end is left open here; FormClose or the next execution
            // closes it.
            if (q.Active() && !q.Eof()) q.Close();
        }
    } solta{*Q_Expedicao};
    // the header's statements run now, before the report's statement opens and holds the connection
    FCabecalho = CabecalhoDaExecucao{LeCabecalho(), {}};
    struct EsqueceCabecalho {
        std::optional<CabecalhoDaExecucao>& c;
        ~EsqueceCabecalho() { c.reset(); }
    } esquece{FCabecalho};
    try {
        // On a failure logo stays a null image, and the layouts' hook serves that for this company
        // without asking the database again.
        FCabecalho->logo = Logotipo(FCabecalho->dados.codigoEmpresa);
    } catch (const std::exception&) {
        // no logo is not worth an error
    }
    // false: nothing to print. Where the database can, the summary is read on a connection of its own: while the
    // database sorts the report's rows when the whole run is what the user waits for (a file, the printer), and
    // from the first row on in the preview, whose page 1 does not share the processor with it. A run that prints
    // nothing (no row, a failure, a stop) stops that read and lets its connection go.
    auto abre = [&](bool resumoDuranteOrdenacao) {
        if (resumoDuranteOrdenacao) AbreResumoAbate(m.resumo);
        // Closes the summary query unless a first row was found: the early return and an exception
        // both leave manter false.
        struct ParaResumo {
            db::TQuery& q;
            bool manter = false;
            ~ParaResumo() {
                if (!manter) q.Close();
            }
        } resumo{*Q_ResumoAbate};
        // Closing first forces a new execution with the statement and parameters just applied.
        Q_Expedicao->Close();
        Q_Expedicao->Open();
        FLido = false;
        if (Q_Expedicao->IsEmpty()) return false;
        if (!resumoDuranteOrdenacao) AbreResumoAbate(m.resumo);
        resumo.manter = true;
        return true;
    };
    // A file name takes precedence over the button: with ArquivoPdf set, neither preview nor
    // printer is used, whoever the sender is.
    if (ArquivoPdf.empty() && Sender != B_Imprime) {
        // the preview opens at the click and reads the statement itself: it can be stopped while the database works;
        // page 1 is what the user waits for, the whole read what a file or the printer waits for
        r->DeviceType = "Screen";
        Q_Expedicao->FastStart = true;
        bool vazio = false;
        // The callback answers true when there are rows and records the opposite in vazio. The
        // message waits until Preview has returned; if the callback did not run, vazio is still
        // false and no message appears.
        Preview(this, r, Q_Expedicao->Database(), [&] { return !(vazio = !abre(false)); });
        if (vazio) ShowMessage(kMsgNadaImprimir);
        return;
    }
    // Set on both paths because the query object outlives the run and would otherwise keep the
    // preview's setting.
    Q_Expedicao->FastStart = false;
    if (!abre(true)) {
        // The hourglass guard is still alive at this point, so the cursor is put back by hand
        // before the message box.
        Screen->SetCursor(crDefault);
        ShowMessage(kMsgNadaImprimir);
        return;
    }
    if (!ArquivoPdf.empty()) {
        r->DeviceType = "PDFFile";
        r->TextFileName = ArquivoPdf;
        r->Print();
    } else {
        r->DeviceType = "Printer";
        // Just a refusal by the printing system becomes a message here. Other exceptions leave
        // Executa, and the guards clean up on the way.
        try {
            r->Print();
            // the form has no status line: the queue and the job the printing system took, in a message
            const std::string aceito = report::AcceptedText(r->LastPrint(), ui::ActiveLanguageNumber());
            if (!aceito.empty()) {
                Screen->SetCursor(crDefault);
                ShowMessage(aceito);
            }
        } catch (const report::EPrintRefused& e) {
            // the printing system did not take the report: nothing was printed, and the user is told why
            Screen->SetCursor(crDefault);
            ShowMessage(e.Text(ui::ActiveLanguageNumber()));
        }
    }
}

// The summary prints in the report's last band: its statement is made ready here and opened when that band is
// reached (Layouts->AntesDoResumo), so page 1 follows the report statement's first row without waiting for it.
// Where the database can, its rows are read meanwhile on a connection of their own.
void TF_RExpedicaoV2::AbreResumoAbate(const Comando& resumo) {
    // Aplica has to come first, since the read-ahead works on the statement the query holds at
    // that moment.
    Aplica(*Q_ResumoAbate, resumo);
    Q_ResumoAbate->ReadAhead();
}

void TF_RExpedicaoV2::ObservacaoRomaneio(std::string& texto, double romaneio) {
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    Aplica(q, ComandoObservacaoRomaneio(romaneio));
    q.Open();
    // The rows are copied into pairs and the query is closed before the text is composed. texto is
    // replaced and not extended, even when no row came back.
    std::vector<std::pair<std::string, std::string>> linhas;
    for (q.First(); !q.Eof(); q.Next())
        linhas.emplace_back(q.Fields(0)->AsString(), q.Fields(1)->AsString());
    q.Close();
    texto = TextoObservacaoRomaneio(linhas);
}

// Returns a null image when the company has no row, the column is null or the bytes are in no
// format Qt can read. No format is passed to loadFromData, so Qt works it out from the data.
QImage TF_RExpedicaoV2::Logotipo(double empresa) {
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    q.SetSQLText("SELECT LOGOTIPO FROM TORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :EMPRESA");
    q.ParamByName("EMPRESA").SetAsFloat(empresa);
    q.Open();
    QImage img;
    if (!q.IsEmpty() && !q.Fields(0)->IsNull()) {
        auto bytes = q.Fields(0)->AsBytes();
        img.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    }
    return img;
}

// ---------------------------------------------------------------------------------------------------------------
// Run without a window

namespace {

// Collects the run's message boxes instead of showing them.
class MensagensColetadas : public IMessageService {
public:
    // Remembers the service in place before installing itself, so the destructor can put it back.
    // Nested collectors therefore have to end in reverse order of creation.
    MensagensColetadas() : anterior(&MessageService()) { SetMessageService(this); }
    ~MensagensColetadas() override { SetMessageService(anterior == this ? nullptr : anterior); }
    // Answers mrOk at once, so code that waits for a message box carries on without a user.
    TModalResult Show(const TMessageRequest& r) override {
        textos.push_back(r.Text);
        return mrOk;
    }
    std::vector<std::string> textos;

private:
    IMessageService* anterior;
};

// Progress of a run without a window, on standard error when that is a terminal: rows read and pages written,
// rewritten in place a few times a second; the last figures stay on their line at the end.
class ProgressoTerminal {
public:
    // Whether standard error is a terminal is settled once. If it is not, Liga attaches no handler
    // and redirected output stays free of progress lines.
    explicit ProgressoTerminal(std::string arquivo) : arquivo_(std::move(arquivo)), ativo_(isatty(STDERR_FILENO)) {}
    ~ProgressoTerminal() {
        // Writes the latest figures once more, since the time test in Liga may have held them
        // back, then ends the line. If nothing was written before, no empty line appears.
        if (escrito_) {
            Escreve();
            std::fputc('\n', stderr);
        }
    }
    ProgressoTerminal(const ProgressoTerminal&) = delete;
    ProgressoTerminal& operator=(const ProgressoTerminal&) = delete;
    void Liga(report::TReport& r) {
        if (!ativo_) return;
        // The handler captures this object, so it has to be detached before the object ends;
        // GeraRelatorioPdf does that after the run.
        r.OnProgress = [this](const report::TProgress& p) {
            // Stored before the time test, so held-back figures are not lost. With calls at 0, 150
            // and 210 ms, the first and third are written and the second is just remembered.
            ultimo_ = p;
            const auto agora = std::chrono::steady_clock::now();
            if (escrito_ && agora - quando_ < std::chrono::milliseconds(200)) return;
            quando_ = agora;
            Escreve();
        };
    }

private:
    void Escreve() {
        // in the session's language, as the host's own texts
        const int idioma = ActiveLanguageNumber();
        // The leading \r returns to the start of the line so the new text covers the old. All
        // three formats must take the same arguments in the same order: text, long, int.
        const char* formato = idioma == 2   ? "\r%s: %ld filas leídas, %d páginas escritas"
                              : idioma == 3 ? "\r%s: %ld rows read, %d pages written"
                                            : "\r%s: %ld linhas lidas, %d páginas gravadas";
        std::fprintf(stderr, formato, arquivo_.c_str(), ultimo_.Rows, ultimo_.Pages);
        std::fflush(stderr);
        escrito_ = true;
    }
    std::string arquivo_;
    bool ativo_;
    bool escrito_ = false;
    report::TProgress ultimo_;
    std::chrono::steady_clock::time_point quando_;
};

// The first flag asks for a stop and the second confirms it. They are atomic because the request
// comes from a thread other than the generating one. Neither is set back to false, so a stop lasts
// for the rest of the process.
std::atomic<bool> g_paraPdf{false}, g_pdfParado{false};

} // namespace

// Goes through first-time steps of a report ahead of need and throws the results away. FormShow is
// not called, so the form's company query stays closed.
void PreparaPrimeiroRelatorio() {
    // a form as the report makes it, its filters switched, and a company's logo read (a 1x1 bitmap; the image
    // readers are looked up as for any format)
    TF_RExpedicaoV2* form = CriaRExpedicaoV2();
    // Cleared before the form is freed, so the global does not lead to this temporary form.
    F_RExpedicaoV2Form = nullptr;
    form->HabilitaFiltros();
    // cbRomaneio starts checked, so the two passes cover its row both switched on and switched
    // off.
    form->cbRomaneio->SetChecked(!form->cbRomaneio->Checked());
    form->HabilitaFiltros();
    TComponent* c = form;
    Free(c);
    static const unsigned char kBitmap[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40,  0,   0,   0, 1, 0,
                                            0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,   0,   0,   0, 0, 0,
                                            0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 255, 255, 255, 0};
    // Counts the elements at compile time, so one lost or added in the table stops the build.
    static_assert(sizeof kBitmap == 58);
    QImage logo;
    logo.loadFromData(kBitmap, sizeof kBitmap);
    (void)QImageReader::supportedImageFormats();
    report::EnsureGuiApplication();
    // the wait cursor of a run, sent on to the display server at once
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crDefault);
}

// The request takes effect at the running generation's next progress report, not at once;
// GeracaoPdfParada tells when it has.
void ParaGeracoesPdf() {
    g_paraPdf = true;
}

// Stays false when no generation was running, or when one ended without another progress report,
// so waiting on it needs a time limit.
bool GeracaoPdfParada() {
    return g_pdfParado;
}

// Drives a real form, with the options standing in for the user's input, and returns the messages
// it would have shown; an empty list means there were none. mensagens is declared before the form
// so that it outlives it and no message box opens while the form is freed. Exceptions other than
// EAbort reach the caller.
std::vector<std::string> GeraRelatorioPdf(const std::vector<std::string>& opcoes, const std::string& arquivo) {
    MensagensColetadas mensagens;
    std::unique_ptr<TF_RExpedicaoV2, void (*)(TF_RExpedicaoV2*)> form(CriaRExpedicaoV2(), [](TF_RExpedicaoV2* f) {
        TComponent* c = f;
        Free(c);
    });
    // Called directly, without a window: it opens the company query and sets the default dates,
    // which the options then override.
    form->FormShow(form.get());
    // Constroi checks this box by default; here the filter should apply just when an option names
    // it.
    form->cbRomaneio->SetChecked(false);
    const int idioma = ActiveLanguageNumber();
    // Options apply in the order given, and a number's description is looked up with the company
    // chosen so far, so the company belongs before the filters.
    for (const auto& op : opcoes) {
        const OpcaoLida o = LeOpcao(op, idioma, rtl::DateOf(LocalNow()));
        switch (o.alvo) {
        case OpcaoLida::TipoImpressao:
            form->rgTipoImpressaoNovo->SetItemIndex(o.item);
            break;
        case OpcaoLida::Quebra:
            form->rdgQuebra->SetItemIndex(o.item);
            break;
        case OpcaoLida::Empresa:
            form->DBLookupComboBox1->SetKeyValue(o.numero);
            // CodigoEmpresa() reads the query's row, so a code that is not in the permitted list
            // does not match and the run ends before anything is generated.
            if (form->CodigoEmpresa() != o.numero) throw rtl::Exception("Empresa não permitida: " + o.valor);
            // Called by hand to load the region or team setting of the new company.
            form->DBLookupComboBox1CloseUp(form->DBLookupComboBox1);
            break;
        case OpcaoLida::Rastreabilidade:
            form->cbCodRastreabilidade->SetChecked(o.item == 1);
            break;
        case OpcaoLida::Observacao:
            form->CheckBox1->SetChecked(o.item == 1);
            break;
        case OpcaoLida::DoFiltro: {
            const LinhaFiltro& l = Linha(o.filtro);
            form->Find<TCheckBox>(l.checkBox)->SetChecked(true);
            if (l.tipo == TipoValor::Numero) {
                auto* campo = form->Find<controls::TNumEdit>(l.valor1);
                campo->SetValue(o.numero);
                // Fills the description label, which LeCabecalho copies for the header. Setting
                // the value alone would leave the label as it was.
                if (campo->OnExit) campo->OnExit(campo);
            } else if (l.tipo == TipoValor::Texto) {
                form->Find<TEdit>(l.valor1)->SetText(o.valor);
            } else {
                form->Find<TDateEdit>(l.valor1)->SetDate(o.inicio);
                form->Find<TDateEdit>(l.valor2)->SetDate(o.fim);
            }
            break;
        }
        }
    }
    // This name sends Executa to the PDF branch, although the sender passed below is the print
    // button.
    form->ArquivoPdf = arquivo;
    ProgressoTerminal progresso(arquivo);
    progresso.Liga(*form->ppAnalitico());
    progresso.Liga(*form->ppSintetico());
    for (report::TReport* r : {form->ppAnalitico(), form->ppSintetico()})
        r->OnProgress = [antes = std::move(r->OnProgress)](const report::TProgress& p) {
            if (g_paraPdf) {
                // the exit goes on on the thread that called it, and ends this one with the process
                g_pdfParado = true;
                // Sleeping instead of throwing or returning means that no destructor of this run
                // executes while the process is ending.
                for (;;)
                    std::this_thread::sleep_for(std::chrono::hours(1));
            }
            if (antes) antes(p);
        };
    try {
        form->B_ImprimeClick(form->B_Imprime);
    } catch (const rtl::EAbort&) {
        // the check's message is in the list
    }
    // The handlers refer to progresso, which ends before the form does, so they are detached
    // first.
    form->ppAnalitico()->OnProgress = nullptr;
    form->ppSintetico()->OnProgress = nullptr;
    // The list is copied before the locals are destroyed, so messages raised while the form is
    // freed are not part of it.
    return mensagens.textos;
}
