#include "platform/ui/DateEdit.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/Services.h"
#include "platform/ui/Translation.h"
#include "platform/ui/WidgetBridge.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

namespace ui {

namespace {

QDate ToQDate(rtl::TDateTime d) {
    int y = 0, m = 0, dd = 0;
    rtl::DecodeDate(d, y, m, dd);
    return QDate(y, m, dd);
}

// A small drop-down arrow for the calendar button.
QIcon CalendarIcon() {
    QPixmap px(12, 12);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    const QPointF arrow[] = {{2, 4}, {10, 4}, {6, 9}};
    p.drawPolygon(arrow, 3);
    p.end();
    return QIcon(px);
}

} // namespace

struct TDateEdit::Impl {
    QLineEdit* Edit = nullptr;
    DateEditState Last;     // the text as this control last set it, with the run of keys typed
    bool Adjusting = false; // the control itself is changing the text
    bool ClickEntered = false; // the focus came with a mouse press not yet seen
    bool EntryPress = false;   // the button of the press that entered the field is still down
    QPointer<QCalendarWidget> Calendar;
};

TDateEdit::TDateEdit(TComponent* AOwner, TDateEditKind kind)
    : TWinControl(AOwner), FImpl(std::make_unique<Impl>()), FRules(kind) {
    auto* w = new Bridge<QLineEdit>(this);
    SetWidget(w);
    FImpl->Edit = w;
    w->resize(kind == dkDate ? 90 : 130, 21);
    QAction* open = w->addAction(CalendarIcon(), QLineEdit::TrailingPosition);
    open->setToolTip(QString());
    QObject::connect(open, &QAction::triggered, [this] { Dispatch(this, [this] { DropDown(); }); });
    // Text changed by other ways than keys (the edit's own menu, a middle-click paste): a whole date is
    // shown as the mask holds it, anything else is undone.
    QObject::connect(w, &QLineEdit::textEdited, [this](const QString& t) {
        if (FImpl->Adjusting) return;
        Dispatch(this, [&] {
            rtl::TDateTime d = 0;
            DateEditState st{FImpl->Last.Text, FImpl->Edit->cursorPosition(), 0};
            if (FRules.Parse(FromQString(t), d)) st = DateEditState{FRules.Format(d), 0, 0};
            SetState(st);
        });
    });
    SetKind(kind);
}

TDateEdit::~TDateEdit() {
    if (FImpl->Calendar) delete FImpl->Calendar.data();
}

void TDateEdit::SetKind(TDateEditKind k) {
    FRules.Kind = k;
    if (k == dkDate) FValue = rtl::DateOf(FValue);
    ShowValue();
}

std::string TDateEdit::Caption() const {
    return FromQString(FImpl->Edit->text());
}

DateEditState TDateEdit::State() const {
    const QLineEdit* e = FImpl->Edit;
    DateEditState st;
    st.Text = FromQString(e->text());
    st.SelStart = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    st.SelLength = e->hasSelectedText() ? static_cast<int>(e->selectedText().size()) : 0;
    st.Run = FImpl->Last.Run;
    st.RunCaret = FImpl->Last.RunCaret;
    st.RunBase = FImpl->Last.RunBase;
    st.RunPart = FImpl->Last.RunPart;
    return st;
}

void TDateEdit::SetState(const DateEditState& st) {
    QLineEdit* e = FImpl->Edit;
    FImpl->Last = st;
    FImpl->Adjusting = true;
    if (e->text() != ToQString(st.Text)) e->setText(ToQString(st.Text));
    const int n = static_cast<int>(st.Text.size());
    const int start = std::clamp(st.SelStart, 0, n);
    if (st.SelLength > 0)
        e->setSelection(start, std::min(st.SelLength, n - start));
    else {
        e->deselect();
        e->setCursorPosition(start);
    }
    FImpl->Adjusting = false;
}

void TDateEdit::ShowValue(int caret) {
    SetState(DateEditState{FRules.Format(FValue), caret, 0});
}

void TDateEdit::SetValue(rtl::TDateTime d) {
    int y, m, dd, h, n, s, ms;
    rtl::DecodeDateTime(d, y, m, dd, h, n, s, ms);
    d = FRules.Kind == dkDate ? rtl::EncodeDate(y, m, dd) : rtl::EncodeDateTime(y, m, dd, h, n, s); // whole seconds
    const bool changed = d != FValue;
    FValue = d;
    ShowValue();
    if (changed) Fire(this, OnChange, this);
}

void TDateEdit::SetDate(rtl::TDateTime d) {
    SetValue(d);
}

bool TDateEdit::Commit(bool keepText) {
    DateEditState st = State();
    const rtl::TDateTime today = LocalNow();
    FRules.Finish(st, today);
    const std::string text = st.Text;
    const std::string kept = FRules.Format(FValue);
    if (text == kept) {
        if (Caption() != text) ShowValue();
        return true;
    }
    rtl::TDateTime d = 0;
    const bool date = FRules.Commit(text, d);
    if (date && DateEditRules::NearToday(d, today)) {
        SetValue(d);
        return true;
    }
    if (keepText) {
        SetState(DateEditState{text, 0, FRules.Length()});
        if (CanFocus() && !Focused()) SetFocus();
    } else {
        ShowValue();
    }
    const std::string anterior = " O valor anterior (" + kept + ") foi mantido.";
    if (date)
        MessageDlg("\"" + FRules.Format(d) + "\": o ano está a mais de 100 anos da data de hoje." + anterior, mtError,
                   {mbOK});
    else
        MessageDlg("\"" + text + "\" não é uma data " + (FRules.Kind == dkDate ? "" : "e hora ") + "válida." + anterior,
                   mtError, {mbOK});
    return false;
}

bool TDateEdit::TakePendingEdit() {
    return Commit(true);
}

void TDateEdit::DoEnter() {
    TWinControl::DoEnter();
    FImpl->Edit->selectAll();
}

void TDateEdit::DoExit() {
    Commit();
    TWinControl::DoExit();
}

bool TDateEdit::WidgetEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::FocusIn:
        FImpl->ClickEntered = static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason;
        return TWinControl::WidgetEvent(e);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
            (FImpl->ClickEntered || e->type() == QEvent::MouseButtonDblClick)) {
            // the click that enters the field, and a double click, select the whole text wherever they fall
            FImpl->EntryPress = FImpl->ClickEntered;
            FImpl->ClickEntered = false;
            TWinControl::WidgetEvent(e);
            BaseEvent(e);
            FImpl->Edit->selectAll();
            return true;
        }
        FImpl->ClickEntered = false;
        return TWinControl::WidgetEvent(e);
    case QEvent::MouseMove:
        // the press that selected everything does not turn into a drag selection
        if (FImpl->EntryPress) return true;
        return TWinControl::WidgetEvent(e);
    case QEvent::MouseButtonRelease:
        FImpl->EntryPress = false;
        return TWinControl::WidgetEvent(e);
    case QEvent::KeyPress:
        break;
    default:
        return TWinControl::WidgetEvent(e);
    }
    // the form's preview, the handlers, Tab and the menus' shortcuts first
    if (TWinControl::WidgetEvent(e)) return true;
    auto* ke = static_cast<QKeyEvent*>(e);
    // moving the caret, selecting and copying are the line edit's own
    if (ke->matches(QKeySequence::Copy) || ke->matches(QKeySequence::SelectAll)) return false;
    DateEditState st = State();
    switch (ke->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Commit();
        FImpl->Edit->selectAll();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool accepted = FRules.Step(st, ke->key() == Qt::Key_Up ? 1 : -1);
        SetState(st);
        if (!accepted) MessageBeep();
        return true;
    }
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        FRules.Erase(st, ke->key() == Qt::Key_Backspace);
        SetState(st);
        return true;
    default:
        break;
    }
    if (ke->matches(QKeySequence::Paste)) {
        FRules.Paste(st, FromQString(QGuiApplication::clipboard()->text()));
        SetState(st);
        return true;
    }
    if (ke->matches(QKeySequence::Cut)) {
        FImpl->Edit->copy();
        FRules.Erase(st, false);
        SetState(st);
        return true;
    }
    const QString text = ke->text();
    if (text.size() == 1 && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const char16_t c = text.front().unicode();
        const bool accepted = c < 128 && FRules.Type(st, static_cast<char>(c));
        SetState(st);
        if (!accepted) MessageBeep();
    }
    return true; // nothing else edits the mask
}

