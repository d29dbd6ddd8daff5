// The date editor with the keyboard and the mouse: the mask, select-all and paste, stepping parts, the value
// committed when the field is left, refusing bad dates.
#include "UiTestUtil.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QToolButton>

#include <cstdio>
#include <random>

using namespace ui;

namespace {

// Today, for the years that the rules complete or refuse.
struct FixedClock {
    // Sets today to 10/12/2026, 09:00. The expected years rest on it: "0106" becomes 01/06/2026,
    // and the accepted dates lie within 100 years of this day.
    FixedClock() {
        SetLocalClock([] { return rtl::EncodeDateTime(2026, 12, 10, 9, 0, 0); });
    }
    // Takes the fixed clock out again, so that it does not outlast the form it was set for.
    ~FixedClock() { SetLocalClock({}); }
};

// The order of the members matters. The clock and the message service are built before the
// constructor's body creates the editor, and are destroyed only after the destructor's body has
// freed the form, so the editor lives entirely under both.
struct DateForm {
    FixedClock clock;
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
        // Both kinds start from the same moment. With dkDate the field shows "10/12/2026", with
        // dkDateTime "10/12/2026 14:30:15".
        date->SetDate(rtl::EncodeDateTime(2026, 12, 10, 14, 30, 15));
        // A second control gives Tab somewhere to go; leaving the editor is what makes it take or
        // refuse the typed text.
        next = new TEdit(form);
        next->SetParent(form);
        next->SetBounds(8, 40, 100, 22);
        // The window has to be active before the focus is set: PlayKeys sends its keys to the
        // application's focus widget and fails when there is none.
        uitest::ShowActive(form);
        date->SetFocus();
    }
    // The editor and the edit box have the form as their owner and go with it.
    ~DateForm() { Free(form); }
};

} // namespace

