// The numeric edit: its key rules as a table run both on the plain rules and on the real widget with Qt
// key events, the value of a text, the painted text, the range check on exit and click-to-select-all.
#include "controls/NumEdit.h"
#include "platform/ui/UI.h"
#include "platform/ui/WidgetBridge.h"
#include "tests/common/UserLocale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

using namespace ui;
using controls::NumEditRules;
using controls::NumEditState;
using controls::TNumEdit;

namespace {

// One key press: the text and selection before it, the decimals allowed, and what must be left
// after it. Both table tests read the same rows, so a changed row changes what the rules and the
// widget must do.
struct KeyCase {
    const char* name;
    const char* text;
    int selStart;
    // With 0 here, selStart is simply the caret's position.
    int selLength;
    int decimals;
    // A character code, control codes included: 8 is backspace and 3 is what Ctrl+C sends.
    char32_t key;
    const char* expectText;
    int expectCaret;
    // True when the key is refused; the text and caret then stay as they were.
    bool beep;
};

// Decimal separator ',' and thousands separator '.', as the library's settings have them.
const KeyCase kCases[] = {
    {"separator cuts to the decimals", "12345", 2, 0, 2, U',', "12,34", 3, false},
    {"period becomes the separator", "12", 2, 0, 2, U'.', "12,", 3, false},
    {"second separator moves the caret", "12,5", 1, 0, 2, U'.', "12,5", 3, false},
    {"separator with no decimals beeps", "12", 2, 0, 0, U',', "12", 2, true},
    {"digit before the comma", "1,25", 1, 0, 2, U'7', "17,25", 2, false},
    {"digit in full decimals drops the last", "1,25", 3, 0, 2, U'9', "1,29", 4, false},
    {"digit at the end of full decimals beeps", "1,25", 4, 0, 2, U'9', "1,25", 4, true},
    {"backspace at the end deletes", "1,25", 4, 0, 2, 8, "1,2", 3, false},
    {"backspace inside full decimals deletes one", "1,25", 3, 0, 2, 8, "1,5", 2, false},
    {"copy never costs a digit", "1,25", 3, 0, 2, 3, "1,25", 3, false},
    {"minus makes it negative", "150", 1, 0, 2, U'-', "-150", 2, false},
    {"minus again makes it positive", "-150", 2, 0, 2, U'-', "150", 1, false},
    {"minus on zero does nothing", "0", 1, 0, 2, U'-', "0", 1, false},
    {"minus replaces a whole selection", "150", 0, 3, 2, U'-', "-", 1, false},
    {"digit in front of the minus beeps", "-5", 0, 0, 2, U'3', "-5", 0, true},
    {"minus in front of the minus toggles", "-5", 0, 0, 2, U'-', "5", 0, false},
    {"letters beep", "12", 2, 0, 2, U'a', "12", 2, true},
    {"digit replaces a whole selection", "0,00", 0, 4, 2, U'7', "7", 1, false},
};

// Turns a row's character into the key and modifiers that QTest presses. A character without a
// case here becomes Key_unknown, so a new kind of key in the table needs its own case.
Qt::Key QtKeyOf(char32_t c, Qt::KeyboardModifiers& mods) {
    mods = Qt::NoModifier;
    if (c >= U'0' && c <= U'9') return static_cast<Qt::Key>(Qt::Key_0 + (c - U'0'));
    switch (c) {
    case U',':
        return Qt::Key_Comma;
    case U'.':
        return Qt::Key_Period;
    case U'-':
        return Qt::Key_Minus;
    case U'a':
        return Qt::Key_A;
    case 8:
        return Qt::Key_Backspace;
    case 3:
        mods = Qt::ControlModifier;
        return Qt::Key_C;
    default:
        return Qt::Key_unknown;
    }
}

std::u16string U16(const char* s) {
    return QString::fromUtf8(s).toStdU16String();
}

// Two fields, so that the focus has somewhere to go when it leaves the numeric edit, by Tab or by
// SetFocus.
class NumEditForm : public TForm {
public:
    explicit NumEditForm(TComponent* owner) : TForm(owner) {
        SetClientSize(240, 80);
        Num = new TNumEdit(this);
        Num->SetName("nEdit1");
        Num->SetParent(this);
        Num->SetBounds(8, 8, 120, 21);
        Other = new TEdit(this);
        Other->SetParent(this);
        Other->SetBounds(8, 40, 120, 21);
    }
    TNumEdit* Num;
    TEdit* Other;
};

// Gives each test a fresh form, already shown, and counts beeps instead of sounding them. Tests
// set beeps back to 0 just before the keys they measure.
struct NumEditTest : ::testing::Test {
    int beeps = 0;
    NumEditForm* form = nullptr;
    void SetUp() override {
        SetBeepHandler([this](unsigned) { ++beeps; });
        Application->CreateForm(form);
        form->Show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The handler holds this fixture's address, so it is taken out before the fixture goes
        // away.
        SetBeepHandler(nullptr);
        DestroyApplication();
    }
    // The cast is unchecked: it relies on the numeric edit's widget being a QLineEdit.
    QLineEdit* Line() { return static_cast<QLineEdit*>(form->Num->Widget()); }
};

} // namespace

