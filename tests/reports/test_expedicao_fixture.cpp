// The assembled statements run on a small hand-made plant, with rows and sums computed by hand; the same runs
// printed through both layouts (golden page dumps and PDF text). Once on the embedded file and once on a database
// of its own on the test server (skipped when TORVA_TEST_PG names none): the same rows and the same pages on both.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sqlite3.h>
#include <sstream>

#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/report/Render.h"
#include "platform/rtl/DateUtils.h"
#include "reports/ExpedicaoConsulta.h"
#include "reports/ExpedicaoLayout.h"
#include "tests/hostdb/PgFixture.h"

using namespace expedicao;

namespace {

// Runs the report's assembled statements on a plant of hand-written rows and checks the results
// against values worked out from those rows. Planta creates the tables on the back end named by
// the test parameter and opens the shared session; Roda then turns a statement into rows of text,
// which the tests compare directly or through Coluna and Soma. The plant outlives a single test,
// so a test that changes its data or the session's user has to put both back. The last test feeds
// the statements to the two layouts and compares the page dumps with golden files.
const char* kDb = "expedicao_fixture.db";

// Company 1 (regions, ordered product shown), company 2 (teams, shipped product shown).
// Orders: 1001 manifest 500 region 1 with invoice; 1002 no manifest region 1; 1003 manifest 500 region 2;
// 2001 company 2 team 1. Boxes 101..105 and 201 have a lot entry; box 106 has none and never shows.
const char* kFixture = R"SQL(
INSERT INTO torva_fis__empresa (codigo_empresa, razao_social, sif) VALUES (1,'Frigorífico Teste',1234),(2,'Outra Empresa',55);
INSERT INTO torva_ven__parametros VALUES (1,'R',0),(2,'E',1);
INSERT INTO torva_rh__funcionario VALUES (1,'Administrador','TORVA',1,'Analista',1),(2,'Vendedor Sul','VENDAS_SUL',0,'Vendas',1),
  (10,'João Motorista',NULL,NULL,'Motorista',1);
INSERT INTO torva_fin__regiao_venda VALUES (1,'Sul'),(2,'Norte');
INSERT INTO torva_fin__regiao_usuario VALUES (1,'VENDAS_SUL');
INSERT INTO torva_ven__equipe_venda VALUES (1,'Equipe A',2);
INSERT INTO torva_ven__equipe_venda_usuario VALUES (1,'TORVA');
INSERT INTO torva_fin__cliente (codigo_cliente, razao_social) VALUES (100,'Cliente Um'),(200,'Cliente Dois');
INSERT INTO torva_fin__representante VALUES (50,'Agente Cinquenta');
INSERT INTO torva_ven__linha VALUES (1,10,'Bovinos','BOV'),(2,20,'Suínos','SUI');
INSERT INTO torva_ven__produto VALUES (1,1001,'Picanha',1,0,'PRD',90),(2,1002,'Traseiro',1,4,'PRD',90),
  (3,2001,'Costela',2,0,'PRD',60),(9,9001,'Quarto',1,0,'CCO',30);
INSERT INTO torva_ven__romaneio VALUES (500,1,'2026-03-02 00:00:00','ABC1D23','L1',NULL,10,1);
INSERT INTO torva_ven__pedido VALUES
  (1001,1,500,'2026-03-01 00:00:00','2026-03-02 00:00:00',100,50,1,1,'  Entregar cedo'),
  (1002,1,NULL,'2026-03-01 00:00:00',NULL,200,50,1,NULL,NULL),
  (1003,1,500,'2026-03-01 00:00:00','2026-03-03 00:00:00',100,50,2,NULL,'Norte'),
  (2001,2,NULL,'2026-03-01 00:00:00',NULL,100,50,1,1,NULL);
INSERT INTO torva_mat__nota_saida VALUES (1,9001,'1',1001,1,'2026-03-02 00:00:00');
INSERT INTO torva_ven__item_pedido VALUES (11,1001,1,2,0),(12,1001,2,1,0),(13,1002,3,1,0),(14,1003,1,1,0),(21,2001,1,1,0);
INSERT INTO torva_ven__item_pedido_lote VALUES
  (101,11,1,'00000000000000000101',10.5,1,'2026-03-02 10:00:00',NULL),
  (102,11,1,'00000000000000000102',9.5,1,'2026-03-02 11:00:00',NULL),
  (103,12,2,'12345678901234567890',20,1,'2026-03-02 12:00:00',NULL),
  (104,13,3,'00000000000000000104',5.25,1,'2026-03-04 09:00:00',NULL),
  (105,14,1,'00000000000000000105',7,1,'2026-03-03 08:00:00',NULL),
  (106,11,1,'00000000000000000106',3,1,'2026-03-02 10:00:00',NULL),
  (201,21,1,'00000000000000000201',4,1,'2026-03-02 10:00:00',NULL);
INSERT INTO torva_pcp__tabela_pcp VALUES (1,1,'OP Março','2026-02-20 00:00:00');
INSERT INTO torva_pcp__item_tabela_pcp VALUES (1,1,1,'PCP-XYZ',NULL),(2,1,1,NULL,NULL);
INSERT INTO torva_pec__lote_abate VALUES (1,1,77,'2026-02-25 00:00:00',1,'Produtor');
INSERT INTO torva_pec__registro_abate VALUES (1,1,1,'2026-02-25 00:00:00',100);
INSERT INTO torva_pcp__lote_entrada VALUES
  (1,101,1,1,NULL,'A',10.5,NULL,0.5,2,'2026-02-27 00:00:00',NULL,'2026-03-01 00:00:00','2026-06-01 00:00:00',NULL,NULL),
  (2,102,1,NULL,1,'A',9.5,9,0.25,1,'2026-02-26 00:00:00',NULL,'2026-03-01 00:00:00','2026-06-02 00:00:00','2026-02-26 00:00:00',77),
  (3,103,2,NULL,1,'A',20,NULL,1,1,'2026-02-27 00:00:00',NULL,'2026-03-01 00:00:00','2026-06-03 00:00:00',NULL,NULL),
  (4,104,3,2,NULL,'A',5.25,NULL,NULL,1,'2026-02-27 00:00:00','2026-02-28 00:00:00','2026-03-02 00:00:00','2026-05-01 00:00:00',NULL,NULL),
  (5,105,1,NULL,NULL,'A',7,NULL,0,1,'2026-03-01 00:00:00',NULL,'2026-03-02 00:00:00','2026-06-04 00:00:00',NULL,NULL),
  (6,201,3,NULL,NULL,'E',4.4,NULL,0.1,1,'2026-03-01 00:00:00',NULL,'2026-03-02 00:00:00','2026-06-05 00:00:00',NULL,NULL);
INSERT INTO torva_pcp__quarteio VALUES (1,3,1,9);
)SQL";

