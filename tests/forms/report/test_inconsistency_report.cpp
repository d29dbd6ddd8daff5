/*
 * Prints the inconsistency report from two rows in an in-memory database and checks the page model
 * handed to the printer. SetUp opens the database, fills the table, opens the query and installs a
 * printer backend that records the job and the model in place of a real printer. The backend's
 * return value plays the user's answer to the print dialog. The tests then look for texts and
 * positions in the recorded pages, or generate the report directly.
 */
#include "forms/U_ProcessarContabilizacaoInconsistenciaReport.h"

#include "platform/db/DBTables.h"
#include "platform/db/Oracle.h"
#include "platform/report/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sqlite3.h>

using namespace report;

namespace {

// Keeps the order of pages and items, so positions in the result can be compared to tell which
// text was placed first.
std::vector<std::string> texts(const TPageModel& m) {
    std::vector<std::string> out;
    for (auto& p : m.Pages)
        for (auto& it : p.Items)
            if (it.Kind == TItemKind::Text) out.push_back(it.Text);
    return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
    // Compares whole items, so a description wrapped over several lines is not found by its full
    // text.
    return std::find(v.begin(), v.end(), s) != v.end();
}

class InconsistencyReport : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        database.SetDatabaseName("Data_Base");
        // An in-memory database belongs to its connection, which is why run() borrows the handle
        // of this TDatabase: a second connection would see no tables.
        database.SetParamsText("SERVER NAME=:memory:\r\nUSER NAME=tester\r\n");
        database.Open();
        run("CREATE TABLE torva_fis__inconsistencia_contabilizacao (codigo_empresa NUMBER, data DATE, chave NUMBER, "
            "especie VARCHAR2(10), documento VARCHAR2(20), descricao_erro VARCHAR2(4000))");
        long_ = "Conta contábil não encontrada para o histórico informado no lançamento; verifique o plano de contas "
                "da empresa e o cadastro de eventos contábeis antes de contabilizar novamente o documento";
        // The later date is inserted first, so the printed order has to come from the query's
        // ORDER BY and not from the insertion.
        run("INSERT INTO torva_fis__inconsistencia_contabilizacao VALUES (7, '2026-12-10 00:00:00', 1234, 'NFE', "
            "'000123', '" +
            long_ + "')");
        run("INSERT INTO torva_fis__inconsistencia_contabilizacao VALUES (7, '2026-12-09 00:00:00', 99, 'CTE', "
            "'55', 'Centro de custo inativo')");
        query.SetDatabaseName("Data_Base");
        // i.* brings the full descricao_erro along with the shortened descricao.
        query.SQL().Add("select i.*,");
        query.SQL().Add("       substr(i.descricao_erro, 1, 250) descricao");
        query.SQL().Add("  from torva_fis.inconsistencia_contabilizacao i");
        query.SQL().Add("order by i.data,");
        query.SQL().Add("         i.especie");
        query.Open();
        // Stores copies because the tests read them after printing has returned. The answer is
        // read at each call, so a test can change it after SetUp.
        SetPrinterBackend([this](const TPageModel& m, const TPrintJob& job) {
            jobs.push_back(job);
            printed = m;
            return answer;
        });
    }
    // The backend points into this fixture, so it is removed before the fixture is destroyed.
    void TearDown() override { SetPrinterBackend({}); }

    void run(const std::string& sql) {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db::SqliteConnection(database.Handle()), sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
            << (err ? err : "");
    }

    db::TDatabase database;
    // Declared after the database so that it is destroyed before it.
    db::TQuery query;
    std::string long_;
    std::vector<TPrintJob> jobs;
    TPageModel printed;
    bool answer = true;
};

} // namespace

TEST_F(InconsistencyReport, PrintsThroughThePrinterWithDialogAndFullDescription) {
    forms::PrintInconsistencyReport(query, "FRIGORÍFICO MODELO", "10/12/2026 a 10/12/2026");
    // Fatal, because the next line reads the first job.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].ShowPrintDialog);
    ASSERT_EQ(printed.PageCount(), 1);
    auto t = texts(printed);
    for (const char* s :
         {"Relação Inconsistências Contabilização", "FRIGORÍFICO MODELO", "10/12/2026 a 10/12/2026", "Empresa", "Data",
          "Chave", "Espécie", "Documento", "Descrição", "09/12/2026", "10/12/2026", "1234", "000123",
          "Centro de custo inativo", "Torva - Sistemas Corporativos - RB", "Pag.:", "1"})
        EXPECT_TRUE(has(t, s)) << s;
    // The description prints in full (not the 250-character column), wrapped over several lines; the next row
    // starts below its last line.
    std::string joined;
    double lastLine = 0, nextRow = 0;
    for (auto& it : printed.Pages[0].Items) {
        if (it.Kind != TItemKind::Text) continue;
        // The description's lines are recognised by their left edge. The heading and the short
        // description share that edge, so they are excluded by text.
        if (std::abs(it.Rect.Left - 120.35) < 0.01 && it.Text != "Centro de custo inativo" && it.Text != "Descrição") {
            // Wrapping breaks the text at a space, which is put back between the lines.
            joined += (joined.empty() ? "" : " ") + it.Text;
            lastLine = std::max(lastLine, it.Rect.Top);
        }
        if (it.Text == "1234") nextRow = it.Rect.Top;
    }
    EXPECT_EQ(joined, long_);
    // "1234" stands on the first line of the long row itself, so a greater top means that its
    // description continued below that line.
    EXPECT_GT(lastLine, nextRow); // rows in date order: 09/12 first, then the long one
    // Order by date: the 09/12 row comes first.
    auto pos = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) - t.begin(); };
    EXPECT_LT(pos("Centro de custo inativo"), pos("000123"));
}

TEST_F(InconsistencyReport, CancelledDialogAndLabelsBeforePrint) {
    answer = false; // the user cancels the print dialog: nothing else happens
    EXPECT_NO_THROW(forms::PrintInconsistencyReport(query, "X", "Y"));
    forms::TInconsistenciaReport rep(&query);
    // The caption is still the placeholder: the values set below reach the labels only when the
    // report is generated.
    EXPECT_EQ(rep.pplbEmpresa->Caption, "-");
    rep.Empresa = "EMPRESA";
    rep.Periodo = "01/01/2026 a 01/01/2026";
    const TPageModel& m = rep.Relatorio.Generate();
    EXPECT_EQ(rep.pplbEmpresa->Caption, "EMPRESA");
    EXPECT_TRUE(has(texts(m), "01/01/2026 a 01/01/2026"));
}