// Runs the table on the rules alone, without a widget. In the first row the caret stands after
// "12" in "12345": the comma gives "12,345", two decimals cut that to "12,34", and the caret ends
// after the comma, at 3.
TEST(NumEditRulesTable, KeyByKey) {
    for (const KeyCase& c : kCases) {
        NumEditRules rules;
        rules.Decimals = c.decimals;
        NumEditState st{U16(c.text), c.selStart, c.selLength};
        bool ok = rules.Type(st, c.key);
        EXPECT_EQ(QString::fromStdU16String(st.Text).toStdString(), c.expectText) << c.name;
        EXPECT_EQ(st.SelStart, c.expectCaret) << c.name;
        // Type returns false for a refused key, which the widget turns into a beep.
        EXPECT_EQ(!ok, c.beep) << c.name;
    }
}

// Odd texts still give a number: a letter is passed over ("12a3" is 123), a second comma is
// ignored ("1,2,3" is 1.23), a minus counts at the front but not at the end ("5-" is 5), and
// periods are dropped as thousands separators.
TEST(NumEditRulesTable, TextToValue) {
    const std::pair<const char*, double> cases[] = {{"-", 0},    {"12a3", 123}, {"1,2,3", 1.23}, {"5-", 5},
                                                    {"-1.234,50", -1234.5}, {"", 0}, {"-0,00", 0}, {"12,5", 12.5}};
    for (const char* locale : {"C.UTF-8", testes::kLocaleDasPlantas}) {
        // a weight typed with the comma reads the same whatever the locale the host set
        testes::ProcessLocale in(locale);
        // Skipping returns from the test, but the C.UTF-8 round has run by then, and the guard's
        // destructor still restores the locale.
        SKIP_WITHOUT_LOCALE(in);
        for (auto [text, value] : cases)
            EXPECT_DOUBLE_EQ(NumEditRules::TextToValue(U16(text), u','), value) << text << " under " << locale;
    }
}

// One form serves all the rows, so each row sets the decimals, text, selection and beep count
// again.
TEST_F(NumEditTest, SameTableWithRealKeys) {
    for (const KeyCase& c : kCases) {
        form->Num->SetDecimals(static_cast<std::uint8_t>(c.decimals));
        // The focus comes before the selection: entering the field selects everything, which would
        // undo the row's caret.
        form->Num->SetFocus();
        form->Num->SetText(c.text);
        form->Num->SetSelStart(c.selStart);
        form->Num->SetSelLength(c.selLength);
        beeps = 0;
        Qt::KeyboardModifiers mods;
        Qt::Key k = QtKeyOf(c.key, mods);
        QTest::keyClick(QApplication::focusWidget(), k, mods);
        EXPECT_EQ(form->Num->Text(), c.expectText) << c.name;
        EXPECT_EQ(Line()->cursorPosition(), c.expectCaret) << c.name;
        EXPECT_EQ(beeps > 0, c.beep) << c.name;
    }
}