rtl::TDateTime D(int y, int m, int d) {
    return rtl::EncodeDate(y, m, d);
}

// The marcado flag is what puts a filter into the statement; setting it back to false later
// switches the filter off even though its value is still there.
ValorFiltro N(double v) {
    ValorFiltro f;
    f.marcado = true;
    f.numero = v;
    return f;
}
ValorFiltro T(const std::string& s) {
    ValorFiltro f;
    f.marcado = true;
    f.texto = s;
    return f;
}
// Both ends can carry a time as a fraction of a day: D(2026, 3, 2) + 11.0 / 24 is 11:00 on 2
// March.
ValorFiltro R(rtl::TDateTime a, rtl::TDateTime b) {
    ValorFiltro f;
    f.marcado = true;
    f.inicio = a;
    f.fim = b;
    return f;
}

// A path that cannot be opened gives an empty string, so a missing golden file shows up as a
// difference from the dump and not as an exception.
std::string Le(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The fixture's statements for the server, where each ERP schema is a schema of its own.
std::string NoServidor(const std::string& sql) {
    // The embedded tables carry the schema in their name, so torva_ven__pedido becomes
    // torva_ven.pedido. The pattern wants letters between the first underscore and the double one,
    // which leaves single underscores inside a table name, as in tabela_pcp, alone.
    return std::regex_replace(sql, std::regex(R"(\btorva_([a-z]+)__)"), "torva_$1.");
}

// The database, the server database and the back-end flag are static, so the tests share one plant
// as long as the parameter stays the same. A change of parameter throws the plant away and builds
// it on the other back end.
class Fixture : public ::testing::TestWithParam<bool> { // on the server?
protected:
    void SetUp() override {
        // The skip leaves SetUp at once, so Planta does not run for the server when no server is
        // named.
        if (GetParam() && !hostdb::test::TestServer()) GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
        if (!database || servidor != GetParam()) Planta(GetParam());
    }
    // The session is deleted before the server database it is connected to. The pointers go back
    // to null, which lets Planta call this at any time, even before the first plant exists, and
    // makes the next SetUp build again.
    static void TearDownTestSuite() {
        delete database;
        database = nullptr;
        delete pg;
        pg = nullptr;
        db::SetConnectionInitializer({});
    }
    // The plant on the back end asked for, the other one's closed first.
    static void Planta(bool noServidor) {
        TearDownTestSuite();
        servidor = noServidor;
        if (servidor) {
            pg = new hostdb::test::PgDatabase;
            auto admin = pg->Connect(pg->Admin());
            // Roles, schema, rows: each step relies on the one before it, and the rows go in
            // through the administrator's connection after their table names are rewritten for the
            // server.
            hostdb::CreateServerRoles(admin.get());
            hostdb::CreateServerSchema(admin.get());
            hostdb::test::PgDatabase::Exec(admin.get(), NoServidor(kFixture));
            // the dialect's functions, made by a login that may (the ERP's logins may not)
            db::TDatabase dono;
            dono.SetDatabaseName("Fixture_Admin");
            dono.SetParam("SERVER NAME", pg->Admin());
            dono.Open();
        } else {
            // A file left by an earlier run would make the schema and the fixed keys collide, so
            // the plant starts from no file at all.
            std::filesystem::remove(kDb);
            sqlite3* c = nullptr;
            sqlite3_open(kDb, &c);
            hostdb::CreateSchema(c);
            char* err = nullptr;
            int rc = sqlite3_exec(c, kFixture, nullptr, nullptr, &err);
            if (rc != SQLITE_OK) ADD_FAILURE() << err;
            sqlite3_free(err);
            sqlite3_close(c);
            // This has to stand before Usuario opens the session below: the routines are installed
            // on a connection as it opens, for the user named in its parameters. That is how a
            // statement's USER follows the session on the embedded file.
            db::SetConnectionInitializer(
                [](sqlite3* c, const rtl::TStringList& p) { hostdb::InstallRoutines(c, p.Values("USER NAME")); });
        }
        database = new db::TDatabase;
        database->SetDatabaseName("Data_Base");
        Usuario("TORVA");
    }
    // The session of an ERP user; on the server its login, with the ERP's role set as the data module sets it.
    static void Usuario(const std::string& u) {
        // The user is fixed when the connection opens, so a change of user means closing the
        // session, dropping the old parameters and opening again. Queries find the session by its
        // name, Data_Base, and need no change.
        database->Close();
        database->ClearParams();
        database->SetParam("SERVER NAME", servidor ? pg->As(u, hostdb::DemoPassword(u)) : kDb);
        database->SetParam("USER NAME", u);
        database->Open();
        if (!servidor) return;
        db::TQuery role;
        role.SetDatabaseName("Data_Base");
        role.SetSQLText(std::string("SET ROLE TORVA_USER IDENTIFIED BY ") + hostdb::kRoleSecret);
        role.ExecSQL();
    }

    // Changes data from outside the session, over a connection of its own that is gone again when
    // the call returns. On the server it goes in as administrator, since the session may be that
    // of an ERP user with few rights.
    static void Executa(const char* sql) {
        if (servidor) {
            auto admin = pg->Connect(pg->Admin());
            hostdb::test::PgDatabase::Exec(admin.get(), NoServidor(sql));
            return;
        }
        sqlite3* c = nullptr;
        sqlite3_open(kDb, &c);
        char* err = nullptr;
        if (sqlite3_exec(c, sql, nullptr, nullptr, &err) != SQLITE_OK) ADD_FAILURE() << err;
        sqlite3_free(err);
        sqlite3_close(c);
    }

    static EstadoRelatorio Estado(int tipo = 0, int empresa = 1) {
        EstadoRelatorio e;
        e.tipo = tipo;
        e.empresa = empresa;
        // The mode matches the plant's parameter rows: company 1 has 'R' (regions) and company 2
        // has 'E' (teams).
        e.filtroDigitacaoPedido = empresa == 1 ? "R" : "E";
        return e;
    }

    // Rows as "field=value" maps, in the statement's order.
    using Linha = std::map<std::string, std::string>;
    // Each field is read as text, and a null becomes "<null>" so that it can be told from an empty
    // string. Two fields of one name would share a map entry, with the later one kept.
    std::vector<Linha> Roda(const Comando& c) {
        db::TQuery q;
        q.SetDatabaseName("Data_Base");
        Aplica(q, c);
        q.Open();
        std::vector<Linha> out;
        for (; !q.Eof(); q.Next()) {
            Linha l;
            for (int i = 0; i < q.FieldCount(); ++i)
                l[q.Fields(i)->FieldName()] = q.Fields(i)->IsNull() ? "<null>" : q.Fields(i)->AsString();
            out.push_back(l);
        }
        return out;
    }
    // A field the statement does not return makes at() throw, so a misspelt or dropped column
    // fails the test instead of comparing as empty.
    static std::vector<std::string> Coluna(const std::vector<Linha>& rows, const std::string& campo) {
        std::vector<std::string> v;
        for (auto& r : rows)
            v.push_back(r.at(campo));
        return v;
    }
    // The texts carry a decimal comma, as in "9,25", and StrToFloat reads them in that form.
    // Company 1's weights are multiples of 0.25, which a double holds exactly, so the tests can
    // compare its sums with plain equality.
    static double Soma(const std::vector<Linha>& rows, const std::string& campo) {
        double s = 0;
        for (auto& r : rows)
            s += rtl::StrToFloat(r.at(campo));
        return s;
    }

    inline static db::TDatabase* database = nullptr;
    inline static hostdb::test::PgDatabase* pg = nullptr;
    inline static bool servidor = false;
};

using Strs = std::vector<std::string>;

} // namespace

