// The report preview with real key and mouse events: generation once per showing, the page field following
// every page change, the key table, zoom choices, printing and closing.
#include "forms/U_Preview.h"

#include "platform/report/Render.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Services.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

using namespace ui;

namespace {

void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr) << "no focused widget";
    QTest::keyClick(w, k, mods);
}

struct PreviewTest : ::testing::Test {
    ScriptedMessageService messages;
    report::TMemoryRowSource rows{{"N"}};
    report::TDBPipeline pipe{"p"};
    report::TppReport r;
    int generations = 0;
    std::vector<report::TPrintJob> jobs;
    std::vector<std::string> errors;
    TF_Preview* f = nullptr;

    void SetUp() override {
        EnsureQApplication();
        for (int i = 0; i < 60; ++i)
            rows.AddRow({i + 1});
        pipe.SetRowSource(&rows);
        r.DataPipeline = &pipe;
        r.BeforePrint = [this](rtl::TObject*) { ++generations; };
        r.DetailBand().Height = 20; // 14 rows a page: 5 pages
        auto& t = r.DetailBand().Add<report::TppDBText>("t");
        t.DataField = "N";
        t.Width = 30, t.Height = 5;
        report::SetPrinterBackend([this](const report::TPageModel&, const report::TPrintJob& j) {
            jobs.push_back(j);
            return true;
        });
        Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
        Application->CreateForm(f);
    }
    void TearDown() override {
        report::SetPrinterBackend({});
        SetModalHook(nullptr);
        Application->OnException = nullptr;
        DestroyApplication();
    }
    report::TViewer& viewer() { return f->ppViewer1->Viewer(); }
    // Shows the preview as the callers do (modal) and runs `steps` inside its loop, then closes it with Esc.
    void runModal(std::function<void()> steps) {
        SetModalHook([steps](TForm&) {
            QTimer::singleShot(0, [steps] {
                QApplication::processEvents();
                steps();
                key(Qt::Key_Escape);
            });
        });
        f->Execute(&r);
    }
    int page() { return viewer().AbsolutePageNo(); }
    int field() { return static_cast<int>(f->NumEdit1->Value()); }
};

} // namespace

