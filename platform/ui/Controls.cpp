/*
 * Gives component objects a visible side on Qt widgets: position, alignment, colours, fonts,
 * focus, keys and context menus. A widget event reaches its control through BridgeDeliver and the
 * virtual WidgetEvent, whose result decides whether the widget's own handling still runs. Key and
 * focus events of nested widgets take a second way in, an event filter that hands them to the
 * containing control and marks them with g_routing. Context-menu requests are caught earlier
 * still, by a filter on the Qt application. A control must get its widget through SetWidget in its
 * constructor, and on destruction its owned components go before that widget.
 */
#include "platform/ui/Controls.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/WidgetBridge.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <algorithm>

namespace ui {

// Entry point for events from a bridge widget. A control that is gone or being destroyed gets
// none, and the false result leaves the event to the widget. The result also stays false when the
// handler doesn't run to its end inside Dispatch.
bool BridgeDeliver(BridgeBase* bridge, QEvent* e) {
    TControl* c = bridge->Control;
    if (!c || c->Destroying()) return false;
    bool handled = false;
    Dispatch(c, [&] { handled = c->WidgetEvent(e); });
    return handled;
}

// ---------------------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
    // Qt can't build a widget before the application object exists. This base constructor runs
    // before a subclass constructor creates its widget, so the check belongs here.
    EnsureQApplication();
}

// The order matters: owned components go while the widget still exists, then the parent drops its
// pointer and realigns, and the widget is deleted last. The bridge is cut off and FWidget cleared
// before the delete, so events that Qt sends during it find no control.
TControl::~TControl() {
    DestroyComponentsFirst();
    if (FParent) FParent->RemoveControl(this);
    FParent = nullptr;
    if (FWidget) {
        QWidget* w = FWidget;
        if (auto* b = BridgeOf(w)) b->Control = nullptr;
        FWidget = nullptr;
        delete w;
    }
}

// Called from the destructors of both TControl and TWinControl, because waiting for ~TComponent
// would free the owned components after the widget. A second call finds nothing left to free.
void TControl::DestroyComponentsFirst() {
    DestroyComponents();
}

// Forgets the pointer without deleting, so that the destructor doesn't delete the same widget
// again.
void TControl::WidgetGone() {
    FWidget = nullptr;
}

// The widget must not be null. Closing it must not delete it, since the control holds the pointer
// and deletes the widget itself. A name given before the widget existed is copied to it now.
void TControl::SetWidget(QWidget* w) {
    FWidget = w;
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!Name().empty()) w->setObjectName(ToQString(Name()));
}

// The widget carries the component's name, so that tools and tests outside the library find a control by it.
void TControl::SetName(const std::string& name) {
    TComponent::SetName(name);
    if (FWidget) FWidget->setObjectName(ToQString(name));
}

// Finds the innermost control: the editor inside a combo box leads to the combo box, not to the
// panel around it. A bridge already cut off from its control is passed over and the search goes on
// upwards. A null widget gives nullptr.
TControl* TControl::FromWidget(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* b = BridgeOf(w))
            if (b->Control) return b->Control;
    return nullptr;
}

// The widget moves before InsertControl runs, because that call aligns at once and needs the
// widget inside the new client area.
void TControl::SetParent(TWinControl* parent) {
    if (parent == FParent) return;
    if (FParent) FParent->RemoveControl(this);
    FParent = parent;
    if (FWidget) {
        // Qt hides a widget when its parent changes, so the remembered visibility is applied again
        // afterwards. Without a parent it stays hidden instead of turning into a window of its
        // own.
        FWidget->setParent(parent ? parent->ClientWidget() : nullptr);
        if (parent) FWidget->setVisible(FVisible);
    }
    if (parent) {
        parent->InsertControl(this);
        // The inherited font may differ under the new parent, and its colour doesn't come with
        // Qt's font propagation.
        if (FParentFont) ApplyFont();
    }
}