TEST_P(Fixture, AnalyticRowsOuterJoinsTraceabilityAndPieceType4) {
    // Box 103 comes first although it was entered third: its origin date is 25/02, before the
    // 26/02 of box 102 and the 27/02 of box 101 in the same order. It is shown with 16 characters,
    // the first 15 of its stored number followed by a 1.
    auto rows = Roda(MontaExpedicao(Estado()).expedicao);
    // sorted by order, line code, production-origin date, product
    EXPECT_EQ(Coluna(rows, "CAIXA"), (Strs{"1234567890123451", "00000000000000000102", "00000000000000000101",
                                           "00000000000000000104", "00000000000000000105"}));
    EXPECT_EQ(Coluna(rows, "PRODUCAO_ORIGEM"),
              (Strs{"25/02/2026", "26/02/2026", "27/02/2026", "28/02/2026", "01/03/2026"}));
    // production-order code, lot's own inspection number, the slaughter view, none
    EXPECT_EQ(Coluna(rows, "RASTREABILIDADE"),
              (Strs{"1234 250226 ØØØØ", "0077 260226 ØØØØ", "PCP-XYZ", "<null>", "<null>"}));
    // Gross weight is the lot entry's weight plus its tare: box 101 gives 10.5 + 0.5 = 11 and box
    // 103 gives 20 + 1 = 21. Box 102 has a second weight of 9 that replaces its 9.5 here, so 9 +
    // 0.25 = 9.25; a missing tare counts as nothing, as in box 104.
    EXPECT_EQ(Coluna(rows, "PESO_BRUTO"), (Strs{"21", "9,25", "11", "5,25", "7"}));
    // The net weight of box 102 stays 9.5, unlike in the gross column: 20 + 9.5 + 10.5 + 5.25 + 7
    // = 52.25.
    EXPECT_EQ(Soma(rows, "PESO"), 52.25);
    // order 1002 has no manifest, driver or invoice; the others do
    EXPECT_EQ(Coluna(rows, "NUMERO_ROMANEIO"), (Strs{"500", "500", "500", "<null>", "500"}));
    EXPECT_EQ(Coluna(rows, "MOTORISTA"),
              (Strs{"João Motorista", "João Motorista", "João Motorista", "<null>", "João Motorista"}));
    EXPECT_EQ(Coluna(rows, "NOTA_SAIDA"), (Strs{"9001", "9001", "9001", "<null>", "<null>"}));
    EXPECT_EQ(Coluna(rows, "NUMERO_CONTAINER"), (Strs{"-", "-", "-", "-", "-"}));
    // The order's note is stored with two leading blanks, which the statement trims.
    EXPECT_EQ(rows[0].at("OBSERVACAO"), "Entregar cedo");
    EXPECT_EQ(rows[2].at("ID_TABELA_PCP"), "1");
    EXPECT_EQ(rows[0].at("TIPO_CLASSIFICACAO"), "PRD");
}