TEST_F(PreviewTest, GeneratesOncePerShowingAndEscCloses) {
    bool shown = false;
    runModal([&] {
        shown = f->Showing();
        EXPECT_TRUE(f->NumEdit1->Focused()) << "the page field takes the focus first";
        EXPECT_EQ(generations, 1);
        EXPECT_EQ(viewer().PageCount(), 5);
        EXPECT_EQ(f->AdrockComboBox1->ItemIndex(), 0);
        EXPECT_EQ(f->L_Status->Caption(), "Página 1 de 5");
        // leaving the page field and coming back does not generate again
        f->AdrockComboBox1->SetFocus();
        QApplication::processEvents();
        key(Qt::Key_G, Qt::ControlModifier); // "Ir para página ..."
        QApplication::processEvents();
        EXPECT_TRUE(f->NumEdit1->Focused());
        EXPECT_EQ(generations, 1);
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(f->Showing()) << "Esc closes the window";
    // Callers make a new preview for every showing, which generates again.
    FreeAndNil(f);
    Application->CreateForm(f);
    runModal([] {});
    EXPECT_EQ(generations, 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(PreviewTest, PageFieldFollowsEveryPageChange) {
    runModal([&] {
        QTest::keyClicks(QApplication::focusWidget(), "3");
        key(Qt::Key_Return);
        EXPECT_EQ(page(), 3);
        struct Step {
            TSpeedButton* button;
            int expected;
        } steps[] = {{f->SpeedButton5, 4}, {f->SpeedButton6, 5}, {f->SpeedButton5, 5},
                     {f->SpeedButton4, 4}, {f->SpeedButton3, 1}, {f->SpeedButton4, 1}};
        for (auto& s : steps) {
            QTest::mouseClick(s.button->Widget(), Qt::LeftButton);
            EXPECT_EQ(page(), s.expected) << s.button->Name();
            EXPECT_EQ(field(), s.expected);
        }
        EXPECT_EQ(f->L_Status->Caption(), "Página 1 de 5");
        key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(field(), 5);
        // a fraction (pasted) does not convert: the error reaches the handler and the page stays
        f->NumEdit1->SetText("2,5");
        key(Qt::Key_Return);
        EXPECT_EQ(page(), 5);
    });
    ASSERT_EQ(errors.size(), 1u);
}

TEST_F(PreviewTest, KeyTableScrollsAndTurnsPages) {
    runModal([&] {
        f->AdrockComboBox1->SetItemIndex(8); // 150 %: the page is taller than the window
        f->AdrockComboBox1Change(f->AdrockComboBox1);
        report::TViewer& v = viewer();
        int bottom = v.VertRange() - v.ClientHeight();
        ASSERT_GT(bottom, 10 * v.VertIncrement()) << "page must scroll for this test";

        key(Qt::Key_Down);
        EXPECT_EQ(v.VertPosition(), v.VertIncrement());
        key(Qt::Key_Up);
        EXPECT_EQ(v.VertPosition(), 0);
        key(Qt::Key_PageDown);
        EXPECT_EQ(v.VertPosition(), 10 * v.VertIncrement());
        key(Qt::Key_End); // End alone: bottom of the same page
        EXPECT_EQ(v.VertPosition(), bottom);
        EXPECT_EQ(page(), 1);
        key(Qt::Key_PageDown); // at the bottom: next page from its top
        EXPECT_EQ(page(), 2);
        EXPECT_EQ(field(), 2);
        EXPECT_EQ(v.VertPosition(), 0);
        key(Qt::Key_PageUp); // at the top: previous page at its bottom
        EXPECT_EQ(page(), 1);
        EXPECT_EQ(v.VertPosition(), bottom);
        key(Qt::Key_Home);
        EXPECT_EQ(v.VertPosition(), 0);
        EXPECT_EQ(page(), 1);

        key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier); // not exactly Ctrl: scrolls
        EXPECT_EQ(page(), 1);
        EXPECT_EQ(v.VertPosition(), bottom);
        key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(page(), 5);
        key(Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(page(), 1);
        EXPECT_EQ(field(), 1);

        int h = v.HorzPosition();
        ASSERT_GT(v.HorzRange() - v.ClientWidth(), 0);
        key(Qt::Key_Right);
        EXPECT_EQ(v.HorzPosition(), h + v.HorzIncrement());
        key(Qt::Key_Left);
        EXPECT_EQ(v.HorzPosition(), h);
    });
}

TEST_F(PreviewTest, ZoomChoicesAndPrinting) {
    runModal([&] {
        report::TViewer& v = viewer();
        EXPECT_EQ(v.ZoomSetting(), report::TZoomSetting::PageWidth);
        // Ctrl+Z to the zoom box, a real selection there, and the focus is back in the page field
        key(Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_TRUE(f->AdrockComboBox1->Focused());
        key(Qt::Key_Down);
        QApplication::processEvents();
        EXPECT_EQ(f->AdrockComboBox1->ItemIndex(), 1);
        EXPECT_EQ(v.ZoomSetting(), report::TZoomSetting::WholePage);
        EXPECT_TRUE(f->NumEdit1->Focused());

        struct Case {
            int item;
            report::TZoomSetting setting;
            int percent;
        } cases[] = {{2, report::TZoomSetting::Percentage, 100}, {3, report::TZoomSetting::Percentage, 10},
                     {4, report::TZoomSetting::Percentage, 25},  {6, report::TZoomSetting::Percentage, 75},
                     {8, report::TZoomSetting::Percentage, 150}, {0, report::TZoomSetting::PageWidth, -1}};
        for (auto& c : cases) {
            f->AdrockComboBox1->SetItemIndex(c.item);
            f->AdrockComboBox1Change(f->AdrockComboBox1);
            EXPECT_EQ(v.ZoomSetting(), c.setting) << c.item;
            if (c.percent > 0) {
                EXPECT_EQ(v.ZoomPercentage(), c.percent) << c.item;
            }
        }
        // Whole page fits the window; page width fills its width
        f->AdrockComboBox1->SetItemIndex(1);
        f->AdrockComboBox1Change(f->AdrockComboBox1);
        EXPECT_LE(v.VertRange(), v.ClientHeight() + 1);

        key(Qt::Key_P, Qt::ControlModifier);
        ASSERT_EQ(jobs.size(), 1u);
        QTest::mouseClick(f->B_Imprime->Widget(), Qt::LeftButton);
        EXPECT_EQ(jobs.size(), 2u);
        EXPECT_EQ(r.DeviceType, "Screen") << "the preview keeps its device";
    });
    EXPECT_FALSE(f->Showing());
}

// While the pages are made the status line tells the page reached and the window shows the busy cursor; afterwards
// every page shown reads its number and the count that only the end knew.
TEST_F(PreviewTest, StatusWhileGeneratingAndThePageCountOnEveryPage) {
    auto& foot = r.FooterBand();
    foot.Height = 6;
    auto& pg = foot.Add<report::TppSystemVariable>("pg");
    pg.VarType = report::TVarType::PageNoDesc;
    pg.Left = 100, pg.Width = 50, pg.Height = 4;
    std::vector<std::string> status;
    std::vector<Qt::CursorShape> cursors;
    bool cancelEnabled = true;
    r.DetailBand().BeforePrint = [&](rtl::TObject*) {
        status.push_back(f->L_Status->Caption());
        cursors.push_back(f->Widget()->cursor().shape());
        cancelEnabled = cancelEnabled && f->B_Cancelar->Enabled();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    };
    auto pageText = [&](int n) {
        for (const auto& it : viewer().Page(n).Items)
            if (it.Text.rfind("Página", 0) == 0) return it.Text;
        return std::string();
    };
    runModal([&] {
        ASSERT_EQ(viewer().PageCount(), 5);
        EXPECT_EQ(f->L_Status->Caption(), "Página 1 de 5");
        EXPECT_FALSE(f->B_Cancelar->Enabled());
        EXPECT_EQ(f->Widget()->cursor().shape(), Qt::ArrowCursor) << "the busy cursor goes with the generation";
        for (int n = 1; n <= 5; ++n) {
            EXPECT_EQ(page(), n);
            EXPECT_EQ(pageText(n), "Página " + std::to_string(n) + " de 5");
            QTest::mouseClick(f->SpeedButton5->Widget(), Qt::LeftButton);
        }
        key(Qt::Key_Home, Qt::ControlModifier); // back to the first page, read again from the spool
        EXPECT_EQ(pageText(page()), "Página 1 de 5");
    });
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), "Gerando página 1");
    EXPECT_NE(std::find(status.begin(), status.end(), "Página 1 de 4 - gerando a página 5 (Esc interrompe)"),
              status.end());
    EXPECT_TRUE(std::all_of(cursors.begin(), cursors.end(), [](Qt::CursorShape s) { return s == Qt::BusyCursor; }));
    EXPECT_TRUE(cancelEnabled);
    EXPECT_TRUE(errors.empty());
}

// Page 1 shows as soon as it is made and the user pages through what is ready; Esc stops a long generation and
// keeps the pages made, and only then closes the window.
TEST_F(PreviewTest, PagesReadWhileGeneratingAndEscStopsIt) {
    int row = 0;
    std::vector<int> shown;
    r.DetailBand().BeforePrint = [&](rtl::TObject*) {
        ++row;
        if (row == 16) shown.push_back(page()); // page 2 being made
        if (row == 30) {
            QTest::mouseClick(f->SpeedButton5->Widget(), Qt::LeftButton);
            shown.push_back(page());
            shown.push_back(field());
        }
        if (row == 50) key(Qt::Key_Escape);
    };
    bool open = false;
    runModal([&] {
        open = f->Showing();
        EXPECT_FALSE(viewer().Generating());
        EXPECT_EQ(viewer().PageCount(), 4) << "the pages made are kept";
        EXPECT_EQ(page(), 2);
        EXPECT_EQ(f->L_Status->Caption(), "Página 2 de 4 - geração interrompida");
        key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(page(), 4);
    });
    EXPECT_TRUE(open) << "Esc while generating does not close the window";
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 2}));
    EXPECT_FALSE(f->Showing());
    EXPECT_EQ(generations, 1);
    EXPECT_TRUE(errors.empty());
}