// Walks up from the control itself, so a form finds itself. The result is nullptr while the chain
// of parents doesn't end at a form.
TForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c) {
        if (auto* f = dynamic_cast<const TForm*>(c)) return const_cast<TForm*>(f);
        c = c->FParent;
    }
    return nullptr;
}

int TControl::Left() const {
    return FWidget ? FWidget->x() : 0;
}
int TControl::Top() const {
    return FWidget ? FWidget->y() : 0;
}
int TControl::Width() const {
    return FWidget ? FWidget->width() : 0;
}
int TControl::Height() const {
    return FWidget ? FWidget->height() : 0;
}
// The four single-value setters go through the virtual SetBounds, so an override there sees these
// changes too.
void TControl::SetLeft(int v) {
    SetBounds(v, Top(), Width(), Height());
}
void TControl::SetTop(int v) {
    SetBounds(Left(), v, Width(), Height());
}
void TControl::SetWidth(int v) {
    SetBounds(Left(), Top(), v, Height());
}
void TControl::SetHeight(int v) {
    SetBounds(Left(), Top(), Width(), v);
}

// Negative sizes become 0. The old geometry is compared with what Qt really set, which size limits
// of the widget may have changed, so a call without effect causes no realignment.
void TControl::SetBounds(int left, int top, int width, int height) {
    if (!FWidget) return;
    QRect old = FWidget->geometry();
    FWidget->setGeometry(left, top, std::max(0, width), std::max(0, height));
    if (old != FWidget->geometry()) RequestAlign();
}

int TControl::ClientWidth() const {
    return FWidget ? FWidget->width() : 0;
}
int TControl::ClientHeight() const {
    return FWidget ? FWidget->height() : 0;
}
TRect TControl::ClientRect() const {
    return TRect{0, 0, ClientWidth(), ClientHeight()};
}

void TControl::SetAlign(TAlign a) {
    if (a == FAlign) return;
    FAlign = a;
    RequestAlign();
}

// Works in both directions: the siblings share the parent's space with this control, and its own
// children, if it can have any, depend on its size.
void TControl::RequestAlign() {
    if (FParent) FParent->AlignControls();
    if (auto* self = dynamic_cast<TWinControl*>(this)) self->AlignControls();
}

// Without a parent only the flag is stored, since showing a parentless widget would open it as a
// window; SetParent applies the flag later. The parent realigns because hidden children take no
// space there.
void TControl::SetVisible(bool v) {
    FVisible = v;
    if (FWidget && FParent) FWidget->setVisible(v);
    if (FParent) FParent->AlignControls();
}

void TControl::SetEnabled(bool v) {
    FEnabled = v;
    if (FWidget) FWidget->setEnabled(v);
}

void TControl::SetCaption(const std::string& s) {
    FCaption = s;
    ApplyCaption();
}

// The text is kept even while hints are off; the tooltip is then empty. SetShowHint calls this
// again with the stored text to bring the tooltip in line.
void TControl::SetHint(const std::string& s) {
    FHint = s;
    if (FWidget) FWidget->setToolTip(FShowHint ? ToQString(s) : QString());
}

void TControl::SetShowHint(bool v) {
    FShowHint = v;
    SetHint(FHint);
}

void TControl::SetColor(TColor c) {
    FColor = c;
    ApplyColor();
}

// The two special colours leave the palette alone. Qt doesn't normally fill the background of a
// child widget, so the colour would not show without auto-fill.
void TControl::ApplyColor() {
    if (!FWidget || FColor == clDefault || FColor == clNone) return;
    QPalette p = FWidget->palette();
    p.setColor(QPalette::Window, ToQColor(FColor));
    FWidget->setPalette(p);
    FWidget->setAutoFillBackground(true);
}

// Goes up the parents until it meets a control with a font of its own or one without a parent, so
// the result can come from several levels above.
const TFont& TControl::Font() const {
    if (FParentFont && FParent) return FParent->Font();
    return FFont;
}

