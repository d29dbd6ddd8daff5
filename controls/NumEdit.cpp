/*
 * Joins a Qt line edit to the number rules and paints the number itself while the field is
 * unfocused. The edit's text is the only store of the value: Value() parses it at each call, and
 * the setters write it back in fixed notation. A key press is copied with the text and selection
 * into a NumEditState, judged by NumEditRules, and the result is written back to the widget.
 * Entering reformats and selects the text, and leaving goes through the range check, which can
 * pull the focus back.
 */
#include "controls/NumEdit.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/Services.h"
#include "platform/ui/WidgetBridge.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cstdlib>

namespace controls {

using namespace ui;

// ---------------------------------------------------------------------------------------------------------
// the control

namespace {
// The cast is unchecked: the widget behind the control has to be a QLineEdit.
QLineEdit* Edit(const TNumEdit* e) {
    return static_cast<QLineEdit*>(e->Widget());
}
} // namespace

// Calls SetEditAlignment directly because SetAlignment would return early, FAlignment already
// holding the default. Input methods are off because composed text reaches a Qt widget in an event
// of its own and would bypass KeyPress.
TNumEdit::TNumEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
    SetEditAlignment(FAlignment);
    Edit(this)->setAttribute(Qt::WA_InputMethodEnabled, false);
}

void TNumEdit::SetAlignment(TAlignment a) {
    if (a == FAlignment) return;
    FAlignment = a;
    SetEditAlignment(a);
    if (Focused()) SelectAll();
}

// The value is read before the text is rewritten, and digits dropped here are gone: 1.25 cut to 0
// decimals and set back to 2 ends in .00.
void TNumEdit::SetDecimals(std::uint8_t n) {
    double v = Value();
    FDecimals = n;
    SetText(FixedText(v, n));
    if (Focused()) SelectAll();
    Invalidate();
}

// Only DisplayText reads this flag, so a repaint is enough and the edit's text stays as it is.
void TNumEdit::SetShowSeparator(bool v) {
    if (v == FShowSeparator) return;
    FShowSeparator = v;
    Invalidate();
}

double TNumEdit::Value() const {
    std::string t = Text();
    // Text equal to the control's name counts as 0; parsed as a number, "NumEdit1" would give 1,
    // since letters are skipped.
    if (!Name().empty() && t == Name()) return 0;
    return NumEditRules::TextToValue(Edit(this)->text().toStdU16String(),
                                     static_cast<char16_t>(rtl::FormatSettings().DecimalSeparator));
}

// Value() afterwards returns v as rounded to FDecimals places. The range is not applied here, only
// on exit.
void TNumEdit::SetValue(double v) {
    SetText(FixedText(v, FDecimals));
    if (Focused()) SelectAll();
    Invalidate();
}

std::string TNumEdit::DisplayText() const {
    double v = Value();
    return FShowSeparator ? SeparatedText(v, FDecimals) : FixedText(v, FDecimals);
}

void TNumEdit::KeyPress(Char& key) {
    TCustomEdit::KeyPress(key); // OnKeyPress first
    // A handler that sets the key to 0 has consumed it, so the rules must not see it.
    if (key == 0) return;
    QLineEdit* e = Edit(this);
    NumEditRules rules;
    rules.DecimalSeparator = static_cast<char16_t>(rtl::FormatSettings().DecimalSeparator);
    rules.Decimals = FDecimals;
    rules.MaxLength = MaxLength();
    NumEditState st;
    st.Text = e->text().toStdU16String();
    st.SelStart = SelStart();
    st.SelLength = SelLength();
    NumEditState before = st;
    bool beep = false;
    key = rules.KeyPress(st, key, beep);
    if (st.Text != before.Text) e->setText(QString::fromStdU16String(st.Text));
    // setText moves the cursor to the end, so a changed text needs its caret put back even when
    // the rules left SelStart alone.
    if (st.Text != before.Text || st.SelStart != before.SelStart || st.SelLength != before.SelLength) {
        if (st.SelLength > 0)
            e->setSelection(st.SelStart, st.SelLength);
        else {
            e->deselect();
            e->setCursorPosition(st.SelStart);
        }
    }
    // Without horizontal scrolling the field takes no character once the text fills its width.
    if (key >= 32 && !beep) {
        // Builds the text as it would stand after the key, taking the selection out first because
        // the key replaces it: "123" with the 2 selected and 9 typed is measured as "193".
        QString after = e->text();
        int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        if (e->hasSelectedText()) after.remove(start, static_cast<int>(e->selectedText().size()));
        after.insert(start, QString::fromUcs4(&key, 1));
        if (QFontMetrics(e->font()).horizontalAdvance(after) > TextRoom()) {
            key = 0;
            beep = true;
        }
    }
    if (beep) MessageBeep(0);
}

int TNumEdit::TextRoom() const {
    QLineEdit* e = Edit(this);
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    // initFrom does not fill in the frame width, and the style needs it to work out the room left
    // inside the border.
    opt.lineWidth = BorderStyle() == bsNone ? 0 : e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
    QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    return contents.width() - 2 * 2; // the edit's own text margins
}

