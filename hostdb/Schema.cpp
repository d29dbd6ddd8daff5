// Tables, views and indexes of the ERP, described once and written in SQLite's or PostgreSQL's dialect. Only what
// the plug-in's statements name, plus the few tables behind the server routines.
//
// Column types are the ERP's own; each back end stores them as a type that keeps the value:
//   NUMBER       SQLite NUMBER (integers stay integers)   PostgreSQL numeric
//   VARCHAR2/CHAR  the declared type (no padding)          text
//   DATE         ISO text "YYYY-MM-DD HH:MM:SS"           timestamp(0)
//   BLOB         BLOB                                     bytea
#include "hostdb/HostDb.h"
#include "hostdb/Schema.h"
#include "hostdb/SqlUtil.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace hostdb {
namespace detail {
namespace {

// Builds the ERP's schema as SQL text from one description and can run it on SQLite. TablesSql
// turns kTables into CREATE TABLE statements: ObjectName fits each name to the dialect and Column
// each column's type, with the join view added last; IndexesSql does the same for kIndexes.
// CreateSchema sends both to a SQLite connection within a savepoint, tables first since the
// indexes need them, while CreateTables and CreateIndexes run the two halves separately without
// one. Existing tables and indexes are kept, so editing a description here does not alter a table
// that is already there.
struct Table {
    const char* name;                 // schema.object
    // Column cuts these at the first two blanks, so write one blank after the name and none inside
    // the type: "NUMBER(10, 2)" would be cut to "NUMBER(10," and make PgType throw.
    std::vector<const char*> columns; // "name TYPE [constraints]"
    // Must not be null, as its first character is read to tell whether there is a key; a key over
    // one column stands in that column's own definition instead.
    const char* primaryKey;           // columns of a key over several columns, or ""
};

// No table refers to another through a foreign key, so the order is free; it is also the order of
// creation and of TableNames. A new entry serves both dialects, provided its name has the form
// schema.object and its types are known to PgType.
const Table kTables[] = {
    // Companies each database user may work with.
    {"torva.usuario_empresa",
     {"username VARCHAR2(30) NOT NULL",
      "codigo_empresa NUMBER NOT NULL"},
     "username, codigo_empresa"},
    // Technical message patterns (LIKE style: % any text, _ one character; case-sensitive) and the user's text.
    // The lowest sequencia that fits wins.
    {"torva.erro_mensagem",
     {"sequencia NUMBER NOT NULL PRIMARY KEY",
      "padrao VARCHAR2(400) NOT NULL",
      "mensagem VARCHAR2(2000) NOT NULL"},
     ""},
    {"torva_fis.empresa",
     {"codigo_empresa NUMBER NOT NULL PRIMARY KEY",
      "razao_social VARCHAR2(60) NOT NULL",
      "nome_fantasia VARCHAR2(40)",
      "cnpj VARCHAR2(18)",
      "cidade VARCHAR2(40)",
      "uf CHAR(2)",
      "sif NUMBER",
      "logotipo BLOB"},
     ""},
    // Accounting inconsistencies listed after a failed online accounting.
    {"torva_fis.inconsistencia_contabilizacao",
     {"codigo_empresa NUMBER",
      "data DATE",
      "chave NUMBER",
      "especie VARCHAR2(10)",
      "documento VARCHAR2(20)",
      "descricao_erro VARCHAR2(4000)"},
     ""},
    // Errors of the online accounting; grava_inconsistencia copies the pending ones of the current company.
    {"torva_fis.contabilizacao_erro",
     {"id_erro NUMBER NOT NULL PRIMARY KEY",
      "codigo_empresa NUMBER NOT NULL",
      "data DATE",
      "chave NUMBER",
      "especie VARCHAR2(10)",
      "documento VARCHAR2(20)",
      "descricao_erro VARCHAR2(4000)",
      "pendente NUMBER DEFAULT 1 NOT NULL"},
     ""},
    {"torva_ven.parametros",
     {"codigo_empresa NUMBER NOT NULL PRIMARY KEY",
      "filtro_digitacao_pedido VARCHAR2(1)",
      "exibe_prod_expedicao NUMBER"},
     ""},
    {"torva_rh.funcionario",
     {"codigo_funcionario NUMBER NOT NULL PRIMARY KEY",
      "nome VARCHAR2(60) NOT NULL",
      "username VARCHAR2(30)",
      "visualizar_regioes NUMBER",
      "funcao VARCHAR2(30)",
      "codigo_empresa NUMBER"},
     ""},
    {"torva_fin.regiao_venda",
     {"sequencial_regiao_venda NUMBER NOT NULL PRIMARY KEY",
      "nome VARCHAR2(40) NOT NULL"},
     ""},
    {"torva_fin.regiao_usuario",
     {"sequencial_regiao_venda NUMBER NOT NULL",
      "usuario VARCHAR2(30) NOT NULL"},
     "sequencial_regiao_venda, usuario"},
    {"torva_ven.equipe_venda",
     {"id_equipe_venda NUMBER NOT NULL PRIMARY KEY",
      "descricao VARCHAR2(40) NOT NULL",
      "codigo_empresa NUMBER"},
     ""},
    {"torva_ven.equipe_venda_usuario",
     {"id_equipe_venda NUMBER NOT NULL",
      "username VARCHAR2(30) NOT NULL"},
     "id_equipe_venda, username"},
    {"torva_fin.cliente",
     {"codigo_cliente NUMBER NOT NULL PRIMARY KEY",
      "razao_social VARCHAR2(60) NOT NULL",
      "cnpj VARCHAR2(18)",
      "cidade VARCHAR2(40)",
      "uf CHAR(2)"},
     ""},
    {"torva_fin.representante",
     {"codigo_representante NUMBER NOT NULL PRIMARY KEY",
      "razao_social VARCHAR2(60) NOT NULL"},
     ""},
    {"torva_ven.linha",
     {"sequencial_linha NUMBER NOT NULL PRIMARY KEY",
      "codigo_linha NUMBER NOT NULL",
      "descricao VARCHAR2(40) NOT NULL",
      "sigla VARCHAR2(5)"},
     ""},
    {"torva_ven.produto",
     {"sequencial_produto NUMBER NOT NULL PRIMARY KEY",
      "codigo_produto NUMBER NOT NULL",
      "descricao VARCHAR2(60) NOT NULL",
      "sequencial_linha NUMBER",
      "tipo_peca NUMBER",
      "tipo_classificacao VARCHAR2(3)",
      "dias_validade NUMBER"},
     ""},
    // Load manifests.
    {"torva_ven.romaneio",
     {"sequencial_romaneio NUMBER NOT NULL PRIMARY KEY",
      "codigo_empresa NUMBER NOT NULL",
      "data DATE",
      "placa_veiculo VARCHAR2(8)",
      "numero_lacre VARCHAR2(20)",
      "numero_container VARCHAR2(20)",
      "codigo_motorista NUMBER",
      "sequencial_regiao_venda NUMBER"},
     ""},
    {"torva_ven.pedido",
     {"sequencial_pedido NUMBER NOT NULL PRIMARY KEY",
      "codigo_empresa NUMBER NOT NULL",
      "sequencial_romaneio NUMBER",
      "data_emissao DATE",
      "data_faturamento DATE",
      "codigo_cliente NUMBER",
      "codigo_representante NUMBER",
      "sequencial_regiao_venda NUMBER",
      "id_equipe_venda NUMBER",
      "observacao VARCHAR2(2000)"},
     ""},
    {"torva_ven.item_pedido",
     {"sequencial_item_pedido NUMBER NOT NULL PRIMARY KEY",
      "sequencial_pedido NUMBER NOT NULL",
      "sequencial_produto NUMBER NOT NULL",
      "quantidade NUMBER",
      "preco_unitario NUMBER"},
     ""},
    // Shipped boxes of an order item.
    {"torva_ven.item_pedido_lote",
     {"id_item_pedido_lote NUMBER NOT NULL PRIMARY KEY",
      "sequencial_item_pedido NUMBER NOT NULL",
      "sequencial_produto NUMBER",
      "numero_caixa VARCHAR2(20)",
      "peso NUMBER",
      "quantidade NUMBER",
      "data_movimentacao DATE",
      "id_item_prateleira NUMBER"},
     ""},
    {"torva_mat.nota_saida",
     {"id_nota_saida NUMBER NOT NULL PRIMARY KEY",
      "nota_saida NUMBER NOT NULL",
      "serie VARCHAR2(3)",
      "sequencial_pedido NUMBER",
      "codigo_empresa NUMBER",
      "data_emissao DATE"},
     ""},
    {"torva_pcp.prateleira",
     {"id_prateleira NUMBER NOT NULL PRIMARY KEY",
      "corredor VARCHAR2(5)",
      "numero_prateleira NUMBER"},
     ""},
    {"torva_pcp.item_prateleira",
     {"id_item_prateleira NUMBER NOT NULL PRIMARY KEY",
      "id_prateleira NUMBER NOT NULL",
      "nivel NUMBER",
      "posicao NUMBER"},
     ""},
    // Production orders and their items.
    {"torva_pcp.tabela_pcp",
     {"id_tabela_pcp NUMBER NOT NULL PRIMARY KEY",
      "codigo_empresa NUMBER NOT NULL",
      "descricao VARCHAR2(60)",
      "data DATE"},
     ""},
    {"torva_pcp.item_tabela_pcp",
     {"id_item_tabela_pcp NUMBER NOT NULL PRIMARY KEY",
      "id_tabela_pcp NUMBER NOT NULL",
      "sequencial_produto NUMBER",
      "rastreabilidade VARCHAR2(40)",
      "data_abate DATE"},
     ""},
    // Slaughter lots, the carcasses registered in them and the quarters cut from them.
    {"torva_pec.lote_abate",
     {"id_lote_abate NUMBER NOT NULL PRIMARY KEY",
      "codigo_empresa NUMBER",
      "numero_lote NUMBER NOT NULL",
      "data_abate DATE",
      "rastreado NUMBER",
      "produtor VARCHAR2(60)"},
     ""},
    {"torva_pec.registro_abate",
     {"id_registro_abate NUMBER NOT NULL PRIMARY KEY",
      "id_lote_abate NUMBER NOT NULL",
      "sequencia NUMBER",
      "data_abate DATE",
      "peso NUMBER"},
     ""},
    // Production lot entry of a box (its label, weights, dates and origin).
    {"torva_pcp.lote_entrada",
     {"id_lote_entrada NUMBER NOT NULL PRIMARY KEY",
      "id_item_pedido_lote NUMBER",
      "sequencial_produto NUMBER",
      "id_item_tabela_pcp NUMBER",
      "id_lote_abate NUMBER",
      "origem CHAR(1)",
      "peso NUMBER",
      "peso_padrao_real NUMBER",
      "tara_total NUMBER",
      "quantidade NUMBER",
      "data_producao DATE",
      "data_impressa DATE",
      "data_etiqueta DATE",
      "data_validade DATE",
      "data_abate DATE",
      "codigo_sif NUMBER"},
     ""},
    {"torva_pcp.quarteio",
     {"id_quarteio NUMBER NOT NULL PRIMARY KEY",
      "id_lote_entrada NUMBER NOT NULL",
      "id_registro_abate NUMBER NOT NULL",
      "sequencial_produto NUMBER"},
     ""},
};

// Indexes for the joins and filters of the shipping report and its look-ups: name within the table's schema,
// table, columns.
struct Index {
    const char* name;
    const char* table;
    const char* columns;
};
// Primary keys are absent because both back ends index them by themselves. The leading column
// decides what an index can serve: pedido_i1 helps a filter on codigo_empresa, alone or with
// sequencial_romaneio, but a join on sequencial_romaneio alone needs pedido_i2.
const Index kIndexes[] = {
    {"pedido_i1", "torva_ven.pedido", "codigo_empresa, sequencial_romaneio"},
    {"pedido_i2", "torva_ven.pedido", "sequencial_romaneio"},
    {"pedido_i3", "torva_ven.pedido", "codigo_cliente"},
    {"pedido_i4", "torva_ven.pedido", "codigo_representante"},
    {"pedido_i5", "torva_ven.pedido", "data_faturamento"},
    {"item_pedido_i1", "torva_ven.item_pedido", "sequencial_pedido"},
    {"item_pedido_lote_i1", "torva_ven.item_pedido_lote", "sequencial_item_pedido"},
    {"item_pedido_lote_i2", "torva_ven.item_pedido_lote", "numero_caixa"},
    {"item_pedido_lote_i3", "torva_ven.item_pedido_lote", "data_movimentacao"},
    {"produto_i1", "torva_ven.produto", "codigo_produto"},
    {"romaneio_i1", "torva_ven.romaneio", "codigo_empresa"},
    {"nota_saida_i1", "torva_mat.nota_saida", "sequencial_pedido"},
    {"lote_entrada_i1", "torva_pcp.lote_entrada", "id_item_pedido_lote"},
    {"lote_entrada_i2", "torva_pcp.lote_entrada", "data_etiqueta"},
    {"lote_entrada_i3", "torva_pcp.lote_entrada", "id_item_tabela_pcp"},
    {"quarteio_i1", "torva_pcp.quarteio", "id_lote_entrada"},
    {"item_tabela_pcp_i1", "torva_pcp.item_tabela_pcp", "id_tabela_pcp"},
    {"tabela_pcp_i1", "torva_pcp.tabela_pcp", "codigo_empresa"},
    {"registro_abate_i1", "torva_pec.registro_abate", "id_lote_abate"},
    {"funcionario_i1", "torva_rh.funcionario", "username"},
    {"regiao_usuario_i1", "torva_fin.regiao_usuario", "usuario"},
    {"equipe_venda_usuario_i1", "torva_ven.equipe_venda_usuario", "username"},
    {"contabilizacao_erro_i1", "torva_fis.contabilizacao_erro", "codigo_empresa, pendente"},
};

// Slaughter lots per load manifest: one row per shipped box that came from a slaughter lot. {schema.object}
// stands for the object's name on the back end.
constexpr const char* kViewLoteAbateRomaneio = R"SQL(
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
  FROM {torva_ven.pedido} ped
  JOIN {torva_ven.item_pedido} itp ON itp.sequencial_pedido = ped.sequencial_pedido
  JOIN {torva_ven.item_pedido_lote} ipl ON ipl.sequencial_item_pedido = itp.sequencial_item_pedido
  JOIN {torva_pcp.lote_entrada} le ON le.id_item_pedido_lote = ipl.id_item_pedido_lote
  JOIN {torva_pec.lote_abate} la ON la.id_lote_abate = le.id_lote_abate
  JOIN {torva_ven.produto} prd_ped ON prd_ped.sequencial_produto = itp.sequencial_produto
  LEFT JOIN {torva_ven.linha} lin ON lin.sequencial_linha = prd_ped.sequencial_linha
  LEFT JOIN {torva_ven.produto} prd_exp ON prd_exp.sequencial_produto = le.sequencial_produto
  LEFT JOIN {torva_ven.parametros} prm ON prm.codigo_empresa = ped.codigo_empresa
  LEFT JOIN {torva_pcp.item_tabela_pcp} itpcp ON itpcp.id_item_tabela_pcp = le.id_item_tabela_pcp
)SQL";

// The session table of SQLite: each connection sees only its own rows (torva.session_id() is a routine).
constexpr const char* kSqliteSession = R"SQL(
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
)SQL";

