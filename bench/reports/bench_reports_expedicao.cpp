// The shipping report end to end on the demo plant: assembly, both statements, layout and PDF of the analytic and
// the synthetic report, each phase timed. Baseline in the same run: the analytic statement written by hand for
// SQLite and stepped through the sqlite3 API on the same database.
//
//   bench_reports_expedicao [boxes...]      default 10000 100000; the demo database is made once per size
//   BENCH_REPORTS_PDF=0                      skips the PDF phases
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/report/Render.h"
#include "platform/rtl/DateUtils.h"
#include "reports/ExpedicaoLayout.h"

using namespace expedicao;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a) {
    return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
}

long PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// The whole shipping period of the demo data, invoiced.
constexpr const char* kInicio = "2026-06-01 00:00:00";
constexpr const char* kFim = "2026-12-31 00:00:00";

constexpr const char* kHandWritten = R"SQL(
SELECT T.NUMERO_PEDIDO, T.NUMERO_ROMANEIO, T.DATA_PEDIDO, T.DATA_FATURAMENTO, T.RAZAO_CLIENTE, T.CAIXA, T.PRODUCAO,
       T.PRODUCAO_ORIGEM, T.COD_PRODUTO, T.DESC_PRODUTO, T.QTDE_LOTE, MAX(T.MOVIMENTACAO) MOVIMENTACAO,
       T.CODIGO_LINHA, T.DESCRICAO_LINHA, T."Descrição_Agente", T.OBSERVACAO, T.PRATELEIRA, T.TIPO_CLASSIFICACAO,
       T.CODIGO_CLIENTE, T.CODIGO_MOTORISTA, T.MOTORISTA, T.PLACA, T.NUMERO_CONTAINER, T.CODIGO_AGENTE, T.QUANTIDADE,
       torva_pcp__pkg_parametros__reformata_cod_rastreabilidade(?1, T.RASTREABILIDADE) RASTREABILIDADE,
       T.ID_TABELA_PCP, SUM(T.PESO_BRUTO) PESO_BRUTO, SUM(T.PESO) PESO, T.VALIDADE, T.NOTA_SAIDA