void TDateEdit::DropDown() {
    if (!Enabled() || (FImpl->Calendar && FImpl->Calendar->isVisible())) return;
    if (CanFocus() && !Focused()) SetFocus(); // what is typed after the calendar closes goes to the field
    // what is typed into the calendar is a whole date, shown in the field as it is typed
    SetState(DateEditState{FRules.Format(FValue), 0, FRules.Length()});
    auto* c = new QCalendarWidget(nullptr);
    c->setWindowFlags(Qt::Popup);
    c->setAttribute(Qt::WA_DeleteOnClose);
    c->setGridVisible(true);
    c->setDateEditEnabled(false); // typed keys are the field's (CalendarKey)
    const int language = ActiveLanguageNumber();
    c->setLocale(language == 2   ? QLocale(QLocale::Spanish, QLocale::Spain)
                 : language == 3 ? QLocale(QLocale::English, QLocale::UnitedStates)
                                 : QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QDate today = ToQDate(LocalNow());
    c->setDateRange(today.addYears(-100), today.addYears(100));
    c->setSelectedDate(ToQDate(FValue));
    auto choose = [this, c](const QDate& day) {
        if (!day.isValid() || day < c->minimumDate() || day > c->maximumDate()) return;
        Dispatch(this, [&] {
            // the day picked, at the time the field holds
            int y, m, d, h, n, sec, ms;
            rtl::DecodeDateTime(FValue, y, m, d, h, n, sec, ms);
            SetValue(rtl::EncodeDateTime(day.year(), day.month(), day.day(), h, n, sec));
            FImpl->Edit->selectAll();
        });
        c->close();
    };
    QObject::connect(c, &QCalendarWidget::clicked, choose);
    QObject::connect(c, &QCalendarWidget::activated, choose);
    struct Keys : QObject {
        TDateEdit* edit;
        explicit Keys(TDateEdit* e, QObject* parent) : QObject(parent), edit(e) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::KeyPress) return false;
            bool done = false;
            Dispatch(edit, [&] { done = edit->CalendarKey(static_cast<QKeyEvent*>(e)); });
            return done;
        }
    };
    auto* keys = new Keys(this, c);
    c->installEventFilter(keys);
    for (QWidget* w : c->findChildren<QWidget*>())
        w->installEventFilter(keys);
    FImpl->Calendar = c;
    c->move(FImpl->Edit->mapToGlobal(QPoint(0, FImpl->Edit->height())));
    c->show();
    c->setFocus(Qt::PopupFocusReason);
}