// Maps a bare type word, without name or constraints, to the type that keeps its values. Declared
// lengths are dropped, as "VARCHAR2(30)" becomes plain text, so PostgreSQL does not enforce them.
std::string PgType(std::string_view type) {
    if (type == "NUMBER") return "numeric";
    if (type == "DATE") return "timestamp(0)";
    if (type == "BLOB") return "bytea";
    if (type.starts_with("VARCHAR2") || type.starts_with("CHAR")) return "text";
    if (type == "INTEGER") return "bigint";
    throw HostDbError("schema: no PostgreSQL type for " + std::string(type));
}

// Splits name, type and constraints at the blanks and replaces only the type. "username
// VARCHAR2(30) NOT NULL" has blanks at 8 and 21, so the 12 characters between them go to PgType
// and the result is "username text NOT NULL".
std::string Column(std::string_view def, Dialect d) {
    // SQLite takes any type name and derives an affinity from it: NUMBER gives numeric, a name
    // containing CHAR gives text, and DATE also gives numeric, under which an ISO date stays text
    // because it does not look like a number.
    if (d == Dialect::Sqlite) return std::string(def);
    auto a = def.find(' ');
    auto b = def.find(' ', a + 1);
    // Without a second blank the type runs to the end, as in "data DATE", which becomes "data
    // timestamp(0)".
    std::string_view type = def.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1);
    std::string out(def.substr(0, a + 1));
    out += PgType(type);
    if (b != std::string_view::npos) out += def.substr(b);
    return out;
}

} // namespace