TEST(DateEdit, TypingPastingAndStepping) {
    EnsureQApplication();
    // "text" is what the field shows while it still has the focus, blanks of the mask included;
    // "value" is the date it holds after Tab. Typing "0106" from the start shows "01/06/____" and,
    // with the year of the fixed clock, gives 01/06/2026.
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
        {"one digit in the month is that month", dkDate, "", "{Home}{Right}{Right}{Right}{Right}6", "10/6_/2026",
         rtl::EncodeDate(2026, 6, 10)},
        {"two digits in the year part are a year of this century", dkDate, "", "{End}{Left}{Left}27", "10/12/27__",
         rtl::EncodeDate(2027, 12, 10)},
        {"four digits in the year part are the year", dkDate, "", "{End}{Left}1999", "10/12/1999",
         rtl::EncodeDate(1999, 12, 10)},
        {"four digits from the day: day and month of this year", dkDate, "", "{Home}0106", "01/06/____",
         rtl::EncodeDate(2026, 6, 1)},
        {"six digits from the month: a whole date", dkDate, "", "{Home}{Right}{Right}{Right}{Right}010626",
         "01/06/26__", rtl::EncodeDate(2026, 6, 1)},
        {"six keypad digits from the year", dkDate, "", "{End}{Left}{Kp:010626}", "01/06/26__",
         rtl::EncodeDate(2026, 6, 1)},
        {"separators from the year: a whole date", dkDate, "", "{End}{Left}{Left}01/06/26", "01/06/26__",
         rtl::EncodeDate(2026, 6, 1)},
        {"day and month with a separator: this year", dkDate, "", "{End}1/6", "01/6_/____",
         rtl::EncodeDate(2026, 6, 1)},
        {"a separator first goes on to the next part", dkDate, "", "{Home}/06", "10/06/2026",
         rtl::EncodeDate(2026, 6, 10)},
        {"Backspace takes back the last key of the run", dkDate, "", "{Ctrl+A}01062{Back}{Back}7", "01/07/____",
         rtl::EncodeDate(2026, 7, 1)},
        {"eight digits after the text: a whole date", dkDate, "", "{End}31122025", "31/12/2025",
         rtl::EncodeDate(2025, 12, 31)},
        {"Up steps the day, across the month end", dkDate, "", "{Ctrl+A}31012026{Home}{Up}", "01/02/2026",
         rtl::EncodeDate(2026, 2, 1)},
        {"Down steps the month under the caret", dkDate, "", "{Home}{Right}{Right}{Right}{Right}{Down}", "10/11/2026",
         rtl::EncodeDate(2026, 11, 10)},
        {"Up steps the year at the end of the text", dkDate, "", "{End}{Up}", "10/12/2027",
         rtl::EncodeDate(2027, 12, 10)},
        {"select-all and paste", dkDate, "25/12/2025", "{Ctrl+A}{Ctrl+V}", "25/12/2025", rtl::EncodeDate(2025, 12, 25)},
        {"a pasted date without separators", dkDate, "25122025", "{Home}{Ctrl+V}", "25/12/2025",
         rtl::EncodeDate(2025, 12, 25)},
        {"date and time, the hour typed over", dkDateTime, "",
         "{Home}{Right}{Right}{Right}{Right}{Right}{Right}"
         "{Right}{Right}{Right}{Right}{Right}08",
         "10/12/2026 08:30:15", rtl::EncodeDateTime(2026, 12, 10, 8, 30, 15)},
        {"date and time, four digits from the hour: a date of this year at midnight", dkDateTime, "",
         "{End}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}0106", "01/06/____ __:__:__",
         rtl::EncodeDate(2026, 6, 1)},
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
        // A new form for each row, so that a row starts from the same date and caret whatever the
        // row before it typed.
        DateForm f(c.kind);
        const rtl::TDateTime entrada = f.date->Date();
        std::vector<rtl::TDateTime> changes;
        // Records the date at each notification; the count below shows how often the editor
        // reported a change.
        f.date->OnChange = [&](TObject*) { changes.push_back(f.date->Date()); };
        // The clipboard outlives the form, so it is set for every row, also to an empty text, or a
        // row could see what an earlier one left there.
        QGuiApplication::clipboard()->setText(c.clipboard);
        uitest::PlayKeys(c.script);
        // Checked before Tab, while short parts such as "6_" and "27__" still stand as typed.
        EXPECT_EQ(f.date->Text(), c.text) << c.what;
        // Compared exactly: typing, pasting and stepping change the text alone, and the date waits
        // until the field is left.
        EXPECT_EQ(f.date->Date(), entrada) << c.what << ": nothing is taken while typing";
        uitest::PlayKeys("{Tab}");
        EXPECT_EQ(f.form->ActiveControl(), f.next) << c.what;
        // The tolerance is in days: 1e-7 is about 9 milliseconds, room for rounding but far less
        // than one second, the smallest part that can be typed.
        EXPECT_NEAR(f.date->Date(), c.value, 1e-7) << c.what;
        // Leaving the field reports one change however many keys were pressed, and none when the
        // date is the one already held.
        EXPECT_EQ(changes.size(), c.value == entrada ? 0u : 1u) << c.what;
        EXPECT_TRUE(f.messages.Shown.empty()) << c.what;
    }
}

