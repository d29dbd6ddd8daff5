// Every statement the plug-in sends to the ERP's database, run through the ORACLE driver on the demo plant, once
// on the embedded file and once on the server (the server's instance skips when no test server is given).
#include "PgFixture.h"

#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/db/engine/StatementLog.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/DateUtils.h"
#include "reports/ExpedicaoLookups.h"
#include "reports/ExpedicaoSQL.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "tests/common/PastaDoTeste.h"
#include "tests/platform/db/FieldText.h"

namespace {

// files of the runs, relative names included, go to a folder of the program's own
const auto* const kPasta = ::testing::AddGlobalTestEnvironment(new testes::TrabalhaNaPastaDoTeste);

using expedicao::Filtro;
using expedicao::TipoParametro;

const char* kSecret = "QWZ304928175K3MRE9057BY836402";
constexpr int kBoxes = 3000;

// The same demo plant on each back end, made once per process: SERVER NAME for a session of the user, "" when the
// back end is not at hand.
struct Backend {
    const char* name;
    std::function<std::string(const std::string& user)> plant;
};

std::ostream& operator<<(std::ostream& os, const Backend& b) {
    return os << b.name;
}

std::string FilePlant(const std::string&) {
    static const std::string path = [] {
        std::string p = "hostdb_statements.db";
        std::filesystem::remove(p);
        hostdb::DemoOptions opt;
        opt.boxes = kBoxes;
        hostdb::CreateDemoDatabase(p, opt);
        return p;
    }();
    return path;
}

std::string ServerPlant(const std::string& user) {
    if (!hostdb::test::TestServer()) return "";
    static const std::unique_ptr<hostdb::test::PgDatabase> server = [] {
        auto s = std::make_unique<hostdb::test::PgDatabase>();
        hostdb::DemoOptions opt;
        opt.boxes = kBoxes;
        hostdb::CreateDemoOnServer(s->Admin(), opt);
        return s;
    }();
    return server->As(user, hostdb::DemoPassword(user));
}

const Backend kBackends[] = {{"Embedded", FilePlant}, {"Server", ServerPlant}};

struct Param {
    std::string name;
    TipoParametro type;
    rtl::Variant value;
};

struct Statement {
    std::string what;
    std::string sql;
    std::vector<Param> params;
    bool exec = false; // ExecSQL instead of Open
    int minRows = 0;   // the demo data must give at least this many rows
};

// Opens a session of the user on the back end's plant as database `name`; false when the back end is not at hand.
bool OpenPlant(db::TDatabase& d, const Backend& b, const std::string& name, const std::string& user) {
    std::string server = b.plant(user);
    if (server.empty()) return false;
    d.SetDatabaseName(name);
    d.SetParam("SERVER NAME", server);
    d.SetParam("USER NAME", user);
    d.Open();
    // the role the data module sets first: without it a login on the server sees no ERP table
    db::TQuery role;
    role.SetDatabaseName(name);
    role.SetSQLText(std::string("SET ROLE TORVA_USER IDENTIFIED BY ") + kSecret);
    role.ExecSQL();
    return true;
}

void Bind(db::TQuery& q, const std::vector<Param>& params) {
    for (const auto& p : params) {
        auto& param = q.ParamByName(p.name);
        switch (p.type) {
        case TipoParametro::Float:
            param.SetAsFloat(p.value.AsFloat());
            break;
        case TipoParametro::String:
            param.SetAsString(p.value.AsString());
            break;
        case TipoParametro::Date:
            param.SetAsDate(p.value.AsDateTime());
            break;
        case TipoParametro::DateTime:
            param.SetAsDateTime(p.value.AsDateTime());
            break;
        }
    }
}

// Runs one statement; returns the number of rows read (every field of every row is read), -1 for ExecSQL.
int Run(const Statement& s) {
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    q.SetSQLText(s.sql);
    Bind(q, s.params);
    if (s.exec) {
        q.ExecSQL();
        return -1;
    }
    q.Open();
    int rows = 0;
    for (q.First(); !q.Eof(); q.Next(), ++rows)
        for (int i = 0; i < q.FieldCount(); ++i)
            (void)q.Fields(i)->AsString();
    q.Close();
    return rows;
}

void RunAll(const std::vector<Statement>& list) {
    for (const auto& s : list) {
        SCOPED_TRACE(s.what + "\n" + s.sql);
        int rows = -1;
        try {
            rows = Run(s);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "raised: " << e.what();
            continue;
        }
        if (!s.exec) {
            EXPECT_GE(rows, s.minRows);
        }
    }
}

class Statements : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db::SetConnectionInitializer(
            [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
        database = std::make_unique<db::TDatabase>();
        if (!OpenPlant(*database, GetParam(), "Data_Base", hostdb::kUserErp))
            GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
    }
    void TearDown() override {
        database.reset();
        db::SetConnectionInitializer({});
    }
    std::unique_ptr<db::TDatabase> database;
};

std::vector<Param> Params(const expedicao::Comando& c) {
    std::vector<Param> out;
    for (const auto& p : c.parametros)
        out.push_back({p.nome, p.tipo, p.valor});
    return out;
}

expedicao::ValorFiltro Numero(double v) {
    expedicao::ValorFiltro f;
    f.marcado = true;
    f.numero = v;
    return f;
}
expedicao::ValorFiltro Texto(const char* t) {
    expedicao::ValorFiltro f;
    f.marcado = true;
    f.texto = t;
    return f;
}

rtl::TDateTime Day(const char* iso) {
    rtl::TDateTime d = 0;
    EXPECT_TRUE(rtl::TryIsoToDateTime(std::string(iso) + " 00:00:00", d)) << iso;
    return d;
}

// The session's hand-over and set-up, the error dialog's and the inconsistency list's routines, utilities.
std::vector<Statement> SessionStatements() {
    Param empresa{"empresa", TipoParametro::Float, rtl::Variant(1.0)};
    return {
        {"role", std::string("SET ROLE TORVA_USER IDENTIFIED BY ") + kSecret, {}, true},
        {"nls", "BEGIN TORVA.SET_NLS_PARAMETERS; END;", {}, true},
        {"company", "BEGIN TORVA.PKG_TORVA.SET_EMPRESA(:empresa); END;", {empresa}, true},
        {"session rows",
         "insert into torva.torva_session (name, c_value, n_value) values ('*BDE*LANGUAGE', '2', 1)",
         {},
         true},
        {"session read", "select * from torva.torva_session where name like '*BDE*%' order by n_value", {}, false, 1},
        {"session delete", "delete torva.torva_session where name like '*BDE*%'", {}, true},
        {"company name",
         "select RAZAO_SOCIAL NOME from TORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa",
         {empresa},
         false,
         1},
        {"logo",
         "SELECT LOGOTIPO FROM TORVA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = TORVA.PKG_TORVA.GET_EMPRESA",
         {},
         false,
         1},
        {"user", "select user \"USER\" from dual", {}, false, 1},
        {"current company", "select TORVA.PKG_TORVA.Get_Empresa EMPRESA from dual", {}, false, 1},
        {"server clock", "SELECT SYSDATE \"Data\" FROM DUAL", {}, false, 1},
        {"user text",
         "select torva.pkg_erro.mensagem_erro(:1) mensagem from dual",
         {{"1", TipoParametro::String, rtl::Variant(std::string("ORA-00001: unique constraint violated"))}},
         false,
         1},
        {"record inconsistencies", "BEGIN  TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;", {}, true},
        {"inconsistency list",
         "select i.*,\n       substr(i.descricao_erro, 1, 250) descricao\n  from "
         "torva_fis.inconsistencia_contabilizacao i\norder by i.data,\n         i.especie\n ",
         {},
         false,
         2},
        {"clear inconsistencies",
         "BEGIN  TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
         "TORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;",
         {},
         true},
        {"companies",
         "select * from(\nselect codigo_empresa,\n'('||to_char(codigo_empresa,'09')||') '||razao_social "
         "razao_social,\nuf,\ncidade ||' - ' ||uf cidade,\nrazao_social nome_empresa\nfrom torva_fis.empresa\nwhere "
         "torva.permissao_empresa(empresa.codigo_empresa) = 1\n)order by razao_social",
         {},
         false,
         2},
        {"permission", "SELECT VISUALIZAR_REGIOES\nFROM TORVA_RH.FUNCIONARIO\nWHERE USERNAME = USER", {}, false, 1},
        {"order-entry filter",
         "select /*PRG #344*/ p.filtro_digitacao_pedido\nfrom torva_ven.parametros p\nwhere p.codigo_empresa = "
         ":codigo_empresa",
         {{"codigo_empresa", TipoParametro::Float, rtl::Variant(2.0)}},
         false,
         1},
        {"product lines",
         "SELECT L.CODIGO_LINHA\n, L.DESCRICAO\n, L.SIGLA\nFROM TORVA_VEN.LINHA L\nORDER BY L.DESCRICAO",
         {},
         false,
         8},
        {"manifest observations",
         "SELECT SEQUENCIAL_PEDIDO, TRIM(OBSERVACAO) OBSERVACAO FROM TORVA_VEN.PEDIDO WHERE SEQUENCIAL_ROMANEIO = "
         ":SEQUENCIAL_ROMANEIO ORDER BY SEQUENCIAL_PEDIDO ASC",
         {{"SEQUENCIAL_ROMANEIO", TipoParametro::Float, rtl::Variant(1.0)}},
         false,
         1},
    };
}

// A date column against a text in the session's date format, written as a clerk's lookup or the search dialog writes
// it: the rows of the same comparison against the text's date.
TEST_P(Statements, DateColumnsAgainstTextsCompareAsDates) {
    auto count = [&](const std::string& where) {
        db::TQuery q;
        q.Name = "Q";
        q.SetDatabaseName("Data_Base");
        q.SetSQLText("SELECT COUNT(*) FROM (SELECT ROM.DATA \"Data\" FROM TORVA_VEN.ROMANEIO ROM) x WHERE " + where);
        q.Open();
        return q.Fields(0)->AsInteger();
    };
    const std::string date = "TO_DATE('01/10/2026','DD/MM/YYYY')";
    for (const char* op : {">", ">=", "=", "<"}) {
        const std::string o = op;
        EXPECT_EQ(count("\"Data\" " + o + " '01/10/2026'"), count("\"Data\" " + o + " " + date)) << op;
    }
    EXPECT_EQ(count("\"Data\" BETWEEN '01/01/2026' AND '01/10/2026'"),
              count("\"Data\" BETWEEN TO_DATE('01/01/2026','DD/MM/YYYY') AND " + date));
    // on the table's own column, as the lookups write it
    EXPECT_EQ(count("x.\"Data\" IN (SELECT ROM.DATA FROM TORVA_VEN.ROMANEIO ROM WHERE ROM.DATA > '01/10/2026')"),
              count("\"Data\" > " + date));
    EXPECT_GT(count("\"Data\" > '01/10/2026'"), 0);
    EXPECT_LT(count("\"Data\" > '01/10/2026'"), count("\"Data\" > '01/01/2000'"));
}

TEST_P(Statements, SessionHandOverErrorDialogAndUtilityRoutines) {
    RunAll(SessionStatements());
}

// A name outside the dialect's functions and the ERP's routines reaches nothing on either back end: the statement
// is refused with ORA-00904 before it is sent, and the session's user and company stay as they were.
TEST_P(Statements, OnlyTheDialectReachesTheDatabase) {
    ::Run({"company", "BEGIN TORVA.PKG_TORVA.SET_EMPRESA(1); END;", {}, true});
    struct Case {
        const char* sql;
        const char* name; // as ORA-00904 shows it
    } cases[] = {
        {"SELECT PG_CATALOG.PG_SLEEP(2) X FROM DUAL", "\"PG_CATALOG\".\"PG_SLEEP\""},
        {"SELECT PG_CATALOG.SET_CONFIG('torva.user', 'CONSULTA', 'false') FROM DUAL", "\"PG_CATALOG\".\"SET_CONFIG\""},
        {"SELECT pg_catalog.set_config('torva.empresa', '2', 'false') FROM DUAL", "\"PG_CATALOG\".\"SET_CONFIG\""},
        {"SELECT \"pg_catalog\".\"set_config\"('search_path', 'x', 'false') FROM DUAL", "\"pg_catalog\".\"set_config\""},
        {"SELECT PG_CATALOG.VERSION() FROM DUAL", "\"PG_CATALOG\".\"VERSION\""},
        {"SELECT PG_CATALOG.VERSION FROM DUAL", "\"PG_CATALOG\".\"VERSION\""},
        {"SELECT VERSION() FROM DUAL", "\"VERSION\""},
        {"SELECT SET_CONFIG('torva.user', 'CONSULTA', 'false') FROM DUAL", "\"SET_CONFIG\""},
        {"SELECT PG_TERMINATE_BACKEND(1) FROM DUAL", "\"PG_TERMINATE_BACKEND\""},
        {"SELECT PG_CATALOG.PG_TERMINATE_BACKEND(1) FROM DUAL", "\"PG_CATALOG\".\"PG_TERMINATE_BACKEND\""},
        {"SELECT ORACLE.SUBSTR('abc', 2) FROM DUAL", "\"ORACLE\".\"SUBSTR\""},
        {"BEGIN DBMS_PIPE.PURGE('x'); END;", "\"DBMS_PIPE\".\"PURGE\""},
        {"SELECT DBMS_PIPE.RECEIVE_MESSAGE('x', 2) FROM DUAL", "\"DBMS_PIPE\".\"RECEIVE_MESSAGE\""},
        {"SELECT TORVA_ORA.ORA_USER() FROM DUAL", "\"TORVA_ORA\".\"ORA_USER\""},
        {"SELECT TORVA_ACESSO.RESUMO('a', 'b') FROM DUAL", "\"TORVA_ACESSO\".\"RESUMO\""},
        {"SELECT PUBLIC.SET_ROLE('TORVA_USER', 'x') FROM DUAL", "\"PUBLIC\".\"SET_ROLE\""},
        {"SELECT TORVA.PKG_TORVA.NAO_EXISTE FROM DUAL", "\"TORVA\".\"PKG_TORVA\".\"NAO_EXISTE\""},
        {"BEGIN TORVA.NAO_EXISTE(1); END;", "\"TORVA\".\"NAO_EXISTE\""},
    };
    for (const auto& k : cases) {
        try {
            ::Run({"hostile", k.sql, {}, k.sql[0] == 'B'});
            ADD_FAILURE() << k.sql << ": ran";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).find("ORA-00904: " + std::string(k.name) + ": invalid identifier"), 0u)
                << k.sql << "\n" << e.what();
        }
    }
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    q.SetSQLText("SELECT USER || '/' || TORVA.PKG_TORVA.GET_EMPRESA || '/' || COUNT(*) FROM TORVA.TORVA_SESSION");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsString(), std::string(hostdb::kUserErp) + "/1/0");
}