TEST_P(Fixture, FilterCombinationsPerModeAndType) {
    // One set of filters serves both report types: the boxes are checked on the analytic rows and
    // the weight on the synthetic sum, where grouping hides single boxes.
    struct Caso {
        const char* nome;
        std::function<void(EstadoRelatorio&)> prepara;
        Strs caixasAnalitico; // the last digits of the boxes
        double pesoSintetico;
    };
    using F = Filtro;
    // The date cases sit on the edges. Production from 26/02 to 27/02 goes by origin date, so
    // boxes 103 and 104 stay out although their lot entries also carry 27/02. The movement range
    // ends at 11:00, the very time of box 102, which is still in, while box 103 at 12:00 is not.
    const Caso casos[] = {
        {"romaneio", [](EstadoRelatorio& e) { e[F::Romaneio] = N(500); }, {"1", "102", "101", "105"}, 47},
        {"pedido", [](EstadoRelatorio& e) { e[F::Pedido] = N(1002); }, {"104"}, 5.25},
        {"regiao", [](EstadoRelatorio& e) { e[F::Regiao] = N(2); }, {"105"}, 7},
        {"agente e cliente",
         [](EstadoRelatorio& e) {
             // Order 1002 is the only one of client 200; agent 50 stands on each order and narrows
             // nothing, so the case shows the two filters working together.
             e[F::Agente] = N(50);
             e[F::Cliente] = N(200);
         },
         {"104"},
         5.25},
        {"produto", [](EstadoRelatorio& e) { e[F::Produto] = N(1001); }, {"102", "101", "105"}, 27},
        {"linhas", [](EstadoRelatorio& e) { e[F::Linhas] = T(" 20 , 99"); }, {"104"}, 5.25},
        {"caixa", [](EstadoRelatorio& e) { e[F::Caixa] = T("00000000000000000101"); }, {"101"}, 52.25},
        {"unidade fabril", [](EstadoRelatorio& e) { e[F::UnidadeFabril] = T("105"); }, {"105"}, 7},
        {"producao",
         [](EstadoRelatorio& e) { e[F::Producao] = R(D(2026, 2, 26), D(2026, 2, 27)); },
         {"102", "101"},
         20},
        {"etiqueta ate o fim do dia",
         [](EstadoRelatorio& e) { e[F::Etiqueta] = R(D(2026, 3, 2), D(2026, 3, 2)); },
         {"104", "105"},
         12.25},
        {"movimento ate a meia-noite",
         [](EstadoRelatorio& e) { e[F::Movimento] = R(D(2026, 3, 2), D(2026, 3, 2) + 11.0 / 24); },
         {"102", "101"},
         20},
        {"faturamento", [](EstadoRelatorio& e) { e[F::Faturamento] = R(D(2026, 3, 3), D(2026, 3, 3)); }, {"105"}, 7},
        {"op", [](EstadoRelatorio& e) { e[F::Op] = N(1); }, {"101", "104"}, 15.75},
    };
    for (const auto& c : casos) {
        EstadoRelatorio e = Estado();
        c.prepara(e);
        Strs caixas;
        for (auto& r : Roda(MontaExpedicao(e).expedicao)) {
            std::string cx = r.at("CAIXA");
            // The last three of the twenty digits name a box. Box 103 is shown with only 16
            // characters, where substr(17) would throw, so it gets the short name "1".
            caixas.push_back(cx == "1234567890123451" ? "1" : cx.substr(17));
        }
        // Row order is checked in the analytic test; here both lists are sorted so that only the
        // set of boxes counts.
        std::sort(caixas.begin(), caixas.end());
        Strs esperado = c.caixasAnalitico;
        std::sort(esperado.begin(), esperado.end());
        EXPECT_EQ(caixas, esperado) << c.nome;

        e.tipo = 1; // the synthetic report has no box filter: the box case sums everything
        EXPECT_DOUBLE_EQ(Soma(Roda(MontaExpedicao(e).expedicao), "PESO"), c.pesoSintetico) << c.nome;
    }
}