// Setting a font ends the inheritance: from here on a change of the parent's font no longer
// reaches this control.
void TControl::SetFont(const TFont& f) {
    FFont = f;
    FParentFont = false;
    ApplyFont();
    // children that take the parent's font follow through Qt's font propagation; colours are set per child
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < w->ControlCount(); ++i)
            if (w->Controls(i)->FParentFont) w->Controls(i)->ApplyFont();
}

void TControl::ApplyFont() {
    if (!FWidget) return;
    const TFont& f = Font();
    // An inherited font is not set on the widget: an explicit font would stop Qt from passing
    // later changes down from the parent widget.
    if (!FParentFont) FWidget->setFont(ToQFont(f));
    QPalette p = FWidget->palette();
    QColor fc = ToQColor(f.Color);
    // a disabled control keeps the style's greyed text: it looks unavailable whatever its font colour
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::WindowText, fc);
        p.setColor(g, QPalette::Text, fc);
        p.setColor(g, QPalette::ButtonText, fc);
    }
    FWidget->setPalette(p);
    // The change goes down the tree and stops at children with their own font, whose descendants
    // then don't depend on it either.
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < w->ControlCount(); ++i)
            if (w->Controls(i)->FParentFont) w->Controls(i)->ApplyFont();
}

// Cursors without a case here, the default one included, remove the widget's own cursor, so that
// it shows its parent's.
void TControl::SetCursor(TCursor c) {
    FCursor = c;
    if (!FWidget) return;
    switch (c) {
    case crHandPoint:
        FWidget->setCursor(Qt::PointingHandCursor);
        break;
    case crHourGlass:
    case crSQLWait:
        FWidget->setCursor(Qt::WaitCursor);
        break;
    case crAppStart: // working, and still taking input
        FWidget->setCursor(Qt::BusyCursor);
        break;
    case crIBeam:
        FWidget->setCursor(Qt::IBeamCursor);
        break;
    default:
        FWidget->unsetCursor();
        break;
    }
}

// Paints at once, before returning, whereas Invalidate only schedules a paint that Qt may merge
// with others.
void TControl::Repaint() {
    if (FWidget) FWidget->repaint();
}
void TControl::Invalidate() {
    if (FWidget) FWidget->update();
}
void TControl::BringToFront() {
    if (FWidget) FWidget->raise();
}

bool TControl::ContextPopup(int screenX, int screenY, bool widgetHasOwnMenu) {
    for (TControl* c = this; c; c = c->Parent()) {
        if (TPopupMenu* m = c->PopupMenu()) {
            // A menu with AutoPopup off doesn't open, but the request still counts as taken, so
            // neither a parent's menu nor the widget's own appears.
            if (m->AutoPopup()) m->Popup(screenX, screenY);
            return true;
        }
        // Tested after the control's own menu and on the first round only, so a bound menu wins
        // over the widget's, and the widget's wins over those of the parents.
        if (c == this && widgetHasOwnMenu) return false;
    }
    return false;
}

void TControl::Click() {
    Fire(this, OnClick, this);
}

void TControl::DoDblClick() {
    Fire(this, OnDblClick, this);
}

// Goes through the virtual SetCaption and SetHint, so a control that overrides them receives
// translated texts like any other change. Other names are left to the base class, which reports
// the unknown ones.
bool TControl::SetTextProperty(const std::string& property, const std::string& value) {
    if (rtl::SameText(property, "Caption") || rtl::SameText(property, "Text")) {
        SetCaption(value);
        return true;
    }
    if (rtl::SameText(property, "Hint")) {
        SetHint(value);
        return true;
    }
    return TComponent::SetTextProperty(property, value);
}

bool TControl::GetTextProperty(const std::string& property, std::string& value) const {
    if (rtl::SameText(property, "Caption") || rtl::SameText(property, "Text")) {
        value = Caption();
        return true;
    }
    if (rtl::SameText(property, "Hint")) {
        value = FHint;
        return true;
    }
    return TComponent::GetTextProperty(property, value);
}

