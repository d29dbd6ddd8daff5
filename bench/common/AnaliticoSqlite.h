/*
 * Runs one fixed shipping query in two ways from the same text: through the sqlite3 API with four
 * bound parameters, or as plain text with the values written in. The inner query joins each
 * order's lots to their product, customer, label and route data. The outer one merges rows that
 * agree on the grouped columns, adding up the weights and keeping the latest movement. On the API
 * path one function prepares and binds, and the other steps, reads, counts and finalizes. That
 * path needs a connection on which the traceability routine is already registered, because the
 * query calls it by name.
 */
#pragma once
// The analytic shipping statement written by hand in SQLite's dialect over the demo plant: the baseline the
// report benchmarks measure the driver against, run through the sqlite3 API on the same database.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "hostdb/HostDb.h"

namespace bench_common {

// ?1 company, ?2 user, ?3 / ?4 the invoicing range ("YYYY-MM-DD HH:MM:SS").
inline constexpr const char* kAnaliticoSqlite = R"SQL(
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

// Prepares the statement with the sales-regions company, the ERP user and the invoicing range bound; the caller
// steps and finalizes it. Raises with SQLite's message when it does not prepare.
inline sqlite3_stmt* PreparaAnaliticoSqlite(sqlite3* raw, const char* inicio, const char* fim) {
    // Starts null so that the finalize on the failure path has a defined value to take;
    // sqlite3_finalize does nothing with a null pointer.
    sqlite3_stmt* st = nullptr;
    // The -1 makes SQLite read the text up to its terminating zero. Names are resolved here, so a
    // missing table or an unregistered traceability routine fails at this call and not at the
    // first step.
    if (sqlite3_prepare_v2(raw, kAnaliticoSqlite, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        // The message belongs to the connection and later calls on it may overwrite it;
        // runtime_error takes its own copy, so the text outlives both.
        throw std::runtime_error(sqlite3_errmsg(raw));
    }
    // Parameter indexes count from 1 and match the numbers in the text. This one value serves
    // every ?1: the order filter, the lookups of the company's SIF and the argument of the
    // traceability routine.
    sqlite3_bind_int(st, 1, hostdb::kEmpresaRegiao);
    // The user decides which orders are visible. VISUALIZAR_REGIOES = 1 shows every sales region,
    // and 0 only those listed for the user in torva_fin__regiao_usuario. The user's row is joined
    // in, so a name with no employee record gives zero rows and no error.
    sqlite3_bind_text(st, 2, hostdb::kUserErp, -1, SQLITE_STATIC);
    // SQLITE_STATIC stores the pointer without copying the text, so the caller must keep both
    // range strings alive and unchanged until the statement is finalized or they are bound again.
    // Both ends of the range are included, as BETWEEN does.
    sqlite3_bind_text(st, 3, inicio, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 4, fim, -1, SQLITE_STATIC);
    return st;
}

// Runs the statement over the invoicing range and reads every value of every row as text; returns the rows.
inline long LeAnaliticoSqlite(sqlite3* raw, const char* inicio, const char* fim) {
    // When preparing throws, no statement is left open, so nothing has to be released here. The
    // range strings outlive the statement because it is finalized before this function returns.
    sqlite3_stmt* st = PreparaAnaliticoSqlite(raw, inicio, fim);
    long rows = 0;
    // Rows come by order, then numeric line code, then production date, then product. The date is
    // text as dd/mm/yyyy, so the query reorders its parts to sort by time: 15/03/2024 is compared
    // as 20240315.
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Reading each column as text makes SQLite convert the numbers too, so that cost is part
        // of the run. DoNotOptimize keeps the otherwise unused results from being dropped. A NULL
        // column gives a null pointer, which is harmless here because it is never dereferenced.
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            benchmark::DoNotOptimize(sqlite3_column_text(st, i));
        // Counts groups of the outer query, not boxes: lots that differ only in weight or movement
        // time come out as one row.
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

// The same statement for the sqlite3 command-line program, which has none of the plant's routines: the values are
// written into the text and the traceability code is laid out by plain SQL as the routine lays it out (a code of
// ten digits and four characters as "SSSS DDMMYY XXXX", any other trimmed). The text ends with ';'.
inline std::string AnaliticoParaShell(const char* inicio, const char* fim) {
    // Works on a copy, since the constant must keep its placeholders for the bound path.
    std::string sql = kAnaliticoSqlite;
    // Replaces every occurrence of a piece of text in the copy, and leaves it unchanged when there
    // is none. Calls build on each other, so their order matters.
    auto troca = [&sql](const std::string& de, const std::string& para) {
        // The search resumes after the inserted text, so a replacement is not scanned again within
        // the same call.
        for (size_t at = sql.find(de); at != std::string::npos; at = sql.find(de, at + para.size()))
            sql.replace(at, de.size(), para);
    };
    // Must come before ?1 is replaced, because the searched text contains ?1 itself. It also has
    // to match the query character for character; after a change to that call in the query, the
    // routine's name would stay in the output. The GLOB finds any non-digit among the first ten
    // characters. For example, 0121150324ØØØØ has 14 characters and becomes "0121 150324 ØØØØ",
    // while "-" and NULL take the ELSE branch and stay as they are.
    troca("torva_pcp__pkg_parametros__reformata_cod_rastreabilidade(?1, T.RASTREABILIDADE)",
          "CASE WHEN length(trim(T.RASTREABILIDADE, ' ')) = 14"
          " AND NOT substr(trim(T.RASTREABILIDADE, ' '), 1, 10) GLOB '*[^0-9]*'"
          " THEN substr(trim(T.RASTREABILIDADE, ' '), 1, 4) || ' ' || substr(trim(T.RASTREABILIDADE, ' '), 5, 6)"
          " || ' ' || substr(trim(T.RASTREABILIDADE, ' '), 11) ELSE trim(T.RASTREABILIDADE, ' ') END");
    // Written without quotes, so it remains a number as in the bound statement. The search is
    // plain text and would also hit the start of a ?10, so parameter numbers have to stay at one
    // digit.
    troca("?1", std::to_string(hostdb::kEmpresaRegiao));
    // Text values need the single quotes to become SQL string literals; a range start of
    // 2024-01-01 00:00:00 goes in as '2024-01-01 00:00:00'.
    troca("?2", std::string("'") + hostdb::kUserErp + "'");
    troca("?3", std::string("'") + inicio + "'");
    troca("?4", std::string("'") + fim + "'");
    // The shell runs a statement only once it meets the semicolon, which the constant leaves out
    // because the API does not need it.
    return sql + ";\n";
}

} // namespace bench_common