TEST_P(Fixture, TeamModeWeighsOriginEAndFiltersTheOrderedLine) {
    EstadoRelatorio e = Estado(0, 2);
    auto rows = Roda(MontaExpedicao(e).expedicao);
    ASSERT_EQ(rows.size(), 1u);
    // The order's box row says 4 and the lot entry 4.4. The gross weight starts from the same 4.4
    // and adds the tare of 0.1.
    EXPECT_EQ(rows[0].at("PESO"), "4,4"); // the lot entry's own weight
    EXPECT_EQ(rows[0].at("PESO_BRUTO"), "4,5");
    EXPECT_EQ(rows[0].at("COD_PRODUTO"), "2001"); // shipped product shown
    EXPECT_EQ(rows[0].at("CODIGO_LINHA"), "20");
    e[Filtro::Linhas] = T("10"); // but the filter reads the ordered product's line
    EXPECT_EQ(Roda(MontaExpedicao(e).expedicao).size(), 1u);
    e[Filtro::Linhas] = T("20");
    EXPECT_EQ(Roda(MontaExpedicao(e).expedicao).size(), 0u);
    e[Filtro::Linhas].marcado = false;
    e.tipo = 1;
    auto s = Roda(MontaExpedicao(e).expedicao);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].at("RASTREABILIDADE"), " ");
    EXPECT_EQ(s[0].at("PESO"), "4,4");
}