// A minus on a text as long as the edit allows would make the edit cut the last digit: it beeps instead.
TEST_F(NumEditTest, MinusOnAFullTextBeeps) {
    // "12345" already fills the five characters, so a minus would need a sixth.
    form->Num->SetMaxLength(5);
    form->Num->SetDecimals(0);
    form->Num->SetFocus();
    form->Num->SetText("12345");
    form->Num->SetSelStart(0);
    beeps = 0;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus);
    EXPECT_EQ(form->Num->Text(), "12345");
    EXPECT_EQ(beeps, 1);
    // Four digits leave room for the sign: "-1234" is exactly five characters. The second minus
    // shortens the text, so the limit doesn't stop it.
    form->Num->SetText("1234");
    form->Num->SetSelStart(4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus);
    EXPECT_EQ(form->Num->Text(), "-1234");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus);
    EXPECT_EQ(form->Num->Text(), "1234");
}

// The same value has two forms: the painted one, with thousands separators when they are on, and
// the plain one that is edited while the field has the focus.
TEST_F(NumEditTest, FocusedTextAndPaintedText) {
    TNumEdit* n = form->Num;
    n->SetValue(1234.5);
    form->Other->SetFocus();
    EXPECT_EQ(n->DisplayText(), "1.234,50");
    n->SetShowSeparator(false);
    EXPECT_EQ(n->DisplayText(), "1234,50");
    n->SetShowSeparator(true);
    n->SetFocus();
    EXPECT_EQ(n->Text(), "1234,50");
    EXPECT_EQ(n->SelLength(), 7) << "entering selects everything";
    // typing over the selection, then a separator in the middle
    QTest::keyClicks(QApplication::focusWidget(), "12345");
    // Home and two Rights put the caret after "12" in "12345"; the period then acts as the comma
    // and the decimals are cut to two, leaving "12,34".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Period);
    EXPECT_EQ(n->Text(), "12,34");
    EXPECT_DOUBLE_EQ(n->Value(), 12.34);

    // a code field with no decimals shows 0 for an empty text
    n->SetDecimals(0);
    n->SetText("");
    EXPECT_EQ(n->DisplayText(), "0");
}

// Leaving by Tab with a value outside 1 to 10 must keep the focus and hold back OnExit. The steps
// build on each other: each starts from the value and focus the one before left.
TEST_F(NumEditTest, RangeCheckOnExit) {
    TNumEdit* n = form->Num;
    n->SetMinValue(1);
    n->SetMaxValue(10);
    int exits = 0;
    n->OnExit = [&](TObject*) { ++exits; };
    // One value below the minimum and one above the maximum.
    for (double bad : {0.0, 11.0}) {
        n->SetFocus();
        n->SetValue(bad);
        beeps = 0;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(beeps, 1) << bad;
        EXPECT_EQ(exits, 0) << bad;
        EXPECT_TRUE(n->Focused()) << "the focus stays while out of range";
        // The refused text is left wholly selected, so the next digit typed replaces it.
        EXPECT_EQ(n->SelLength(), static_cast<int>(n->Text().size()));
    }
    // The field still holds 11 and the focus from the loop's last round, so the next Tab is
    // refused again, now through the handler.
    int outOfRange = 0;
    n->OnOutOfRange = [&](TObject* s) {
        EXPECT_EQ(s, n);
        ++outOfRange;
    };
    beeps = 0;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(outOfRange, 1);
    EXPECT_EQ(beeps, 0) << "the handler replaces the beep";

    // 10 is the maximum itself: the limits belong to the range.
    n->SetValue(10);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(form->Other->Focused());

    // Minimum and maximum both 0 turn the check off, so even -99999 may leave.
    n->SetMinValue(0);
    n->SetMaxValue(0);
    n->SetFocus();
    n->SetValue(-99999);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(exits, 2) << "no range: every value passes";
}