// Every lookup dialog's list and description, in region and team mode.
std::vector<Statement> LookupStatements() {
    std::vector<Statement> list;
    const expedicao::Lookup all[] = {expedicao::Lookup::Romaneio, expedicao::Lookup::Pedido, expedicao::Lookup::Produto,
                                     expedicao::Lookup::Cliente,  expedicao::Lookup::Agente, expedicao::Lookup::Regiao,
                                     expedicao::Lookup::Op};
    const char* names[] = {"manifest", "order", "product", "customer", "agent", "region/team", "production order"};
    const char* codes[] = {"1", "1", "1101", "1001", "101", "1", "1"};
    for (bool regiao : {true, false}) {
        for (bool todas : {true, false}) {
            if (!regiao && !todas) continue;
            expedicao::EstadoLookup e;
            e.modoRegiao = regiao;
            e.empresa = regiao ? hostdb::kEmpresaRegiao : hostdb::kEmpresaEquipe;
            e.visualizarRegioes = todas;
            for (size_t i = 0; i < std::size(all); ++i) {
                std::string mode = std::string(regiao ? "region" : "team") + (todas ? "" : ", own regions");
                auto args = expedicao::ListaLookup(all[i], e);
                // the dialog wraps the list this way
                list.push_back({std::string(names[i]) + " list, " + mode,
                                "SELECT * FROM (\n" + args.sql + "\n)\n/* Clausula WHERE */\n/* Clausula ORDER BY */",
                                {},
                                false,
                                todas ? 1 : 0});
                auto d = expedicao::DescricaoLookup(all[i], e);
                std::string sql = "SELECT " + d.campo + " FROM " + d.tabela + " WHERE " + d.chave + " = :1";
                if (!d.extra.empty()) sql += "\nAND (" + d.extra + ")";
                list.push_back({std::string(names[i]) + " description, " + mode,
                                sql,
                                {{"1", TipoParametro::String, rtl::Variant(std::string(codes[i]))}},
                                false,
                                1});
            }
        }
    }
    return list;
}