TEST_P(Fixture, SyntheticGroupsOrderDetailsAndTraceability) {
    EstadoRelatorio e = Estado(1);
    auto rows = Roda(MontaExpedicao(e).expedicao);
    EXPECT_EQ(Soma(rows, "PESO"), 52.25);
    EXPECT_EQ(Soma(rows, "PESO_BRUTO"), 53.5);
    EXPECT_EQ(Soma(rows, "QUANTIDADE"), 6);
    // Without an order break the rows are grouped by line code, and 10 is the lowest line of the
    // plant. The driver then is no column at all, which is why the next check counts the field
    // instead of comparing it with null.
    EXPECT_EQ(rows.front().at("QUEBRA_REL"), "10");
    EXPECT_EQ(rows.front().count("MOTORISTA"), 0u);

    e[Filtro::Pedido] = N(1001);
    e.quebra = 1;
    rows = Roda(MontaExpedicao(e).expedicao);
    // The three boxes of order 1001 differ in product or origin date, so none of them are summed
    // into one row.
    ASSERT_EQ(rows.size(), 3u);
    for (auto& r : rows) {
        EXPECT_EQ(r.at("QUEBRA_REL"), "1001");
        EXPECT_EQ(r.at("RAZAO_CLIENTE"), "Cliente Um");
        EXPECT_EQ(r.at("DESCRIÇÃO_AGENTE"), "Agente Cinquenta");
        EXPECT_EQ(r.at("PLACA"), "ABC1D23");
        EXPECT_EQ(r.at("MOTORISTA"), "João Motorista");
    }

    // traceability templates: an order item without a code shows "-", without an item the codes fall through
    e[Filtro::Pedido].marcado = false;
    e.rastreabilidade = true;
    std::set<std::string> codigos;
    for (auto& r : Roda(MontaExpedicao(e).expedicao))
        codigos.insert(r.at("RASTREABILIDADE"));
    // Box 104 gives the "-" and box 105 the null; the analytic statement showed null for both.
    EXPECT_EQ(codigos, (std::set<std::string>{"-", "<null>", "PCP-XYZ", "0077 260226 ØØØØ", "1234 250226 ØØØØ"}));
}