FROM (
SELECT PED.SEQUENCIAL_PEDIDO NUMERO_PEDIDO,
       PED.SEQUENCIAL_ROMANEIO NUMERO_ROMANEIO,
       PED.DATA_EMISSAO DATA_PEDIDO,
       PED.DATA_FATURAMENTO DATA_FATURAMENTO,
       CLI.RAZAO_SOCIAL RAZAO_CLIENTE,
       IPL.PESO PESO,
       CASE WHEN (CASE WHEN PRM.EXIBE_PROD_EXPEDICAO = 1 THEN IFNULL(PRD_EXP.TIPO_PECA, 0)
                       ELSE IFNULL(PRD_PED.TIPO_PECA, 0) END) = 4
            THEN substr(IPL.NUMERO_CAIXA, 1, 15) || '1' ELSE IPL.NUMERO_CAIXA END CAIXA,
       CASE WHEN CCO.DATA_ABATE IS NOT NULL THEN strftime('%d/%m/%Y', CCO.DATA_ABATE)
            ELSE strftime('%d/%m/%Y', IFNULL(LE.DATA_IMPRESSA, LE.DATA_PRODUCAO)) END PRODUCAO_ORIGEM,
       strftime('%d/%m/%Y', LE.DATA_ETIQUETA) PRODUCAO,
       CASE WHEN PRM.EXIBE_PROD_EXPEDICAO = 1 THEN PRD_EXP.CODIGO_PRODUTO ELSE PRD_PED.CODIGO_PRODUTO END COD_PRODUTO,
       CASE WHEN PRM.EXIBE_PROD_EXPEDICAO = 1 THEN PRD_EXP.DESCRICAO ELSE PRD_PED.DESCRICAO END DESC_PRODUTO,
       IPL.QUANTIDADE QTDE_LOTE,
       IPL.DATA_MOVIMENTACAO MOVIMENTACAO,
       CASE WHEN IFNULL(PRM.EXIBE_PROD_EXPEDICAO, 0) = 1 THEN LIN_EXP.CODIGO_LINHA ELSE LIN.CODIGO_LINHA END CODIGO_LINHA,
       CASE WHEN IFNULL(PRM.EXIBE_PROD_EXPEDICAO, 0) = 1 THEN LIN_EXP.DESCRICAO ELSE LIN.DESCRICAO END DESCRICAO_LINHA,
       REP.RAZAO_SOCIAL "Descrição_Agente",
       substr(ltrim(PED.OBSERVACAO), 1, 100) OBSERVACAO,
       CASE WHEN IPL.ID_ITEM_PRATELEIRA IS NULL THEN NULL
            ELSE IFNULL(PRA.CORREDOR, '') || '/' || IFNULL(PRA.NUMERO_PRATELEIRA, '') || '/' || IFNULL(IPR.NIVEL, '')
                 || '/' || IFNULL(IPR.POSICAO, '') END PRATELEIRA,
       CASE WHEN ITPCP.RASTREABILIDADE IS NOT NULL THEN ITPCP.RASTREABILIDADE
            WHEN LE.DATA_ABATE IS NOT NULL
            THEN printf('%04d', IFNULL(LE.CODIGO_SIF, (SELECT E.SIF FROM torva_fis__empresa E
                                                      WHERE E.CODIGO_EMPRESA = ?1)))
                 || strftime('%d%m', LE.DATA_ABATE) || substr(strftime('%Y', LE.DATA_ABATE), 3, 2) || 'ØØØØ'
            ELSE CCO.RASTREABILIDADE END RASTREABILIDADE,
       CASE WHEN PRM.EXIBE_PROD_EXPEDICAO = 1 THEN PRD_EXP.TIPO_CLASSIFICACAO ELSE PRD_PED.TIPO_CLASSIFICACAO END
           TIPO_CLASSIFICACAO,
       CLI.CODIGO_CLIENTE CODIGO_CLIENTE,
       FUN.CODIGO_FUNCIONARIO CODIGO_MOTORISTA,
       FUN.NOME MOTORISTA,
       ROM.PLACA_VEICULO PLACA,
       IFNULL(ROM.NUMERO_CONTAINER, '-') NUMERO_CONTAINER,
       REP.CODIGO_REPRESENTANTE CODIGO_AGENTE,
       IFNULL(LE.TARA_TOTAL, 0) + IFNULL(LE.PESO_PADRAO_REAL, IPL.PESO) PESO_BRUTO,
       IFNULL(LE.QUANTIDADE, 0) QUANTIDADE,
       ITPCP.ID_TABELA_PCP ID_TABELA_PCP,
       strftime('%d/%m/%Y', LE.DATA_VALIDADE) VALIDADE,
       N.NOTA_SAIDA NOTA_SAIDA
  FROM torva_ven__pedido PED
  JOIN torva_ven__parametros PRM ON PED.CODIGO_EMPRESA = PRM.CODIGO_EMPRESA
  JOIN torva_ven__item_pedido ITP ON PED.SEQUENCIAL_PEDIDO = ITP.SEQUENCIAL_PEDIDO
  JOIN torva_ven__item_pedido_lote IPL ON ITP.SEQUENCIAL_ITEM_PEDIDO = IPL.SEQUENCIAL_ITEM_PEDIDO
  JOIN torva_fin__cliente CLI ON PED.CODIGO_CLIENTE = CLI.CODIGO_CLIENTE
  JOIN torva_fin__representante REP ON PED.CODIGO_REPRESENTANTE = REP.CODIGO_REPRESENTANTE
  JOIN torva_ven__produto PRD_PED ON ITP.SEQUENCIAL_PRODUTO = PRD_PED.SEQUENCIAL_PRODUTO
  JOIN torva_ven__linha LIN ON PRD_PED.SEQUENCIAL_LINHA = LIN.SEQUENCIAL_LINHA
  JOIN torva_pcp__lote_entrada LE ON IPL.ID_ITEM_PEDIDO_LOTE = LE.ID_ITEM_PEDIDO_LOTE
  JOIN torva_ven__produto PRD_EXP ON LE.SEQUENCIAL_PRODUTO = PRD_EXP.SEQUENCIAL_PRODUTO
  JOIN torva_ven__linha LIN_EXP ON PRD_EXP.SEQUENCIAL_LINHA = LIN_EXP.SEQUENCIAL_LINHA
  LEFT JOIN torva_ven__romaneio ROM ON PED.SEQUENCIAL_ROMANEIO = ROM.SEQUENCIAL_ROMANEIO
  LEFT JOIN torva_rh__funcionario FUN ON ROM.CODIGO_MOTORISTA = FUN.CODIGO_FUNCIONARIO
  LEFT JOIN torva_mat__nota_saida N ON PED.SEQUENCIAL_PEDIDO = N.SEQUENCIAL_PEDIDO
  LEFT JOIN torva_pcp__item_prateleira IPR ON IPL.ID_ITEM_PRATELEIRA = IPR.ID_ITEM_PRATELEIRA
  LEFT JOIN torva_pcp__prateleira PRA ON IPR.ID_PRATELEIRA = PRA.ID_PRATELEIRA
  LEFT JOIN torva_pcp__item_tabela_pcp ITPCP ON LE.ID_ITEM_TABELA_PCP = ITPCP.ID_ITEM_TABELA_PCP
  LEFT JOIN (SELECT Q.ID_LOTE_ENTRADA,
                    CASE WHEN LA.RASTREADO = 1
                         THEN (SELECT E.SIF FROM torva_fis__empresa E WHERE E.CODIGO_EMPRESA = ?1)
                              || strftime('%d%m', R.DATA_ABATE) || substr(strftime('%Y', R.DATA_ABATE), 3, 2) || 'ØØØØ'
                         ELSE '-' END RASTREABILIDADE,
                    P.TIPO_CLASSIFICACAO,
                    R.DATA_ABATE
               FROM torva_pcp__quarteio Q
               JOIN torva_pec__registro_abate R ON R.ID_REGISTRO_ABATE = Q.ID_REGISTRO_ABATE
               JOIN torva_pec__lote_abate LA ON LA.ID_LOTE_ABATE = R.ID_LOTE_ABATE
               JOIN torva_ven__produto P ON Q.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO
              WHERE P.TIPO_CLASSIFICACAO = 'CCO') CCO ON LE.ID_LOTE_ENTRADA = CCO.ID_LOTE_ENTRADA
  JOIN (SELECT VISUALIZAR_REGIOES FROM torva_rh__funcionario WHERE USERNAME = ?2) FU
 WHERE PED.CODIGO_EMPRESA = ?1
   AND ((FU.VISUALIZAR_REGIOES = 0 AND EXISTS (SELECT 1 FROM torva_fin__regiao_usuario RU
                                                WHERE RU.SEQUENCIAL_REGIAO_VENDA = PED.SEQUENCIAL_REGIAO_VENDA
                                                  AND RU.USUARIO = ?2))
        OR FU.VISUALIZAR_REGIOES = 1)
   AND PED.DATA_FATURAMENTO BETWEEN ?3 AND ?4
) T
GROUP BY T.NUMERO_PEDIDO, T.NUMERO_ROMANEIO, T.DATA_PEDIDO, T.DATA_FATURAMENTO, T.RAZAO_CLIENTE, T.CAIXA, T.PRODUCAO,
         T.PRODUCAO_ORIGEM, T.COD_PRODUTO, T.DESC_PRODUTO, T.QTDE_LOTE, T.CODIGO_LINHA, T.DESCRICAO_LINHA,
         T."Descrição_Agente", T.OBSERVACAO, T.PRATELEIRA, T.RASTREABILIDADE, T.TIPO_CLASSIFICACAO, T.CODIGO_CLIENTE,
         T.CODIGO_MOTORISTA, T.MOTORISTA, T.PLACA, T.NUMERO_CONTAINER, T.CODIGO_AGENTE, T.QUANTIDADE, T.ID_TABELA_PCP,
         T.VALIDADE, T.NOTA_SAIDA