// The window's close box while the pages are made stops the generation as Esc does, and the window closes.
TEST_F(PreviewTest, CloseBoxStopsGenerationAndCloses) {
    int row = 0;
    bool closed = false;
    r.DetailBand().BeforePrint = [&](rtl::TObject*) {
        if (++row == 20 && !closed) {
            closed = true;
            f->Widget()->close(); // the close event the window manager sends
        }
    };
    SetModalHook(nullptr);
    f->Execute(&r);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(f->Showing());
    EXPECT_TRUE(viewer().Cancelled());
    EXPECT_LT(row, 30) << "the generation went on after the close box";
    EXPECT_EQ(viewer().PageCount(), 2) << "the page being made is the last one";
    EXPECT_TRUE(errors.empty());
}

// "Imprime" waits for the last page: while the pages are made it is unavailable (button and Ctrl+P); then it
// prints the pages on screen with their page count, without making the report again, under the hourglass. A
// generation stopped with Esc leaves only some pages: the report is made again for the printer.
TEST_F(PreviewTest, PrintWaitsForTheLastPageAndPrintsThePagesShown) {
    auto& foot = r.FooterBand();
    foot.Height = 6;
    auto& pg = foot.Add<report::TppSystemVariable>("pg");
    pg.VarType = report::TVarType::PageNoDesc;
    pg.Left = 100, pg.Width = 50, pg.Height = 4;
    std::vector<std::vector<std::string>> printed;
    std::vector<Qt::CursorShape> printCursors;
    report::SetPrinterBackend([&](const report::TPageModel& m, const report::TPrintJob&) {
        printCursors.push_back(f->Widget()->cursor().shape());
        auto& texts = printed.emplace_back();
        for (const auto& page : m.Pages)
            for (const auto& it : page.Items)
                if (it.Text.rfind("Página", 0) == 0) texts.push_back(it.Text);
        return true;
    });
    int row = 0;
    bool enabledWhileGenerating = true, stop = false, greyed = false;
    r.DetailBand().BeforePrint = [&](rtl::TObject*) {
        if (++row != 20) return;
        enabledWhileGenerating = f->B_Imprime->Enabled() || f->Imprime1->Enabled();
        const QPalette pal = f->B_Imprime->Widget()->palette();
        greyed = pal.color(QPalette::Disabled, QPalette::ButtonText) != pal.color(QPalette::Active, QPalette::ButtonText);
        QTest::mouseClick(f->B_Imprime->Widget(), Qt::LeftButton);
        key(Qt::Key_P, Qt::ControlModifier);
        if (stop) key(Qt::Key_Escape);
    };
    runModal([&] {
        EXPECT_TRUE(printed.empty()) << "printed while the pages were being made";
        EXPECT_TRUE(f->B_Imprime->Enabled());
        QTest::mouseClick(f->B_Imprime->Widget(), Qt::LeftButton);
        EXPECT_EQ(generations, 1) << "printing made the report again";
        EXPECT_EQ(f->Widget()->cursor().shape(), Qt::ArrowCursor);
    });
    EXPECT_FALSE(enabledWhileGenerating);
    EXPECT_TRUE(greyed) << "the unavailable button looks like the available one";
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], (std::vector<std::string>{"Página 1 de 5", "Página 2 de 5", "Página 3 de 5", "Página 4 de 5",
                                                   "Página 5 de 5"}));
    EXPECT_EQ(printCursors, (std::vector<Qt::CursorShape>{Qt::WaitCursor}));

    FreeAndNil(f);
    Application->CreateForm(f);
    row = 0;
    stop = true;
    runModal([&] {
        ASSERT_TRUE(viewer().Cancelled());
        EXPECT_TRUE(printed.size() == 1u) << "printed while the pages were being made";
        QTest::mouseClick(f->B_Imprime->Widget(), Qt::LeftButton);
    });
    EXPECT_EQ(generations, 3);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[1].size(), 5u) << "the whole report, not the pages made before Esc";
    EXPECT_TRUE(errors.empty());
}

