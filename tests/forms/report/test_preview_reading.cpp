// The preview that reads its report's data itself, on each back end: the window shows at once and says it is
// reading while the database works on a statement that would take an hour before its first row; Esc, "Cancelar"
// and the close box each stop that statement, the window closes and the connection serves the next statement and
// the next preview. The server's instance skips without a test server (TORVA_TEST_PG).
#include "forms/U_Preview.h"

#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Services.h"
#include "tests/platform/db/PgTestServer.h"
#include "tests/platform/db/SqliteExec.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

using namespace ui;

namespace {

struct Backend {
    const char* name;
    // Connects the database to a store holding the table T (60 rows) and the view SLOW over it, which works about
    // an hour before its first row; false when the back end is not at hand.
    std::function<bool(db::TDatabase&)> open;
};

bool OpenEmbedded(db::TDatabase& d) {
    d.SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=tester\r\n");
    d.Open();
    const char* ddl = R"(
        CREATE TABLE t (v NUMBER);
        WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 60) INSERT INTO t SELECT n FROM c;
        CREATE VIEW slow AS SELECT v FROM t
            WHERE (WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 20000000000)
                   SELECT COUNT(*) FROM c) > 0;
    )";
    dbtest::SqliteExec(db::SqliteConnection(d.Handle()), ddl);
    return true;
}

bool OpenServer(db::TDatabase& d) {
    const std::string& server = dbtest::PgDatabase::ConnInfo();
    if (server.empty()) return false;
    dbtest::PgExec(server, R"(
        DROP VIEW IF EXISTS slow;
        DROP TABLE IF EXISTS t;
        CREATE TABLE t (v numeric);
        INSERT INTO t SELECT generate_series(1, 60);
        CREATE VIEW slow AS SELECT v FROM t WHERE (SELECT COUNT(*) FROM pg_sleep(3600)) > 0;
    )");
    d.SetParamsText("SERVER NAME=" + server + "\r\nUSER NAME=tester\r\n");
    d.Open();
    return true;
}

std::ostream& operator<<(std::ostream& os, const Backend& b) {
    return os << b.name;
}

class PreviewReading : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        EnsureQApplication();
        database = std::make_unique<db::TDatabase>();
        database->SetDatabaseName("Plant");
        if (!GetParam().open(*database)) GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
        query.Name = "Q";
        query.SetDatabaseName("Plant");
        query.SetUniDirectional(true);
        pipe.SetDataSet(&query);
        r.DataPipeline = &pipe;
        r.DetailBand().Height = 20; // 14 rows a page
        auto& t = r.DetailBand().Add<report::TppDBText>("t");
        t.DataField = "V";
        t.Width = 30, t.Height = 5;
        Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
    }
    void TearDown() override {
        SetModalHook(nullptr);
        Application->OnException = nullptr;
        pipe.SetDataSet(nullptr);
        query.Close();
        database.reset();
        DestroyApplication();
    }

    // Shows a new preview that reads `sql`; `whileReading` runs inside the window's events once it says it reads,
    // `whenShown` once the window is in its modal loop (it is then closed with Esc). Gives whether pages showed.
    bool Show(const std::string& sql, std::function<void(TF_Preview&)> whileReading,
              std::function<void(TF_Preview&)> whenShown = {}) {
        TF_Preview* f = nullptr;
        Application->CreateForm(f);
        // looks every 10 ms, in whatever loop runs the events, until the window says it reads
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&poll, f, &whileReading] {
            if (f->L_Status->Caption().rfind("Lendo", 0) != 0) return;
            poll.stop();
            whileReading(*f);
        });
        if (whileReading) poll.start();
        SetModalHook([&](TForm& form) {
            auto* p = dynamic_cast<TF_Preview*>(&form);
            if (!p) return;
            if (whenShown) whenShown(*p);
            if (p->ModalResult() == mrNone)
                QTimer::singleShot(0, p->Widget(), [p] { QTest::keyClick(p->Widget(), Qt::Key_Escape); });
        });
        bool read = false;
        f->Execute(&r, database.get(), [&] {
            query.Close();
            query.SetSQLText(sql);
            query.Open();
            return read = !query.IsEmpty();
        });
        const bool shown = read && !f->ReadStopped() && f->Executed();
        stopped = f->ReadStopped();
        showingAfter = f->Showing();
        pages = f->ppViewer1->Viewer().PageCount();
        SetModalHook(nullptr);
        FreeAndNil(f);
        return shown;
    }

    std::string CountT() {
        db::TQuery q;
        q.SetDatabaseName("Plant");
        q.SetSQLText("SELECT COUNT(*) FROM T");
        q.Open();
        return q.Fields(0)->AsString();
    }

    std::unique_ptr<db::TDatabase> database;
    db::TQuery query;
    report::TDBPipeline pipe{"p"};
    report::TppReport r;
    std::vector<std::string> errors;
    bool stopped = false, showingAfter = false;
    int pages = 0;
};

