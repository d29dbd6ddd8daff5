// Server routines and the session table, on raw sqlite3 connections.
#include "HostDbFixture.h"

#include <filesystem>
#include <memory>
#include "tests/common/PastaDoTeste.h"

using namespace hostdb::test;

namespace {

// files of the runs, relative names included, go to a folder of the program's own
const auto* const kPasta = ::testing::AddGlobalTestEnvironment(new testes::TrabalhaNaPastaDoTeste);

const char* kPath = "hostdb_routines.db";

class Routines : public ::testing::Test {
protected:
    static Conn* Fresh() {
        std::filesystem::remove(kPath);
        return new Conn(kPath);
    }
    void SetUp() override {
        hostdb::InstallRoutines(db, "torva");
        hostdb::CreateSchema(db);
        ExecOk(db, "INSERT INTO torva__usuario_empresa VALUES ('TORVA',1),('TORVA',2),('VENDAS_SUL',1);"
                   "INSERT INTO torva__erro_mensagem VALUES (10,'%ORA-00001%','Registro já cadastrado.'),"
                   "(20,'%UNIQUE constraint failed%','Registro já cadastrado.'),"
                   "(30,'ORA-0_400%','Campo obrigatório.'),(40,'%Ção%','Texto com acento.')");
    }
    std::unique_ptr<Conn> owner{Fresh()};
    Conn& db = *owner;
};

TEST_F(Routines, CompanyIsPerConnectionAndConvertsLikeANumberParameter) {
    EXPECT_EQ(Value(db, "SELECT torva__pkg_torva__get_empresa()"), "<null>");
    struct Case {
        const char* arg;
        const char* company; // nullptr: refused
    } cases[] = {{"2", "2"},         {"3.0", "3"},     {"'4'", "4"},       {"' 5 '", "5"},
                 {"NULL", "<null>"}, {"1.5", nullptr}, {"'abc'", nullptr}, {"''", nullptr}};
    for (const auto& c : cases) {
        ExecOk(db, "SELECT torva__pkg_torva__set_empresa(7)");
        Cell r = Query1(db, std::string("SELECT torva__pkg_torva__set_empresa(") + c.arg + ")");
        if (c.company) {
            EXPECT_TRUE(r.ok) << c.arg << ": " << r.error;
            EXPECT_EQ(Value(db, "SELECT torva__pkg_torva__get_empresa()"), c.company) << c.arg;
        } else {
            EXPECT_FALSE(r.ok) << c.arg;
            EXPECT_NE(r.error.find("ORA-06502"), std::string::npos) << r.error;
            EXPECT_EQ(Value(db, "SELECT torva__pkg_torva__get_empresa()"), "7") << "a refused value keeps the company";
        }
    }
    // a second connection has its own company
    Conn other;
    hostdb::InstallRoutines(other, "TORVA");
    EXPECT_EQ(Value(other, "SELECT torva__pkg_torva__get_empresa()"), "<null>");
}

TEST_F(Routines, RoleNeedsItsSecretAndNeverEchoesIt) {
    const std::string secret = "QWZ304928175K3MRE9057BY836402";
    const std::string badPassword = "ORA-01979: missing or invalid password for role 'TORVA_USER'";
    struct Case {
        std::string call;
        std::string error; // empty: accepted
    } cases[] = {
        {"set_role('TORVA_USER','WRONG')", badPassword},
        {"set_role('TORVA_USER','" + secret + "X')", badPassword},
        {"set_role('TORVA_USER','')", badPassword},
        {"set_role('TORVA_USER',NULL)", badPassword},
        {"set_role('OUTRA_ROLE','" + secret + "')", "ORA-01924: role 'OUTRA_ROLE' not granted or does not exist"},
        // unquoted names and passwords reach the server upper-cased
        {"set_role('torva_user','qwz304928175k3mre9057by836402')", ""},
        {"set_role('TORVA_USER','" + secret + "')", ""},
    };
    for (const auto& c : cases) {
        Conn conn;
        hostdb::InstallRoutines(conn, "TORVA");
        Cell r = Query1(conn, "SELECT " + c.call);
        EXPECT_EQ(r.ok, c.error.empty()) << c.call;
        EXPECT_EQ(r.error, c.error) << c.call;
        EXPECT_EQ(r.error.find(secret), std::string::npos);
        EXPECT_EQ(hostdb::RoleEnabled(conn), c.error.empty()) << c.call;
        if (c.error.empty()) {
            hostdb::InstallRoutines(conn, "TORVA"); // installing again keeps the session
            EXPECT_TRUE(hostdb::RoleEnabled(conn));
        }
    }
}

TEST_F(Routines, CompanyPermissionFollowsTheSessionUser) {
    EXPECT_EQ(hostdb::SessionUser(db), "TORVA");
    EXPECT_EQ(Value(db,
                    "SELECT torva__permissao_empresa(1) || torva__permissao_empresa(2.0) || "
                    "torva__permissao_empresa(3) || torva__permissao_empresa(NULL) || torva__permissao_empresa('x')"),
              "11000");
    Conn sul(kPath);
    hostdb::InstallRoutines(sul, "Vendas_Sul");
    EXPECT_EQ(Value(sul, "SELECT torva__permissao_empresa(1) || torva__permissao_empresa(2)"), "10");
    Conn nobody(kPath);
    hostdb::InstallRoutines(nobody, "NINGUEM");
    EXPECT_EQ(Value(nobody, "SELECT torva__permissao_empresa(1)"), "0");
}

TEST_F(Routines, ErrorMessageMapsPatternsCaseSensitively) {
    struct Case {
        const char* technical;
        const char* user; // nullptr: NULL
    } cases[] = {
        {"ORA-00001: unique constraint (TORVA_VEN.PK_PEDIDO) violated", "Registro já cadastrado."},
        {"UNIQUE constraint failed: torva_ven__pedido.sequencial_pedido", "Registro já cadastrado."},
        {"ora-00001: unique constraint violated", nullptr},
        {"ORA-01400: cannot insert NULL", "Campo obrigatório."},
        {"xORA-01400", nullptr}, // that pattern is anchored at the start
        {"Falha na AÇÃO de gravação", nullptr},
        {"Falha na açÃo... não: Ção", "Texto com acento."},
        {"", nullptr},
        {"something else entirely", nullptr},
    };
    for (const auto& c : cases) {
        Cell r = Query1(db, std::string("SELECT torva__pkg_erro__mensagem_erro('") + c.technical + "')");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value.value_or("<null>"), c.user ? c.user : "<null>") << c.technical;
    }
    EXPECT_EQ(Value(db, "SELECT torva__pkg_erro__mensagem_erro(NULL)"), "<null>");
    // quotes in the technical text are data, not SQL
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT torva__pkg_erro__mensagem_erro(?1)", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_text(st, 1, "x'); DROP TABLE torva__erro_mensagem; -- ORA-00001", -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "Registro já cadastrado.");
    sqlite3_finalize(st);
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM torva__erro_mensagem"), "4");
}