// The page field of a long report takes every digit of its last page, typed after Ctrl+A or over the selection
// the entry makes; a page beyond the last beeps and the field shows the page on screen again.
TEST_F(PreviewTest, PageFieldTakesAsManyDigitsAsTheReportHasPages) {
    int beeps = 0;
    SetBeepHandler([&](unsigned) { ++beeps; });
    r.DetailBand().Height = 250; // one row a page
    struct Typed {
        const char* keys;
        int shown; // the page on screen afterwards
        bool beep;
    };
    struct Report {
        int pages;
        std::vector<Typed> typed;
    };
    const Report reports[] = {
        {4408, {{"4252", 4252, false}, {"4408", 4408, false}, {"4409", 4408, true}, {"0", 4408, true}}},
        {10003, {{"10002", 10002, false}, {"99999", 10002, true}}},
    };
    for (const Report& rep : reports) {
        for (int n = rows.RowCount(); n < rep.pages; ++n)
            rows.AddRow({n + 1});
        FreeAndNil(f);
        Application->CreateForm(f);
        runModal([&] {
            ASSERT_EQ(viewer().PageCount(), rep.pages);
            for (const Typed& t : rep.typed) {
                beeps = 0;
                key(Qt::Key_End);
                key(Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(QApplication::focusWidget(), t.keys);
                EXPECT_EQ(f->NumEdit1->Text(), t.keys);
                key(Qt::Key_Return);
                EXPECT_EQ(page(), t.shown) << t.keys;
                EXPECT_EQ(field(), t.shown) << t.keys;
                EXPECT_EQ(beeps, t.beep ? 1 : 0) << t.keys;
            }
            // entering the field selects it: the digits typed replace the page
            f->AdrockComboBox1->SetFocus();
            key(Qt::Key_G, Qt::ControlModifier);
            QApplication::processEvents();
            QTest::keyClicks(QApplication::focusWidget(), "1234");
            key(Qt::Key_Return);
            EXPECT_EQ(page(), 1234);
            f->AdrockComboBox1->SetFocus();
            EXPECT_EQ(f->NumEdit1->DisplayText(), "1.234");
        });
    }
    SetBeepHandler(nullptr);
    EXPECT_TRUE(errors.empty());
}
