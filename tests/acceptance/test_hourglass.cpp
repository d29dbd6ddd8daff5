// The hourglass while a lookup or a consultation re-reads its rows after a key or a click: the statement hook
// looks at the cursor while the statement runs; afterwards, also after a failure, the cursor is normal again.
#include "forms/C_Consult_Form5.h"
#include "forms/C_PesquisaGlobal.h"
#include "forms/C_PesquisaGlobal2.h"
#include "forms/C_PesquisaGlobal5.h"
#include "forms/C_PesquisaGlobal5Report.h"
#include "hostdb/HostDb.h"
#include "platform/db/engine/StatementLog.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Services.h"
#include "tests/data/ErpFormsFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {

// Column 0 is "Código" and column 1 is "Região". The title clicks below pass these indexes, and
// the expected ORDER BY fragments quote these aliases, so the three change together.
const char* kRegioes = "SELECT SEQUENCIAL_REGIAO_VENDA \"Código\", NOME \"Região\" FROM TORVA_FIN.REGIAO_VENDA";

// The hook set in SetUp notes every statement and the cursor at that moment; ConfereAmpulheta then
// judges the notes for one action at a time. A lookup is acted on from inside its Open(), through
// the action given to NoModal.
class Ampulheta : public erptest::DemoFormsTest {
protected:
    void SetUp() override {
        DemoFormsTest::SetUp();
        // Set after the base SetUp, so the statements that one runs are not noted. The hook holds
        // `this`, which is why TearDown removes it before anything else.
        db::SetStatementHook([this](const db::LoggedStatement& s) {
            const QCursor* c = QGuiApplication::overrideCursor();
            vistos.push_back({s.sql, c && c->shape() == Qt::WaitCursor});
        });
    }
    void TearDown() override {
        db::SetStatementHook({});
        DemoFormsTest::TearDown();
    }

    // Acts on a dialog once it is up, then cancels it.
    void NoModal(std::function<void(ui::TForm&)> acao) {
        // Must be called before the dialog's Open(). The action is copied because the hook
        // outlives this call; it stays set until the next NoModal replaces it. A result the action
        // has set itself is kept, and only mrNone becomes mrCancel.
        ui::SetModalHook([acao](ui::TForm& f) {
            acao(f);
            if (f.ModalResult() == ui::mrNone) f.SetModalResult(ui::mrCancel);
        });
    }
    // The statements run by `acao` that contain `trecho`; each must have seen the hourglass, and the cursor is
    // back to normal once `acao` is over.
    void ConfereAmpulheta(const char* caso, const std::string& trecho, const std::function<void()>& acao) {
        // Drops what ran earlier, such as the query that filled the dialog, so only statements of
        // `acao` count.
        vistos.clear();
        acao();
        int n = 0;
        for (const auto& [sql, ampulheta] : vistos)
            if (sql.find(trecho) != std::string::npos) {
                ++n;
                EXPECT_TRUE(ampulheta) << caso << ": no hourglass while this ran:\n" << sql;
            }
        // Without this check a click that runs no matching statement would pass, since the loop
        // would have nothing to test. The match is case-sensitive.
        EXPECT_GT(n, 0) << caso << ": no statement with " << trecho;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << caso << ": the cursor stays an hourglass";
    }

    static void Enter(ui::TControl* c) { QTest::keyClick(c->Widget(), Qt::Key_Return); }
    // `coluna` is the logical index, counted from 0. The click goes to the header's viewport,
    // which is the widget that receives the mouse, just inside the section's left edge.
    static void ClicaTitulo(QWidget* grade, int coluna) {
        QHeaderView* h = grade->findChild<QTableView*>()->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(coluna) + 4, h->height() / 2));
    }

    std::vector<std::pair<std::string, bool>> vistos;
};