TEST_F(NumEditTest, ClickSelectsAllThenPlacesTheCaret) {
    TNumEdit* n = form->Num;
    n->SetValue(123.45);
    // The field must start without the focus, since it is the click that brings the focus in that
    // selects all six characters of "123,45".
    form->Other->SetFocus();
    QTest::mouseClick(Line(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    EXPECT_TRUE(n->Focused());
    EXPECT_EQ(n->SelLength(), 6) << "first click selects the whole text";
    QTest::mouseClick(Line(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    EXPECT_EQ(n->SelLength(), 0) << "second click places the caret";
}

namespace {
// Leftmost and rightmost columns, and the darkest grey level, of the text pixels inside the frame.
struct Ink {
    // With no text found, left stays huge and right stays -1, which a test can check before
    // comparing positions.
    int left = 1 << 30, right = -1, darkest = 255;
};
// Grabs the widget as an image and scans it, leaving out three pixels on each side so that the
// frame isn't taken for text. Pixels darker than 200 count as text; darkest is taken over all the
// pixels scanned.
Ink InkOf(QWidget* w) {
    QImage img = w->grab().toImage();
    Ink ink;
    for (int y = 3; y < img.height() - 3; ++y)
        for (int x = 3; x < img.width() - 3; ++x) {
            int g = qGray(img.pixel(x, y));
            if (g < 200) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
            ink.darkest = std::min(ink.darkest, g);
        }
    return ink;
}
} // namespace

TEST_F(NumEditTest, UnfocusedPaintingAlignmentAndGrey) {
    TNumEdit* n = form->Num;
    n->SetValue(5);
    form->Other->SetFocus();
    int width = n->Width();
    Ink right = InkOf(n->Widget());
    ASSERT_GE(right.right, 0) << "the value is painted";
    // The field is 120 wide, so the last text column must lie beyond 108.
    EXPECT_GT(right.right, width - 12) << "right aligned against the right margin";
    EXPECT_LT(right.darkest, 60);

    n->SetAlignment(taLeftJustify);
    Ink left = InkOf(n->Widget());
    EXPECT_LT(left.left, 12);

    n->SetEnabled(false);
    Ink grey = InkOf(n->Widget());
    // clGrayText is grey level 109; the text's darkest pixels sit close to it, far from the enabled black
    EXPECT_GT(grey.darkest, right.darkest + 40) << "a disabled field paints in grey";
    // From level 109 the limit is 134; the margin leaves room for thin strokes blended with the
    // background.
    EXPECT_LE(grey.darkest, qGray(ToQColor(clGrayText).rgb()) + 25);
}

// Here the field's width, not a maximum length, stops the typing.
TEST_F(NumEditTest, TypingStopsWhenTheTextFillsTheField) {
    TNumEdit* n = form->Num;
    n->SetWidth(34);
    n->SetDecimals(0);
    n->SetFocus();
    beeps = 0;
    QTest::keyClicks(QApplication::focusWidget(), "123456789012");
    std::string text = n->Text();
    // How many digits fit depends on the font, so the test asks for at least two, fewer than
    // twelve, and an unbroken run from the first digit.
    EXPECT_GE(text.size(), 2u);
    EXPECT_LT(text.size(), 12u);
    EXPECT_EQ(text, std::string("123456789012").substr(0, text.size()));
    EXPECT_GT(beeps, 0);
    // a wide field takes them all
    n->SetWidth(200);
    // Selecting the old digits lets the new ones replace them; otherwise they would be added to
    // what the narrow field had kept.
    n->SelectAll();
    QTest::keyClicks(QApplication::focusWidget(), "123456789012");
    EXPECT_EQ(n->Text(), "123456789012");
}