TEST_P(Fixture, VisibilityPerUserAndTheSummary) {
    EstadoRelatorio e = Estado();
    auto resumo = Roda(MontaResumoAbate(e));
    ASSERT_EQ(resumo.size(), 2u); // boxes 102 and 103 came from lot 77
    EXPECT_EQ(resumo[0].at("NUMERO_LOTE"), "77");
    // Boxes 102 and 103 expire on 02/06 and 03/06, and the first row already carries both ends of
    // that range for the lot.
    EXPECT_EQ(resumo[0].at("MENOR_DATA_VALIDADE"), "02/06/2026");
    EXPECT_EQ(resumo[0].at("MAIOR_DATA_VALIDADE"), "03/06/2026");
    EXPECT_EQ(Roda(MontaResumoAbate(Estado(0, 2))).size(), 0u); // another company's lots stay out

    Usuario(hostdb::kUserRegiao); // region 1 only
    // Region 1 holds orders 1001 with three boxes and 1002 with one, hence four rows; box 105
    // belongs to order 1003 in region 2.
    EXPECT_EQ(Roda(MontaExpedicao(e).expedicao).size(), 4u);
    EXPECT_EQ(Roda(MontaResumoAbate(e)).size(), 2u);
    // moved to region 2, the user sees order 1003 only, whose box came from no slaughter lot
    Executa("UPDATE torva_fin__regiao_usuario SET sequencial_regiao_venda = 2 WHERE usuario = 'VENDAS_SUL'");
    EXPECT_EQ(Roda(MontaExpedicao(e).expedicao).size(), 1u);
    EXPECT_EQ(Roda(MontaResumoAbate(e)).size(), 0u);
    // The plant is shared with the tests that follow, so the region goes back here and the session
    // returns to TORVA at the end.
    Executa("UPDATE torva_fin__regiao_usuario SET sequencial_regiao_venda = 1 WHERE usuario = 'VENDAS_SUL'");
    Usuario(hostdb::kUserSemFuncionario); // no employee row: nothing
    EXPECT_EQ(Roda(MontaExpedicao(e).expedicao).size(), 0u);
    EXPECT_EQ(Roda(MontaExpedicao(Estado(1)).expedicao).size(), 0u);
    EXPECT_EQ(Roda(MontaResumoAbate(e)).size(), 0u);
    Usuario("TORVA");
}