TEST_P(PreviewReading, EscCancelarAndTheCloseBoxStopTheStatementBeforeItsFirstRow) {
    struct Way {
        const char* name;
        std::function<void(TF_Preview&)> act;
    } ways[] = {
        {"Esc", [](TF_Preview&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"Cancelar", [](TF_Preview& f) { QTest::mouseClick(f.B_Cancelar->Widget(), Qt::LeftButton); }},
        {"close box", [](TF_Preview& f) { f.Widget()->close(); }},
    };
    for (auto& way : ways) {
        SCOPED_TRACE(way.name);
        bool sawWindow = false, cancelEnabled = false, printEnabled = true;
        const bool shown = Show("SELECT V FROM SLOW ORDER BY V", [&](TF_Preview& f) {
            sawWindow = f.Showing();
            cancelEnabled = f.B_Cancelar->Enabled();
            printEnabled = f.B_Imprime->Enabled();
            way.act(f);
        });
        EXPECT_TRUE(sawWindow) << "the window shows while the statement works";
        EXPECT_TRUE(cancelEnabled);
        EXPECT_FALSE(printEnabled);
        EXPECT_FALSE(shown);
        EXPECT_TRUE(stopped);
        EXPECT_FALSE(showingAfter) << "nothing to show: the window closes";
        EXPECT_EQ(pages, 0);
        EXPECT_FALSE(query.Active());
        EXPECT_TRUE(errors.empty()) << errors.front();
        // the connection goes on serving
        EXPECT_EQ(CountT(), "60");
    }
    // and the next preview reads and shows its pages
    int pagesShown = 0;
    EXPECT_TRUE(
        Show("SELECT V FROM T ORDER BY V", {}, [&](TF_Preview& f) { pagesShown = f.ppViewer1->Viewer().PageCount(); }));
    EXPECT_EQ(pagesShown, 5);
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(errors.empty());
}

// A statement that fails while the window reads closes it and the failure reaches the caller, once.
TEST_P(PreviewReading, AFailedReadClosesTheWindowAndIsRaised) {
    std::string message;
    try {
        Show("SELECT V FROM NO_SUCH_TABLE", {});
    } catch (const db::EDatabaseError& e) {
        message = rtl::LowerCase(e.what());
    }
    EXPECT_NE(message.find("no_such_table"), std::string::npos) << message;
    EXPECT_FALSE(showingAfter);
    EXPECT_TRUE(errors.empty()) << "told once, by the caller";
    EXPECT_EQ(CountT(), "60");
}

const Backend kBackends[] = {{"Embedded", OpenEmbedded}, {"Server", OpenServer}};

INSTANTIATE_TEST_SUITE_P(Preview, PreviewReading, ::testing::ValuesIn(kBackends),
                         [](const ::testing::TestParamInfo<Backend>& i) { return std::string(i.param.name); });

} // namespace