// False when there is no widget or it isn't a bridge widget; nothing has run then.
bool TControl::BaseEvent(QEvent* e) {
    if (!FWidget) return false;
    if (auto* b = BridgeOf(FWidget)) return b->BaseEvent(e);
    return false;
}

// Qt lists the buttons still held after the event, so on a release the released button is missing
// here and is known only from ButtonOf.
static TShiftState MouseShift(QMouseEvent* me) {
    TShiftState s = ShiftOf(me);
    if (me->buttons() & Qt::LeftButton) s |= ssLeft;
    if (me->buttons() & Qt::RightButton) s |= ssRight;
    if (me->buttons() & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Buttons other than right and middle, extra ones included, are reported as left.
static TMouseButton ButtonOf(QMouseEvent* me) {
    if (me->button() == Qt::RightButton) return mbRight;
    if (me->button() == Qt::MiddleButton) return mbMiddle;
    return mbLeft;
}

bool TControl::WidgetEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::Resize:
        if (auto* w = dynamic_cast<TWinControl*>(this)) {
            // The widget takes in its new size first, so that an inner client area is up to date
            // when the children are aligned. True then keeps the resize from being handled twice.
            BaseEvent(e);
            w->AlignControls();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
        // The handler gets coordinates relative to the widget. False lets the widget do its own
        // work afterwards, such as placing a caret or pressing a button.
        if (OnMouseDown) {
            auto* me = static_cast<QMouseEvent*>(e);
            QPoint p = me->position().toPoint();
            Fire(this, OnMouseDown, this, ButtonOf(me), MouseShift(me), p.x(), p.y());
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (OnMouseUp) {
            auto* me = static_cast<QMouseEvent*>(e);
            QPoint p = me->position().toPoint();
            Fire(this, OnMouseUp, this, ButtonOf(me), MouseShift(me), p.x(), p.y());
        }
        return false;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && OnDblClick) {
            // The widget handles the double click before the handler runs, so the handler sees its
            // effect, such as a new selection; true prevents a second round.
            BaseEvent(e);
            DoDblClick();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------
// context menus

namespace {
// Widgets that bring a menu of their own (cut, copy, paste), from the one that got the request up to its
// control's widget.
bool HasOwnEditMenu(QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            return true;
        // The stop comes after the type test, so a control whose own widget is an edit counts,
        // while an edit further out, belonging to another control, doesn't.
        if (BridgeOf(w)) break;
    }
    return false;
}

// As a filter on the application it sees the events of all kinds of objects before they are
// delivered, so it first lets through whatever isn't a context-menu request to a widget. True
// keeps Qt from delivering the request, and so from opening its own menu.
class ContextMenuRouter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::ContextMenu || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        TControl* c = TControl::FromWidget(w);
        if (!c || c->Destroying()) return false;
        auto* ce = static_cast<QContextMenuEvent*>(e);
        bool taken = false;
        Dispatch(c, [&] { taken = c->ContextPopup(ce->globalPos().x(), ce->globalPos().y(), HasOwnEditMenu(w)); });
        // Qt offers an ignored context-menu event to the parent widget next; accepting it ends the
        // search here.
        if (taken) ce->accept();
        return taken;
    }
};

// Becomes null by itself when the router is deleted, so routing can be installed again after
// removal.
QPointer<ContextMenuRouter> g_router;
} // namespace

void InstallContextMenuRouting() {
    // Repeated calls keep the one router, and before the Qt application exists the call does
    // nothing.
    if (g_router || !QCoreApplication::instance()) return;
    g_router = new ContextMenuRouter;
    QCoreApplication::instance()->installEventFilter(g_router);
}

void RemoveContextMenuRouting() {
    delete g_router.data(); // a deleted filter leaves the application's list by itself
}

// ---------------------------------------------------------------------------------------------------------
// keys

Word KeyCodeOf(QEvent* e) {
    // The event must be a key event. Letters, digits and function keys are mapped by their offset
    // in Qt's consecutive ranges: Key_C is 2 after Key_A and gives 'C', with or without Shift.
    auto* ke = static_cast<QKeyEvent*>(e);
    int k = ke->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<Word>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<Word>('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<Word>(VK_F1 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Backspace:
        return VK_BACK;
    // Qt reports Shift+Tab as a key of its own. Both give the same code, and the direction is read
    // from the shift state.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Comma:
        return 188;
    case Qt::Key_Minus:
        return 189;
    case Qt::Key_Period:
        return 190;
    // With 0 the key skips KeyDown and KeyUp, but a press can still yield a character through
    // CharOf and so reach KeyPress.
    default:
        return 0;
    }
}

// Serves mouse events as well as keys, since both are input events in Qt; other event types must
// not be passed.
TShiftState ShiftOf(QEvent* e) {
    Qt::KeyboardModifiers m = static_cast<QInputEvent*>(e)->modifiers();
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (m & Qt::AltModifier) s |= ssAlt;
    return s;
}

Char CharOf(QEvent* e) {
    auto* ke = static_cast<QKeyEvent*>(e);
    int k = ke->key();
    Qt::KeyboardModifiers m = ke->modifiers();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) return 13;
    if (k == Qt::Key_Escape) return 27;
    if (k == Qt::Key_Backspace) return 8;
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab) return 0;
    // Ctrl with a letter gives its place in the alphabet, 1 to 26: for C, 2 + 1 = 3. Ctrl with
    // another key gives no character, and neither does a combination with Alt, which the next test
    // stops.
    if ((m & Qt::ControlModifier) && !(m & Qt::AltModifier)) {
        if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<Char>(k - Qt::Key_A + 1);
        return 0;
    }
    if (m & Qt::AltModifier) return 0;
    QString t = ke->text();
    if (t.isEmpty()) return 0;
    // Converting to UCS-4 turns a surrogate pair into one code, so a character beyond 16 bits
    // arrives whole. Of a longer text only the first character counts.
    QList<uint> u = t.toUcs4();
    if (u.isEmpty()) return 0;
    Char c = u.front();
    if (c < 32 || c == 127) return 0;
    return c;
}