// Measures with the same font as KeyPress, which refuses only a text wider than TextRoom(). With
// room 96, a text of 110 needs the field 14 pixels wider, and an exact fit is accepted.
int TNumEdit::TextWidth(const std::string& text) const {
    return QFontMetrics(Edit(this)->font()).horizontalAdvance(ToQString(text));
}

// SelectAll comes last, since SetText changes the selection; the first digit typed then replaces
// the whole number.
void TNumEdit::DoEnter() {
    SetText(FixedText(Value(), FDecimals));
    TCustomEdit::DoEnter();
    SelectAll();
}

void TNumEdit::DoExit() {
    // When the check fails, the inherited exit handling is skipped, because CheckRange has asked
    // for the focus back.
    if (!CheckRange()) return;
    Invalidate();
    TWinControl::DoExit();
}

// Both limits at 0 mean no check; otherwise both count and are inclusive. With 0 and 100, 100
// passes and 150 fails. Set the two together: a minimum of 5 with the maximum left at 0 admits no
// value.
bool TNumEdit::CheckRange() {
    if (FMaxValue == 0 && FMinValue == 0) return true;
    double v = Value();
    if (FMinValue <= v && v <= FMaxValue) return true;
    if (OnOutOfRange)
        Fire(this, OnOutOfRange, this);
    else
        MessageBeep(0);
    SelectAll();
    SetFocus();
    return false;
}

void TNumEdit::GetTextMargins(int& mx, int& my) const {
    int i = BorderStyle() == bsNone ? 0 : 1;
    mx = 1 + i; // the edit's own left margin plus the border
    my = i;
}

// Bordered field 100 wide, text 30 wide: left and right are 2 and 98 and mx is 2, so x is 4 when
// left-aligned, 98 - 30 - 2 - 1 = 65 when right-aligned and (2 + 98 - 30) / 2 = 35 when centred.
int TNumEdit::PaintedTextX() const {
    QLineEdit* e = Edit(this);
    int frame = BorderStyle() == bsNone ? 0 : 2;
    int left = frame, right = e->width() - frame;
    int mx = 0, my = 0;
    GetTextMargins(mx, my);
    int tw = QFontMetrics(e->font()).horizontalAdvance(ToQString(DisplayText()));
    switch (FAlignment) {
    case taLeftJustify:
        return left + mx;
    case taRightJustify:
        return right - tw - mx - 1;
    default:
        return (left + right - tw) / 2;
    }
}

void TNumEdit::Paint() {
    QLineEdit* e = Edit(this);
    QPainter p(e);
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = BorderStyle() == bsNone ? 0 : e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    TColor bg = (Color() == clDefault || Color() == clNone) ? clWindow : Color();
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, ToQColor(bg));
    opt.palette = pal;
    if (BorderStyle() != bsNone) e->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, e);
    int frame = BorderStyle() == bsNone ? 0 : 2;
    QRect r = e->rect().adjusted(frame, frame, -frame, -frame);
    p.fillRect(r, ToQColor(bg));
    int mx = 0, my = 0;
    GetTextMargins(mx, my);
    p.setFont(e->font());
    p.setPen(Enabled() ? ToQColor(Font().Color) : ToQColor(clGrayText));
    QFontMetrics fm(e->font());
    int x = PaintedTextX();
    // the platform draws at the top margin of a client area as high as the text; centre that area here
    int y = r.top() + std::max(my, (r.height() - fm.height()) / 2);
    // Keeps a number that is too wide off the border. drawText takes the baseline, hence the
    // ascent added to y.
    p.setClipRect(r);
    p.drawText(QPoint(x, y + fm.ascent()), ToQString(DisplayText()));
}

bool TNumEdit::WidgetEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::FocusIn:
        // On a click Qt delivers FocusIn before the button press, so the flag carries the reason
        // for the focus over to the next case.
        FClickEntered = static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason;
        return TCustomEdit::WidgetEvent(e);
    case QEvent::MouseButtonPress:
        if (FClickEntered && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            // a click into the unfocused field selects its whole text
            FClickEntered = false;
            // The edit handles the press first, because it places the caret and drops the
            // selection; selecting earlier would be undone. Returning true keeps the press from
            // being handled twice.
            TCustomEdit::WidgetEvent(e);
            BaseEvent(e);
            SelectAll();
            return true;
        }
        FClickEntered = false;
        return TCustomEdit::WidgetEvent(e);
    case QEvent::MouseMove:
        // the press that selected everything must not turn into a drag selection
        if (Edit(this)->hasSelectedText() && SelLength() == static_cast<int>(Text().size())) return true;
        return TCustomEdit::WidgetEvent(e);
    case QEvent::Paint:
        // While focused the line edit draws itself, with caret and selection.
        if (Focused()) return false;
        Paint();
        return true;
    default:
        return TCustomEdit::WidgetEvent(e);
    }
}

} // namespace controls