TEST_P(Ampulheta, SearchAndTitleClickInEveryLookup) {
    auto* p5 = ui::Create<TF_PesquisaGlobal5>(nullptr);
    NoModal([&](ui::TForm&) {
        QTest::keyClicks(p5->Word_Search->Widget(), "S");
        ConfereAmpulheta("search, Enter in the search box", "WHERE Upper(", [&] { Enter(p5->Word_Search); });
        ConfereAmpulheta("sort, click on a title", "ORDER BY \"Região\"",
                         [&] { ClicaTitulo(p5->DBGrid1->Widget(), 1); });
    });
    p5->Open(kRegioes, 1, 2, 1, pgWordSearch, "");
    ui::Free(p5);

    auto* p2 = ui::Create<TF_PesquisaGlobal2>(nullptr);
    NoModal([&](ui::TForm&) {
        QTest::keyClicks(p2->Word_Search->Widget(), "S");
        ConfereAmpulheta("search, Enter in the search box", "WHERE Upper(", [&] { Enter(p2->Word_Search); });
        ConfereAmpulheta("sort, click on a title", "ORDER BY \"Código\"",
                         [&] { ClicaTitulo(p2->DBGrid1->Widget(), 0); });
    });
    p2->Open(kRegioes, 1, 2, 1, C_PesquisaGlobal2::pgWordSearch);
    ui::Free(p2);

    auto* pr = ui::Create<TF_PesquisaGlobal5Report>(nullptr);
    // This lookup takes its SQL from a field instead of an argument, so it has to be filled before
    // Open().
    pr->parametrosPesquisa.Sql = kRegioes;
    NoModal([&](ui::TForm&) {
        QTest::keyClicks(pr->Word_Search->Widget(), "S");
        ConfereAmpulheta("report lookup, Enter in the search box", "WHERE Upper(", [&] { Enter(pr->Word_Search); });
    });
    pr->Open();
    ui::Free(pr);

    auto* pg = ui::Create<TF_PesquisaGlobal>(nullptr);
    pg->Query->SetSQLText("SELECT NOME FROM TORVA_FIN.REGIAO_VENDA WHERE UPPER(NOME) LIKE :WordSearch");
    pg->WordSearch = true;
    NoModal([&](ui::TForm&) {
        // Lower case here, unlike the other lookups: the fragment has to match the statement
        // letter by letter.
        ConfereAmpulheta("first lookup, click on a title", "order by \"NOME\"",
                         [&] { ClicaTitulo(pg->DBGrid1->Widget(), 0); });
    });
    pg->Open();
    ui::Free(pg);
    // front() is evaluated only when the check fails, so it is never called on an empty list.
    EXPECT_TRUE(erros.empty()) << erros.front();
}

TEST_P(Ampulheta, ConsultationTitleClickAndAFailedSearch) {
    // a consultation window whose grid re-sorts its query by the clicked title
    auto* f = ui::Create<TF_Consult_Form5>(nullptr);
    db::TQuery q;
    q.SetDatabaseName("Data_Base");
    q.SetSQLText(std::string(kRegioes) + "\n/* Clausula WHERE */");
    db::TDataSource fonte;
    fonte.SetDataSet(&q);
    auto* grade = new ui::TDBGrid(f);
    grade->SetName("DBGrid1");
    grade->SetParent(f);
    grade->SetAlign(ui::alClient);
    // Added to the options already set, so the grid keeps its others.
    grade->SetOptions(grade->Options() | ui::dgTitleClick);
    grade->SetDataSource(&fonte);
    grade->OnTitleClick = [f](ui::TColumn* c) { f->CliqueTitulo(c); };
    q.Open();
    f->Show();
    // Lets the shown window be laid out first, because the click position is computed from the
    // header's sections.
    QApplication::processEvents();
    ConfereAmpulheta("consultation, click on a title", "ORDER BY \"Região\"", [&] { ClicaTitulo(grade->Widget(), 1); });
    // `fonte` and `q` are locals that live until the test ends; the grid lets go of them before
    // its form is freed.
    grade->SetDataSource(nullptr);
    ui::Free(f);

    // a search over no column fails in the database: the error is reported and the cursor is normal again
    auto* p2 = ui::Create<TF_PesquisaGlobal2>(nullptr);
    NoModal([&](ui::TForm&) {
        Enter(p2->Word_Search);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor stays an hourglass after the failure";
    });
    p2->Open(kRegioes, 1, 0, 1, C_PesquisaGlobal2::pgWordSearch);
    ui::Free(p2);
    // Counts the whole test: the failed search reports exactly once, and the title click before it
    // reports nothing.
    EXPECT_EQ(erros.size(), 1u);
}

} // namespace

ERP_PLANT_BACKENDS(Ampulheta);