// ---------------------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// The form is told while FParent is still set, since ParentForm needs the chain of parents to find
// it.
TWinControl::~TWinControl() {
    DestroyComponentsFirst();
    if (TForm* f = ParentForm()) {
        if (f != this) f->ForgetControl(this);
    }
    // Children owned by another component, often the form, outlive this control. Clearing their
    // parent keeps their own destructors from calling back into a freed object.
    for (TControl* c : FControls)
        c->FParent = nullptr;
    FControls.clear();
}

QWidget* TWinControl::ClientWidget() const {
    return Widget();
}

// A child is listed once. The order of the list is the tab order and also decides between aligned
// children at the same position.
void TWinControl::InsertControl(TControl* c) {
    if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) FControls.push_back(c);
    AlignControls();
}

// The child may be halfway through its destructor, so it is only compared by address and is off
// the list before the alignment runs. Its FParent is left to the caller.
void TWinControl::RemoveControl(TControl* c) {
    auto it = std::find(FControls.begin(), FControls.end(), c);
    if (it != FControls.end()) FControls.erase(it);
    AlignControls();
}

void TWinControl::SetTabStop(bool v) {
    FTabStop = v;
    // ClickFocus keeps the control reachable by mouse while Tab passes it by; a widget that took
    // no focus before still takes none.
    if (Widget() && !v) Widget()->setFocusPolicy(Widget()->focusPolicy() == Qt::NoFocus ? Qt::NoFocus : Qt::ClickFocus);
}

