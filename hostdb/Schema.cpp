// Tables, views and indexes of the ERP, in SQLite's dialect. Only what the plug-in's statements name, plus the
// few tables behind the server routines. Numbers are NUMBER, dates DATE (ISO text "YYYY-MM-DD HH:MM:SS").
#include "hostdb/HostDb.h"
#include "hostdb/Schema.h"
#include "hostdb/SqlUtil.h"

namespace hostdb {
namespace {

constexpr const char* kTables = R"SQL(
-- Session parameters handed from the ERP to its plug-ins; each connection sees only its own rows.
CREATE TABLE IF NOT EXISTS torva__torva_session_dados (
    session_id INTEGER NOT NULL,
    name       VARCHAR2(100),
    c_value    VARCHAR2(4000),
    n_value    NUMBER
);
CREATE INDEX IF NOT EXISTS torva__torva_session_dados_i1 ON torva__torva_session_dados (session_id, name);
CREATE VIEW IF NOT EXISTS torva__torva_session AS
    SELECT name, c_value, n_value FROM torva__torva_session_dados WHERE session_id = torva__session_id();
CREATE TRIGGER IF NOT EXISTS torva__torva_session_ins INSTEAD OF INSERT ON torva__torva_session
BEGIN
    INSERT INTO torva__torva_session_dados (session_id, name, c_value, n_value)
    VALUES (torva__session_id(), NEW.name, NEW.c_value, NEW.n_value);
END;
CREATE TRIGGER IF NOT EXISTS torva__torva_session_del INSTEAD OF DELETE ON torva__torva_session
BEGIN
    DELETE FROM torva__torva_session_dados
     WHERE session_id = torva__session_id()
       AND name IS OLD.name AND c_value IS OLD.c_value AND n_value IS OLD.n_value;
END;
CREATE TRIGGER IF NOT EXISTS torva__torva_session_upd INSTEAD OF UPDATE ON torva__torva_session
BEGIN
    UPDATE torva__torva_session_dados
       SET name = NEW.name, c_value = NEW.c_value, n_value = NEW.n_value
     WHERE session_id = torva__session_id()
       AND name IS OLD.name AND c_value IS OLD.c_value AND n_value IS OLD.n_value;
END;

-- Companies each database user may work with.
CREATE TABLE IF NOT EXISTS torva__usuario_empresa (
    username       VARCHAR2(30) NOT NULL,
    codigo_empresa NUMBER NOT NULL,
    PRIMARY KEY (username, codigo_empresa)
);

-- Technical message patterns (LIKE style: % any text, _ one character; case-sensitive) and the user's text.
-- The lowest sequencia that fits wins.
CREATE TABLE IF NOT EXISTS torva__erro_mensagem (
    sequencia NUMBER NOT NULL PRIMARY KEY,
    padrao    VARCHAR2(400) NOT NULL,
    mensagem  VARCHAR2(2000) NOT NULL
);

CREATE TABLE IF NOT EXISTS torva_fis__empresa (
    codigo_empresa NUMBER NOT NULL PRIMARY KEY,
    razao_social   VARCHAR2(60) NOT NULL,
    nome_fantasia  VARCHAR2(40),
    cnpj           VARCHAR2(18),
    cidade         VARCHAR2(40),
    uf             CHAR(2),
    sif            NUMBER,
    logotipo       BLOB
);

-- Accounting inconsistencies listed after a failed online accounting.
CREATE TABLE IF NOT EXISTS torva_fis__inconsistencia_contabilizacao (
    codigo_empresa NUMBER,
    data           DATE,
    chave          NUMBER,
    especie        VARCHAR2(10),
    documento      VARCHAR2(20),
    descricao_erro VARCHAR2(4000)
);
-- Errors of the online accounting; grava_inconsistencia copies the pending ones of the current company.
CREATE TABLE IF NOT EXISTS torva_fis__contabilizacao_erro (
    id_erro        NUMBER NOT NULL PRIMARY KEY,
    codigo_empresa NUMBER NOT NULL,
    data           DATE,
    chave          NUMBER,
    especie        VARCHAR2(10),
    documento      VARCHAR2(20),
    descricao_erro VARCHAR2(4000),
    pendente       NUMBER DEFAULT 1 NOT NULL
);

CREATE TABLE IF NOT EXISTS torva_ven__parametros (
    codigo_empresa          NUMBER NOT NULL PRIMARY KEY,
    filtro_digitacao_pedido VARCHAR2(1),
    exibe_prod_expedicao    NUMBER
);

CREATE TABLE IF NOT EXISTS torva_rh__funcionario (
    codigo_funcionario NUMBER NOT NULL PRIMARY KEY,
    nome               VARCHAR2(60) NOT NULL,
    username           VARCHAR2(30),
    visualizar_regioes NUMBER,
    funcao             VARCHAR2(30),
    codigo_empresa     NUMBER
);

CREATE TABLE IF NOT EXISTS torva_fin__regiao_venda (
    sequencial_regiao_venda NUMBER NOT NULL PRIMARY KEY,
    nome                    VARCHAR2(40) NOT NULL
);
CREATE TABLE IF NOT EXISTS torva_fin__regiao_usuario (
    sequencial_regiao_venda NUMBER NOT NULL,
    usuario                 VARCHAR2(30) NOT NULL,
    PRIMARY KEY (sequencial_regiao_venda, usuario)
);
CREATE TABLE IF NOT EXISTS torva_ven__equipe_venda (
    id_equipe_venda NUMBER NOT NULL PRIMARY KEY,
    descricao       VARCHAR2(40) NOT NULL,
    codigo_empresa  NUMBER
);
CREATE TABLE IF NOT EXISTS torva_ven__equipe_venda_usuario (
    id_equipe_venda NUMBER NOT NULL,
    username        VARCHAR2(30) NOT NULL,
    PRIMARY KEY (id_equipe_venda, username)
);

CREATE TABLE IF NOT EXISTS torva_fin__cliente (
    codigo_cliente NUMBER NOT NULL PRIMARY KEY,
    razao_social   VARCHAR2(60) NOT NULL,
    cnpj           VARCHAR2(18),
    cidade         VARCHAR2(40),
    uf             CHAR(2)
);
CREATE TABLE IF NOT EXISTS torva_fin__representante (
    codigo_representante NUMBER NOT NULL PRIMARY KEY,
    razao_social         VARCHAR2(60) NOT NULL
);

CREATE TABLE IF NOT EXISTS torva_ven__linha (
    sequencial_linha NUMBER NOT NULL PRIMARY KEY,
    codigo_linha     NUMBER NOT NULL,
    descricao        VARCHAR2(40) NOT NULL,
    sigla            VARCHAR2(5)
);
CREATE TABLE IF NOT EXISTS torva_ven__produto (
    sequencial_produto NUMBER NOT NULL PRIMARY KEY,
    codigo_produto     NUMBER NOT NULL,
    descricao          VARCHAR2(60) NOT NULL,
    sequencial_linha   NUMBER,
    tipo_peca          NUMBER,
    tipo_classificacao VARCHAR2(3),
    dias_validade      NUMBER
);

-- Load manifests.
CREATE TABLE IF NOT EXISTS torva_ven__romaneio (
    sequencial_romaneio     NUMBER NOT NULL PRIMARY KEY,
    codigo_empresa          NUMBER NOT NULL,
    data                    DATE,
    placa_veiculo           VARCHAR2(8),
    numero_lacre            VARCHAR2(20),
    numero_container        VARCHAR2(20),
    codigo_motorista        NUMBER,
    sequencial_regiao_venda NUMBER
);
CREATE TABLE IF NOT EXISTS torva_ven__pedido (
    sequencial_pedido       NUMBER NOT NULL PRIMARY KEY,
    codigo_empresa          NUMBER NOT NULL,
    sequencial_romaneio     NUMBER,
    data_emissao            DATE,
    data_faturamento        DATE,
    codigo_cliente          NUMBER,
    codigo_representante    NUMBER,
    sequencial_regiao_venda NUMBER,
    id_equipe_venda         NUMBER,
    observacao              VARCHAR2(2000)
);
CREATE TABLE IF NOT EXISTS torva_ven__item_pedido (
    sequencial_item_pedido NUMBER NOT NULL PRIMARY KEY,
    sequencial_pedido      NUMBER NOT NULL,
    sequencial_produto     NUMBER NOT NULL,
    quantidade             NUMBER,
    preco_unitario         NUMBER
);
-- Shipped boxes of an order item.
CREATE TABLE IF NOT EXISTS torva_ven__item_pedido_lote (
    id_item_pedido_lote    NUMBER NOT NULL PRIMARY KEY,
    sequencial_item_pedido NUMBER NOT NULL,
    sequencial_produto     NUMBER,
    numero_caixa           VARCHAR2(20),
    peso                   NUMBER,
    quantidade             NUMBER,
    data_movimentacao      DATE,
    id_item_prateleira     NUMBER
);
CREATE TABLE IF NOT EXISTS torva_mat__nota_saida (
    id_nota_saida     NUMBER NOT NULL PRIMARY KEY,
    nota_saida        NUMBER NOT NULL,
    serie             VARCHAR2(3),
    sequencial_pedido NUMBER,
    codigo_empresa    NUMBER,
    data_emissao      DATE
);

CREATE TABLE IF NOT EXISTS torva_pcp__prateleira (
    id_prateleira     NUMBER NOT NULL PRIMARY KEY,
    corredor          VARCHAR2(5),
    numero_prateleira NUMBER
);
CREATE TABLE IF NOT EXISTS torva_pcp__item_prateleira (
    id_item_prateleira NUMBER NOT NULL PRIMARY KEY,
    id_prateleira      NUMBER NOT NULL,
    nivel              NUMBER,
    posicao            NUMBER
);
-- Production orders and their items.
CREATE TABLE IF NOT EXISTS torva_pcp__tabela_pcp (
    id_tabela_pcp  NUMBER NOT NULL PRIMARY KEY,
    codigo_empresa NUMBER NOT NULL,
    descricao      VARCHAR2(60),
    data           DATE
);
CREATE TABLE IF NOT EXISTS torva_pcp__item_tabela_pcp (
    id_item_tabela_pcp NUMBER NOT NULL PRIMARY KEY,
    id_tabela_pcp      NUMBER NOT NULL,
    sequencial_produto NUMBER,
    rastreabilidade    VARCHAR2(40),
    data_abate         DATE
);
-- Slaughter lots, the carcasses registered in them and the quarters cut from them.
CREATE TABLE IF NOT EXISTS torva_pec__lote_abate (
    id_lote_abate  NUMBER NOT NULL PRIMARY KEY,
    codigo_empresa NUMBER,
    numero_lote    NUMBER NOT NULL,
    data_abate     DATE,
    rastreado      NUMBER,
    produtor       VARCHAR2(60)
);
CREATE TABLE IF NOT EXISTS torva_pec__registro_abate (
    id_registro_abate NUMBER NOT NULL PRIMARY KEY,
    id_lote_abate     NUMBER NOT NULL,
    sequencia         NUMBER,
    data_abate        DATE,
    peso              NUMBER
);
-- Production lot entry of a box (its label, weights, dates and origin).
CREATE TABLE IF NOT EXISTS torva_pcp__lote_entrada (
    id_lote_entrada     NUMBER NOT NULL PRIMARY KEY,
    id_item_pedido_lote NUMBER,
    sequencial_produto  NUMBER,
    id_item_tabela_pcp  NUMBER,
    id_lote_abate       NUMBER,
    origem              CHAR(1),
    peso                NUMBER,
    peso_padrao_real    NUMBER,
    tara_total          NUMBER,
    quantidade          NUMBER,
    data_producao       DATE,
    data_impressa       DATE,
    data_etiqueta       DATE,
    data_validade       DATE,
    data_abate          DATE,
    codigo_sif          NUMBER
);
CREATE TABLE IF NOT EXISTS torva_pcp__quarteio (
    id_quarteio        NUMBER NOT NULL PRIMARY KEY,
    id_lote_entrada    NUMBER NOT NULL,
    id_registro_abate  NUMBER NOT NULL,
    sequencial_produto NUMBER
);

-- Slaughter lots per load manifest: one row per shipped box that came from a slaughter lot.
CREATE VIEW IF NOT EXISTS torva_ven__v_lote_abate_romaneio AS
SELECT ped.codigo_empresa          AS codigo_empresa,
       ped.sequencial_regiao_venda AS sequencial_regiao_venda,
       ped.id_equipe_venda         AS id_equipe_venda,
       ped.sequencial_romaneio     AS sequencial_romaneio,
       ped.sequencial_pedido       AS sequencial_pedido,
       ped.codigo_representante    AS codigo_representante,
       ped.codigo_cliente          AS codigo_cliente,
       ped.data_faturamento        AS data_faturamento,
       CASE WHEN prm.exibe_prod_expedicao = 1 THEN prd_exp.codigo_produto ELSE prd_ped.codigo_produto END
                                   AS codigo_produto,
       lin.codigo_linha            AS codigo_linha,
       ipl.numero_caixa            AS numero_caixa,
       ipl.data_movimentacao       AS data_movimentacao,
       le.data_producao            AS data_producao,
       le.data_impressa            AS data_impressa,
       le.data_etiqueta            AS data_etiqueta,
       le.data_validade            AS data_validade,
       le.data_abate               AS data_abate_lote_entrada,
       le.origem                   AS origem,
       la.numero_lote              AS numero_lote,
       itpcp.id_tabela_pcp         AS id_tabela_pcp
  FROM torva_ven__pedido ped
  JOIN torva_ven__item_pedido itp ON itp.sequencial_pedido = ped.sequencial_pedido
  JOIN torva_ven__item_pedido_lote ipl ON ipl.sequencial_item_pedido = itp.sequencial_item_pedido
  JOIN torva_pcp__lote_entrada le ON le.id_item_pedido_lote = ipl.id_item_pedido_lote
  JOIN torva_pec__lote_abate la ON la.id_lote_abate = le.id_lote_abate
  JOIN torva_ven__produto prd_ped ON prd_ped.sequencial_produto = itp.sequencial_produto
  LEFT JOIN torva_ven__linha lin ON lin.sequencial_linha = prd_ped.sequencial_linha
  LEFT JOIN torva_ven__produto prd_exp ON prd_exp.sequencial_produto = le.sequencial_produto
  LEFT JOIN torva_ven__parametros prm ON prm.codigo_empresa = ped.codigo_empresa
  LEFT JOIN torva_pcp__item_tabela_pcp itpcp ON itpcp.id_item_tabela_pcp = le.id_item_tabela_pcp;
)SQL";

// Indexes for the joins and filters of the shipping report and its look-ups.
constexpr const char* kIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS torva_ven__pedido_i1 ON torva_ven__pedido (codigo_empresa, sequencial_romaneio);
CREATE INDEX IF NOT EXISTS torva_ven__pedido_i2 ON torva_ven__pedido (sequencial_romaneio);
CREATE INDEX IF NOT EXISTS torva_ven__pedido_i3 ON torva_ven__pedido (codigo_cliente);
CREATE INDEX IF NOT EXISTS torva_ven__pedido_i4 ON torva_ven__pedido (codigo_representante);
CREATE INDEX IF NOT EXISTS torva_ven__pedido_i5 ON torva_ven__pedido (data_faturamento);
CREATE INDEX IF NOT EXISTS torva_ven__item_pedido_i1 ON torva_ven__item_pedido (sequencial_pedido);
CREATE INDEX IF NOT EXISTS torva_ven__item_pedido_lote_i1 ON torva_ven__item_pedido_lote (sequencial_item_pedido);
CREATE INDEX IF NOT EXISTS torva_ven__item_pedido_lote_i2 ON torva_ven__item_pedido_lote (numero_caixa);
CREATE INDEX IF NOT EXISTS torva_ven__item_pedido_lote_i3 ON torva_ven__item_pedido_lote (data_movimentacao);
CREATE INDEX IF NOT EXISTS torva_ven__produto_i1 ON torva_ven__produto (codigo_produto);
CREATE INDEX IF NOT EXISTS torva_ven__romaneio_i1 ON torva_ven__romaneio (codigo_empresa);
CREATE INDEX IF NOT EXISTS torva_mat__nota_saida_i1 ON torva_mat__nota_saida (sequencial_pedido);
CREATE INDEX IF NOT EXISTS torva_pcp__lote_entrada_i1 ON torva_pcp__lote_entrada (id_item_pedido_lote);
CREATE INDEX IF NOT EXISTS torva_pcp__lote_entrada_i2 ON torva_pcp__lote_entrada (data_etiqueta);
CREATE INDEX IF NOT EXISTS torva_pcp__lote_entrada_i3 ON torva_pcp__lote_entrada (id_item_tabela_pcp);
CREATE INDEX IF NOT EXISTS torva_pcp__quarteio_i1 ON torva_pcp__quarteio (id_lote_entrada);
CREATE INDEX IF NOT EXISTS torva_pcp__item_tabela_pcp_i1 ON torva_pcp__item_tabela_pcp (id_tabela_pcp);
CREATE INDEX IF NOT EXISTS torva_pcp__tabela_pcp_i1 ON torva_pcp__tabela_pcp (codigo_empresa);
CREATE INDEX IF NOT EXISTS torva_pec__registro_abate_i1 ON torva_pec__registro_abate (id_lote_abate);
CREATE INDEX IF NOT EXISTS torva_rh__funcionario_i1 ON torva_rh__funcionario (username);
CREATE INDEX IF NOT EXISTS torva_fin__regiao_usuario_i1 ON torva_fin__regiao_usuario (usuario);
CREATE INDEX IF NOT EXISTS torva_ven__equipe_venda_usuario_i1 ON torva_ven__equipe_venda_usuario (username);
CREATE INDEX IF NOT EXISTS torva_fis__contabilizacao_erro_i1 ON torva_fis__contabilizacao_erro (codigo_empresa, pendente);
)SQL";

} // namespace

namespace detail {
void CreateTables(sqlite3* db) {
    Exec(db, kTables);
}
void CreateIndexes(sqlite3* db) {
    // No ANALYZE: the statistics of a freshly generated plant rate the timestamp indexes as unique and lead the
    // planner to drive the synthetic report from the product table (a million boxes took minutes instead of
    // seconds); the planner's own estimates pick the joins the statements were written for.
    Exec(db, kIndexes);
}
} // namespace detail

void CreateSchema(sqlite3* db) {
    if (!db) throw HostDbError("CreateSchema: no connection");
    detail::Exec(db, "SAVEPOINT hostdb_schema");
    try {
        detail::CreateTables(db);
        detail::Exec(db, kIndexes);
        detail::Exec(db, "RELEASE hostdb_schema");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK TO hostdb_schema; RELEASE hostdb_schema", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace hostdb
