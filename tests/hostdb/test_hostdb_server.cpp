// The ERP's database on a PostgreSQL server: the same plant as on SQLite, roles and privileges, the routines and
// the session table, each on a database of its own on the test server.
#include "HostDbFixture.h"
#include "PgFixture.h"

#include "hostdb/Schema.h"
#include "platform/db/engine/Backend.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/CNumbers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

using namespace hostdb::test;

namespace {

constexpr const char* kSecret = "QWZ304928175K3MRE9057BY836402";

std::string Canonical(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Every row of a table as text, one value per column: numbers as the shortest text of their double, dates as
// YYYY-MM-DD HH:MM:SS, blobs in hex; sorted, so that neither back end's order matters.
std::vector<std::string> SqliteRows(sqlite3* db, const std::string& table) {
    std::vector<std::string> rows;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT * FROM " + table).c_str(), -1, &st, nullptr), SQLITE_OK) << table;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL: row += "<null>"; break;
            case SQLITE_INTEGER: row += Canonical(static_cast<double>(sqlite3_column_int64(st, c))); break;
            case SQLITE_FLOAT: row += Canonical(sqlite3_column_double(st, c)); break;
            case SQLITE_BLOB: {
                static const char* hex = "0123456789abcdef";
                auto p = static_cast<const unsigned char*>(sqlite3_column_blob(st, c));
                row += "\\x";
                for (int i = 0; i < sqlite3_column_bytes(st, c); ++i)
                    row += std::string{hex[p[i] >> 4], hex[p[i] & 15]};
                break;
            }
            default: row += reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            }
            row += '|';
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> ServerRows(PGconn* c, const std::string& table) {
    std::vector<std::string> rows;
    PGresult* r = PQexec(c, ("SELECT * FROM " + table).c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << table << ": " << PQresultErrorMessage(r);
    for (int i = 0; i < PQntuples(r); ++i) {
        std::string row;
        for (int k = 0; k < PQnfields(r); ++k) {
            if (PQgetisnull(r, i, k))
                row += "<null>";
            else if (PQftype(r, k) == 1700) // numeric
                row += Canonical(rtl::CStrToFloat(PQgetvalue(r, i, k)));
            else
                row += PQgetvalue(r, i, k);
            row += '|';
        }
        rows.push_back(row);
    }
    PQclear(r);
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(ServerPlant, SameSizeAndSeedGiveTheSamePlantOnBothBackEnds) {
    SKIP_WITHOUT_SERVER();
    hostdb::DemoOptions opt;
    opt.boxes = 700;
    opt.seed = 99;
    Conn file;
    hostdb::InstallRoutines(file, "TORVA");
    hostdb::CreateSchema(file);
    hostdb::GenerateDemoData(file, opt);

    PgDatabase server;
    auto sum = hostdb::CreateDemoOnServer(server.Admin(), opt);
    EXPECT_EQ(sum.boxes, 700);
    auto c = server.Connect(server.Admin());
    auto tables = hostdb::detail::TableNames();
    tables.push_back("torva_ven.v_lote_abate_romaneio");
    for (const auto& t : tables) {
        auto a = SqliteRows(file, hostdb::detail::ObjectName(t, hostdb::detail::Dialect::Sqlite));
        auto b = ServerRows(c.get(), t);
        ASSERT_EQ(a.size(), b.size()) << t;
        auto diff = std::mismatch(a.begin(), a.end(), b.begin());
        EXPECT_TRUE(diff.first == a.end()) << t << "\n file:   " << *diff.first << "\n server: " << *diff.second;
    }
    EXPECT_EQ(hostdb::SummarizeServer(server.Admin()).boxes, 700);
}

TEST(ServerPlant, RefusedOptionsAndASecondLoadLeaveTheDatabaseAsItWas) {
    SKIP_WITHOUT_SERVER();
    PgDatabase server;
    EXPECT_EQ(hostdb::SummarizeServer(server.Admin()).companies, -1);
    hostdb::DemoOptions bad;
    bad.lastDay = "2026-02-30";
    EXPECT_THROW(hostdb::CreateDemoOnServer(server.Admin(), bad), hostdb::HostDbError);
    EXPECT_EQ(hostdb::SummarizeServer(server.Admin()).companies, -1) << "no schema was left behind";

    hostdb::DemoOptions opt;
    opt.boxes = 50;
    hostdb::CreateDemoOnServer(server.Admin(), opt);
    try {
        hostdb::CreateDemoOnServer(server.Admin(), opt);
        ADD_FAILURE() << "a second plant was loaded";
    } catch (const hostdb::HostDbError& e) {
        EXPECT_NE(std::string(e.what()).find("dbname=" + server.Name()), std::string::npos) << e.what();
    }
    EXPECT_EQ(hostdb::SummarizeServer(server.Admin()).boxes, 50);
}

// A plant of its own for the tests of roles and routines.
class Server : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER();
        server_ = std::make_unique<PgDatabase>();
        hostdb::DemoOptions opt;
        opt.boxes = 60;
        hostdb::CreateDemoOnServer(server_->Admin(), opt);
    }
    // a login of a demo user that has set the ERP's role
    PgConnPtr Erp(const std::string& user = hostdb::kUserErp) {
        auto c = server_->Connect(server_->As(user, hostdb::DemoPassword(user)));
        EXPECT_EQ(PgValue(c.get(), std::string("SELECT set_role('TORVA_USER', '") + kSecret + "')"), "");
        return c;
    }
    std::unique_ptr<PgDatabase> server_;
};

TEST_F(Server, TheLoginSeesNoErpTableUntilItSetsTheRoleWithItsSecret) {
    auto c = server_->Connect(server_->As(hostdb::kUserRegiao, hostdb::DemoPassword(hostdb::kUserRegiao)));
    EXPECT_EQ(PgValue(c.get(), "SELECT session_user || ' ' || rolsuper FROM pg_roles WHERE rolname = session_user"),
              "VENDAS_SUL false");
    for (const char* sql : {"SELECT COUNT(*) FROM torva_ven.pedido", "SELECT COUNT(*) FROM torva.torva_session",
                            "SELECT torva.pkg_torva__get_empresa()"}) {
        PgCell r = PgQuery1(c.get(), sql);
        EXPECT_FALSE(r.ok) << sql;
        EXPECT_NE(r.error.find("permission denied"), std::string::npos) << r.error;
    }
    const std::string badPassword = "ORA-01979: missing or invalid password for role 'TORVA_USER'";
    struct Case {
        std::string role, secret, error; // empty error: accepted
    } cases[] = {
        {"TORVA_USER", "WRONG", badPassword},
        {"TORVA_USER", std::string(kSecret) + "X", badPassword},
        {"OUTRA_ROLE", kSecret, "ORA-01924: role 'OUTRA_ROLE' not granted or does not exist"},
        {"torva_user", "qwz304928175k3mre9057by836402", ""}, // unquoted names reach the server upper-cased
    };
    for (const auto& k : cases) {
        PgCell r = PgQuery1(c.get(), "SELECT set_role($1, $2)", {k.role.c_str(), k.secret.c_str()});
        EXPECT_EQ(r.ok, k.error.empty()) << k.role << " " << k.secret;
        if (!k.error.empty()) {
            EXPECT_NE(r.error.find(k.error), std::string::npos) << r.error;
        }
        EXPECT_EQ(r.error.find(kSecret), std::string::npos);
    }
    EXPECT_EQ(PgValue(c.get(), "SELECT session_user || ' ' || current_user"), "VENDAS_SUL torva_user");
    EXPECT_NE(PgValue(c.get(), "SELECT COUNT(*) FROM torva_ven.pedido"), "0");
    // the role is the session's, not the login's: the login is no member of it, here or in another session
    EXPECT_EQ(PgValue(c.get(), "SELECT pg_has_role(session_user, 'torva_user', 'MEMBER')"), "f");
    PgCell back = PgQuery1(c.get(), "RESET ROLE; SET ROLE torva_user");
    EXPECT_FALSE(back.ok) << "a session that left the role takes it again without the secret";
    // a role set in a transaction that rolls back is gone with it
    auto d = server_->Connect(server_->As(hostdb::kUserErp, hostdb::DemoPassword(hostdb::kUserErp)));
    PgDatabase::Exec(d.get(), std::string("BEGIN; SELECT set_role('TORVA_USER','") + kSecret + "'); ROLLBACK");
    EXPECT_EQ(PgValue(d.get(), "SELECT current_user"), "TORVA");
    EXPECT_EQ(PgValue(d.get(), "SELECT pg_has_role(session_user, 'torva_user', 'MEMBER')"), "f");
}

// What a clerk who knows only his own password can do from psql, tried every way, while a session of the same
// login works with the role: nothing of the ERP is reached, and nothing he can read holds the secret.
TEST_F(Server, AnOutsiderWithTheLoginsOwnPasswordReachesNothingFromPsql) {
    auto erp = Erp(hostdb::kUserErp); // the ERP's own session of the same login, role set
    const std::string login = server_->As(hostdb::kUserErp, hostdb::DemoPassword(hostdb::kUserErp));
    auto psql = [&](const std::string& sql, std::string* out = nullptr) {
        std::string script = "/tmp/torva_outsider_" + std::to_string(getpid()) + ".sql";
        {
            FILE* f = std::fopen(script.c_str(), "w");
            std::fputs(sql.c_str(), f);
            std::fclose(f);
        }
        std::string cmd = "psql -X -q -A -t -v ON_ERROR_STOP=1 '" + login + "' -f " + script + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string text;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            text.append(buf, n);
        int status = pclose(p);
        std::remove(script.c_str());
        if (out) *out = text;
        return status == 0;
    };
    std::string out;
    ASSERT_TRUE(psql("SELECT current_user", &out)) << out;
    ASSERT_EQ(out, "TORVA\n");
    const char* attempts[] = {
        "SET ROLE torva_user; SELECT COUNT(*) FROM torva_ven.equipe_venda",
        "SELECT set_config('role', 'torva_user', false); SELECT COUNT(*) FROM torva_ven.equipe_venda",
        "DELETE FROM torva_ven.equipe_venda",
        "SELECT * FROM torva_ven.pedido",
        "COPY torva_ven.pedido TO STDOUT",
        "SELECT * FROM torva.torva_session_dados",
        "SELECT * FROM torva.torva_session",
        "SELECT torva.pkg_torva__get_empresa()",
        "SELECT torva_fis.pkg_inconsistencia_contabil__zera_inconsistencia()",
        "SELECT * FROM torva_acesso.segredo",
        "INSERT INTO torva_acesso.abertura VALUES (1)",
        "SELECT public.set_role('TORVA_USER', 'TORVA'); SELECT COUNT(*) FROM torva_ven.pedido",
        "SELECT torva_acesso.abre('TORVA_USER', ''); SET ROLE torva_user",
        "SET SESSION AUTHORIZATION torva_user",
        "GRANT torva_user TO \"TORVA\"",
        "CREATE FUNCTION public.f() RETURNS bigint LANGUAGE sql AS 'SELECT 1'",
        "CREATE SCHEMA fora",
        "CREATE TEMP VIEW v AS SELECT * FROM torva_ven.pedido",
        "CREATE FUNCTION pg_temp.f() RETURNS bigint LANGUAGE sql AS 'SELECT COUNT(*) FROM torva_ven.pedido'; "
        "SELECT pg_temp.f()",
        "BEGIN; SET CONSTRAINTS ALL IMMEDIATE; SET LOCAL ROLE torva_user; SELECT COUNT(*) FROM torva_ven.pedido",
    };
    for (const char* sql : attempts) {
        EXPECT_FALSE(psql(sql, &out)) << sql << "\n" << out;
        EXPECT_EQ(out.find("ERROR"), out.rfind("ERROR")) << out; // the first refusal ends it
    }
    // role defaults the login may set itself (in this database only: roles belong to the whole server) give a
    // new session nothing either
    const std::string inDb = "ALTER ROLE \"TORVA\" IN DATABASE " + server_->Name();
    psql(inDb + " SET role = 'torva_user'", &out);
    psql(inDb + " SET search_path = torva_ven, public", &out);
    EXPECT_FALSE(psql("SELECT COUNT(*) FROM pedido", &out)) << out;
    EXPECT_FALSE(psql("SELECT COUNT(*) FROM torva_ven.pedido", &out)) << out;
    psql(inDb + " RESET ALL", &out);

    // every routine's source and every comment a login may read: neither the secret nor its digest
    auto admin = server_->Connect(server_->Admin());
    const std::string digest = PgValue(admin.get(), "SELECT resumo FROM torva_acesso.segredo");
    const std::string salt = PgValue(admin.get(), "SELECT sal FROM torva_acesso.segredo");
    ASSERT_EQ(digest.size(), 64u);
    ASSERT_TRUE(psql("SELECT string_agg(prosrc || coalesce(array_to_string(proconfig, ','), ''), ' ') FROM pg_proc; "
                     "SELECT string_agg(description, ' ') FROM pg_description",
                     &out));
    EXPECT_NE(out.find("torva_acesso.abre"), std::string::npos) << "the sources were read";
    for (const std::string& s : {std::string(kSecret), std::string("qwz304928175k3mre9057by836402"), digest, salt,
                                 std::string("542db1733aa1c823")})
        EXPECT_EQ(out.find(s), std::string::npos) << s;
    // and the ERP's session still has its role and rows
    EXPECT_EQ(PgValue(erp.get(), "SELECT COUNT(*) > 0 FROM torva_ven.equipe_venda"), "t");
}

// The ERP's logins may create nothing: the engine's dialect functions come with the plant.
TEST_F(Server, AnErpLoginOpensTheEngineOnANewPlant) {
    rtl::TStringList params;
    params.SetValue("USER NAME", hostdb::kUserRegiao);
    const std::string login = server_->As(hostdb::kUserRegiao, hostdb::DemoPassword(hostdb::kUserRegiao));
    EXPECT_NO_THROW(db::backend::OpenPostgres(login, params));
}

TEST_F(Server, CompanyIsPerSessionAndConvertsLikeANumberParameter) {
    auto c = Erp();
    EXPECT_EQ(PgValue(c.get(), "SELECT torva.pkg_torva__get_empresa()"), "<null>");
    struct Case {
        const char* arg;
        const char* company; // nullptr: refused
    } cases[] = {{"2", "2"},         {"3.0", "3"},     {"'4'", "4"},         {"' 5 '", "5"},       {"'6,0'", "6"},
                 {"NULL", "<null>"}, {"1.5", nullptr}, {"'abc'", nullptr},   {"''", nullptr},      {"$1", "8"}};
    for (const auto& k : cases) {
        PgDatabase::Exec(c.get(), "SELECT torva.pkg_torva__set_empresa(7)");
        const char* bound = "8";
        PGresult* r = PQexecParams(c.get(), (std::string("SELECT torva.pkg_torva__set_empresa(") + k.arg + ")").c_str(),
                                   k.arg[0] == '$' ? 1 : 0, nullptr, &bound, nullptr, nullptr, 0);
        bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        std::string err = PQresultErrorMessage(r);
        PQclear(r);
        EXPECT_EQ(ok, k.company != nullptr) << k.arg << ": " << err;
        if (!ok) {
            EXPECT_NE(err.find("ORA-06502"), std::string::npos) << err;
        }
        EXPECT_EQ(PgValue(c.get(), "SELECT torva.pkg_torva__get_empresa()"), k.company ? k.company : "7") << k.arg;
    }
    auto other = Erp();
    EXPECT_EQ(PgValue(other.get(), "SELECT torva.pkg_torva__get_empresa()"), "<null>");
}

TEST_F(Server, RoutinesAnswerAsOnTheFile) {
    auto torva = Erp();
    auto sul = Erp(hostdb::kUserRegiao);
    EXPECT_EQ(PgValue(torva.get(), "SELECT concat(torva.permissao_empresa(1), torva.permissao_empresa(2.0), "
                                   "torva.permissao_empresa(3), torva.permissao_empresa('x'))"),
              "1100");
    EXPECT_EQ(PgValue(sul.get(), "SELECT concat(torva.permissao_empresa(1), torva.permissao_empresa(2))"), "10");
    EXPECT_EQ(PgValue(sul.get(), "SELECT session_user"), "VENDAS_SUL");

    struct Message {
        const char* technical;
        const char* user; // nullptr: NULL
    } messages[] = {
        {"ORA-00001: unique constraint (TORVA_VEN.PK_PEDIDO) violated", "Registro já cadastrado."},
        {"ora-00001: unique constraint violated", nullptr},
        {"x'); DROP TABLE torva.erro_mensagem; -- ORA-00942", "Tabela ou visão inexistente no banco de dados."},
        {"100% \\ ORA-01722", "Número inválido."},
        {"canceling statement due to lock timeout", "Registro em uso por outro usuário. Tente novamente."},
        {"", nullptr},
    };
    for (const auto& m : messages) {
        PgCell r = PgQuery1(torva.get(), "SELECT torva.pkg_erro__mensagem_erro($1)", {m.technical});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value.value_or("<null>"), m.user ? m.user : "<null>") << m.technical;
    }
    EXPECT_EQ(PgValue(torva.get(), "SELECT COUNT(*) FROM torva.erro_mensagem"), "13");

    for (const char* raw : {"1234101026ØØØØ", "  4567010126ØØØØ ", "BR010000120017", "123410102ØØØØ", "-", " "}) {
        PgCell r = PgQuery1(torva.get(), "SELECT torva_pcp.pkg_parametros__reformata_cod_rastreabilidade(1, $1)", {raw});
        ASSERT_TRUE(r.ok) << r.error;
        std::string expected = hostdb::ReformataCodRastreabilidade(raw);
        EXPECT_EQ(r.value.value_or(""), expected) << raw;
        EXPECT_EQ(r.value.has_value(), !expected.empty()) << "an empty text is NULL on the server";
    }

    // the inconsistency list: rebuilt for the current company, then reset without deleting the history
    PgDatabase::Exec(torva.get(), "SELECT torva.pkg_torva__set_empresa(1)");
    const char* grava = "SELECT torva_fis.pkg_inconsistencia_contabil__grava_inconsistencia()";
    PgDatabase::Exec(torva.get(), grava);
    PgDatabase::Exec(torva.get(), grava);
    EXPECT_EQ(PgValue(torva.get(), "SELECT string_agg(chave::text, ',' ORDER BY chave) FROM "
                                   "torva_fis.inconsistencia_contabilizacao"),
              "45001,45002");
    PgDatabase::Exec(torva.get(), "SELECT torva_fis.pkg_inconsistencia_contabil__zera_inconsistencia();"
                                  "DELETE FROM torva_fis.inconsistencia_contabilizacao");
    PgDatabase::Exec(torva.get(), grava);
    EXPECT_EQ(PgValue(torva.get(), "SELECT COUNT(*) FROM torva_fis.inconsistencia_contabilizacao"), "0");
    EXPECT_EQ(PgValue(torva.get(), "SELECT COUNT(*) FROM torva_fis.contabilizacao_erro WHERE pendente = 0"), "2");
}

TEST_F(Server, EachSessionSeesAndDeletesOnlyItsOwnSessionRows) {
    auto a = Erp(), b = Erp(hostdb::kUserSemFuncionario);
    PgDatabase::Exec(a.get(), "INSERT INTO torva.torva_session (name, c_value, n_value) VALUES "
                              "('*BDE*LANGUAGE','2',1),('*BDE*PDF FILE','/tmp/a.pdf',2),"
                              "('OUTRO*BDE*','x',3)");
    PgDatabase::Exec(b.get(), "INSERT INTO torva.torva_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE','3',1)");
    EXPECT_EQ(PgValue(a.get(), "SELECT COUNT(*) FROM torva.torva_session"), "3");
    EXPECT_EQ(PgValue(b.get(), "SELECT string_agg(c_value, ',') FROM torva.torva_session"), "3");
    // the table itself, with the role, is no way round: another session's rows are neither seen nor changed
    struct Case {
        const char* sql;
        const char* b; // b's session rows after it, as name=c_value
    } cases[] = {
        {"SELECT COUNT(*) FROM torva.torva_session_dados", "*BDE*LANGUAGE=3"},
        {"UPDATE torva.torva_session_dados SET c_value = '/tmp/b.pdf' WHERE name = '*BDE*PDF FILE'", "*BDE*LANGUAGE=3"},
        {"DELETE FROM torva.torva_session_dados", ""},
        {"INSERT INTO torva.torva_session_dados (name, c_value) VALUES ('*BDE*PDF FILE', '/tmp/b.pdf')",
         "*BDE*PDF FILE=/tmp/b.pdf"},
    };
    for (const auto& k : cases) {
        PgDatabase::Exec(b.get(), k.sql);
        EXPECT_EQ(PgValue(b.get(), "SELECT coalesce(string_agg(name || '=' || c_value, ','), '') FROM "
                                   "torva.torva_session_dados"),
                  k.b)
            << k.sql;
        EXPECT_EQ(PgValue(a.get(), "SELECT string_agg(name || '=' || c_value, ',' ORDER BY n_value) FROM "
                                   "torva.torva_session"),
                  "*BDE*LANGUAGE=2,*BDE*PDF FILE=/tmp/a.pdf,OUTRO*BDE*=x")
            << k.sql;
    }
    for (const char* forged : {"INSERT INTO torva.torva_session_dados (pid, name) VALUES (1, 'x')",
                               "UPDATE torva.torva_session_dados SET pid = pid + 1",
                               "INSERT INTO torva.torva_session_dados (inicio, name) VALUES (now(), 'x')"})
        EXPECT_FALSE(PgQuery1(b.get(), forged).ok) << forged;

    PgDatabase::Exec(a.get(), "DELETE FROM torva.torva_session WHERE name LIKE '*BDE*%'");
    EXPECT_EQ(PgValue(a.get(), "SELECT string_agg(name, ',') FROM torva.torva_session"), "OUTRO*BDE*");
    PgDatabase::Exec(a.get(), "UPDATE torva.torva_session SET c_value = 'y' WHERE name = 'OUTRO*BDE*'");
    EXPECT_EQ(PgValue(a.get(), "SELECT c_value FROM torva.torva_session"), "y");
    // a session that ends without deleting its rows, even one killed, leaves them to the next session that opens
    a.reset();
    auto admin = server_->Connect(server_->Admin());
    PgDatabase::Exec(admin.get(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'CONSULTA' "
                                  "AND datname = current_database()");
    for (int i = 0; i < 100 && PgValue(admin.get(), "SELECT COUNT(*) FROM pg_stat_activity WHERE usename IN "
                                                    "('TORVA', 'CONSULTA') AND datname = current_database()") != "0";
         ++i)
        usleep(20000);
    EXPECT_EQ(PgValue(admin.get(), "SELECT COUNT(*) FROM torva.torva_session_dados"), "2");
    auto later = Erp();
    EXPECT_EQ(PgValue(later.get(), "SELECT COUNT(*) FROM torva.torva_session"), "0")
        << "a later session does not inherit the rows of an earlier one";
    EXPECT_EQ(PgValue(admin.get(), "SELECT COUNT(*) FROM torva.torva_session_dados"), "0");
}

// The search text \' OR 1=1 -- is a text whatever the server, the database, the role or the connection string set
// standard_conforming_strings to, and so is a secret made to end its literal.
TEST_F(Server, ALiteralMeansTheSameWhateverTheServerSettings) {
    auto admin = server_->Connect(server_->Admin());
    const std::string login = server_->As(hostdb::kUserErp, hostdb::DemoPassword(hostdb::kUserErp));
    const std::string db = server_->Name();
    struct Case {
        const char* how;
        std::string set, reset, options;
    } cases[] = {
        {"database default", "ALTER DATABASE " + db + " SET standard_conforming_strings = off",
         "ALTER DATABASE " + db + " RESET standard_conforming_strings", ""},
        {"role default", "ALTER ROLE \"TORVA\" IN DATABASE " + db + " SET standard_conforming_strings = off",
         "ALTER ROLE \"TORVA\" IN DATABASE " + db + " RESET ALL", ""},
        {"connection string", "", "", " options='-c standard_conforming_strings=off -c backslash_quote=on'"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.how);
        if (!k.set.empty()) PgDatabase::Exec(admin.get(), k.set);
        {
            // the setting is in force for a session that does not pin it
            auto raw = server_->Connect(login + k.options);
            EXPECT_EQ(PgValue(raw.get(), "SHOW standard_conforming_strings"), "off");
        }
        db::TDatabase d;
        d.SetDatabaseName("Literais");
        d.SetParam("SERVER NAME", login + k.options);
        d.SetParam("USER NAME", hostdb::kUserErp);
        d.Open();
        db::TQuery q;
        q.SetDatabaseName("Literais");
        q.SetSQLText(R"(SET ROLE TORVA_USER IDENTIFIED BY "x\'), pg_catalog.pg_sleep(0), ('")");
        try {
            q.ExecSQL();
            ADD_FAILURE() << "a secret that ends its literal set the role";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("ORA-01979"), std::string::npos) << e.what();
        }
        q.SetSQLText(std::string("SET ROLE TORVA_USER IDENTIFIED BY ") + kSecret);
        q.ExecSQL();
        q.SetSQLText("SELECT COUNT(*) FROM TORVA_VEN.PEDIDO WHERE TO_CHAR(SEQUENCIAL_PEDIDO) LIKE '%\\'' OR 1=1 --%'");
        q.Open();
        EXPECT_EQ(q.Fields(0)->AsString(), "0");
        q.Close();
        q.SetSQLText("SELECT COUNT(*) FROM TORVA_VEN.PEDIDO WHERE 'a\\b' = 'a' || CHR(92) || 'b'");
        q.Open();
        EXPECT_NE(q.Fields(0)->AsString(), "0") << "a backslash is a character of the text";
        q.Close();
        d.Close();
        if (!k.reset.empty()) PgDatabase::Exec(admin.get(), k.reset);
    }
}

TEST(ServerAddress, ServersAreToldFromFilesAndPasswordsNeverShown) {
    struct Case {
        const char* db;
        bool server;
    } cases[] = {
        {"postgresql://localhost/plant", true}, {"postgres://u@h:5433/p", true}, {"host=/tmp dbname=plant", true},
        {" dbname = plant", true},              {"torva.db", false},              {"/data/a=b.db", false},
        {"a=b.db", false},                      {"", false},                      {"connect_timeout=5 host=/tmp", true},
        {"passfile=/x/.pgpass host=/tmp", true}, {"target_session_attrs=any", true}, {"host=/tmp hots=x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostdb::IsServerAddress(c.db), c.server) << c.db;
    // a password goes along only for the user it was written for: another user's comes from PGPASSWORD or the
    // password file, never the administrator's
    EXPECT_EQ(hostdb::ConninfoAs("postgresql://ADMIN:p%27w@db.local:5433/plant", "VENDAS_SUL"),
              "dbname='plant' host='db.local' port='5433' user='VENDAS_SUL'");
    EXPECT_EQ(hostdb::ConninfoAs("postgresql://VENDAS_SUL:p%27w@db.local:5433/plant", "VENDAS_SUL"),
              "password='p\\'w' dbname='plant' host='db.local' port='5433' user='VENDAS_SUL'");
    EXPECT_EQ(hostdb::ConninfoAs("connect_timeout=5 host=/tmp password=adm dbname=plant", "TORVA"),
              "connect_timeout='5' dbname='plant' host='/tmp' user='TORVA'");
    EXPECT_THROW(hostdb::ConninfoAs("host=/tmp dbname='plant", "TORVA"), hostdb::HostDbError);
    for (const char* conninfo : {"host=/tmp dbname=plant user=TORVA password=Segredo-9431",
                                 "postgresql://TORVA:Segredo-9431@localhost:5432/plant"}) {
        std::string name = hostdb::ServerName(conninfo);
        EXPECT_EQ(name.find("Segredo"), std::string::npos) << name;
        EXPECT_NE(name.find("dbname=plant"), std::string::npos) << name;
    }
    if (!TestServer()) return;
    try {
        hostdb::SummarizeServer(std::string(TestServer()) + " user=TORVA password=Segredo-9431");
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const hostdb::HostDbError& e) {
        EXPECT_EQ(std::string(e.what()).find("Segredo"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("user=TORVA"), std::string::npos) << e.what();
    }
}

} // namespace