// Counts only focusable kinds: in a parent holding label, edit, label, button, the button has
// order 1. The result is 0 without a parent.
int TWinControl::TabOrder() const {
    if (!Parent()) return 0;
    int n = 0;
    for (TControl* c : Parent()->FControls) {
        if (c == this) return n;
        if (dynamic_cast<TWinControl*>(c)) ++n;
    }
    return -1;
}

// Counting starts after the control has left the list, so order is its final position: with A, B,
// C, moving A to 2 gives B, C, A. An order that is negative or too large puts it last. The control
// must be in its parent's list, where SetParent puts it.
void TWinControl::SetTabOrder(int order) {
    TWinControl* p = Parent();
    if (!p) return;
    auto& v = p->FControls;
    v.erase(std::find(v.begin(), v.end(), this));
    int n = 0;
    auto it = v.begin();
    for (; it != v.end(); ++it) {
        if (dynamic_cast<TWinControl*>(*it)) {
            if (n == order) break;
            ++n;
        }
    }
    v.insert(it, this);
}

bool TWinControl::CanFocus() const {
    QWidget* w = Widget();
    // A focus proxy receives the focus in the widget's place, so its policy is the one that
    // counts.
    while (w && w->focusProxy())
        w = w->focusProxy();
    if (!w || w->focusPolicy() == Qt::NoFocus) return false;
    for (const TControl* c = this; c; c = c->Parent()) {
        if (!c->Enabled()) return false;
        // The flag of a control without a parent is ignored, so a form that isn't shown yet
        // doesn't rule out its controls.
        if (!c->Visible() && c->Parent()) return false;
    }
    return true;
}

bool TWinControl::Focused() const {
    return Widget() && Widget()->hasFocus();
}

void TWinControl::SetFocus() {
    TForm* f = ParentForm();
    if (!f || f == this) {
        if (Widget()) Widget()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // On a form the move is left to the form, which keeps track of its focused control.
    f->FocusControl(this);
}

// Each aligned child cuts a strip from the free rectangle. In a 200 by 100 area, a top child 20
// high and a bottom child 10 high leave y 20 to 90; a left child 50 wide then gets 50 by 70, and
// the client child the remaining 150 by 70 at (50, 20). FAligning stops the nested calls that
// moving the children can set off.
void TWinControl::AlignControls() {
    if (FAligning || !ClientWidget()) return;
    FAligning = true;
    QWidget* cw = ClientWidget();
    int left = 0, top = 0, right = cw->width(), bottom = cw->height();
    auto place = [&](TAlign a) {
        std::vector<TControl*> list;
        for (TControl* c : FControls)
            if (c->Align() == a && c->Visible() && c->Widget()) list.push_back(c);
        // Children on the same side are placed from the edge inwards by their current position, so
        // changing Top or Left can reorder them. The stable sort keeps list order for equal
        // positions.
        if (a == alBottom || a == alRight)
            std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
                return a == alBottom ? x->Top() > y->Top() : x->Left() > y->Left();
            });
        else if (a == alTop || a == alLeft)
            std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
                return a == alTop ? x->Top() < y->Top() : x->Left() < y->Left();
            });
        for (TControl* c : list) {
            QWidget* w = c->Widget();
            int h = w->height(), wd = w->width();
            switch (a) {
            case alTop:
                w->setGeometry(left, top, right - left, h);
                top += h;
                break;
            case alBottom:
                w->setGeometry(left, bottom - h, right - left, h);
                bottom -= h;
                break;
            case alLeft:
                w->setGeometry(left, top, wd, bottom - top);
                left += wd;
                break;
            case alRight:
                w->setGeometry(right - wd, top, wd, bottom - top);
                right -= wd;
                break;
            case alClient:
                // Sizes are held at 0 when the edge children already use up the area. The
                // rectangle isn't reduced afterwards, so several client children lie on top of
                // each other.
                w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
                break;
            default:
                break;
            }
        }
    };
    // Top and bottom go first and get the full width; left and right share the height between
    // them, and client must come last to get what is left.
    place(alTop);
    place(alBottom);
    place(alLeft);
    place(alRight);
    place(alClient);
    FAligning = false;
}

