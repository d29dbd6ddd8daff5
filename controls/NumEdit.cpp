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
// the rules

double NumEditRules::TextToValue(const std::u16string& text, char16_t sep) {
    std::string digits = "0";
    bool hasSep = false;
    for (char16_t c : text) {
        if (c == sep) {
            if (!hasSep) {
                digits += '.';
                hasSep = true;
            }
        } else if (c >= u'0' && c <= u'9') {
            digits += static_cast<char>(c);
        }
    }
    double v = std::strtod(digits.c_str(), nullptr);
    if (digits != "0" && !text.empty() && text[0] == u'-') v = -v;
    return v;
}

namespace {
int Len(const NumEditState& st) {
    return static_cast<int>(st.Text.size());
}
bool WholeSelected(const NumEditState& st) {
    return st.SelLength == Len(st);
}
int SepPos(const NumEditState& st, char16_t sep) {
    auto p = st.Text.find(sep);
    return p == std::u16string::npos ? 0 : static_cast<int>(p) + 1;
}
void Reject(char32_t& key, bool& beep) {
    beep = true;
    key = 0;
}
} // namespace

void NumEditRules::FilterKey(NumEditState& st, char32_t& key, bool& beep) const {
    if (key == U',' || key == U'.') key = DecimalSeparator;
    bool allowed = key == 3 || key == 8 || key == 22 || key == 24 || key == U',' || key == U'-' || key == U'.' ||
                   key == DecimalSeparator || (key >= U'0' && key <= U'9');
    if (!allowed) {
        Reject(key, beep);
        return;
    }
    // nothing may be typed in front of the minus sign
    if (TextToValue(st.Text) < 0 && st.SelStart == 0 && st.SelLength == 0 && key != U'-') {
        Reject(key, beep);
        return;
    }
    if (key == DecimalSeparator && Decimals == 0) Reject(key, beep);
}

void NumEditRules::ToggleSign(NumEditState& st, char32_t& key, bool& beep) const {
    if (WholeSelected(st)) return; // the minus replaces the selection as typed
    int caret = st.SelStart;
    int before = Len(st);
    double v = TextToValue(st.Text);
    if (v > 0 && MaxLength > 0 && before >= MaxLength) {
        Reject(key, beep); // the edit would cut the last digit to make room
        return;
    }
    if (v > 0)
        st.Text.insert(st.Text.begin(), u'-');
    else if (v < 0)
        st.Text.erase(0, 1);
    caret += Len(st) - before;
    if (caret < 0) caret = 0;
    if (caret > Len(st)) caret = Len(st);
    st.SelStart = caret;
    st.SelLength = 0;
    key = 0;
}

void NumEditRules::PlaceDecimalSeparator(NumEditState& st, char32_t& key) const {
    int n = Len(st);
    int p = SepPos(st, DecimalSeparator);
    bool whole = WholeSelected(st);
    if (p > 0 && !whole) {
        st.SelStart = p;
        st.SelLength = 0;
        key = 0;
        return;
    }
    if (!whole && st.SelStart + Decimals < n) {
        int caret = st.SelStart;
        st.Text.resize(static_cast<size_t>(caret + Decimals));
        st.SelStart = caret;
        st.SelLength = 0;
    }
}

void NumEditRules::LimitDecimals(NumEditState& st, char32_t& key, bool& beep) const {
    int n = Len(st);
    int p = SepPos(st, DecimalSeparator);
    if (!(p > 0 && st.SelStart >= p && n - p >= Decimals && st.SelLength == 0)) return;
    // Only a digit needs room: editing keys (backspace, copy, cut, paste) never cost a digit.
    bool digit = key >= U'0' && key <= U'9';
    if (st.SelStart < n) {
        if (!digit) return;
        int caret = st.SelStart;
        st.Text.pop_back();
        st.SelStart = caret;
        return;
    }
    if (digit) Reject(key, beep);
}

