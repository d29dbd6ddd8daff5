// Sessions, handles, databases, queries, fields and data sources of the engine.
#include "tests/platform/db/DbFixture.h"

#include "platform/db/engine/StatementLog.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using dbtest::DbFixture;

namespace {

using dbtest::Message;

class Engine : public DbFixture {};

TEST_F(Engine, AdoptedHandleRunsOnTheHostConnectionAndIsNeverClosedByTheAdopter) {
    db::TDatabase host;
    host.SetDatabaseName("HostDb");
    host.SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=torva\r\n");
    host.Open();
    sqlite3_exec(db::SqliteConnection(host.Handle()), "CREATE TABLE marca (x NUMBER); INSERT INTO marca VALUES (42)",
                 nullptr, nullptr, nullptr);

    // the plug-in's database drops its own connection and takes the host's
    database->SetHandle(nullptr);
    database->SetHandle(host.Handle());
    EXPECT_EQ(Rows("select x, user from marca"), std::vector<std::string>{"42|TORVA"});

    // parameters are locked while a handle is held
    EXPECT_EQ(Message([&] { database->SetParamsText("LANGUAGE=2"); }),
              "Cannot perform this operation on an open database");
    database->SetHandle(nullptr);
    database->SetParamsText("LANGUAGE=2\r\n");
    database->SetHandle(host.Handle());
    EXPECT_EQ(database->Params().Values("language"), "2");

    // closing the adopter leaves the host's connection open
    database->Close();
    EXPECT_FALSE(database->Connected());
    db::TQuery q;
    q.SetDatabaseName("HOSTDB");
    q.SetSQLText("select x from marca");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 42);

    // a handle of another session is refused
    db::TDatabase other;
    other.SetSessionName("Outra");
    other.SetDatabaseName("Data_Base");
    EXPECT_EQ(Message([&] { other.SetHandle(host.Handle()); }), "Database handle owned by a different session");
}

// Two sessions on one file: a query left open in one (a form idling on its rows) neither hides the other's rows
// from later queries nor keeps it from writing.
TEST_F(Engine, OpenQueryHoldsNoSnapshotAgainstAnotherSession) {
    char dir[] = "/tmp/engine-sessions-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/erp.db";
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "CREATE TABLE caixa (n NUMBER); INSERT INTO caixa VALUES (1), (2), (3)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);

    db::TDatabase a, b;
    for (auto [d, name] : {std::pair{&a, "SessaoA"}, std::pair{&b, "SessaoB"}}) {
        d->SetDatabaseName(name);
        d->SetParamsText("SERVER NAME=" + file + "\r\nUSER NAME=torva\r\n");
        d->Open();
    }
    db::TQuery aberta;
    aberta.SetDatabaseName("SessaoA");
    aberta.SetSQLText("select n from caixa order by n");
    aberta.Open(); // on its first row, nothing reads further

    db::TQuery outra;
    outra.SetDatabaseName("SessaoB");
    outra.SetSQLText("insert into caixa values (4)");
    outra.ExecSQL();

    db::TQuery q;
    q.SetDatabaseName("SessaoA");
    q.SetSQLText("select count(*) from caixa");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 4);
    q.Close();
    q.SetSQLText("insert into caixa values (5)");
    EXPECT_EQ(Message([&] { q.ExecSQL(); }), "<no error>");

    raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
    sqlite3_finalize(s);
    sqlite3_close(raw);
    aberta.Close();
    a.Close();
    b.Close();
    std::filesystem::remove_all(dir);
}

TEST_F(Engine, QueryConnectsByItselfThenRunsAfterConnect) {
    database->Close();
    std::vector<std::string> seen;
    database->AfterConnect = [&](rtl::TObject* sender) {
        EXPECT_EQ(sender, database.get());
        db::TQuery q;
        q.SetDatabaseName("Data_Base");
        q.SetSQLText("SELECT USER FROM DUAL");
        q.Open();
        seen.push_back(q.Fields(0)->AsString());
    };
    EXPECT_EQ(Scalar("1"), "1");
    EXPECT_EQ(seen, std::vector<std::string>{"TESTER"});
    EXPECT_TRUE(database->Connected());

    // a failure there fails the query that triggered the connection, and leaves no connection behind
    database->Close();
    database->AfterConnect = [](rtl::TObject*) { throw db::EDatabaseError("ORA-01979: bad role"); };
    EXPECT_EQ(Message([&] { Scalar("1"); }), "ORA-01979: bad role");
    EXPECT_FALSE(database->Connected());

    EXPECT_EQ(Message([] {
                  db::TQuery q;
                  q.Name = "Q_X";
                  q.SetDatabaseName("Nenhuma");
                  q.SetSQLText("select 1 from dual");
                  q.Open();
              }),
              "Q_X: Unknown database: Nenhuma");
}