TEST_P(Statements, LookupListsAndDescriptionsInBothModes) {
    RunAll(LookupStatements());
}

// The six templates as the report assembles them, with the summary of slaughter lots.
std::vector<Statement> TemplateStatements() {
    std::vector<Statement> list;
    struct Mode {
        const char* what;
        int tipo;
        const char* filtro;
        bool rast;
    } modes[] = {
        {"analytic, region", 0, "R", false},
        {"analytic, team", 0, "E", false},
        {"synthetic, region", 1, "R", false},
        {"synthetic, team", 1, "E", false},
        {"synthetic traceability, region", 1, "R", true},
        {"synthetic traceability, team", 1, "E", true},
    };
    // a value of each filter that names real rows of the demo plant
    auto set = [](expedicao::EstadoRelatorio& e, Filtro f) {
        const expedicao::ValorFiltro periodo{true, 0, "", Day("2026-01-01"), Day("2026-12-31")};
        switch (f) {
        case Filtro::Regiao: e[f] = Numero(1); break;
        case Filtro::Romaneio: e[f] = Numero(1); break;
        case Filtro::Pedido: e[f] = Numero(1); break;
        case Filtro::Agente: e[f] = Numero(101); break;
        case Filtro::Cliente: e[f] = Numero(1001); break;
        case Filtro::Produto: e[f] = Numero(1101); break;
        case Filtro::Linhas: e[f] = Texto("10,20,30"); break;
        case Filtro::Caixa: e[f] = Texto("01261013000000001101"); break;
        case Filtro::UnidadeFabril: e[f] = Texto("101"); break;
        case Filtro::Op: e[f] = Numero(3); break;
        default: e[f] = periodo;
        }
    };
    for (const auto& m : modes) {
        for (std::size_t variant = 0; variant < 3 + expedicao::kNumFiltros; ++variant) {
            expedicao::EstadoRelatorio e;
            e.tipo = m.tipo;
            e.filtroDigitacaoPedido = m.filtro;
            e.rastreabilidade = m.rast;
            e.empresa = m.filtro[0] == 'R' ? hostdb::kEmpresaRegiao : hostdb::kEmpresaEquipe;
            std::string what = m.what;
            if (variant == 0) { // the usual run: invoicing over the whole period
                what += ", invoicing range";
                e[Filtro::Faturamento] = {true, 0, "", Day("2026-06-01"), Day("2026-12-11")};
            } else if (variant == 1) { // one order: the synthetic report adds the order's details
                what += ", one order";
                e[Filtro::Pedido] = Numero(e.empresa == 1 ? 1.0 : 12.0);
                e.quebra = 1;
            } else if (variant == 2) { // every filter at once: each condition names real columns
                what += ", every filter";
                for (std::size_t f = 0; f < expedicao::kNumFiltros; ++f)
                    if (m.tipo == 0 || static_cast<Filtro>(f) != Filtro::Op) set(e, static_cast<Filtro>(f));
            } else { // each filter alone, by order or by line, with the orders' notes or without
                auto f = static_cast<Filtro>(variant - 3);
                if (f == Filtro::Op && m.tipo != 0) continue;
                what += ", filter " + std::to_string(variant - 3) + " alone";
                set(e, f);
                e.quebra = variant % 2;
                e.observacao = variant % 3 == 0;
            }
            auto mont = expedicao::MontaExpedicao(e);
            int rows = variant < 2 ? 1 : 0;
            list.push_back({what, mont.expedicao.Texto(), Params(mont.expedicao), false, rows});
            list.push_back({what + " (slaughter lots)", mont.resumo.Texto(), Params(mont.resumo), false, rows});
        }
    }
    return list;
}