void TWinControl::KeyDown(Word& key, TShiftState shift) {
    Fire(this, OnKeyDown, this, key, shift);
}
void TWinControl::KeyUp(Word& key, TShiftState shift) {
    Fire(this, OnKeyUp, this, key, shift);
}
void TWinControl::KeyPress(Char& key) {
    Fire(this, OnKeyPress, this, key);
}
void TWinControl::DoEnter() {
    Fire(this, OnEnter, this);
}
void TWinControl::DoExit() {
    Fire(this, OnExit, this);
}

// Builds a new key press for the changed character and gives it straight to the widget, so
// KeyPress doesn't run again. Ctrl and Alt are dropped so that the widget inserts the text instead
// of seeing a command.
bool TWinControl::ForwardKeyWithChar(QEvent* e, Char c) {
    auto* ke = static_cast<QKeyEvent*>(e);
    QString text = QString::fromUcs4(&c, 1);
    int key = ke->key();
    if (c >= 32 && c < 127) {
        QChar ch(static_cast<char16_t>(c));
        // Qt's codes for printable ASCII keys equal the upper-case character: 'b' (98) becomes key
        // 66. For characters outside that range the original key stays.
        key = ch.isLetter() ? ch.toUpper().unicode() : ch.unicode();
    }
    QKeyEvent ne(QEvent::KeyPress, key, ke->modifiers() & ~(Qt::ControlModifier | Qt::AltModifier), text,
                 ke->isAutoRepeat(), static_cast<ushort>(ke->count()));
    BaseEvent(&ne);
    return true;
}

// The stages run in a fixed order: context menu, shortcuts, Tab, KeyDown, then KeyPress. True at
// any stage drops the key, and false at the end leaves it to the widget.
bool TWinControl::HandleKeyPress(QEvent* e) {
    TForm* form = ParentForm();
    Word key = KeyCodeOf(e);
    TShiftState shift = ShiftOf(e);
    // The menu key and Shift+F10 ask for the context menu of the focused widget, as the right button does.
    if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Menu || (key == VK_F10 && shift == ssShift)) {
        QWidget* target = QApplication::focusWidget();
        // The focused widget may be an inner one of this control; if it belongs elsewhere, the
        // control's own widget is used. Scroll areas get their menu requests at the viewport, so
        // the event goes there.
        if (!target || TControl::FromWidget(target) != this) target = Widget();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) target = area->viewport();
        QPoint local(target->width() / 2, target->height() / 2);
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, local, target->mapToGlobal(local));
        // Sent through the application, the event passes the context-menu filter just as a right
        // click does.
        QApplication::sendEvent(target, &menu);
        return true;
    }
    // A modifier pressed alone is not looked up as a shortcut.
    if (key && key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU && form &&
        form->IsShortCut(this, ShortCut(key, shift)))
        return true;
    // Tab moves the focus and doesn't reach the control's own KeyDown; only the form's preview can
    // stop it, by setting the key to 0. With Ctrl or Alt it goes on as an ordinary key.
    if (key == VK_TAB && !(shift & (ssCtrl | ssAlt))) {
        Word k = key;
        if (form && form != this && form->KeyPreview()) {
            form->KeyDown(k, shift);
            if (!k) return true;
        }
        if (form) form->SelectNext(this, !(shift & ssShift), true);
        return true;
    }
    if (key) {
        Word k = key;
        // The test against this keeps a form that has the focus itself from getting the key twice.
        // A code changed by the preview is the one the control sees.
        if (form && form != this && form->KeyPreview()) {
            form->KeyDown(k, shift);
            if (!k) return true;
        }
        KeyDown(k, shift);
        if (!k) return true;
    }
    // The character comes from the event, not from k, so a handler that changes the code to
    // another non-zero one doesn't change what is typed.
    Char c = CharOf(e);
    if (c) {
        Char ch = c;
        if (form && form != this && form->KeyPreview()) {
            form->KeyPress(ch);
            if (!ch) return true;
        }
        KeyPress(ch);
        if (!ch) return true;
        if (ch != c) return ForwardKeyWithChar(e, ch);
    }
    return false;
}

