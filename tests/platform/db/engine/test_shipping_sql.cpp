// Every statement of the shipping report and its dialogs, run through the driver on the demo database: once on the
// embedded file and once on a database of its own on the test server (skipped when TORVA_TEST_PG names none).
#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "reports/ExpedicaoLookups.h"
#include "reports/ExpedicaoSQL.h"
#include "tests/common/PastaDoTeste.h"
#include "tests/hostdb/PgFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

using namespace expedicao;

// Runs the report's and dialogs' SQL through the driver on two back ends and checks that it is
// accepted, with row counts compared where they can be known. SetUp creates the demo database at a
// back end's first test and keeps it in static members, so later tests reuse the data; the
// connection is opened anew for each test. Report and lookup statements go through Run, which
// joins the lines, binds the parameters and turns a database error into a test failure and -1. The
// data module's texts are prepared and run directly.
class ShippingSql : public ::testing::TestWithParam<bool> { // on the server?
protected:
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        hostdb::DemoOptions o;
        // Both back ends are filled from the same options, so one set of expectations serves them
        // both.
        o.boxes = 400;
        std::string server;
        if (GetParam()) {
            // The skip leaves SetUp before database_ exists. TearDown still runs afterwards and
            // has to cope with the null pointer, which reset() does.
            if (!hostdb::test::TestServer()) GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
            if (!server_) {
                server_ = std::make_unique<hostdb::test::PgDatabase>();
                hostdb::CreateDemoOnServer(server_->Admin(), o);
            }
            server = server_->As(hostdb::kUserErp, hostdb::DemoPassword(hostdb::kUserErp));
        } else {
            // An empty path_ means that no embedded test has run yet; once it is set, the file is
            // reused as the earlier tests left it.
            if (path_.empty()) {
                path_ = testes::NaPasta("db_shipping_sql.sqlite");
                hostdb::CreateDemoDatabase(path_, o);
            }
            server = path_;
            // Has to be set before Open, since the statements call routines that a plain SQLite
            // connection lacks. The user comes from the connection's own parameters, so what
            // InstallRoutines receives follows the USER NAME line below.
            db::SetConnectionInitializer(
                [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
        }
        database_ = std::make_unique<db::TDatabase>();
        database_->SetDatabaseName("Data_Base");
        database_->SetParamsText("SERVER NAME=" + server + "\r\nUSER NAME=" + hostdb::kUserErp + "\r\n");
        database_->Open();
        // on the server the ERP's tables are reached through the ERP's role, which the data module sets first
        if (GetParam()) Prepare(std::string("SET ROLE TORVA_USER IDENTIFIED BY ") + hostdb::kRoleSecret)->ExecSQL();
    }

    void TearDown() override {
        // The database goes first, while its initializer is still in place. The initializer is
        // global, so clearing it keeps the SQLite routines out of the next test, which may be the
        // server's.
        database_.reset();
        db::SetConnectionInitializer(nullptr);
    }

    // Returns a query that is neither bound nor opened; the caller does both. It finds its
    // database by name, so it needs database_ open when it runs.
    std::unique_ptr<db::TQuery> Prepare(const std::string& text) {
        auto q = std::make_unique<db::TQuery>();
        q->Name = "Q";
        // SetUp registers "Data_Base" and the query asks for "data_base": these tests also depend
        // on a name lookup that ignores case.
        q->SetDatabaseName("data_base");
        q->SetSQLText(text);
        return q;
    }

    // Returns void because ASSERT_NE needs it. A parameter missing from the text ends only this
    // function, and Run still goes on to open the statement.
    static void BindAll(db::TQuery& q, const Comando& c) {
        for (auto& p : c.parametros) {
            db::TParam* prm = q.Params().FindParam(p.nome);
            ASSERT_NE(prm, nullptr) << p.nome;
            // There is no default branch: a new TipoParametro needs a case here, or its value is
            // never bound.
            switch (p.tipo) {
            case TipoParametro::Float:
                prm->SetAsFloat(p.valor.AsFloat());
                break;
            case TipoParametro::String:
                prm->SetAsString(p.valor.AsString());
                break;
            case TipoParametro::Date:
            case TipoParametro::DateTime:
                prm->SetAsDateTime(p.valor.AsDateTime());
                break;
            }
        }
    }

    // Opens the statement and returns its row count.
    int Run(const Comando& c) {
        // Each line ends in CRLF, the last one too, so a line comment in one cannot swallow the
        // next.
        std::string text;
        for (auto& l : c.linhas)
            text += l + "\r\n";
        auto q = Prepare(text);
        BindAll(*q, c);
        try {
            q->Open();
        } catch (const db::EDatabaseError& e) {
            // A non-fatal failure that shows the whole text, so the loops go on to the remaining
            // combinations. The -1 also fails the callers' checks for 0 or more.
            ADD_FAILURE() << e.what() << "\n" << text;
            return -1;
        }
        return q->RecordCount();
    }

    // Static, as GoogleTest builds a new fixture object for each test and these two have to
    // outlast it.
    inline static std::string path_;
    inline static std::unique_ptr<hostdb::test::PgDatabase> server_;
    std::unique_ptr<db::TDatabase> database_;
};

// Mode "R" takes the region company, any other mode the team company. No filter is ticked here;
// the tests do that.
EstadoRelatorio Estado(int tipo, const std::string& modo, bool rast) {
    EstadoRelatorio e;
    e.tipo = tipo;
    e.filtroDigitacaoPedido = modo;
    e.rastreabilidade = rast;
    e.empresa = modo == "R" ? hostdb::kEmpresaRegiao : hostdb::kEmpresaEquipe;
    // The same period goes into every filter, whether or not it uses dates, so ticking one later
    // needs no further dates.
    for (auto& f : e.filtros)
        f.inicio = rtl::EncodeDate(2026, 6, 1), f.fim = rtl::EncodeDate(2026, 12, 11);
    return e;
}

// Two types, two modes and tracing on or off give 8 states, each run unfiltered and filtered with
// its summary: 32 statements on each back end.
TEST_P(ShippingSql, EveryTemplateRunsWithAndWithoutFilters) {
    for (int tipo : {0, 1})
        for (const char* modo : {"R", "E"})
            for (bool rast : {false, true}) {
                EstadoRelatorio e = Estado(tipo, modo, rast);
                e[Filtro::Movimento].marcado = true; // the widest filter: every box of the period
                Montagem m = MontaExpedicao(e);
                int all = Run(m.expedicao);
                // Must be above zero, or the subset check further down would compare against an
                // empty result and prove nothing.
                EXPECT_GT(all, 0) << TemplateName(m.modelo);
                EXPECT_GE(Run(m.resumo), 0);

                // every filter at once still runs (and finds a subset)
                for (auto& f : e.filtros)
                    f.marcado = true;
                e[Filtro::Romaneio].numero = 1;
                e[Filtro::Pedido].numero = 1;
                e[Filtro::Linhas].texto = "1,2";
                e[Filtro::Caixa].texto = "X";
                e[Filtro::UnidadeFabril].texto = "001";
                e[Filtro::Op].numero = 0;
                // Assembled again because the SQL follows the state: m still holds the statements
                // of the single filter.
                Montagem n = MontaExpedicao(e);
                int some = Run(n.expedicao);
                EXPECT_GE(some, 0) << TemplateName(n.modelo);
                // The period filter stays ticked with the same dates, and the added filters can
                // only narrow it. No match at all is accepted.
                EXPECT_LE(some, all);
                EXPECT_GE(Run(n.resumo), 0);
            }
}

TEST_P(ShippingSql, LookupListsAndDescriptionsRun) {
    for (bool regiao : {true, false})
        for (auto l : {Lookup::Romaneio, Lookup::Pedido, Lookup::Produto, Lookup::Cliente, Lookup::Agente,
                       Lookup::Regiao, Lookup::Op}) {
            EstadoLookup e;
            e.modoRegiao = regiao;
            e.empresa = regiao ? hostdb::kEmpresaRegiao : hostdb::kEmpresaEquipe;
            e.visualizarRegioes = regiao;
            Comando plain;
            // The whole lookup goes in as a single line, so linhas[0] below is the complete
            // statement.
            plain.Linha(ListaLookup(l, e).sql);
            EXPECT_GE(Run(plain), 0) << static_cast<int>(l);

            // the dialog wraps the caller's statement and searches and sorts on the column titles
            std::string title;
            {
                // Opened only to learn the first column's title. The inner block destroys the
                // query before the wrapped statement runs.
                auto q = Prepare(plain.linhas[0]);
                q->Open();
                title = q->Fields(0)->FieldName();
            }
            Comando list;
            list.Linha("SELECT * FROM (");
            list.Linha(plain.linhas[0]);
            list.Linha(")");
            list.Linha("/* Clausula WHERE */");
            // This is linhas[4], counting from 0, which the second run overwrites; a line added
            // above it would shift that index. The title is quoted because it has to match the
            // column's name exactly.
            list.Linha("WHERE Upper(\"" + title + "\") LIKE '1%' ");
            list.Linha("/* Clausula ORDER BY */");
            list.Linha("ORDER BY \"" + title + "\"");
            const int comUpper = Run(list);
            EXPECT_GE(comUpper, 0) << static_cast<int>(l);
            // matched as typed (the dialog's "Idêntico"): the same rows
            list.linhas[4] = "WHERE \"" + title + "\" LIKE '1%' ";
            // The pattern holds a digit and no letter, so upper case cannot change what matches:
            // "10 abc" and "10 ABC" both begin with 1.
            EXPECT_EQ(Run(list), comUpper) << static_cast<int>(l);

            Descricao d = DescricaoLookup(l, e);
            Comando desc;
            desc.Linha("SELECT " + d.campo + " FROM " + d.tabela + " WHERE " + d.chave + " = :1");
            // The parentheses keep an OR inside the extra condition from escaping the key's
            // condition.
            if (!d.extra.empty()) desc.Linha("AND (" + d.extra + ")");
            // The key is bound as text even where the column is a number, so the conversion is
            // tested too. A key that finds no row passes.
            desc.Define("1", TipoParametro::String, rtl::Variant("1"));
            EXPECT_GE(Run(desc), 0) << static_cast<int>(l);
        }
}

TEST_P(ShippingSql, StatementsOfTheDataModuleAndDialogsRun) {
    const char* queries[] = {
        "select * from torva.torva_session where name like '*BDE*%' order by n_value",
        "select RAZAO_SOCIAL NOME from TORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa",
        "SELECT LOGOTIPO FROM TORVA_FIS.EMPRESA\r\n WHERE CODIGO_EMPRESA = TORVA.PKG_TORVA.GET_EMPRESA",
        "select user \"USER\" from dual",
        "select TORVA.PKG_TORVA.Get_Empresa EMPRESA from dual",
        "SELECT SYSDATE \"Data\" FROM DUAL",
        "select torva.pkg_erro.mensagem_erro(:1) mensagem from dual",
        "select i.*,\r\n       substr(i.descricao_erro, 1, 250) descricao\r\n  from "
        "torva_fis.inconsistencia_contabilizacao i\r\norder by i.data,\r\n         i.especie\r\n \r\n",
        "select * from(\r\nselect codigo_empresa,\r\n'('||to_char(codigo_empresa,'09')||') '||razao_social "
        "razao_social,\r\nuf,\r\ncidade ||' - ' ||uf cidade,\r\nrazao_social nome_empresa\r\nfrom "
        "torva_fis.empresa\r\nwhere torva.permissao_empresa(empresa.codigo_empresa) = 1\r\n)order by razao_social",
        "SELECT VISUALIZAR_REGIOES\r\nFROM TORVA_RH.FUNCIONARIO\r\nWHERE USERNAME = USER",
        "select /*PRG #344*/ p.filtro_digitacao_pedido\r\nfrom torva_ven.parametros p\r\nwhere p.codigo_empresa = "
        ":codigo_empresa",
        "SELECT L.CODIGO_LINHA\r\n, L.DESCRICAO\r\n, L.SIGLA\r\nFROM TORVA_VEN.LINHA L\r\nORDER BY L.DESCRICAO",
        "SELECT SEQUENCIAL_PEDIDO, TRIM(OBSERVACAO) OBSERVACAO FROM TORVA_VEN.PEDIDO WHERE SEQUENCIAL_ROMANEIO = "
        ":SEQUENCIAL_ROMANEIO ORDER BY SEQUENCIAL_PEDIDO ASC",
    };
    for (auto* sql : queries) {
        auto q = Prepare(sql);
        // a text the statement converts where it wants a number (an error message is a text)
        for (int i = 0; i < q->Params().Count(); ++i)
            q->Params()[i].SetAsString("1");
        // The try is inside the loop, so one refused statement is reported with its text and the
        // others still run.
        try {
            q->Open();
        } catch (const db::EDatabaseError& e) {
            ADD_FAILURE() << e.what() << "\n" << sql;
        }
    }
    auto emp = Prepare("select * from(\r\nselect codigo_empresa,\r\n'('||to_char(codigo_empresa,'09')||') '||"
                       "razao_social razao_social\r\nfrom torva_fis.empresa\r\n"
                       "where torva.permissao_empresa(empresa.codigo_empresa) = 1\r\n)order by codigo_empresa");
    emp->Open();
    ASSERT_FALSE(emp->IsEmpty());
    // to_char with '09' keeps a leading blank for the sign: company 1 becomes " 01", and with the
    // parentheses "( 01)", five characters. Sorting by code puts that company first.
    EXPECT_EQ(emp->FieldByName("RAZAO_SOCIAL")->AsString().substr(0, 5), "( 01)");

    // Run with ExecSQL, as they return no rows. Two of them delete from the demo database that the
    // tests share, so other tests should not count on rows in those tables.
    const char* commands[] = {
        "SET ROLE TORVA_USER IDENTIFIED BY QWZ304928175K3MRE9057BY836402",
        "BEGIN TORVA.SET_NLS_PARAMETERS; END;",
        "BEGIN TORVA.PKG_TORVA.SET_EMPRESA(:empresa); END;",
        "BEGIN  TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;",
        ("BEGIN  TORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
         "TORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"),
        "delete torva.torva_session where name like '*BDE*%'",
    };
    for (auto* sql : commands) {
        auto q = Prepare(sql);
        // Only the SET_EMPRESA block has a parameter; it gets company 1 as a number.
        for (int i = 0; i < q->Params().Count(); ++i)
            q->Params()[i].SetAsFloat(1);
        try {
            q->ExecSQL();
        } catch (const db::EDatabaseError& e) {
            ADD_FAILURE() << e.what() << "\n" << sql;
        }
    }
}

// The generator replaces the default index in the test names, which then end in /Embedded or
// /Server.
INSTANTIATE_TEST_SUITE_P(Backends, ShippingSql, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Server" : "Embedded"; });

} // namespace
