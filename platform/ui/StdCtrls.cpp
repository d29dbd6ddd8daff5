/*
 * Builds the standard controls on top of Qt widgets. A constructor creates the Bridge widget,
 * hands it to SetWidget and connects its change signals to the control's events; the other methods
 * cast Widget() back to that same Qt type, so the two must agree. Edits, memos and buttons keep
 * their state mostly in the Qt widget, while a label works from FCaption and a combo box from
 * FItems and push the result out. Changes made by code fire events in edits, memos and check
 * boxes; the combo box raises FUpdating to keep its own changes quiet.
 */
#include "platform/ui/StdCtrls.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/WidgetBridge.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>

namespace ui {

namespace {
// Drops single "&" marks and turns a pair into one "&": "Save && E&xit" becomes "Save & Exit". A
// lone "&" at the end of the text is dropped too.
std::string StripAccel(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
    auto* w = new Bridge<QLabel>(this);
    SetWidget(w);
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w->resize(65, 13);
}

std::string TLabel::DisplayText() const {
    return FShowAccelChar ? StripAccel(FCaption) : FCaption;
}

// Cutting needs a fixed width and a single line, so a label that sizes itself or wraps gets its
// full text instead.
void TLabel::ApplyCaption() {
    auto* l = static_cast<QLabel*>(Widget());
    if (!l) return;
    const QString texto = ToQString(DisplayText());
    if (FEllipsisPosition == epNone || FAutoSize || FWordWrap) {
        l->setText(texto);
        AdjustSize();
        return;
    }
    const QString cortado = l->fontMetrics().elidedText(texto, Qt::ElideRight, l->contentsRect().width());
    l->setText(cortado);
    // The tooltip holds the whole text while it is cut. Once it fits again the control's own hint
    // returns, or nothing when hints are off.
    l->setToolTip(cortado != texto ? texto : ShowHint() ? ToQString(Hint()) : QString());
}

void TLabel::SetEllipsisPosition(TEllipsisPosition p) {
    FEllipsisPosition = p;
    ApplyCaption();
}

// A new width or font moves the cutting point, so the text is cut afresh from FCaption, not from
// the shortened text in the widget. The cutting branch does not resize the label, so this does not
// feed itself.
bool TLabel::WidgetEvent(QEvent* e) {
    if (FEllipsisPosition != epNone && (e->type() == QEvent::Resize || e->type() == QEvent::FontChange)) {
        const bool r = TControl::WidgetEvent(e);
        ApplyCaption();
        return r;
    }
    return TControl::WidgetEvent(e);
}

// Fits the label to its text. A right-justified label keeps its right edge: at x 100 and width 65
// the edge is 165, so a text 40 wide moves it to x 125.
void TLabel::AdjustSize() {
    auto* l = static_cast<QLabel*>(Widget());
    if (!l || !FAutoSize || FWordWrap) return;
    QSize s = l->sizeHint();
    if (FAlignment == taRightJustify) {
        int right = l->x() + l->width();
        l->setGeometry(right - s.width(), l->y(), s.width(), s.height());
    } else {
        l->resize(s);
    }
}

// The base runs first because sizeHint is measured with the widget's current font.
void TLabel::ApplyFont() {
    TControl::ApplyFont();
    AdjustSize();
}

void TLabel::SetAlignment(TAlignment a) {
    FAlignment = a;
    auto* l = static_cast<QLabel*>(Widget());
    Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    l->setAlignment(h | Qt::AlignTop);
}

void TLabel::SetAutoSize(bool v) {
    FAutoSize = v;
    AdjustSize();
}

void TLabel::SetWordWrap(bool v) {
    FWordWrap = v;
    static_cast<QLabel*>(Widget())->setWordWrap(v);
}

void TLabel::SetTransparent(bool v) {
    FTransparent = v;
    // The label fills its background only when it is opaque and has a colour of its own; with
    // clDefault the parent shows through.
    Widget()->setAutoFillBackground(!v && Color() != clDefault);
}

void TLabel::SetShowAccelChar(bool v) {
    FShowAccelChar = v;
    ApplyCaption();
}

void TLabel::ApplyColor() {
    if (FTransparent) return;
    TControl::ApplyColor();
}

// ---------------------------------------------------------------------------------------------------------
TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    auto* w = new Bridge<QLineEdit>(this);
    SetWidget(w);
    w->resize(121, 21);
    // textChanged also comes from setText, so a new text set by code marks the edit as modified
    // and runs OnChange just as typing does.
    QObject::connect(w, &QLineEdit::textChanged, [this](const QString&) {
        FModified = true;
        Change();
    });
}

// Virtual so that a descendant can act on a new text before or instead of the event. FModified is
// already true here, so an OnChange handler that wants it cleared can do so.
void TCustomEdit::Change() {
    Fire(this, OnChange, this);
}

std::string TCustomEdit::Caption() const {
    auto* e = static_cast<QLineEdit*>(Widget());
    return e ? FromQString(e->text()) : std::string();
}

void TCustomEdit::SetCaption(const std::string& s) {
    auto* e = static_cast<QLineEdit*>(Widget());
    if (!e) return;
    QString q = ToQString(s);
    // setText would move the caret and drop the selection and undo history, so an equal text is
    // left alone.
    if (q != e->text()) e->setText(q);
}

// With a selection this is its left end, wherever the caret is: after dragging from 2 to 5 the
// caret is at 5 and the result is 2.
int TCustomEdit::SelStart() const {
    auto* e = static_cast<QLineEdit*>(Widget());
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

void TCustomEdit::SetSelStart(int pos) {
    auto* e = static_cast<QLineEdit*>(Widget());
    e->deselect();
    e->setCursorPosition(pos);
}

int TCustomEdit::SelLength() const {
    auto* e = static_cast<QLineEdit*>(Widget());
    return e->hasSelectedText() ? static_cast<int>(e->selectedText().size()) : 0;
}

void TCustomEdit::SetSelLength(int len) {
    auto* e = static_cast<QLineEdit*>(Widget());
    // The start is read before deselecting, because afterwards SelStart would give the caret. With
    // 2 to 5 selected and the caret at 5, a length of 0 puts the caret at 2, and a length of 4
    // selects 2 to 6.
    int start = SelStart();
    if (len <= 0) {
        e->deselect();
        e->setCursorPosition(start);
    } else {
        e->setSelection(start, len);
    }
}

std::string TCustomEdit::SelText() const {
    return FromQString(static_cast<QLineEdit*>(Widget())->selectedText());
}
void TCustomEdit::SelectAll() {
    static_cast<QLineEdit*>(Widget())->selectAll();
}
void TCustomEdit::ClearSelection() {
    static_cast<QLineEdit*>(Widget())->del();
}
bool TCustomEdit::ReadOnly() const {
    return static_cast<QLineEdit*>(Widget())->isReadOnly();
}
void TCustomEdit::SetReadOnly(bool v) {
    static_cast<QLineEdit*>(Widget())->setReadOnly(v);
}

// Zero or less means no limit of our own: the widget gets 32767, QLineEdit's default, while
// MaxLength() still returns the number given. A limit below the current length cuts the text at
// once.
void TCustomEdit::SetMaxLength(int n) {
    FMaxLength = n;
    static_cast<QLineEdit*>(Widget())->setMaxLength(n > 0 ? n : 32767);
}

void TCustomEdit::SetBorderStyle(TBorderStyle b) {
    FBorderStyle = b;
    static_cast<QLineEdit*>(Widget())->setFrame(b != bsNone);
}

void TCustomEdit::SetEditAlignment(TAlignment a) {
    Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    static_cast<QLineEdit*>(Widget())->setAlignment(h | Qt::AlignVCenter);
}

// Selecting comes before the base call, so anything the base sets off can still change the
// selection.
void TCustomEdit::DoEnter() {
    if (FAutoSelect) SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::SetColor(TColor c) {
    TControl::SetColor(c);
}

// Goes through the helper shared with TMemo and does not call TControl::ApplyColor.
void TCustomEdit::ApplyColor() {
    PaintTextBase(Widget(), Color());
}

// ---------------------------------------------------------------------------------------------------------
TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner) {
    auto* w = new Bridge<QPlainTextEdit>(this);
    SetWidget(w);
    w->resize(185, 89);
    // Tab moves to the next control, as in a single-line edit, instead of typing a tab character.
    w->setTabChangesFocus(true);
    // setPlainText raises this signal too, so SetCaption, SetLines and Clear run OnChange; unlike
    // in TCustomEdit, there is no check for an equal text.
    QObject::connect(w, &QPlainTextEdit::textChanged, [this] { Fire(this, OnChange, this); });
}

// Qt separates lines with LF alone; callers get CR LF, which SetCaption turns back.
std::string TMemo::Caption() const {
    auto* m = static_cast<QPlainTextEdit*>(Widget());
    if (!m) return "";
    std::string s = FromQString(m->toPlainText());
    return rtl::StringReplace(s, "\n", "\r\n");
}

void TMemo::SetCaption(const std::string& s) {
    // CR LF must go first: replacing lone CRs first would turn "a\r\nb" into "a\n\nb", with an
    // extra empty line.
    std::string t = rtl::StringReplace(s, "\r\n", "\n");
    t = rtl::StringReplace(t, "\r", "\n");
    static_cast<QPlainTextEdit*>(Widget())->setPlainText(ToQString(t));
}

rtl::TStringList TMemo::Lines() const {
    rtl::TStringList l;
    auto* m = static_cast<QPlainTextEdit*>(Widget());
    // An empty document still has one block, so without this check an empty memo would report one
    // empty line. A text ending in a line break does give a last empty line: "a\n" yields "a" and
    // "".
    if (m->toPlainText().isEmpty()) return l;
    for (QTextBlock b = m->document()->firstBlock(); b.isValid(); b = b.next())
        l.Add(FromQString(b.text()));
    return l;
}

// Breaks go between lines and not after the last, so no empty line is added. A list with a single
// empty line becomes an empty text, which Lines() reads back as no lines.
void TMemo::SetLines(const rtl::TStringList& lines) {
    std::string s;
    for (int i = 0; i < lines.Count(); ++i) {
        if (i) s += "\n";
        s += lines[i];
    }
    SetCaption(s);
}

bool TMemo::ReadOnly() const {
    return static_cast<QPlainTextEdit*>(Widget())->isReadOnly();
}
void TMemo::SetReadOnly(bool v) {
    static_cast<QPlainTextEdit*>(Widget())->setReadOnly(v);
}

void TMemo::SetWordWrap(bool v) {
    FWordWrap = v;
    static_cast<QPlainTextEdit*>(Widget())->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetBorderStyle(TBorderStyle b) {
    FBorderStyle = b;
    static_cast<QPlainTextEdit*>(Widget())->setFrameShape(b == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

int TMemo::SelStart() const {
    return static_cast<QPlainTextEdit*>(Widget())->textCursor().position();
}

void TMemo::SetSelStart(int pos) {
    auto* m = static_cast<QPlainTextEdit*>(Widget());
    // textCursor() returns a copy, so the move has no effect until setTextCursor hands it back.
    // Setting the position also drops the selection.
    QTextCursor c = m->textCursor();
    c.setPosition(pos);
    m->setTextCursor(c);
}

void TMemo::SelectAll() {
    static_cast<QPlainTextEdit*>(Widget())->selectAll();
}

void TMemo::SetColor(TColor c) {
    TControl::SetColor(c);
}

void TMemo::ApplyColor() {
    PaintTextBase(Widget(), Color());
}

// ---------------------------------------------------------------------------------------------------------
TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
    auto* w = new Bridge<QCheckBox>(this);
    SetWidget(w);
    w->resize(97, 17);
    // toggled comes only on a real change, so setting the value the box already has runs nothing.
    // Checked() already gives the new value inside Click.
    QObject::connect(w, &QCheckBox::toggled, [this](bool) { Click(); });
}

bool TCheckBox::Checked() const {
    return static_cast<QCheckBox*>(Widget())->isChecked();
}
void TCheckBox::SetChecked(bool v) {
    static_cast<QCheckBox*>(Widget())->setChecked(v);
}
void TCheckBox::ApplyCaption() {
    static_cast<QCheckBox*>(Widget())->setText(ToQString(FCaption));
}

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
    auto* w = new Bridge<QRadioButton>(this);
    SetWidget(w);
    w->resize(113, 17);
    w->setAutoExclusive(true);
    // Choosing a button among its siblings toggles two of them, the old one off and the new one
    // on. Reacting to the "on" alone gives one Click per choice.
    QObject::connect(w, &QRadioButton::toggled, [this](bool on) {
        if (on) Click();
    });
}

bool TRadioButton::Checked() const {
    return static_cast<QRadioButton*>(Widget())->isChecked();
}
void TRadioButton::SetChecked(bool v) {
    static_cast<QRadioButton*>(Widget())->setChecked(v);
}
void TRadioButton::ApplyCaption() {
    static_cast<QRadioButton*>(Widget())->setText(ToQString(FCaption));
}

// ---------------------------------------------------------------------------------------------------------
TComboBox::TComboBox(TComponent* AOwner, TComboBoxStyle style) : TWinControl(AOwner), FStyle(style) {
    auto* w = new Bridge<QComboBox>(this);
    SetWidget(w);
    w->resize(145, 21);
    if (style == csDropDown || style == csSimple)
        w->setEditable(true);
    else // its list as a box made editable first has it: there for the routing below, with a scroll bar when long
        w->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Enter in the typing field must not add the text to Qt's list, or its indexes would no longer
    // match FItems.
    w->setInsertPolicy(QComboBox::NoInsert);
    // Runs after setEditable, when the typing field of an editable box exists.
    RouteInnerWidgets();
    // activated reports the user's choice, even of the item already selected, and not a change of
    // index by code. OnSelect runs before OnChange.
    QObject::connect(w, &QComboBox::activated, [this](int) {
        if (FUpdating) return;
        Fire(this, OnSelect, this);
        Fire(this, OnChange, this);
    });
    QObject::connect(w, &QComboBox::currentTextChanged, [this, w](const QString&) {
        // This signal also follows a pick from the list and changes by code. setText clears the
        // field's modified flag and typing sets it, so a pick reaches OnChange through activated
        // alone and is not reported twice.
        if (FUpdating || !w->isEditable() || !w->lineEdit() || !w->lineEdit()->isModified()) return;
        Fire(this, OnChange, this);
    });
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
    FItems = items;
    Rebuild();
}

void TComboBox::AddItem(const std::string& item) {
    FItems.push_back(item);
    // Inserting can make Qt change the current item and text, and the flag keeps that from
    // reaching the events.
    FUpdating = true;
    static_cast<QComboBox*>(Widget())->addItem(ToQString(item));
    FUpdating = false;
}

void TComboBox::ClearItems() {
    FItems.clear();
    Rebuild();
}

// Keeps the selection on the same item. With item 2 selected, deleting 0 selects 1, deleting 2
// clears the selection, and deleting 3 leaves it at 2. An index out of range is ignored; in an
// editable box, typed text that matches no selected item is lost.
void TComboBox::DeleteItem(int index) {
    if (index < 0 || index >= ItemCount()) return;
    int cur = ItemIndex();
    FItems.erase(FItems.begin() + index);
    Rebuild();
    if (cur == index)
        SetItemIndex(-1);
    else
        SetItemIndex(cur > index ? cur - 1 : cur);
}

// Refills the widget from FItems and leaves nothing selected; callers that want the selection kept
// must read it before and set it after.
void TComboBox::Rebuild() {
    auto* w = static_cast<QComboBox*>(Widget());
    FUpdating = true;
    QString text = w->currentText();
    w->clear();
    for (const auto& s : FItems)
        w->addItem(ToQString(s));
    // Qt selects the first item added to an empty box, so the selection is cleared after filling.
    w->setCurrentIndex(-1);
    if (w->isEditable()) w->setEditText(QString());
    FUpdating = false;
    (void)text;
}

int TComboBox::ItemIndex() const {
    auto* w = static_cast<QComboBox*>(Widget());
    int i = w->currentIndex();
    // Typing leaves Qt's index on the item picked last. After picking "Red" and typing "Redd" the
    // text no longer matches, so the answer is -1.
    if (i >= 0 && w->isEditable() && w->currentText() != w->itemText(i)) return -1;
    return i;
}

void TComboBox::SetItemIndex(int index) {
    auto* w = static_cast<QComboBox*>(Widget());
    FUpdating = true;
    // An index outside the list counts as -1 and empties the typing field as well.
    if (index < 0 || index >= ItemCount()) {
        w->setCurrentIndex(-1);
        if (w->isEditable()) w->setEditText(QString());
    } else {
        w->setCurrentIndex(index);
    }
    FUpdating = false;
}

std::string TComboBox::Caption() const {
    return FromQString(static_cast<QComboBox*>(Widget())->currentText());
}

void TComboBox::SetCaption(const std::string& s) {
    auto* w = static_cast<QComboBox*>(Widget());
    FUpdating = true;
    if (w->isEditable())
        w->setEditText(ToQString(s));
    else
        w->setCurrentIndex(w->findText(ToQString(s)));
    FUpdating = false;
}

// setEditable creates or removes the typing field, so the index is read before it, the inner
// widgets are routed again after it, and the selection is set last. Typed text that matches no
// selected item is lost.
void TComboBox::SetStyle(TComboBoxStyle s) {
    FStyle = s;
    auto* w = static_cast<QComboBox*>(Widget());
    int idx = ItemIndex();
    FUpdating = true;
    w->setEditable(s == csDropDown || s == csSimple);
    FUpdating = false;
    RouteInnerWidgets();
    SetItemIndex(idx);
}

void TComboBox::SetDropDownCount(int n) {
    FDropDownCount = n;
    static_cast<QComboBox*>(Widget())->setMaxVisibleItems(n);
}

void TComboBox::DropDown() {
    static_cast<QComboBox*>(Widget())->showPopup();
}

void TComboBox::CloseUp() {
    static_cast<QComboBox*>(Widget())->hidePopup();
    Fire(this, OnCloseUp, this);
}

bool TComboBox::SetTextProperty(const std::string& property, const std::string& value) {
    if (rtl::SameText(property, "Items")) {
        rtl::TStringList l;
        l.SetText(value);
        std::vector<std::string> items;
        for (int i = 0; i < l.Count(); ++i)
            items.push_back(l[i]);
        // The selection is kept by position, so a translated list keeps the user's choice: index 1
        // of "Sim", "Não" stays 1 in "Yes", "No". A shorter list may clear it. OnChange does not
        // run.
        int idx = ItemIndex();
        SetItems(items);
        SetItemIndex(idx);
        return true;
    }
    return TWinControl::SetTextProperty(property, value);
}

bool TComboBox::GetTextProperty(const std::string& property, std::string& value) const {
    if (rtl::SameText(property, "Items")) {
        rtl::TStringList l;
        for (const auto& s : FItems)
            l.Add(s);
        value = l.Text();
        return true;
    }
    return TWinControl::GetTextProperty(property, value);
}

void TComboBox::SetColor(TColor c) {
    TControl::SetColor(c);
    if (!Widget() || c == clDefault || c == clNone) return;
    // Works on the palette as the base call left it, changing just the text background and the
    // button face; the default colours stop above and keep the base's result.
    QPalette p = Widget()->palette();
    p.setColor(QPalette::Base, ToQColor(c));
    p.setColor(QPalette::Button, ToQColor(c));
    Widget()->setPalette(p);
}

} // namespace ui