TEST_F(Engine, QueryCursorParametersAndSqlChanges) {
    auto q = Query("SELECT P.SEQUENCIAL_PEDIDO, P.OBSERVACAO FROM TORVA_VEN.PEDIDO P "
                   "WHERE (P.CODIGO_CLIENTE = :CLI OR P.SEQUENCIAL_PEDIDO = :cli)");
    ASSERT_EQ(q->Params().Count(), 1); // a name that repeats is one parameter
    EXPECT_EQ(Message([&] { q->Open(); }), "No value for parameter 'CLI'");
    q->ParamByName("Cli").SetAsFloat(10);
    q->Open();
    EXPECT_TRUE(q->Bof());
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_EQ(q->FieldByName("sequencial_pedido")->AsInteger(), 1);
    q->Next();
    EXPECT_EQ(q->FieldByName("OBSERVACAO")->AsString(), "terceira");
    q->Next();
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(q->RecNo(), 2); // stays on the last row
    q->Prior();
    q->Prior();
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_TRUE(q->Locate("OBSERVACAO", rtl::Variant("TERC"), {true, true}));
    EXPECT_EQ(q->RecNo(), 2);
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(Message([&] { q->FieldByName("nada"); }), "Q: Field 'nada' not found");

    // cached editing stays in the dataset
    q->Edit();
    q->FieldByName("OBSERVACAO")->SetAsString("mudou");
    q->Post();
    EXPECT_EQ(q->FieldByName("OBSERVACAO")->AsString(), "mudou");
    EXPECT_EQ(Count("SELECT observacao FROM torva_ven__pedido WHERE sequencial_pedido = 3"), "terceira");

    // changing the SQL closes the query and rebuilds the parameters, keeping values of kept names
    q->SQL().Add("AND P.SEQUENCIAL_ROMANEIO = :ROM ORDER BY 1");
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->Params().Count(), 2);
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->ParamByName("CLI").AsFloat(), 10);
    q->ParamByName("ROM").SetAsInteger(101);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1);

    // an empty result
    q->ParamByName("ROM").SetAsInteger(999);
    q->Close();
    q->Open();
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(q->RecNo(), 0);

    // Open needs a result set; ExecSQL reports affected rows
    auto del = Query("DELETE TORVA_VEN.PEDIDO WHERE SEQUENCIAL_PEDIDO = 4");
    EXPECT_EQ(Message([&] { del->Open(); }), "Q: Error creating cursor handle");
    del->ExecSQL();
    EXPECT_EQ(del->RowsAffected(), 1);

    // the database closes its datasets
    q->Open();
    database->CloseDataSets();
    EXPECT_FALSE(q->Active());
}

TEST_F(Engine, UnidirectionalCursorReadsForwardOnly) {
    auto q = Query("SELECT SEQUENCIAL_PEDIDO FROM TORVA_VEN.PEDIDO ORDER BY 1");
    q->SetUniDirectional(true);
    q->Open();
    int sum = 0;
    for (; !q->Eof(); q->Next())
        sum += q->Fields(0)->AsInteger();
    EXPECT_EQ(sum, 10);
    EXPECT_THROW(q->First(), db::EDatabaseError);
}

// A sort large enough to spill to the disk, spread over sorter threads: the host's limit on its connection is the
// same during and after the statement, and no thread outlives it, read to its end or closed half-way.
TEST_F(Engine, SortThreadsEndWithTheStatementAndLeaveTheHostsLimitAlone) {
    Exec("CREATE TABLE torva_pcp__caixa (n NUMBER, etiqueta VARCHAR2(200));"
         "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 60000) "
         "INSERT INTO torva_pcp__caixa SELECT n, hex(randomblob(80)) FROM s");
    auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    auto limit = [this] { return sqlite3_limit(Raw(), SQLITE_LIMIT_WORKER_THREADS, -1); };
    sqlite3_limit(Raw(), SQLITE_LIMIT_WORKER_THREADS, 1); // the host's own setting
    const auto before = threads();
    for (int rowsRead : {60000, 10}) {
        auto q = Query("SELECT C.N, C.ETIQUETA FROM TORVA_PCP.CAIXA C ORDER BY C.ETIQUETA, C.N");
        q->SetUniDirectional(true);
        q->SortThreads = 3;
        q->Open();
        EXPECT_EQ(limit(), 1);
        std::string last;
        int read = 0;
        for (; !q->Eof() && read < rowsRead; q->Next(), ++read) {
            const std::string etiqueta = q->Fields(1)->AsString();
            ASSERT_LE(last, etiqueta) << read;
            last = etiqueta;
        }
        EXPECT_EQ(read, rowsRead);
        q->Close();
        EXPECT_EQ(threads(), before) << rowsRead;
        EXPECT_EQ(limit(), 1);
    }
}

