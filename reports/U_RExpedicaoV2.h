#pragma once
// TF_RExpedicaoV2: the shipping conference report form ("VEN087"): filters, company and mode, lookups, and the
// run that assembles the statement and prints or previews the analytic or synthetic report.
#include <memory>
#include <optional>
#include <string>

#include "controls/NumEdit.h"
#include "platform/db/DBTables.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/StdCtrls.h"
#include "reports/C_RExpedicao.h"
#include "reports/ExpedicaoLayout.h"
#include "reports/ExpedicaoLookups.h"

class TF_PesquisaGlobal5;

class TF_RExpedicaoV2 : public TCF_RExpedicao {
public:
    explicit TF_RExpedicaoV2(ui::TComponent* AOwner);
    ~TF_RExpedicaoV2() override;
    void BeforeDestruction() override;
    std::string ClassName() const override { return "TF_RExpedicaoV2"; }

    // company
    ui::TLabel* Label9;
    ui::TDBLookupComboBox* DBLookupComboBox1;
    // filter rows (see ExpedicaoFiltros.h for the table they are built from)
    ui::TCheckBox *cbRegiao, *cbRomaneio, *cbPedido, *cbAgente, *cbCliente, *cbProduto, *cbLinhas, *cbCaixa,
        *cbProducao, *CbEtiqueta, *cbMovimento, *cbFaturamento, *cbUnidadeFabril, *cbOp;
    controls::TNumEdit *nEdit1, *nEdit2, *nEdit3, *nEdit4, *nEdit5, *nEdit6, *nEdit7;
    ui::TEdit *sEdit1, *sEdit2, *sEdit4;
    ui::TDateEdit *AdrockDateTimeEdit1, *AdrockDateTimeEdit2, *AdrockDateTimeEdit3, *AdrockDateTimeEdit4,
        *AdrockDateTimeEdit5, *AdrockDateTimeEdit6, *cxDateEtiquetaInicial, *cxDateEtiquetaFinal;
    ui::TSpeedButton *B_Regiao, *B_Romaneio, *B_Pedido, *B_Agente, *B_Cliente, *B_Produto, *B_Linhas, *b_Op;
    ui::TLabel *Label1, *Label2, *Label3, *Label6, *Label8, *Label10, *Label12;
    // options
    ui::TCheckBox* CheckBox1;
    ui::TCheckBox* cbCodRastreabilidade;
    ui::TRadioGroup* rgTipoImpressaoNovo;
    ui::TRadioGroup* rdgQuebra;
    ui::TPanel* pnlBottom;
    ui::TLabel* Label13;
    ui::TEdit* EdtNomeRelatorio;

    // data
    std::unique_ptr<db::TQuery> Q_Empresa, Q_Permissao, Q_Expedicao, Q_ResumoAbate;
    std::unique_ptr<db::TDataSource> DS_Empresa, DS_Expedicao, DS_ResumoAbate;
    std::unique_ptr<expedicao::TExpedicaoLayouts> Layouts;
    report::TReport* ppAnalitico() const { return &Layouts->ppAnalitico; }
    report::TReport* ppSintetico() const { return &Layouts->ppSintetico; }

    // state of the run
    std::string TextoSQL;
    report::TReport* Report = nullptr;
    std::string Filtro_Digitacao_Pedido;
    // When set, a run writes the report to this PDF file instead of the printer or the preview.
    std::string ArquivoPdf;