TEST_P(Statements, ShippingReportTemplatesAsAssembled) {
    RunAll(TemplateStatements());
}

// A few values that the plug-in relies on, read back through the driver.
TEST_P(Statements, ValuesTheReportReadsBack) {
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    q.SetSQLText("BEGIN TORVA.PKG_TORVA.SET_EMPRESA(:empresa); END;");
    q.ParamByName("empresa").SetAsFloat(2);
    q.ExecSQL();
    q.SetSQLText("select TORVA.PKG_TORVA.Get_Empresa EMPRESA from dual");
    q.Open();
    EXPECT_EQ(q.FieldByName("EMPRESA")->AsInteger(), 2);
    q.Close();
    q.SetSQLText("select torva.pkg_erro.mensagem_erro(:1) mensagem from dual");
    q.ParamByName("1").SetAsString("ORA-01400: cannot insert NULL into (\"X\")");
    q.Open();
    EXPECT_EQ(q.FieldByName("MENSAGEM")->AsString(), "Campo obrigatório não informado.");
    q.Close();
    q.ParamByName("1").SetAsString("nothing known");
    q.Open();
    EXPECT_TRUE(q.FieldByName("MENSAGEM")->AsVariant().IsNull());
    q.Close();

    // the session hand-over: rows anchored at the marker are read in order and deleted, the others stay
    q.SetSQLText("insert into torva.torva_session (name, c_value, n_value) values (:n, :c, :o)");
    const char* rows[][2] = {{"*BDE*SQLPASSTHRU MODE", "SHARED AUTOCOMMIT"},
                             {"*BDE*LANGUAGE", "2"},
                             {"OUTRO*BDE*", "fica"},
                             {"*bde*minusculo", "fica"}};
    for (int i = 0; i < 4; ++i) {
        q.ParamByName("n").SetAsString(rows[i][0]);
        q.ParamByName("c").SetAsString(rows[i][1]);
        q.ParamByName("o").SetAsFloat(i == 0 ? 2 : i == 1 ? 1 : 3);
        q.ExecSQL();
    }
    q.SetSQLText("select * from torva.torva_session where name like '*BDE*%' order by n_value");
    q.Open();
    std::string read;
    for (q.First(); !q.Eof(); q.Next())
        read += q.FieldByName("NAME")->AsString() + "=" + q.FieldByName("C_VALUE")->AsString() + ";";
    q.Close();
    EXPECT_EQ(read, "*BDE*LANGUAGE=2;*BDE*SQLPASSTHRU MODE=SHARED AUTOCOMMIT;");
    q.SetSQLText("delete torva.torva_session where name like '*BDE*%'");
    q.ExecSQL();
    q.SetSQLText("select name from torva.torva_session order by name");
    q.Open();
    read.clear();
    for (q.First(); !q.Eof(); q.Next())
        read += q.FieldByName("NAME")->AsString() + ";";
    q.Close();
    EXPECT_EQ(read, "*bde*minusculo;OUTRO*BDE*;");

    q.SetSQLText("SET ROLE TORVA_USER IDENTIFIED BY WRONGSECRET");
    try {
        q.ExecSQL();
        ADD_FAILURE() << "a wrong role secret was accepted";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("ORA-01979"), std::string::npos) << e.what();
    }
}