ORDER BY T.NUMERO_PEDIDO, CAST(T.CODIGO_LINHA AS REAL),
         substr(T.PRODUCAO_ORIGEM, 7, 4) || substr(T.PRODUCAO_ORIGEM, 4, 2) || substr(T.PRODUCAO_ORIGEM, 1, 2),
         printf('%7d', T.COD_PRODUTO)
)SQL";

void Aplica(db::TQuery& q, const Comando& c) {
    q.Close();
    q.SetSQLText(c.Texto());
    for (const auto& p : c.parametros) {
        db::TParam& par = q.ParamByName(p.nome);
        switch (p.tipo) {
        case TipoParametro::Float:
            par.SetAsFloat(p.valor.AsFloat());
            break;
        case TipoParametro::String:
            par.SetAsString(p.valor.AsString());
            break;
        default:
            par.SetAsDateTime(p.valor.AsDateTime());
            break;
        }
    }
}

EstadoRelatorio Estado(int tipo) {
    EstadoRelatorio e;
    e.tipo = tipo;
    e.empresa = hostdb::kEmpresaRegiao;
    e.filtroDigitacaoPedido = "R";
    rtl::TryIsoToDateTime(kInicio, e[Filtro::Faturamento].inicio);
    rtl::TryIsoToDateTime(kFim, e[Filtro::Faturamento].fim);
    e[Filtro::Faturamento].marcado = true;
    return e;
}

long Baseline(sqlite3* raw, double& ms) {
    auto t = Clock::now();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, kHandWritten, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "baseline: %s\n", sqlite3_errmsg(raw));
        std::exit(1);
    }
    sqlite3_bind_int(st, 1, hostdb::kEmpresaRegiao);
    sqlite3_bind_text(st, 2, hostdb::kUserErp, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, kInicio, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 4, kFim, -1, SQLITE_STATIC);
    long n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            sqlite3_column_text(st, i); // read every value
        ++n;
    }
    sqlite3_finalize(st);
    ms = Ms(t);
    return n;
}