namespace {
// True while an inner widget's event is being handed to its control. WidgetEvent needs it to tell
// such an event from one that Qt passed up from the inner widget.
bool g_routing = false;

// Forwards the key and focus events of an inner widget to the control that contains it.
class EventRouter : public QObject {
public:
    // The inner widget is the filter's Qt parent, so the two are deleted together.
    EventRouter(TWinControl* c, QObject* parent) : QObject(parent), FControl(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            auto* b = BridgeOf(FControl->Widget());
            if (!b || !b->Control || FControl->Destroying()) return false;
            bool handled = false;
            // Saved and restored rather than cleared, since a handler that moves the focus can
            // start another routed event inside this one.
            bool was = g_routing;
            g_routing = true;
            Dispatch(FControl, [&] { handled = FControl->WidgetEvent(e); });
            g_routing = was;
            // Focus events still go to the inner widget whatever the control answered, as it needs
            // them for its caret and appearance; keys are withheld once handled.
            if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) return false;
            return handled;
        }
        default:
            return false;
        }
    }

private:
    TWinControl* FControl;
};

// True when the focus widget is an inner widget of the control (its events were routed already).
bool FromInner(const TControl* c) {
    QWidget* f = QApplication::focusWidget();
    return f && f != c->Widget() && TControl::FromWidget(f) == c;
}
} // namespace

void TWinControl::RouteEventsFrom(QWidget* inner) {
    // The property marks the widget as routed. A second filter would run the handlers twice for
    // one key.
    if (!inner || inner->property("uiRouted").toBool()) return;
    inner->setProperty("uiRouted", true);
    inner->installEventFilter(new EventRouter(this, inner));
}

void TWinControl::RouteInnerWidgets() {
    if (!Widget()) return;
    // The search covers all levels, including widgets inside child controls; the FromWidget test
    // leaves those to their own control. It can be repeated after new inner widgets appear.
    for (QWidget* w : Widget()->findChildren<QWidget*>())
        if (!BridgeOf(w) && TControl::FromWidget(w) == this) RouteEventsFrom(w);
}

bool TWinControl::WidgetEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
        // a key an inner widget left alone comes up here after its routing: done already
        if (!g_routing && FromInner(this)) return true;
        return HandleKeyPress(e);
    case QEvent::KeyRelease: {
        if (!g_routing && FromInner(this)) return true;
        Word key = KeyCodeOf(e);
        if (!key) return false;
        TShiftState shift = ShiftOf(e);
        TForm* form = ParentForm();
        Word k = key;
        if (form && form != this && form->KeyPreview()) {
            form->KeyUp(k, shift);
            if (!k) return true;
        }
        KeyUp(k, shift);
        // Handled only if a handler set the key to 0; otherwise the widget gets the release as
        // well.
        return !k;
    }
    case QEvent::FocusIn: {
        TForm* form = ParentForm();
        if (form && form != this) form->FocusEntered(this);
        return false;
    }
    case QEvent::FocusOut: {
        auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Switching to another window or opening a pop-up takes the focus only for a while, so the
        // control has not been left and no exit is reported.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        // focus moving between the control's own widgets is no exit
        if (TControl::FromWidget(QApplication::focusWidget()) == this) return false;
        TForm* form = ParentForm();
        if (form && form != this) {
            // The widget finishes losing the focus before the exit handling runs, and true
            // prevents a repeat. A routed event belongs to the inner widget, which handles it
            // itself after the filter.
            if (!g_routing) BaseEvent(e);
            form->FocusLeft(this);
            return true;
        }
        return false;
    }
    default:
        return TControl::WidgetEvent(e);
    }
}

} // namespace ui