TEST_P(Fixture, GoldenPagesOfBothLayouts) {
    report::EnsureGuiApplication();
    // The totals follow from the net weights: 47 is manifest 500 without box 104, and 40 is order
    // 1001 with 10.5 + 9.5 + 20.
    struct Caso {
        const char* nome;
        const char* total; // report total of PESO
        std::function<void(EstadoRelatorio&)> prepara;
    } casos[] = {
        {"fixture_analitico", "52,250",
         [](EstadoRelatorio& e) {
             e.observacao = true;
             e.rastreabilidade = true;
         }},
        {"fixture_analitico_pedido", "5,250", [](EstadoRelatorio& e) { e[Filtro::Pedido] = N(1002); }},
        {"fixture_sintetico_linha", "47,000",
         [](EstadoRelatorio& e) {
             e.tipo = 1;
             e.observacao = true;
             e[Filtro::Romaneio] = N(500);
         }},
        {"fixture_sintetico_pedido", "40,000",
         [](EstadoRelatorio& e) {
             e.tipo = 1;
             e.quebra = 1;
             e.observacao = true;
             e.rastreabilidade = true;
             e[Filtro::Pedido] = N(1001);
         }},
    };
    for (const auto& c : casos) {
        EstadoRelatorio e = Estado();
        c.prepara(e);
        Montagem m = MontaExpedicao(e);
        db::TQuery q, qr;
        q.SetDatabaseName("Data_Base");
        qr.SetDatabaseName("Data_Base");
        // as the form runs it: the report's statement opened first, the summary's when its band is reached
        Aplica(q, m.expedicao);
        q.Open();
        Aplica(qr, m.resumo);
        TExpedicaoLayouts l;
        l.ppBDEPipeline1.SetDataSet(&q);
        l.ppBDEPipeline2.SetDataSet(&qr);
        // The layout calls this when it reaches the summary's band. The check on Active keeps a
        // query that is already open from being opened again.
        l.AntesDoResumo = [&] {
            if (!qr.Active()) qr.Open();
        };
        // The header gets fixed texts instead of looked-up ones, so both back ends are held to the
        // same golden page.
        l.Cabecalho = [&] {
            DadosCabecalho d;
            d.estado = e;
            d.empresa = "( 01) Frigorífico Teste";
            d.codigoEmpresa = 1;
            d.usuario = "TORVA";
            d.titulo = e.tipo == 1 ? kTituloSintetico : kTituloAnalitico;
            d.texto[1] = "500";
            d.label[1] = "ABC1D23 - 02/03/2026";
            d.label[2] = "Sul";
            return d;
        };
        std::string memo;
        if (m.layout.observacaoRomaneio) {
            db::TQuery o;
            o.SetDatabaseName("Data_Base");
            Aplica(o, ComandoObservacaoRomaneio(m.layout.romaneio));
            o.Open();
            std::vector<std::pair<std::string, std::string>> linhas;
            for (; !o.Eof(); o.Next())
                linhas.emplace_back(o.Fields(0)->AsString(), o.Fields(1)->AsString());
            memo = TextoObservacaoRomaneio(linhas);
            // Manifest 500 is the only one in the plant, so the note can be compared with a fixed
            // text: one line for each of its two orders, each closed by CR LF.
            EXPECT_EQ(memo, "(Pedido: 1001) Entregar cedo\r\n(Pedido: 1003) Norte\r\n");
        }
        l.Aplica(m.layout, memo);
        report::TReport& r = m.sintetico ? l.ppSintetico : l.ppAnalitico;
        // The print time appears in the report, so it has to be fixed for the dump to match the
        // golden file on another day.
        r.PrintDateTime = rtl::EncodeDateTime(2026, 3, 5, 8, 15, 0, 0);
        const std::string dump = report::DumpPages(r.Generate());
        const std::string golden = std::string(TEST_DATA_DIR) + "/golden/" + c.nome + ".txt";
        // Both back ends are compared with one golden file but write their own output files, so
        // the second run does not overwrite the first one's.
        const std::string saida = std::string(c.nome) + (GetParam() ? "_servidor" : "");
        std::ofstream(saida + ".txt", std::ios::binary) << dump;
        // With UPDATE_GOLDEN set, the dump replaces the golden file and nothing is compared in
        // that run.
        if (std::getenv("UPDATE_GOLDEN"))
            std::ofstream(golden, std::ios::binary) << dump;
        else
            EXPECT_EQ(dump, Le(golden)) << c.nome << ": new dump in the folder the run names";

        const std::string pdf = saida + ".pdf";
        // Uses the pages made by Generate above, so the PDF shows the same pages as the dump and
        // the statements are not read for it again.
        report::RenderToPdf(r.Pages(), pdf);
        ASSERT_EQ(std::system(("pdftotext -raw " + pdf + " " + saida + "_pdf.txt").c_str()), 0);
        std::string texto;
        // Blanks are dropped because the text tool may put a break between a label and its value;
        // "TOTAL" and the sum then stand side by side and can be searched as one string.
        for (char ch : Le(saida + "_pdf.txt"))
            if (!std::isspace(static_cast<unsigned char>(ch))) texto += ch;
        for (const char* s : {"VEN087", "Usuário:TORVA", "TOTAL"})
            EXPECT_NE(texto.find(s), std::string::npos) << s;
        EXPECT_NE(texto.find(std::string("TOTAL") + c.total), std::string::npos) << c.nome;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Fixture, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Server" : "Embedded"; });