void Executa(long boxes, bool pdf) {
    const std::string path = "bench_reports_" + std::to_string(boxes) + ".db";
    if (!std::filesystem::exists(path)) {
        auto t = Clock::now();
        hostdb::DemoOptions opt;
        opt.boxes = boxes;
        hostdb::CreateDemoDatabase(path, opt);
        std::printf("# demo database %s made in %.0f ms\n", path.c_str(), Ms(t));
    }
    db::SetConnectionInitializer(
        [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
    db::TDatabase database;
    database.SetDatabaseName("Data_Base");
    database.SetParam("SERVER NAME", path);
    database.SetParam("USER NAME", hostdb::kUserErp);
    database.Open();

    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    hostdb::InstallRoutines(raw, hostdb::kUserErp);
    double base1 = 0, base2 = 0;
    Baseline(raw, base1); // warms the page cache
    long baseRows = Baseline(raw, base2);
    const double base = std::min(base1, base2);
    sqlite3_close(raw);

    std::printf("\n== %ld boxes ==\n", boxes);
    std::printf("%-34s %10.1f ms  (%ld rows)\n", "baseline: hand-written SQLite", base, baseRows);
    for (int tipo : {0, 1}) {
        const char* nome = tipo == 0 ? "analytic" : "synthetic";
        auto t = Clock::now();
        Montagem m = MontaExpedicao(Estado(tipo));
        const double tMonta = Ms(t);

        db::TQuery q, qr;
        q.SetDatabaseName("Data_Base");
        qr.SetDatabaseName("Data_Base");
        // first reading: every row, as a plain fetch
        t = Clock::now();
        Aplica(q, m.expedicao);
        q.SetUniDirectional(true);
        q.Open();
        long rows = 0;
        for (; !q.Eof(); q.Next())
            ++rows;
        const double tAbre = Ms(t);
        q.Close();
        q.Open(); // the layout reads it again, forward only, as the form does
        t = Clock::now();
        Aplica(qr, m.resumo);
        qr.Open();
        for (qr.First(); !qr.Eof(); qr.Next()) {
        }
        const double tResumo = Ms(t);

        TExpedicaoLayouts l;
        l.ppBDEPipeline1.SetDataSet(&q);
        l.ppBDEPipeline2.SetDataSet(&qr);
        l.Cabecalho = [tipo] {
            DadosCabecalho d;
            d.estado = Estado(tipo);
            d.empresa = "( 01) Frigorífico Vale do Taquari Ltda";
            d.usuario = hostdb::kUserErp;
            d.titulo = tipo ? kTituloSintetico : kTituloAnalitico;
            return d;
        };
        l.Aplica(m.layout, "");
        report::TReport& r = tipo ? l.ppSintetico : l.ppAnalitico;
        t = Clock::now();
        const report::TPageModel& pages = r.Generate();
        const double tLayout = Ms(t); // includes reading the rows again
        double tPdf = 0;
        if (pdf) {
            t = Clock::now();
            report::RenderToPdf(pages, std::string("bench_reports_") + nome + "_" + std::to_string(boxes) + ".pdf");
            tPdf = Ms(t);
        }
        // the run opens once and lays out while reading
        const double total = tMonta + tResumo + tLayout + tPdf;
        std::printf("%-34s %10.3f ms\n", (std::string(nome) + ": assembly").c_str(), tMonta);
        std::printf("%-34s %10.1f ms  (%ld rows, %.2f x baseline)\n", (std::string(nome) + ": open + fetch").c_str(),
                    tAbre, rows, tAbre / base);
        std::printf("%-34s %10.1f ms\n", (std::string(nome) + ": slaughter-lot summary").c_str(), tResumo);
        std::printf("%-34s %10.1f ms  (%d pages)\n", (std::string(nome) + ": fetch + layout").c_str(), tLayout,
                    pages.PageCount());
        if (pdf) std::printf("%-34s %10.1f ms\n", (std::string(nome) + ": PDF").c_str(), tPdf);
        std::printf("%-34s %10.1f ms  (%.2f x baseline)\n", (std::string(nome) + ": whole run").c_str(), total,
                    total / base);
    }
    std::printf("%-34s %10ld MB\n", "peak resident size so far", PeakRssMb());
    db::SetConnectionInitializer({});
}

} // namespace

int main(int argc, char** argv) {
    report::EnsureGuiApplication();
    const char* pdfEnv = std::getenv("BENCH_REPORTS_PDF");
    const bool pdf = !(pdfEnv && std::string(pdfEnv) == "0");
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000};
    for (long s : sizes)
        Executa(s, pdf);
    return 0;
}