bool TDateEdit::CalendarKey(QKeyEvent* e) {
    QCalendarWidget* c = FImpl->Calendar;
    if (!c) return false;
    DateEditState st = State();
    const bool typing = !st.Run.empty() || st.Text != FRules.Format(FValue);
    const QString text = e->text();
    const bool control = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (!typing) return false; // the day selected
        // the date typed, by the field's own rules; one it cannot take is ignored
        rtl::TDateTime d = 0;
        FRules.Finish(st, LocalNow());
        if (FRules.Commit(st.Text, d) && DateEditRules::NearToday(d, LocalNow())) {
            SetValue(d);
            FImpl->Edit->selectAll();
            c->close();
        } else {
            MessageBeep();
        }
        return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true; // the calendar stays where it is
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (typing) {
            FRules.Erase(st, true);
            SetState(st);
        }
        return true;
    case Qt::Key_Escape:
        SetState(DateEditState{FRules.Format(FValue), 0, FRules.Length()}); // nothing typed is taken
        return false;
    default:
        break;
    }
    if (text.size() == 1 && !control && text.front().isPrint()) {
        const char16_t key = text.front().unicode();
        if (key >= 128 || !FRules.Type(st, static_cast<char>(key))) {
            MessageBeep();
            return true;
        }
        SetState(st);
        // the calendar shows the date typed as soon as the text is one
        FRules.Finish(st, LocalNow());
        rtl::TDateTime d = 0;
        if (FRules.Commit(st.Text, d) && DateEditRules::NearToday(d, LocalNow())) c->setSelectedDate(ToQDate(d));
        return true;
    }
    // the calendar's own keys (arrows, pages): what was typed goes
    if (typing) SetState(DateEditState{FRules.Format(FValue), 0, FRules.Length()});
    return false;
}

void TDateEdit::ApplyColor() {
    PaintTextBase(Widget(), Color());
}

} // namespace ui