// Who sees what: the report and the company list as each demo user runs them.
TEST_P(Statements, EachDemoUserSeesOnlyHisRegionsTeamsAndCompanies) {
    struct Case {
        const char* user;
        const char* mode;      // "R" region company, "E" team company
        const char* column;    // order column that must stay within `allowed`
        std::set<int> allowed; // empty: the report is empty
        int beyond;            // a value outside the restricted users' sets that this user must see, or 0
        int companies;         // rows of the company list
    } cases[] = {
        {hostdb::kUserErp, "R", "sequencial_regiao_venda", {1, 2, 3, 4, 5}, 3, 2},
        {hostdb::kUserRegiao, "R", "sequencial_regiao_venda", {1, 2}, 0, 1},
        {hostdb::kUserSemFuncionario, "R", "sequencial_regiao_venda", {}, 0, 1},
        {hostdb::kUserErp, "E", "id_equipe_venda", {1, 2, 3, 4}, 2, 2},
        {hostdb::kUserEquipe, "E", "id_equipe_venda", {1}, 0, 1},
        {hostdb::kUserRegiao, "E", "id_equipe_venda", {}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " in mode " + c.mode);
        db::TDatabase other;
        ASSERT_TRUE(OpenPlant(other, GetParam(), "Data_User", c.user));
        db::TQuery order;
        order.SetDatabaseName("Data_Base");
        order.SetSQLText(std::string("SELECT ") + c.column + " FROM TORVA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = :1");

        expedicao::EstadoRelatorio e;
        e.filtroDigitacaoPedido = c.mode;
        e.empresa = c.mode[0] == 'R' ? hostdb::kEmpresaRegiao : hostdb::kEmpresaEquipe;
        e[Filtro::Faturamento] = {true, 0, "", Day("2026-01-01"), Day("2026-12-31")};
        auto mont = expedicao::MontaExpedicao(e);
        db::TQuery q;
        q.SetDatabaseName("Data_User");
        q.SetSQLText(mont.expedicao.Texto());
        for (const auto& p : Params(mont.expedicao)) {
            if (p.type == TipoParametro::Float)
                q.ParamByName(p.name).SetAsFloat(p.value.AsFloat());
            else
                q.ParamByName(p.name).SetAsDateTime(p.value.AsDateTime());
        }
        q.Open();
        std::set<int> seen;
        int rows = 0;
        for (q.First(); !q.Eof(); q.Next(), ++rows) {
            order.ParamByName("1").SetAsFloat(q.FieldByName("NUMERO_PEDIDO")->AsFloat());
            order.Open();
            ASSERT_FALSE(order.Eof());
            seen.insert(order.Fields(0)->AsInteger());
            order.Close();
        }
        q.Close();
        if (c.allowed.empty()) {
            EXPECT_EQ(rows, 0);
        } else {
            EXPECT_GT(rows, 0);
            for (int v : seen)
                EXPECT_TRUE(c.allowed.count(v)) << c.column << " " << v << " is not his";
            if (c.beyond) {
                EXPECT_TRUE(seen.count(c.beyond)) << c.column << " " << c.beyond << " is missing";
            }
        }

        q.SetSQLText("select * from(\nselect codigo_empresa from torva_fis.empresa\nwhere "
                     "torva.permissao_empresa(empresa.codigo_empresa) = 1\n)");
        q.Open();
        int companies = 0;
        for (q.First(); !q.Eof(); q.Next())
            ++companies;
        EXPECT_EQ(companies, c.companies);
        q.Close();
        other.Close();
    }
}

