// The date editor with the keyboard and the mouse: the mask, select-all and paste, stepping parts, the value
// committed when the field is left, refusing bad dates.
#include "UiTestUtil.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QToolButton>


using namespace ui;

namespace {

struct DateForm {
    ScriptedMessageService messages;
    TForm* form;
    TDateEdit* date;
    TEdit* next;
    explicit DateForm(TDateEditKind kind) {
        form = new TForm(nullptr);
        form->SetClientSize(300, 100);
        date = new TDateEdit(form, kind);
        date->SetParent(form);
        date->SetBounds(8, 8, kind == dkDate ? 100 : 150, 22);
        date->SetDate(rtl::EncodeDateTime(2026, 12, 10, 14, 30, 15));
        next = new TEdit(form);
        next->SetParent(form);
        next->SetBounds(8, 40, 100, 22);
        uitest::ShowActive(form);
        date->SetFocus();
    }
    ~DateForm() { Free(form); }
};

} // namespace

TEST(DateEdit, TypingPastingAndStepping) {
    EnsureQApplication();
    struct Caso {
        const char* what;
        TDateEditKind kind;
        const char* clipboard;
        const char* script;
        const char* text;
        rtl::TDateTime value;
    };
    const Caso casos[] = {
        {"digits fill from the caret, separators skipped", dkDate, "", "{Home}01012000", "01/01/2000",
         rtl::EncodeDate(2000, 1, 1)},
        {"select-all and a typed date with separators", dkDate, "", "{Ctrl+A}01/01/2000", "01/01/2000",
         rtl::EncodeDate(2000, 1, 1)},
        {"a separator completes a short part", dkDate, "", "{Ctrl+A}1/2/2000", "01/02/2000",
         rtl::EncodeDate(2000, 2, 1)},
        {"only the month, from its start", dkDate, "", "{Home}{Right}{Right}{Right}03", "10/03/2026",
         rtl::EncodeDate(2026, 3, 10)},
        {"Up steps the day, across the month end", dkDate, "", "{Ctrl+A}31012026{Home}{Up}", "01/02/2026",
         rtl::EncodeDate(2026, 2, 1)},
        {"Down steps the month under the caret", dkDate, "", "{Home}{Right}{Right}{Right}{Right}{Down}", "10/11/2026",
         rtl::EncodeDate(2026, 11, 10)},
        {"Up steps the year at the end of the text", dkDate, "", "{End}{Up}", "10/12/2027",
         rtl::EncodeDate(2027, 12, 10)},
        {"select-all and paste", dkDate, "25/12/2025", "{Ctrl+A}{Ctrl+V}", "25/12/2025", rtl::EncodeDate(2025, 12, 25)},
        {"a pasted date without separators", dkDate, "25122025", "{Home}{Ctrl+V}", "25/12/2025",
         rtl::EncodeDate(2025, 12, 25)},
        {"date and time, the time typed over", dkDateTime, "", "{Home}{Right}{Right}{Right}{Right}{Right}{Right}"
                                                           "{Right}{Right}{Right}{Right}{Right}0830",
         "10/12/2026 08:30:15", rtl::EncodeDateTime(2026, 12, 10, 8, 30, 15)},
        {"a year of two digits closed by the time", dkDateTime, "", "{Ctrl+A}1/1/26 08:30", "01/01/2026 08:30:__",
         rtl::EncodeDateTime(2026, 1, 1, 8, 30, 0)},
        {"date and time from select-all", dkDateTime, "", "{Ctrl+A}01/01/2000 23:59:58", "01/01/2000 23:59:58",
         rtl::EncodeDateTime(2000, 1, 1, 23, 59, 58)},
        {"Up on the seconds crosses midnight", dkDateTime, "", "{Ctrl+A}31/12/2025 23:59:59{End}{Up}",
         "01/01/2026 00:00:00", rtl::EncodeDate(2026, 1, 1)},
        {"a pasted date and time", dkDateTime, "02/01/2026 07:05", "{Ctrl+A}{Ctrl+V}", "02/01/2026 07:05:00",
         rtl::EncodeDateTime(2026, 1, 2, 7, 5, 0)},
        {"letters are refused", dkDate, "", "{Home}ab", "10/12/2026", rtl::EncodeDate(2026, 12, 10)},
    };
    for (const Caso& c : casos) {
        DateForm f(c.kind);
        const rtl::TDateTime entrada = f.date->Date();
        std::vector<rtl::TDateTime> changes;
        f.date->OnChange = [&](TObject*) { changes.push_back(f.date->Date()); };
        QGuiApplication::clipboard()->setText(c.clipboard);
        uitest::PlayKeys(c.script);
        EXPECT_EQ(f.date->Text(), c.text) << c.what;
        EXPECT_EQ(f.date->Date(), entrada) << c.what << ": nothing is taken while typing";
        uitest::PlayKeys("{Tab}");
        EXPECT_EQ(f.form->ActiveControl(), f.next) << c.what;
        EXPECT_NEAR(f.date->Date(), c.value, 1e-7) << c.what;
        EXPECT_EQ(changes.size(), c.value == entrada ? 0u : 1u) << c.what;
        EXPECT_TRUE(f.messages.Shown.empty()) << c.what;
    }
}