TEST(Reformata, StandardCodesAreGroupedOthersKept) {
    struct Case {
        const char* raw;
        const char* printed;
    } cases[] = {
        {"1234101026ØØØØ", "1234 101026 ØØØØ"},
        {"0987311226ØØØØ", "0987 311226 ØØØØ"},
        {"  4567010126ØØØØ ", "4567 010126 ØØØØ"},
        {"12341010260001", "1234 101026 0001"},
        {"BR010000120017", "BR010000120017"}, // production-order item code
        {"123410102ØØØØ", "123410102ØØØØ"},   // one digit short
        {"-", "-"},
        {"", ""},
    };
    Conn db;
    hostdb::InstallRoutines(db, "TORVA");
    for (const auto& c : cases) {
        EXPECT_EQ(hostdb::ReformataCodRastreabilidade(c.raw), c.printed) << c.raw;
        EXPECT_EQ(Value(db, std::string("SELECT torva_pcp__pkg_parametros__reformata_cod_rastreabilidade(1,'") + c.raw +
                                "')"),
                  c.printed);
    }
    EXPECT_EQ(Value(db, "SELECT torva_pcp__pkg_parametros__reformata_cod_rastreabilidade(1,NULL)"), "<null>");
}

TEST_F(Routines, InconsistencyListIsRebuiltForTheCurrentCompanyAndReset) {
    ExecOk(db, "INSERT INTO torva_fis__contabilizacao_erro VALUES"
               "(1,1,'2026-12-10 00:00:00',10,'NFS','10-1','erro a',1),"
               "(2,1,'2026-12-09 00:00:00',11,'NFS','11-1','erro b',1),"
               "(3,2,'2026-12-10 00:00:00',12,'NFS','12-1','erro da empresa 2',1),"
               "(4,1,'2026-12-01 00:00:00',13,'NFS','13-1','já tratado',0)");
    ExecOk(db, "SELECT torva__pkg_torva__set_empresa(1)");
    const char* grava = "SELECT torva_fis__pkg_inconsistencia_contabil__grava_inconsistencia()";
    ExecOk(db, grava);
    ExecOk(db, grava); // twice: the list is not doubled
    EXPECT_EQ(Value(db, "SELECT group_concat(chave, ',') FROM (SELECT chave FROM "
                        "torva_fis__inconsistencia_contabilizacao ORDER BY data)"),
              "11,10");
    ExecOk(db, "SELECT torva_fis__pkg_inconsistencia_contabil__zera_inconsistencia()");
    ExecOk(db, "DELETE FROM torva_fis__inconsistencia_contabilizacao");
    ExecOk(db, grava);
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM torva_fis__inconsistencia_contabilizacao"), "0");
    // the other company's pending error and the history stay stored
    EXPECT_EQ(Value(db, "SELECT group_concat(id_erro || ':' || pendente, ',') FROM torva_fis__contabilizacao_erro"),
              "1:0,2:0,3:1,4:0");
}

