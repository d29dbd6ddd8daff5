/*
 * Shows the recorded accounting inconsistencies in a read-only grid and prints them from the same
 * query. The constructor links query, data source and grid, then opens the query. FormCreate
 * afterwards fills the company name and the period text. The print button hands the query and both
 * texts to forms::PrintInconsistencyReport, so a print before FormCreate would carry empty header
 * texts.
 */
#include "forms/U_ProcessarContabilizacaoInconsistencia.h"

#include "data/U_TORVA.h"
#include "forms/U_ProcessarContabilizacaoInconsistenciaReport.h"
#include "platform/rtl/DateUtils.h"

TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia = nullptr;

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(ui::TComponent* AOwner)
    : TF_Single_Form5(AOwner) {
    SetName("F_ProcessarContabilizacaoInconsistencia");
    SetCaption("Inconsistências Contábeis");
    SetClientSize(885, 560);
    SetBorderIcons(ui::biSystemMenu | ui::biMinimize | ui::biMaximize);

    ToolButton1 = new ui::TToolButton(this);
    ToolButton1->SetName("ToolButton1");
    ToolButton1->SetParent(ToolBar1);
    ToolButton1->SetWidth(8);
    B_Imprime = NewToolButton(this, ToolBar1, "B_Imprime", "&Imprime", "Imprimir o relatório");
    B_Imprime->OnClick = [this](ui::TObject* s) { B_ImprimeClick(s); };

    FQuery = std::make_unique<db::TQuery>();
    // FQuery owns the object; this public pointer is a plain alias that dies with the form and
    // must not be deleted.
    Q_Inconsistencia = FQuery.get();
    Q_Inconsistencia->Name = "Q_Inconsistencia";
    Q_Inconsistencia->SetDatabaseName("Data_Base");
    Q_Inconsistencia->SQL().Add("select i.*,");
    // The grid column DESCRICAO gets the first 250 characters, while i.* still brings the full
    // descricao_erro that the report's memo prints.
    Q_Inconsistencia->SQL().Add("       substr(i.descricao_erro, 1, 250) descricao");
    Q_Inconsistencia->SQL().Add("  from torva_fis.inconsistencia_contabilizacao i");
    Q_Inconsistencia->SQL().Add("order by i.data,");
    Q_Inconsistencia->SQL().Add("         i.especie");
    Q_Inconsistencia->SQL().Add(" ");

    FSource = std::make_unique<db::TDataSource>();
    DS_Inconsistencia = FSource.get();
    DS_Inconsistencia->Name = "DS_Inconsistencia";
    DS_Inconsistencia->SetDataSet(Q_Inconsistencia);

    cxGrid1 = new ui::TcxGrid(this);
    cxGrid1->SetName("cxGrid1");
    cxGrid1->SetParent(this);
    cxGrid1->SetAlign(ui::alClient);
    cxGrid1->SetReadOnly(true);
    // The grid reaches the query through the data source, so the rows appear once Open runs at the
    // end of the constructor.
    cxGrid1->SetDataSource(DS_Inconsistencia);
    struct Coluna {
        const char* campo;
        const char* titulo;
        int largura;
    };
    for (const Coluna& c : {Coluna{"CODIGO_EMPRESA", "Empresa", 60}, Coluna{"DATA", "Data", 80},
                            Coluna{"CHAVE", "Chave", 80}, Coluna{"ESPECIE", "Espécie", 70},
                            Coluna{"DOCUMENTO", "Documento", 90}, Coluna{"DESCRICAO", "Descrição", 480}}) {
        ui::TColumn* col = cxGrid1->AddColumn(c.campo, c.titulo, c.largura);
        col->TitleAlignment = ui::taCenter;
    }
    cxGrid1->SetFooterSummary("CODIGO_EMPRESA", "Total:,0");

    // The list is read as the form is built, before its creation handler runs.
    Q_Inconsistencia->Open();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() {
    // The grid goes before the source and the query it reads.
    DestroyComponents();
    // Unlinks the two while both still exist; the members are then freed in reverse order of
    // declaration, FSource before FQuery.
    DS_Inconsistencia->SetDataSet(nullptr);
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(ui::TObject* Sender) {
    TF_Single_Form5::FormCreate(Sender);
    sEmpresaContabil = NomeEmpresaPorCodigo(EmpresaAtual().AsInteger());
    const std::string formato = rtl::FormatSettings().ShortDateFormat;
    const std::string inicio = rtl::FormatDateTime(formato, DataServidor());
    sPeriodoContabil = inicio + " a " + rtl::FormatDateTime(formato, DataServidor());
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(ui::TObject*) {
    // The dataset goes by reference, so the report reads the grid's own query rather than a second
    // one.
    forms::PrintInconsistencyReport(*Q_Inconsistencia, sEmpresaContabil, sPeriodoContabil);
}