// ---- replay: the statements of the flows above as the engine recorded them on the file, run again with their
// binds on both back ends, side by side

struct Outcome {
    bool failed = false;
    std::vector<std::string> names;
    std::vector<std::string> rows; // "a|b|c", as read
    std::vector<std::string> keys; // per row, the values of the columns the statement orders by
};

using dbtest::Show;
using dbtest::ShowRow;

std::string Trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.erase(0, 1);
    return s;
}

// The result columns that the statement's last ORDER BY names, in its order, up to the first key that is no
// column of the result (a position, a column, or a column inside a conversion such as TO_CHAR(T."X", '999')).
std::vector<int> OrderColumns(const std::string& sql, const std::vector<std::string>& names) {
    std::string upper = rtl::UpperCase(sql);
    auto at = upper.rfind("ORDER BY");
    std::vector<int> cols;
    if (at == std::string::npos) return cols;
    std::string list = sql.substr(at + 8);
    auto close = list.find(')'); // the end of an inline view that orders its rows
    std::vector<std::string> items;
    int depth = 0;
    std::string cur;
    for (char c : list) {
        if (c == '(') ++depth;
        if (c == ')' && --depth < 0) break;
        if (c == ',' && depth == 0) {
            items.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    (void)close;
    items.push_back(cur);
    for (auto item : items) {
        item = Trimmed(item);
        if (auto p = item.find('('); p != std::string::npos) item = item.substr(p + 1); // first argument
        std::string name;
        for (char c : item) {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '"' || c == '.')
                name += c;
            else
                break;
        }
        if (auto p = name.rfind('.'); p != std::string::npos) name = name.substr(p + 1);
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        int col = -1;
        if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) {
            col = std::stoi(name) - 1;
        } else {
            for (std::size_t i = 0; i < names.size(); ++i)
                if (rtl::UpperCase(names[i]) == rtl::UpperCase(name)) col = static_cast<int>(i);
        }
        if (col < 0 || col >= static_cast<int>(names.size())) break;
        cols.push_back(col);
    }
    return cols;
}