TEST(SessionTable, EachConnectionSeesAndDeletesOnlyItsOwnRows) {
    const std::string path = "hostdb_session.db";
    std::filesystem::remove(path);
    Conn a(path), b(path);
    hostdb::InstallRoutines(a, "TORVA");
    hostdb::InstallRoutines(b, "TORVA");
    hostdb::CreateSchema(a);
    ExecOk(a, "INSERT INTO torva__torva_session (name, c_value, n_value) VALUES "
              "('*BDE*LANGUAGE','2',1),('*BDE*SQLPASSTHRU MODE','SHARED AUTOCOMMIT',2),('OUTRO*BDE*','x',3),"
              "('*BDE*LANGUAGE','2',1)");
    ExecOk(b, "INSERT INTO torva__torva_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE','3',1)");
    EXPECT_EQ(Value(a, "SELECT COUNT(*) FROM torva__torva_session"), "4");
    EXPECT_EQ(Value(b, "SELECT group_concat(c_value) FROM torva__torva_session"), "3");

    ExecOk(a, "DELETE FROM torva__torva_session WHERE name LIKE '*BDE*%'");
    EXPECT_EQ(Value(a, "SELECT group_concat(name) FROM torva__torva_session"), "OUTRO*BDE*");
    EXPECT_EQ(Value(b, "SELECT COUNT(*) FROM torva__torva_session"), "1") << "b's rows survive a's delete";

    ExecOk(a, "UPDATE torva__torva_session SET c_value = 'y' WHERE name = 'OUTRO*BDE*'");
    EXPECT_EQ(Value(a, "SELECT c_value FROM torva__torva_session"), "y");

    // a later connection does not inherit the rows of an earlier session
    Conn c(path);
    hostdb::InstallRoutines(c, "TORVA");
    EXPECT_EQ(Value(c, "SELECT COUNT(*) FROM torva__torva_session"), "0");
}

TEST(Schema, CreateIsRepeatableAndOffersTheSummaryViewColumns) {
    Conn db;
    hostdb::InstallRoutines(db, "TORVA");
    hostdb::CreateSchema(db);
    hostdb::CreateSchema(db);
    Cell r = Query1(db, "SELECT codigo_empresa, data_impressa, data_abate_lote_entrada, numero_lote, origem, "
                        "data_validade, sequencial_regiao_venda, id_equipe_venda, sequencial_romaneio, "
                        "sequencial_pedido, codigo_representante, codigo_cliente, codigo_produto, codigo_linha, "
                        "numero_caixa, data_producao, data_etiqueta, data_movimentacao, data_faturamento, "
                        "id_tabela_pcp FROM torva_ven__v_lote_abate_romaneio");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_THROW(hostdb::CreateSchema(nullptr), hostdb::HostDbError);
}

} // namespace