// Gives the name under which a schema.object is created on the back end: torva_ven.pedido stays as
// it is for PostgreSQL and becomes torva_ven__pedido in SQLite, where a prefix before a dot would
// mean an attached database. Only the first dot is replaced, and a name without one is unchanged.
std::string ObjectName(std::string_view qualified, Dialect d) {
    std::string s(qualified);
    if (d == Dialect::Sqlite) {
        auto dot = s.find('.');
        if (dot != std::string::npos) s.replace(dot, 1, "__");
    }
    return s;
}

// Copies the text and replaces each {schema.object} with its name for the dialect. Braces are
// therefore reserved for names: every opening one needs its closing one, and SQL with braces of
// its own cannot be passed through.
std::string WithNames(std::string_view sql, Dialect d) {
    std::string out;
    out.reserve(sql.size());
    for (size_t i = 0; i < sql.size();) {
        if (sql[i] == '{') {
            auto end = sql.find('}', i);
            out += ObjectName(sql.substr(i + 1, end - i - 1), d);
            i = end + 1;
        } else {
            out += sql[i++];
        }
    }
    return out;
}

// Returns one string of many statements, to be run as a whole script. It creates no PostgreSQL
// schemas, so torva, torva_ven and the others must exist before the text is run there.
std::string TablesSql(Dialect d) {
    std::string sql;
    // Session rows of all connections share one table; the view and its triggers filter by
    // torva__session_id(), so using them needs InstallRoutines on the same connection. The
    // triggers compare old values with IS because c_value or n_value may be NULL, and = would then
    // match no row.
    if (d == Dialect::Sqlite) sql = kSqliteSession;
    for (const auto& t : kTables) {
        sql += "CREATE TABLE IF NOT EXISTS " + ObjectName(t.name, d) + " (\n";
        // A comma follows each column but the last, and the last one too when a key clause comes
        // after it: usuario_empresa ends its columns with a comma, erro_mensagem does not.
        for (size_t i = 0; i < t.columns.size(); ++i)
            sql += "    " + Column(t.columns[i], d) + (i + 1 < t.columns.size() || *t.primaryKey ? ",\n" : "\n");
        if (*t.primaryKey) sql += std::string("    PRIMARY KEY (") + t.primaryKey + ")\n";
        sql += ");\n";
    }
    // The view comes after the tables because PostgreSQL resolves its names at creation. There an
    // existing view is replaced, which works only if its columns keep their names, types and
    // order, with new ones at the end; in SQLite an existing view is left as it is, so a changed
    // definition needs the old view dropped first. Its product code is that of the box when
    // exibe_prod_expedicao is 1, and that of the order item otherwise, also when the company has
    // no parameter row.
    sql += (d == Dialect::Sqlite ? "CREATE VIEW IF NOT EXISTS " : "CREATE OR REPLACE VIEW ") +
           ObjectName("torva_ven.v_lote_abate_romaneio", d) + " AS" + WithNames(kViewLoteAbateRomaneio, d) + ";\n";
    return sql;
}