    // handlers
    void FormShow(ui::TObject* Sender) override;
    void FormClose(ui::TObject* Sender, ui::TCloseAction& Action);
    void cbRomaneioClick(ui::TObject* Sender);
    void cbAgenteClick(ui::TObject* Sender);
    void cbRegiaoClick(ui::TObject* Sender);
    void cbOpClick(ui::TObject* Sender);
    void DBLookupComboBox1CloseUp(ui::TObject* Sender);
    void rgTipoImpressaoNovoClick(ui::TObject* Sender);
    void cxRadioGroup1PropertiesChange(ui::TObject* Sender);
    void Q_ExpedicaoAfterOpen(db::TDataSet* DataSet);
    void B_ImprimeClick(ui::TObject* Sender) override;
    void B_VisualizaClick(ui::TObject* Sender) override;
    void B_RomaneioClick(ui::TObject* Sender);
    void B_PedidoClick(ui::TObject* Sender);
    void B_ProdutoClick(ui::TObject* Sender);
    void B_ClienteClick(ui::TObject* Sender);
    void B_AgenteClick(ui::TObject* Sender);
    void B_RegiaoClick(ui::TObject* Sender);
    void b_OpClick(ui::TObject* Sender);
    void B_LinhasClick(ui::TObject* Sender);
    void nEdit1Exit(ui::TObject* Sender);
    void nEdit2Exit(ui::TObject* Sender);
    void nEdit3Exit(ui::TObject* Sender);
    void nEdit4Exit(ui::TObject* Sender);
    void nEdit5Exit(ui::TObject* Sender);
    void nEdit6Exit(ui::TObject* Sender);
    void nEdit7Exit(ui::TObject* Sender);
    // F3 in a code field opens its row's lookup (or the line picker), whatever the shift state
    void nEdit1KeyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);
    void nEdit2KyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);
    void nEdit3KeyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);
    void nEdit4KeyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);
    void nEdit5KeyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);
    void nEdit6KeyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);
    void nEdit7KeyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);
    void sEdit1KeyDown(ui::TObject* Sender, ui::Word& Key, ui::TShiftState Shift);

    // The form's state as the run, the lookups and the report header read it.
    expedicao::EstadoRelatorio LeEstado() const;
    expedicao::EstadoLookup LeLookup() const;
    expedicao::DadosCabecalho LeCabecalho() const;
    double CodigoEmpresa() const; // CODIGO_EMPRESA of the current row of Q_Empresa

    void HabilitaFiltros();
    void CarregaFiltroDigitacaoPedido(double empresa);
    void AbreResumoAbate(const expedicao::Comando& resumo);
    void ObservacaoRomaneio(std::string& texto, double romaneio);

private:
    void Constroi();
    void Pesquisa(expedicao::Lookup l, controls::TNumEdit* campo, void (TF_RExpedicaoV2::*saida)(ui::TObject*),
                  ui::TObject* senderSaida);
    void Descreve(expedicao::Lookup l, controls::TNumEdit* campo, ui::TLabel* label);
    void Executa(ui::TObject* Sender);
    QImage Logotipo(double empresa);
    bool FLido = false; // the statement of the current run has been read by a generation
    // The header of the run under way and its company's logo, read before the run's statement opens: a statement
    // that streams its rows from a server is not read whole into memory to free the connection for them.
    struct CabecalhoDaExecucao {
        expedicao::DadosCabecalho dados;
        QImage logo;
    };
    std::optional<CabecalhoDaExecucao> FCabecalho;
};

extern TF_RExpedicaoV2* F_RExpedicaoV2Form; // the last report form created through CriaRExpedicaoV2

// Creates the report form through the library's application object (the factory the module plugs in).
TF_RExpedicaoV2* CriaRExpedicaoV2();

// The lookup dialog the code fields use (the library-wide instance; created on first use when missing).
TF_PesquisaGlobal5* PesquisaGlobal5();

// Runs the report without showing the form and writes it to a PDF file. Options, one "NAME=VALUE" each:
//   tipo=analitico|sintetico  quebra=linha|pedido  empresa=N  rastreabilidade=1  observacao=1
//   regiao|romaneio|pedido|agente|cliente|produto|op=N        (ticks the row and fills its code)
//   linhas|caixa|unidade=TEXT                                  (ticks the row and fills its text)
//   producao|etiqueta|movimento|faturamento=DD/MM/YYYY-DD/MM/YYYY  (ticks the range)
// Only the rows named are ticked. Returns the messages the run showed (empty when the PDF was written);
// a wrong option raises rtl::Exception.
std::vector<std::string> GeraRelatorioPdf(const std::vector<std::string>& opcoes, const std::string& arquivo);
// Makes, once at load, the static objects of Qt's and of the run-time that a report makes the first time (its form's
// widgets, text layout, accessibility, image readers): the exit destroys objects in the reverse order they were
// made, and the library's exit handler, which stops a run of another thread, is placed after them.
void PreparaPrimeiroRelatorio();
// The process is ending (exit() on another thread): the runs of GeraRelatorioPdf under way stop at their next page
// and wait there for the end, touching nothing more, and no file is written. True from then on once a run waits.
void ParaGeracoesPdf();
bool GeracaoPdfParada();