TEST(DateEdit, ABadDateIsRefusedWhenTheFieldIsLeft) {
    EnsureQApplication();
    // "why" is the middle of the message only; the quoted text before it and the closing sentence
    // are added in the loop.
    struct Caso {
        const char* what;
        TDateEditKind kind;
        const char* script;
        const char* shown; // what the field showed when it was left
        const char* why;   // the message's reason
    };
    const char* notADate = "não é uma data válida.";
    // The leading colon marks a reason that follows the quoted text directly; the other reasons
    // are set off by a blank.
    const char* farYear = ": o ano está a mais de 100 anos da data de hoje.";
    const Caso casos[] = {
        {"no 31st of February", dkDate, "{Ctrl+A}31022026", "31/02/2026", notADate},
        {"an unfinished date", dkDate, "{Ctrl+A}01012", "01/01/2___", notADate},
        {"a digit erased", dkDate, "{End}{Back}", "10/12/202_", notADate},
        {"no hour 25", dkDateTime, "{Ctrl+A}01/01/2026 25:00:00", "01/01/2026 25:00:00",
         "não é uma data e hora válida."},
        {"a year 600 years ago", dkDate, "{Ctrl+A}01060626", "01/06/0626", farYear},
        {"four digits in the year part are a year, here one far off", dkDate, "{End}{Left}0106", "10/12/0106", farYear},
        {"101 years ahead", dkDate, "{Ctrl+A}11122127", "11/12/2127", farYear},
        {"a day alone", dkDate, "{Ctrl+A}05", "05/__/____", notADate},
    };
    for (const Caso& c : casos) {
        DateForm f(c.kind);
        const rtl::TDateTime antes = f.date->Date();
        // The message quotes this text as the value kept, and the field must show it again
        // afterwards.
        const std::string textoAntes = f.date->Text();
        int changes = 0;
        f.date->OnChange = [&](TObject*) { ++changes; };
        uitest::PlayKeys(c.script);
        // Even an impossible date stays visible as typed; it is judged only when the field is
        // left.
        EXPECT_EQ(f.date->Text(), c.shown) << c.what;
        uitest::PlayKeys("{Tab}");
        // A refusal does not hold the focus back: Tab still moves on to the next control.
        EXPECT_EQ(f.form->ActiveControl(), f.next) << c.what;
        // Asserted, because the lines below read the first message.
        ASSERT_EQ(f.messages.Shown.size(), 1u) << c.what;
        EXPECT_EQ(f.messages.Shown[0].Kind, mtError);
        // For the first row this gives: "31/02/2026" não é uma data válida. O valor anterior
        // (10/12/2026) foi mantido.
        const std::string esperado = std::string("\"") + c.shown + "\"" + (c.why[0] == ':' ? "" : " ") + c.why +
                                     " O valor anterior (" + textoAntes + ") foi mantido.";
        EXPECT_EQ(f.messages.Shown[0].Text, esperado) << c.what;
        EXPECT_EQ(f.date->Date(), antes) << c.what;
        EXPECT_EQ(f.date->Text(), textoAntes) << c.what;
        // Going back to the old date is no change, so the handler must stay silent.
        EXPECT_EQ(changes, 0) << c.what;
    }
}