bool IsQuery(const std::string& sql) {
    std::string u = rtl::UpperCase(Trimmed(sql));
    return u.rfind("SELECT", 0) == 0 || u.rfind("WITH", 0) == 0;
}

Outcome Replay(const db::LoggedStatement& st, const std::string& database) {
    Outcome o;
    db::TQuery q;
    q.SetDatabaseName(database);
    q.SetSQLText(st.sql);
    for (const auto& v : st.params)
        q.ParamByName(v.name).SetValue(v.value);
    try {
        if (!IsQuery(st.sql)) {
            q.ExecSQL();
            return o;
        }
        q.Open();
        for (int i = 0; i < q.FieldCount(); ++i)
            o.names.push_back(q.Fields(i)->FieldName());
        auto order = OrderColumns(st.sql, o.names);
        for (; !q.Eof(); q.Next()) {
            std::string key;
            for (int c : order)
                key += Show(*q.Fields(c)) + "|";
            o.rows.push_back(ShowRow(q));
            o.keys.push_back(key);
        }
        q.Close();
    } catch (const std::exception& e) {
        o.failed = true;
        o.rows = {e.what()};
    }
    return o;
}

// Three new plants of the same size and seed: the flows run on the first file while the engine records them; the
// recorded statements, with their binds, then run in the same order on a second file and on the server. Commands
// are compared by what the queries after them read.
TEST(Replay, EveryRecordedStatementGivesTheSameRowsOnBothBackEnds) {
    if (!hostdb::test::TestServer()) GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
    hostdb::DemoOptions opt;
    opt.boxes = kBoxes;
    auto newFile = [&](const std::string& path) {
        std::filesystem::remove(path);
        hostdb::CreateDemoDatabase(path, opt);
        return path;
    };
    const std::string recordedFile = newFile("hostdb_replay_recorded.db"), replayFile = newFile("hostdb_replay.db");
    hostdb::test::PgDatabase pg;
    hostdb::CreateDemoOnServer(pg.Admin(), opt);
    const Backend recordedOn{"recorded", [&](const std::string&) { return recordedFile; }},
        fileBackend{"file", [&](const std::string&) { return replayFile; }},
        serverBackend{"server", [&](const std::string& u) { return pg.As(u, hostdb::DemoPassword(u)); }};

    db::SetConnectionInitializer(
        [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
    db::StatementLog log;
    {
        db::TDatabase recorded;
        log.start();
        ASSERT_TRUE(OpenPlant(recorded, recordedOn, "Data_Base", hostdb::kUserErp));
        for (const auto& list : {SessionStatements(), LookupStatements(), TemplateStatements()})
            RunAll(list);
        log.stop();
    }
    {
        // the role's secret is masked in the log: the sessions set it as they open
        db::TDatabase file, server;
        ASSERT_TRUE(OpenPlant(file, fileBackend, "Replay_File", hostdb::kUserErp));
        ASSERT_TRUE(OpenPlant(server, serverBackend, "Replay_Server", hostdb::kUserErp));
        std::set<std::string> distinct;
        int withRows = 0;
        for (const auto& st : log.entries()) {
            if (rtl::UpperCase(st.sql).find("SET ROLE") != std::string::npos) continue;
            distinct.insert(st.sql);
            SCOPED_TRACE(st.sql);
            Outcome a = Replay(st, "Replay_File"), b = Replay(st, "Replay_Server");
            ASSERT_FALSE(a.failed) << a.rows[0];
            ASSERT_FALSE(b.failed) << b.rows[0];
            EXPECT_EQ(a.names, b.names);
            if (rtl::UpperCase(st.sql).find("SYSDATE") != std::string::npos) { // the clock moves between the two
                EXPECT_EQ(a.rows.size(), b.rows.size());
                continue;
            }
            EXPECT_EQ(a.keys, b.keys) << "rows in another order";
            std::sort(a.rows.begin(), a.rows.end());
            std::sort(b.rows.begin(), b.rows.end());
            EXPECT_EQ(a.rows, b.rows);
            withRows += !a.rows.empty();
        }
        EXPECT_GT(distinct.size(), 150u);
        EXPECT_GT(withRows, 150);
    }
    db::SetConnectionInitializer({});
    std::filesystem::remove(recordedFile);
    std::filesystem::remove(replayFile);
}

INSTANTIATE_TEST_SUITE_P(Plant, Statements, ::testing::ValuesIn(kBackends),
                         [](const ::testing::TestParamInfo<Backend>& i) { return std::string(i.param.name); });

} // namespace