char32_t NumEditRules::KeyPress(NumEditState& st, char32_t key, bool& beep) const {
    beep = false;
    if (key != 0) FilterKey(st, key, beep);
    if (key == U'-') ToggleSign(st, key, beep);
    if (key != 0 && key == DecimalSeparator) PlaceDecimalSeparator(st, key);
    if (key != 0) LimitDecimals(st, key, beep);
    return key;
}

void NumEditRules::ApplyEditKey(NumEditState& st, char32_t key, int maxLength) {
    if (key == 8) {
        if (st.SelLength > 0) {
            st.Text.erase(static_cast<size_t>(st.SelStart), static_cast<size_t>(st.SelLength));
        } else if (st.SelStart > 0) {
            st.Text.erase(static_cast<size_t>(st.SelStart - 1), 1);
            --st.SelStart;
        }
        st.SelLength = 0;
        return;
    }
    if (key < 32 || key > 0xFFFF) return;
    if (maxLength > 0 && Len(st) - st.SelLength + 1 > maxLength) return;
    st.Text.erase(static_cast<size_t>(st.SelStart), static_cast<size_t>(st.SelLength));
    st.Text.insert(st.Text.begin() + st.SelStart, static_cast<char16_t>(key));
    ++st.SelStart;
    st.SelLength = 0;
}

bool NumEditRules::Type(NumEditState& st, char32_t key) const {
    bool beep = false;
    char32_t k = KeyPress(st, key, beep);
    if (k) ApplyEditKey(st, k, MaxLength);
    return !beep;
}

std::string FixedText(double value, int decimals) {
    if (value == 0) value = 0; // no "-0"
    return rtl::FormatFixed(value, decimals);
}

std::string SeparatedText(double value, int decimals) {
    if (value == 0) value = 0;
    return rtl::FormatNumber(value, decimals);
}

// ---------------------------------------------------------------------------------------------------------
// the control

namespace {
QLineEdit* Edit(const TNumEdit* e) {
    return static_cast<QLineEdit*>(e->Widget());
}
} // namespace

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

void TNumEdit::SetDecimals(std::uint8_t n) {
    double v = Value();
    FDecimals = n;
    SetText(FixedText(v, n));
    if (Focused()) SelectAll();
    Invalidate();
}

void TNumEdit::SetShowSeparator(bool v) {
    if (v == FShowSeparator) return;
    FShowSeparator = v;
    Invalidate();
}

double TNumEdit::Value() const {
    std::string t = Text();
    if (!Name().empty() && t == Name()) return 0;
    return NumEditRules::TextToValue(Edit(this)->text().toStdU16String(),
                                     static_cast<char16_t>(rtl::FormatSettings().DecimalSeparator));
}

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
        QString after = e->text();
        int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        if (e->hasSelectedText()) after.remove(start, static_cast<int>(e->selectedText().size()));
        after.insert(start, QString::fromUcs4(&key, 1));
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.rect = e->rect();
        opt.lineWidth = BorderStyle() == bsNone ? 0 : e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
        QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        int room = contents.width() - 2 * 2; // the edit's own text margins
        if (QFontMetrics(e->font()).horizontalAdvance(after) > room) {
            key = 0;
            beep = true;
        }
    }
    if (beep) MessageBeep(0);
}

void TNumEdit::DoEnter() {
    SetText(FixedText(Value(), FDecimals));
    TCustomEdit::DoEnter();
    SelectAll();
}

void TNumEdit::DoExit() {
    if (!CheckRange()) return;
    Invalidate();
    TWinControl::DoExit();
}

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
    p.setClipRect(r);
    p.drawText(QPoint(x, y + fm.ascent()), ToQString(DisplayText()));
}

bool TNumEdit::WidgetEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::FocusIn:
        FClickEntered = static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason;
        return TCustomEdit::WidgetEvent(e);
    case QEvent::MouseButtonPress:
        if (FClickEntered && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            // a click into the unfocused field selects its whole text
            FClickEntered = false;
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
        if (Focused()) return false;
        Paint();
        return true;
    default:
        return TCustomEdit::WidgetEvent(e);
    }
}

} // namespace controls