TEST_F(Engine, FieldTypesComeFromDeclaredTypesOrValues) {
    Exec("CREATE TABLE torva_fis__empresa (codigo_empresa NUMBER, logotipo BLOB, nome VARCHAR2(10), d DATE);"
         "INSERT INTO torva_fis__empresa VALUES (1, x'00FF10', 'A', '2024-01-02 03:04:05')");
    auto q = Query("SELECT E.CODIGO_EMPRESA, E.LOGOTIPO, E.NOME, E.D, E.D + 0 X, TO_DATE('01/02/2024') Y, "
                   "COUNT(*) OVER () N, NULL Z FROM TORVA_FIS.EMPRESA E");
    q->Open();
    const db::TFieldType expected[] = {db::ftFloat,    db::ftBlob,     db::ftString, db::ftDateTime,
                                       db::ftDateTime, db::ftDateTime, db::ftFloat,  db::ftUnknown};
    ASSERT_EQ(q->FieldCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(q->Fields(i)->DataType(), expected[i]) << q->Fields(i)->FieldName();
    EXPECT_EQ(q->Fields(1)->AsBytes(), (std::vector<unsigned char>{0x00, 0xFF, 0x10}));
    EXPECT_EQ(rtl::DateTimeToIso(q->Fields(3)->AsDateTime()), "2024-01-02 03:04:05");
    EXPECT_EQ(q->Fields(0)->AsString(), "1");
    EXPECT_TRUE(q->Fields(7)->IsNull());

    // a text read as a date: a part too long for a number is no date, with the platform's conversion error
    auto t = Query("SELECT '99999999999/01' T, '01/99999999999 10:00' U FROM TORVA_FIS.EMPRESA E");
    t->Open();
    for (int i = 0; i < 2; ++i) {
        const std::string texto = t->Fields(i)->AsString();
        try {
            t->Fields(i)->AsDateTime();
            ADD_FAILURE() << texto;
        } catch (const rtl::EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + texto + "' is not a valid date and time");
        }
    }
}

TEST_F(Engine, StatementsKeptForReuseStayBounded) {
    // a session of look-ups whose texts carry the typed value: the connection does not keep them all
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ(Scalar(std::to_string(i)), std::to_string(i));
    int kept = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(Raw(), nullptr); s; s = sqlite3_next_stmt(Raw(), s))
        ++kept;
    EXPECT_LE(kept, 300);
    // the same text is still served after the trim
    EXPECT_EQ(Scalar("1999"), "1999");
}

TEST_F(Engine, StatementHookRecordsBoundValues) {
    db::StatementLog log;
    log.start();
    auto q = Query("select RAZAO_SOCIAL NOME from TORVA_FIN.CLIENTE WHERE Codigo_Cliente=:cliente");
    q->ParamByName("cliente").SetAsFloat(20);
    EXPECT_EQ(Rows(*q), std::vector<std::string>{"alfa"});
    log.stop();
    Scalar("1"); // not recorded any more
    ASSERT_EQ(log.entries().size(), 1u);
    const auto& e = log.entries()[0];
    EXPECT_EQ(e.sql, "select RAZAO_SOCIAL NOME from TORVA_FIN.CLIENTE WHERE Codigo_Cliente=:cliente");
    EXPECT_EQ(e.translated,
              "SELECT RAZAO_SOCIAL AS \"NOME\" FROM torva_fin__cliente CLIENTE WHERE Codigo_Cliente = ?1");
    ASSERT_EQ(e.params.size(), 1u);
    EXPECT_EQ(e.params[0].name, "cliente");
    EXPECT_EQ(e.params[0].value.AsFloat(), 20);
    EXPECT_EQ(e.databaseName, "Data_Base");
}

TEST_F(Engine, DataSourceForwardsDatasetEvents) {
    auto q = Query("SELECT SEQUENCIAL_PEDIDO FROM TORVA_VEN.PEDIDO");
    db::TDataSource ds;
    std::vector<db::TDataEvent> events;
    ds.OnDataEvent = [&](db::TDataEvent e) { events.push_back(e); };
    ds.SetDataSet(q.get());
    events.clear();
    q->Open();
    q->Next();
    q->Close();
    EXPECT_EQ(events, (std::vector<db::TDataEvent>{db::TDataEvent::ActiveChanged, db::TDataEvent::DataSetScrolled,
                                                   db::TDataEvent::ActiveChanged}));
    q.reset(); // a freed dataset leaves the source empty
    EXPECT_EQ(ds.DataSet(), nullptr);
}

// The server's client library, and the TLS, Kerberos and LDAP libraries under it, come with the first server
// connection: a program that works on the embedded file never maps them.
TEST_F(Engine, ServerClientLibraryIsLoadedByTheFirstServerConnectionOnly) {
    auto loaded = [] {
        void* h = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    };
    EXPECT_EQ(Rows("select nome from torva_ven__pedido where sequencial_pedido = 1"), std::vector<std::string>{"b"});
    EXPECT_FALSE(loaded());

    const char* server = std::getenv("TORVA_TEST_PG");
    if (!server || !*server) GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
    db::TDatabase plant;
    plant.SetDatabaseName("Server");
    plant.SetParamsText(std::string("SERVER NAME=") + server + "\r\nUSER NAME=tester\r\n");
    plant.Open();
    db::TQuery q;
    q.SetDatabaseName("Server");
    q.SetSQLText("select 6 * 7 from dual");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 42);
    EXPECT_TRUE(loaded());
}

} // namespace