TEST(DateEdit, ClicksEnterEnterAndTheCalendar) {
    EnsureQApplication();
    DateForm f(dkDate);
    std::vector<rtl::TDateTime> changes;
    f.date->OnChange = [&](TObject*) { changes.push_back(f.date->Date()); };
    // DateForm leaves the focus in the editor. It has to be elsewhere for the next click to count
    // as the one that enters.
    f.next->SetFocus();
    auto* edit = static_cast<QLineEdit*>(f.date->Widget());
    // The caret is put here only to measure: position 4 of "10/12/2026" lies between the 1 and the
    // 2 of the month, and Qt's caret rectangle gives its x coordinate. The clicks then place the
    // caret themselves.
    edit->setCursorPosition(4);
    const QPoint month(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(),
                       edit->height() / 2); // between the month's digits
    // the click that enters selects everything, wherever it falls; a second click places the caret
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, month);
    EXPECT_EQ(f.form->ActiveControl(), f.date);
    EXPECT_EQ(edit->selectedText(), "10/12/2026");
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, month);
    EXPECT_FALSE(edit->hasSelectedText());
    // The caret stands in the middle of the month, yet "06" replaces both digits of "12" instead
    // of going in between them.
    QTest::keyClicks(edit, "06");
    EXPECT_EQ(f.date->Text(), "10/06/2026") << "digits typed after a second click replace the part under the caret";
    // a double click selects everything too
    QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, month);
    EXPECT_EQ(edit->selectedText(), "10/06/2026");
    // Enter takes the text without leaving the field; a year left with two digits is of this century
    uitest::PlayKeys("1/1/26{Enter}");
    // Enter commits in place; the focus does not move as it does with Tab.
    EXPECT_EQ(f.form->ActiveControl(), f.date);
    EXPECT_EQ(f.date->Text(), "01/01/2026");
    // The whole history holds one change, so the "06" typed earlier was never reported. The
    // handler reads Date(), which means the new value is already set when it is called.
    EXPECT_EQ(changes, std::vector<rtl::TDateTime>{rtl::EncodeDate(2026, 1, 1)});
    // the button inside the field opens the calendar; Right and Enter take the next day at once
    QList<QToolButton*> botoes = edit->findChildren<QToolButton*>();
    // The field must hold exactly one button, as the clicks below use the first one found.
    ASSERT_EQ(botoes.size(), 1);
    // Leaves the editor, so that the calendar is opened from outside the field.
    f.next->SetFocus();
    QTest::mouseClick(botoes[0], Qt::LeftButton);
    QWidget* calendario = QApplication::activePopupWidget();
    ASSERT_NE(calendario, nullptr);
    // The days are an item view inside the calendar; the keys go straight to it, as that is where
    // the selected day moves.
    QWidget* dias = calendario->findChild<QAbstractItemView*>();
    ASSERT_NE(dias, nullptr);
    // From 01/01/2026, set with Enter above, one step to the right is 02/01/2026.
    QTest::keyClick(dias, Qt::Key_Right);
    QTest::keyClick(dias, Qt::Key_Return);
    EXPECT_EQ(f.date->Text(), "02/01/2026");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The day picked is reported at once, without leaving the field; the first of the two changes
    // came from Enter.
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes.back(), rtl::EncodeDate(2026, 1, 2));
    // the calendar closed without a choice leaves the field entered, its text selected
    QTest::mouseClick(botoes[0], Qt::LeftButton);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    // While the calendar is open the focus is inside it, so Esc goes to whichever widget holds it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // No click or select-all comes first: the eight digits replace the old date only because
    // closing the calendar left the field focused with its text selected.
    uitest::PlayKeys("03032003{Tab}");
    EXPECT_EQ(f.date->Date(), rtl::EncodeDate(2003, 3, 3));
    // Closing with Esc added nothing; the third change is the date typed just now.
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_TRUE(f.messages.Shown.empty());
}

// After a second click Up and Down step the part under the caret, wherever the click placed it.
TEST(DateEdit, UpAndDownAfterASecondClickStepThePartClicked) {
    EnsureQApplication();
    for (TDateEditKind kind : {dkDate, dkDateTime}) {
        DateForm f(kind);
        auto* edit = static_cast<QLineEdit*>(f.date->Widget());
        // Ten characters for a date, nineteen with the time. The loop below visits each of them,
        // separators included.
        const std::string entry = f.date->Text();
        // what Up makes of each part of 10/12/2026 14:30:15
        const char* stepped[] = {"11/12/2026 14:30:15", "10/01/2027 14:30:15", "10/12/2027 14:30:15",
                                 "10/12/2026 15:30:15", "10/12/2026 14:31:15", "10/12/2026 14:30:16"};
        for (int cell = 0; cell < static_cast<int>(entry.size()); ++cell) {
            // Puts the starting date back, so that no position depends on the one before.
            f.date->SetDate(rtl::EncodeDateTime(2026, 12, 10, 14, 30, 15));
            // Moves the focus away to make the first click below the entering one again.
            f.next->SetFocus();
            // Measures the caret's x on both sides of the character; halfway between lies the
            // middle of the character. The caret positions set here are only for measuring.
            edit->setCursorPosition(cell);
            const int x0 = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            edit->setCursorPosition(cell + 1);
            const int x1 = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            const QPoint at((x0 + x1) / 2, edit->height() / 2);
            // The first click enters and selects everything, the second places the caret.
            QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, at);
            // Read back, not assumed: a click on the middle of a character may put the caret on
            // either side of it.
            const int caret = edit->cursorPosition();
            // the part that holds the caret (at a separator: the part it closes)
            const int part = caret <= 2 ? 0 : caret <= 5 ? 1 : caret <= 10 ? 2 : caret <= 13 ? 3 : caret <= 16 ? 4 : 5;
            uitest::PlayKeys("{Up}");
            // For dkDate the expected text is cut to its first ten characters, and the caret never
            // passes 10, so only the first three entries are used. Stepping the month up from
            // December carries into the year: 10/01/2027.
            EXPECT_EQ(f.date->Text(), std::string(stepped[part]).substr(0, entry.size()))
                << "cell " << cell << ", caret " << caret;
            // Down must undo Up exactly, the carry included: 10/01/2027 goes back to 10/12/2026.
            uitest::PlayKeys("{Down}");
            EXPECT_EQ(f.date->Text(), entry) << "cell " << cell;
        }
        EXPECT_TRUE(f.messages.Shown.empty());
    }
}