// For pedido_i1 SQLite gets "torva_ven__pedido_i1 ON torva_ven__pedido" and PostgreSQL "pedido_i1
// ON torva_ven.pedido". The tables must already exist when the text runs.
std::string IndexesSql(Dialect d) {
    std::string sql;
    for (const auto& ix : kIndexes) {
        std::string_view table = ix.table;
        // SQLite keeps the indexes of a database in one name space, so the table's schema goes in
        // front of the name. PostgreSQL puts an index in its table's schema and accepts no schema
        // in the name.
        std::string name = d == Dialect::Sqlite
                               ? ObjectName(std::string(table.substr(0, table.find('.'))) + "." + ix.name, d)
                               : std::string(ix.name);
        sql += "CREATE INDEX IF NOT EXISTS " + name + " ON " + ObjectName(table, d) + " (" + ix.columns + ");\n";
    }
    return sql;
}

// Gives the names as schema.object, which need ObjectName before use in SQLite. The view and the
// SQLite session table are not part of the list.
std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    for (const auto& t : kTables)
        names.emplace_back(t.name);
    return names;
}

// Also creates the session objects and the view. It opens no savepoint, so a failure midway can
// leave the earlier tables in place unless the caller holds a transaction.
void CreateTables(sqlite3* db) {
    Exec(db, TablesSql(Dialect::Sqlite).c_str());
}
void CreateIndexes(sqlite3* db) {
    // No ANALYZE: the statistics of a freshly generated plant rate the timestamp indexes as unique and lead the
    // planner to drive the synthetic report from the product table (a million boxes took minutes instead of
    // seconds); the planner's own estimates pick the joins the statements were written for.
    Exec(db, IndexesSql(Dialect::Sqlite).c_str());
}

} // namespace detail

void CreateSchema(sqlite3* db) {
    if (!db) throw HostDbError("CreateSchema: no connection");
    // A savepoint, unlike BEGIN, also works inside a transaction the caller has open; outside one
    // it starts its own.
    detail::Exec(db, "SAVEPOINT hostdb_schema");
    try {
        detail::CreateTables(db);
        detail::Exec(db, detail::IndexesSql(detail::Dialect::Sqlite).c_str());
        // Commits when this savepoint opened the transaction; within an outer one the changes
        // still depend on the caller's commit.
        detail::Exec(db, "RELEASE hostdb_schema");
    } catch (...) {
        // ROLLBACK TO undoes the work but keeps the savepoint on the stack, so RELEASE must
        // follow. The result of this plain sqlite3_exec is ignored, so a failure here cannot
        // replace the exception being passed on.
        sqlite3_exec(db, "ROLLBACK TO hostdb_schema; RELEASE hostdb_schema", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace hostdb
