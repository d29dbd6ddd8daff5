// Every statement the plug-in sends to the ERP's database, run through the ORACLE driver on the demo database.
#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/rtl/DateUtils.h"
#include "reports/ExpedicaoLookups.h"
#include "reports/ExpedicaoSQL.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using expedicao::Filtro;
using expedicao::TipoParametro;

const char* kPath = "hostdb_statements.db";
const char* kSecret = "QWZ304928175K3MRE9057BY836402";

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

class Statements : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::filesystem::remove(kPath);
        hostdb::DemoOptions opt;
        opt.boxes = 3000;
        hostdb::CreateDemoDatabase(kPath, opt);
        db::SetConnectionInitializer(
            [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
        database = new db::TDatabase;
        database->SetDatabaseName("Data_Base");
        database->SetParam("SERVER NAME", kPath);
        database->SetParam("USER NAME", "TORVA");
        database->Open();
    }
    static void TearDownTestSuite() {
        delete database;
        database = nullptr;
        db::SetConnectionInitializer({});
    }

    // Runs one statement; returns the number of rows read (every field of every row is read), -1 for ExecSQL.
    static int Run(const Statement& s) {
        db::TQuery q;
        q.SetDatabaseName("Data_Base");
        q.SetSQLText(s.sql);
        for (const auto& p : s.params) {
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

    static void RunAll(const std::vector<Statement>& list) {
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

    static std::vector<Param> Params(const expedicao::Comando& c) {
        std::vector<Param> out;
        for (const auto& p : c.parametros)
            out.push_back({p.nome, p.tipo, p.valor});
        return out;
    }

    static db::TDatabase* database;
};
db::TDatabase* Statements::database = nullptr;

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

TEST_F(Statements, SessionHandOverErrorDialogAndUtilityRoutines) {
    Param empresa{"empresa", TipoParametro::Float, rtl::Variant(1.0)};
    RunAll({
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
    });
}

TEST_F(Statements, LookupListsAndDescriptionsInBothModes) {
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
    RunAll(list);
}

// The six templates as the report assembles them, with the summary of slaughter lots.
TEST_F(Statements, ShippingReportTemplatesAsAssembled) {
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
    for (const auto& m : modes) {
        for (int variant = 0; variant < 3; ++variant) {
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
            } else { // every filter at once: each condition names real columns
                what += ", every filter";
                e[Filtro::Regiao] = Numero(1);
                e[Filtro::Romaneio] = Numero(1);
                e[Filtro::Pedido] = Numero(1);
                e[Filtro::Agente] = Numero(101);
                e[Filtro::Cliente] = Numero(1001);
                e[Filtro::Produto] = Numero(1101);
                e[Filtro::Linhas] = Texto("10,20,30");
                e[Filtro::Caixa] = Texto("01261013000000001101");
                e[Filtro::Producao] = {true, 0, "", Day("2026-01-01"), Day("2026-12-31")};
                e[Filtro::Etiqueta] = {true, 0, "", Day("2026-01-01"), Day("2026-12-31")};
                e[Filtro::Movimento] = {true, 0, "", Day("2026-01-01"), Day("2026-12-31")};
                e[Filtro::Faturamento] = {true, 0, "", Day("2026-01-01"), Day("2026-12-31")};
                e[Filtro::UnidadeFabril] = Texto("101");
                if (m.tipo == 0) e[Filtro::Op] = Numero(3);
            }
            auto mont = expedicao::MontaExpedicao(e);
            list.push_back({what, mont.expedicao.Texto(), Params(mont.expedicao), false, variant == 2 ? 0 : 1});
            list.push_back(
                {what + " (slaughter lots)", mont.resumo.Texto(), Params(mont.resumo), false, variant == 2 ? 0 : 1});
        }
    }
    RunAll(list);
}

// A few values that the plug-in relies on, read back through the driver.
TEST_F(Statements, ValuesTheReportReadsBack) {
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
TEST_F(Statements, EachDemoUserSeesOnlyHisRegionsTeamsAndCompanies) {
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
    sqlite3* raw = db::SqliteConnection(database->Handle());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " in mode " + c.mode);
        db::TDatabase other;
        other.SetDatabaseName("Data_User");
        other.SetParam("SERVER NAME", kPath);
        other.SetParam("USER NAME", c.user);
        other.Open();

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
            sqlite3_stmt* st = nullptr;
            std::string sql = std::string("SELECT ") + c.column + " FROM torva_ven__pedido WHERE sequencial_pedido = ?";
            ASSERT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
            sqlite3_bind_int64(st, 1, q.FieldByName("NUMERO_PEDIDO")->AsLargeInt());
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            seen.insert(sqlite3_column_int(st, 0));
            sqlite3_finalize(st);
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

} // namespace