// A date typed into the open calendar is read as in the field and taken with Enter; one it cannot take is ignored
// (the calendar stays, on a day of its range, with no message). Its month and day names follow the language.
TEST(DateEdit, TheCalendarTakesADateTypedIntoIt) {
    EnsureQApplication();
    struct Caso {
        TDateEditKind kind;
        const char* keys;     // typed into the calendar
        rtl::TDateTime taken; // 0: ignored, the calendar stays open
    };
    const Caso casos[] = {
        {dkDate, "0106{Enter}", rtl::EncodeDate(2026, 6, 1)},
        {dkDate, "050626{Enter}", rtl::EncodeDate(2026, 6, 5)},
        {dkDate, "01062026{Enter}", rtl::EncodeDate(2026, 6, 1)},
        {dkDate, "1/6/26{Enter}", rtl::EncodeDate(2026, 6, 1)},
        {dkDate, "0106{Tab}{Enter}", rtl::EncodeDate(2026, 6, 1)},
        {dkDate, "{Kp:010626}{Enter}", rtl::EncodeDate(2026, 6, 1)},
        {dkDateTime, "01062026{Enter}", rtl::EncodeDate(2026, 6, 1)},
        {dkDate, "31022026{Enter}", 0},
        {dkDate, "01060626{Enter}", 0},
        {dkDate, "0106{Tab}", 0},
        {dkDate, "ab{Enter}", rtl::EncodeDate(2026, 12, 10)}, // letters ignored: Enter takes the day selected
        {dkDate, "01{Enter}", 0},
    };
    for (const Caso& c : casos) {
        DateForm f(c.kind);
        const rtl::TDateTime entry = f.date->Date();
        auto* edit = static_cast<QLineEdit*>(f.date->Widget());
        // The only button inside the field opens the calendar.
        QTest::mouseClick(edit->findChild<QToolButton*>(), Qt::LeftButton);
        // The cast gives null both when nothing opened and when the pop-up is something other than
        // a calendar, so one assertion covers both.
        auto* calendar = qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget());
        ASSERT_NE(calendar, nullptr) << c.keys;
        // The keys follow the focus, which the open calendar has; the field itself receives none
        // of them.
        uitest::PlayKeys(c.keys);
        EXPECT_TRUE(f.messages.Shown.empty()) << c.keys;
        // Zero stands for "ignored". In the other rows the calendar must have closed and the date
        // must be set already, with no Tab needed.
        if (c.taken) {
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.keys;
            // With dkDateTime too the result is midnight: the 14:30:15 held before is not carried
            // over to a date typed in the calendar.
            EXPECT_EQ(f.date->Date(), c.taken) << c.keys;
            continue;
        }
        ASSERT_EQ(QApplication::activePopupWidget(), calendar) << c.keys;
        // The selected day stays within 100 years of the fixed clock's date, both ends included,
        // even after "01060626" was typed.
        EXPECT_GE(calendar->selectedDate(), QDate(1926, 12, 10)) << c.keys;
        EXPECT_LE(calendar->selectedDate(), QDate(2126, 12, 10)) << c.keys;
        // The page shown has to follow the selected day, or the calendar would display another
        // year than the one it has selected.
        EXPECT_EQ(calendar->yearShown(), calendar->selectedDate().year()) << c.keys;
        EXPECT_EQ(f.date->Date(), entry) << c.keys;
        uitest::PlayKeys("{Esc}");
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.keys;
        // The text typed into the calendar leaves no trace in the field, which still shows its old
        // date and, for dkDateTime, its old time.
        EXPECT_EQ(f.date->Text(), "10/12/2026" + std::string(c.kind == dkDate ? "" : " 14:30:15")) << c.keys;
        uitest::PlayKeys("{Tab}");
        EXPECT_EQ(f.date->Date(), entry) << c.keys;
        EXPECT_TRUE(f.messages.Shown.empty()) << c.keys;
    }

    // the names of the months and days
    auto* dm = new TDataModule(nullptr);
    // Owned by the data module, so freeing that module at the end frees the dispatcher too.
    auto* dispatcher = new TsiLangDispatcher(dm);
    // The numbers are the languages as the dispatcher counts them. December is the month to look
    // for because the form starts on 10/12/2026.
    const std::pair<int, QString> idiomas[] = {{1, "dezembro"}, {2, "diciembre"}, {3, "December"}};
    for (const auto& [idioma, mes] : idiomas) {
        // Set before the form is built, so the calendar is opened with the language already in
        // force.
        dispatcher->SetActiveLanguage(idioma);
        DateForm f(dkDate);
        QTest::mouseClick(static_cast<QLineEdit*>(f.date->Widget())->findChild<QToolButton*>(), Qt::LeftButton);
        auto* calendar = qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget());
        ASSERT_NE(calendar, nullptr);
        // This is the object name Qt gives to the month button inside its calendar. It is an
        // internal detail of that widget, hence the check for null.
        auto* botaoMes = calendar->findChild<QToolButton*>("qt_calendar_monthbutton");
        ASSERT_NE(botaoMes, nullptr);
        // Compared in lower case, since only the word matters here and not how it is capitalised.
        EXPECT_EQ(botaoMes->text().toLower(), mes.toLower()) << idioma;
        uitest::PlayKeys("{Esc}");
    }
    Free(dm);
}

