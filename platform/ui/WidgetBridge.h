// The bridge between a Qt widget and the control that owns it: every event of the widget goes to the
// control's WidgetEvent first. Controls built on this layer create their widget as Bridge<QSomething>.
#pragma once

#include "platform/ui/Controls.h"

#include <QEvent>
#include <QWidget>

#include <utility>

namespace ui {

class BridgeBase {
public:
    virtual ~BridgeBase() = default;
    virtual bool BaseEvent(QEvent* e) = 0;
    TControl* Control = nullptr;
};

bool BridgeDeliver(BridgeBase* bridge, QEvent* e); // runs the control's WidgetEvent, never throws

template <class Base> class Bridge : public Base, public BridgeBase {
public:
    template <class... A> explicit Bridge(TControl* control, A&&... args) : Base(std::forward<A>(args)...) {
        Control = control;
    }
    ~Bridge() override {
        if (Control) Control->WidgetGone();
    }
    bool BaseEvent(QEvent* e) override { return Base::event(e); }

protected:
    bool event(QEvent* e) override {
        if (Control && BridgeDeliver(this, e)) return true;
        bool r = Base::event(e);
        // Keys stop at the control: the platform does not hand a key the control left alone to its parent.
        if (Control && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
            e->accept();
            return true;
        }
        return r;
    }
};

// The bridge of a widget (nullptr for a widget that is not a control's).
inline BridgeBase* BridgeOf(QWidget* w) {
    return dynamic_cast<BridgeBase*>(w);
}

QColor ToQColor(TColor c);
// Paints the background of a text control's field (the palette's Base) in `c`; leaves the widget as it is for
// clDefault and clNone, and does nothing without a widget.
void PaintTextBase(QWidget* w, TColor c);
QFont ToQFont(const TFont& f);
QString ToQString(const std::string& s);
std::string FromQString(const QString& s);

} // namespace ui