TEST(DateEdit, ABadDateIsRefusedWhenTheFieldIsLeft) {
    EnsureQApplication();
    struct Caso {
        const char* what;
        TDateEditKind kind;
        const char* script;
        const char* shown; // what the field showed when it was left
    };
    const Caso casos[] = {
        {"no 31st of February", dkDate, "{Ctrl+A}31022026", "31/02/2026"},
        {"an unfinished date", dkDate, "{Ctrl+A}0101", "01/01/____"},
        {"a digit erased", dkDate, "{End}{Back}", "10/12/202_"},
        {"no hour 25", dkDateTime, "{Ctrl+A}01/01/2026 25:00:00", "01/01/2026 25:00:00"},
    };
    for (const Caso& c : casos) {
        DateForm f(c.kind);
        const rtl::TDateTime antes = f.date->Date();
        const std::string textoAntes = f.date->Text();
        int changes = 0;
        f.date->OnChange = [&](TObject*) { ++changes; };
        uitest::PlayKeys(c.script);
        EXPECT_EQ(f.date->Text(), c.shown) << c.what;
        uitest::PlayKeys("{Tab}");
        EXPECT_EQ(f.form->ActiveControl(), f.next) << c.what;
        ASSERT_EQ(f.messages.Shown.size(), 1u) << c.what;
        EXPECT_EQ(f.messages.Shown[0].Kind, mtError);
        const std::string esperado = std::string("\"") + c.shown + "\" não é uma data " +
                                     (c.kind == dkDate ? "" : "e hora ") + "válida. O valor anterior (" + textoAntes +
                                     ") foi mantido.";
        EXPECT_EQ(f.messages.Shown[0].Text, esperado) << c.what;
        EXPECT_EQ(f.date->Date(), antes) << c.what;
        EXPECT_EQ(f.date->Text(), textoAntes) << c.what;
        EXPECT_EQ(changes, 0) << c.what;
    }
}

TEST(DateEdit, ClicksEnterEnterAndTheCalendar) {
    EnsureQApplication();
    DateForm f(dkDate);
    std::vector<rtl::TDateTime> changes;
    f.date->OnChange = [&](TObject*) { changes.push_back(f.date->Date()); };
    f.next->SetFocus();
    auto* edit = static_cast<QLineEdit*>(f.date->Widget());
    edit->setCursorPosition(4);
    const QPoint month(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(),
                       edit->height() / 2); // between the month's digits
    // the click that enters selects everything, wherever it falls; a second click places the caret
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, month);
    EXPECT_EQ(f.form->ActiveControl(), f.date);
    EXPECT_EQ(edit->selectedText(), "10/12/2026");
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, month);
    EXPECT_FALSE(edit->hasSelectedText());
    QTest::keyClicks(edit, "0");
    EXPECT_EQ(f.date->Text(), "10/10/2026") << "digits typed after a second click edit the part under the caret";
    // a double click selects everything too
    QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, month);
    EXPECT_EQ(edit->selectedText(), "10/10/2026");
    // Enter takes the text without leaving the field; a year left with two digits is of this century
    uitest::PlayKeys("1/1/26{Enter}");
    EXPECT_EQ(f.form->ActiveControl(), f.date);
    EXPECT_EQ(f.date->Text(), "01/01/2026");
    EXPECT_EQ(changes, std::vector<rtl::TDateTime>{rtl::EncodeDate(2026, 1, 1)});
    // the button inside the field opens the calendar; Right and Enter take the next day at once
    QList<QToolButton*> botoes = edit->findChildren<QToolButton*>();
    ASSERT_EQ(botoes.size(), 1);
    f.next->SetFocus();
    QTest::mouseClick(botoes[0], Qt::LeftButton);
    QWidget* calendario = QApplication::activePopupWidget();
    ASSERT_NE(calendario, nullptr);
    QWidget* dias = calendario->findChild<QAbstractItemView*>();
    ASSERT_NE(dias, nullptr);
    QTest::keyClick(dias, Qt::Key_Right);
    QTest::keyClick(dias, Qt::Key_Return);
    EXPECT_EQ(f.date->Text(), "02/01/2026");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes.back(), rtl::EncodeDate(2026, 1, 2));
    // the calendar closed without a choice leaves the field entered, its text selected
    QTest::mouseClick(botoes[0], Qt::LeftButton);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    uitest::PlayKeys("03032003{Tab}");
    EXPECT_EQ(f.date->Date(), rtl::EncodeDate(2003, 3, 3));
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_TRUE(f.messages.Shown.empty());
}