// A seeded walk with real input: clicks anywhere (entering, again, double, the calendar closed with Esc), caret
// keys and steps, then a run typed as a clerk types it (a whole date in one of its forms, or the digits of one part)
// and the field left. The field then holds the date typed, or the one it held before and a message said so.
TEST(DateEdit, AWalkOfClicksAndRunsLeavesTheDateTypedOrTheOneHeld) {
    EnsureQApplication();
    // The seed is fixed and the C++ standard defines the sequence of this generator, so a failing
    // episode comes back on the next run. Adding or removing a roll changes every episode after
    // it.
    std::mt19937 rnd(20261213);
    // Gives 0 to n - 1; n must be above zero. A plain remainder is used, as the results of the
    // standard distributions differ between libraries.
    auto roll = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
    const int thisYear = 2026; // the fixed clock's
    // "parts" counts the runs typed into one part whether they were accepted or not; "wholes" and
    // "refusals" share out the whole dates.
    int parts = 0, wholes = 0, refusals = 0;
    for (TDateEditKind kind : {dkDate, dkDateTime}) {
        // One form serves all 300 episodes of a kind, so an episode starts from the date the one
        // before it left.
        DateForm f(kind);
        auto* edit = static_cast<QLineEdit*>(f.date->Widget());
        auto* button = edit->findChild<QToolButton*>();
        const int length = kind == dkDate ? 10 : 19;
        for (int episode = 0; episode < 300; ++episode) {
            const rtl::TDateTime held = f.date->Date();
            // A log of what was done, printed when a check fails.
            std::string steps;
            f.next->SetFocus();
            // Only messages of this episode may count in the checks at its end.
            f.messages.Shown.clear();
            int changes = 0;
            f.date->OnChange = [&](TObject*) { ++changes; };
            // into the field and around in it
            if (roll(4) == 0) {
                // The form has just two controls, so Tab from the second one comes round to the
                // date editor.
                uitest::PlayKeys("{Tab}"), steps += "Tab ";
            } else {
                // Keeps clear of the right end of the field: with a width of 100 the clicks fall
                // from 2 to 71.
                const QPoint at(2 + roll(edit->width() - 30), edit->height() / 2);
                QTest::mouseClick(edit, Qt::LeftButton, {}, at), steps += "click ";
            }
            for (int n = roll(4); n > 0; --n) {
                // Drawn on each pass, also when the move picked below makes no use of it.
                const QPoint at(2 + roll(edit->width() - 30), edit->height() / 2);
                // Values 3 to 5 have no case of their own, so half of the moves are plain clicks.
                switch (roll(6)) {
                case 0:
                    QTest::mouseDClick(edit, Qt::LeftButton, {}, at), steps += "double-click ";
                    break;
                case 1:
                    QTest::mouseClick(button, Qt::LeftButton), uitest::PlayKeys("{Esc}"), steps += "calendar ";
                    break;
                case 2: {
                    // Up and Down change the text shown but commit nothing, so from here on the
                    // text may differ from the date held.
                    const char* keys[] = {"{Left}", "{Right}", "{Home}", "{End}", "{Up}", "{Down}"};
                    const char* k = keys[roll(6)];
                    uitest::PlayKeys(k), steps += std::string(k) + " ";
                    break;
                }
                default:
                    QTest::mouseClick(edit, Qt::LeftButton, {}, at), steps += "click ";
                }
            }
            // Read after the moves, because a run into one part changes this text and not the date
            // held.
            const std::string before = edit->text().toStdString();
            const bool whole = edit->hasSelectedText() && edit->selectedText().size() == length;
            // With a selection, typing starts where it begins. Position 2 already counts as the
            // month here, since digits skip the separator, while Up and Down at that place step
            // the day. Position 10 is the end of a dkDate text (-1) but the hour (3) when a time
            // follows.
            const int caret = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            // the part a run typed here goes to: 0 day, 1 month, 2 year, 3..5 the time, -1 right of the text
            const int part = whole             ? -1
                             : caret < 2       ? 0
                             : caret < 5       ? 1
                             : caret < 10      ? 2
                             : caret >= length ? -1
                             : caret < 13      ? 3
                             : caret < 16      ? 4
                                               : 5;
            // a date to type, now and then one that is no date or one too far off
            const int d = 1 + roll(31), m = 1 + roll(12);
            // One year in ten is drawn from 1500 to 2499, the others from 1930 to 2119, well
            // inside the accepted range. Days go up to 31 for every month, which yields dates such
            // as 31/02.
            const int y = roll(10) == 0 ? 1500 + roll(1000) : 1930 + roll(190);
            char dd[3], mm[3], yyyy[5];
            std::snprintf(dd, sizeof dd, "%02d", d);
            std::snprintf(mm, sizeof mm, "%02d", m);
            std::snprintf(yyyy, sizeof yyyy, "%04d", y);
            std::string run;
            // The date the run should be read as; the shorter forms below replace the year.
            int ey = y, em = m, ed = d;
            bool partRun = false;
            std::string partText; // a part run: the text expected
            // Values 5 and 6 both go to the default, so two runs in seven aim at the part under
            // the caret.
            switch (roll(7)) {
            case 0:
                run = std::string(dd) + mm + yyyy;
                break;
            case 1:
                run = std::string(dd) + "/" + mm + "/" + yyyy;
                break;
            case 2:
                run = "{Kp:" + std::string(dd) + mm + yyyy + "}";
                break;
            case 3: // six digits: this century
                run = std::string(dd) + mm + std::string(yyyy).substr(2);
                // For 1987 the digits typed are "87" and the date expected is in 2087.
                ey = 2000 + y % 100;
                break;
            case 4: // four digits: day and month of this year, or a year typed in the year part
                run = std::string(dd) + mm;
                ey = thisYear;
                // The same four digits mean something else in the year part: "0106" is the year
                // 106 there, which is too far off and must be refused. The year fills characters 6
                // to 9 of the text.
                if (part == 2) {
                    partRun = true;
                    partText = before;
                    partText.replace(6, 4, run);
                }
                break;
            default: { // the digits of the part under the caret
                if (part < 0) {
                    // With everything selected, or the caret at the end, there is no part to fill,
                    // so a whole date is typed instead.
                    run = std::string(dd) + mm + yyyy;
                    break;
                }
                partRun = true;
                partText = before;
                // Where each part begins in "dd/mm/yyyy hh:mm:ss".
                const int begins[] = {0, 3, 6, 11, 14, 17};
                std::string digits = part == 0 ? dd : part == 1 ? mm : part == 2 ? yyyy : dd;
                // Gives 10 to 69, so some hours and minutes are impossible and have to be refused.
                if (part >= 3) digits = std::to_string(10 + roll(60)).substr(0, 2);
                partText.replace(static_cast<size_t>(begins[part]), digits.size(), digits);
                run = digits;
            }
            }
            steps += "typed " + run + " ";
            uitest::PlayKeys(run);
            // An Enter before Tab must not alter the outcome: the checks below still expect one
            // change or one message for the two keys together.
            if (roll(3) == 0) uitest::PlayKeys("{Enter}"), steps += "Enter ";
            uitest::PlayKeys("{Tab}");
            const std::string what = std::to_string(episode) + ": from \"" + before + "\" " + steps;
            // Asserted, because the following episodes make sense only if the field was really
            // left.
            ASSERT_EQ(f.form->ActiveControl(), f.next) << what;
            // the date typed, as the field shows a date
            std::string expected;
            if (partRun) {
                expected = partText;
            } else {
                char text[32];
                std::snprintf(text, sizeof text, "%02d/%02d/%04d", ed, em, ey);
                expected = text;
                // A date typed without a time is midnight of that day.
                if (kind == dkDateTime) expected += " 00:00:00";
            }
            rtl::TDateTime value = 0;
            int py, pm, pd;
            // The editor's own rules decide whether the text is a date; the range is worked out
            // here by hand. DecodeDate runs only after a successful Parse, and the ", true" lets
            // the chain go on. The range runs from 10/12/1926 to 10/12/2126, both included:
            // 11/12/2126 is out, and so is 09/12/1926.
            const bool isDate = DateEditRules(kind).Parse(expected, value) &&
                                (rtl::DecodeDate(value, py, pm, pd), true) && py >= thisYear - 100 &&
                                py <= thisYear + 100 && !(py == thisYear + 100 && (pm > 12 || (pm == 12 && pd > 10))) &&
                                !(py == thisYear - 100 && (pm < 12 || (pm == 12 && pd < 10)));
            (partRun ? parts : isDate ? wholes : refusals)++;
            if (isDate) {
                EXPECT_EQ(f.date->Text(), expected) << what;
                EXPECT_TRUE(f.messages.Shown.empty()) << what;
                // Typing the date already held is accepted without a report.
                EXPECT_EQ(changes, value == held ? 0 : 1) << what;
            } else {
                EXPECT_EQ(f.date->Date(), held) << what;
                // Exactly one, even when Enter had already brought the refusal before Tab left the
                // field.
                EXPECT_EQ(f.messages.Shown.size(), 1u) << what;
                EXPECT_EQ(changes, 0) << what;
            }
            // The handler refers to the counter of this episode, which ends here, while the form
            // lives on into the next one.
            f.date->OnChange = nullptr;
        }
    }
    // the walk went through each kind of run
    EXPECT_GT(parts, 30);
    // Lower bounds on the 600 episodes: without them the walk could pass while hardly trying one
    // of the outcomes.
    EXPECT_GT(wholes, 100);
    EXPECT_GT(refusals, 20);
}
