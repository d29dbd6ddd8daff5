/*
 * Builds speed buttons, tool bars and tool-bar dividers on Qt widgets. Each constructor creates a
 * Bridge widget and passes it to SetWidget first; the later casts of Widget() to QToolButton rely
 * on that. A click on the Qt button is passed on to Click, while the divider paints itself in
 * WidgetEvent. The tool bar positions its children in AlignControls, which its button size setters
 * run again.
 */
#include "platform/ui/Buttons.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/WidgetBridge.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace ui {

TSpeedButton::TSpeedButton(TComponent* AOwner) : TControl(AOwner) {
    auto* w = new Bridge<QToolButton>(this);
    SetWidget(w);
    w->resize(23, 22);
    // Without focus, a click leaves the keyboard focus on the control that had it.
    w->setFocusPolicy(Qt::NoFocus);
    w->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The lambda holds a bare this and the connection lasts as long as w, so w must not emit
    // clicked once the control is gone.
    QObject::connect(w, &QToolButton::clicked, [this] { Click(); });
}

void TSpeedButton::ApplyCaption() {
    static_cast<QToolButton*>(Widget())->setText(ToQString(FCaption));
}

void TSpeedButton::SetFlat(bool v) {
    FFlat = v;
    static_cast<QToolButton*>(Widget())->setAutoRaise(v);
}

void TSpeedButton::SetEnabled(bool v) {
    TControl::SetEnabled(v);
}

void TSpeedButton::LoadGlyph(const std::string& fileName) {
    QPixmap pm;
    // The throw comes before the button is touched, so a failed load keeps the previous icon.
    if (!pm.load(ToQString(fileName))) throw rtl::Exception("Cannot load the picture " + fileName);
    auto* b = static_cast<QToolButton*>(Widget());
    b->setIcon(QIcon(pm));
    // The constructor chose text only, which would hide the icon. FLayout is read at this point,
    // so the layout has to be set before the glyph is loaded.
    b->setToolButtonStyle(FLayout == blGlyphTop || FLayout == blGlyphBottom ? Qt::ToolButtonTextUnderIcon
                                                                            : Qt::ToolButtonTextBesideIcon);
}

// ---------------------------------------------------------------------------------------------------------
TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner) {
    auto* w = new Bridge<QWidget>(this);
    SetWidget(w);
    w->resize(150, 29);
    w->setFocusPolicy(Qt::NoFocus);
    SetTabStop(false);
}

void TToolBar::SetButtonWidth(int w) {
    FButtonWidth = w;
    AlignControls();
}
void TToolBar::SetButtonHeight(int h) {
    FButtonHeight = h;
    AlignControls();
}
void TToolBar::SetTransparent(bool v) {
    FTransparent = v;
    Widget()->setAutoFillBackground(!v && Color() != clDefault);
}

void TToolBar::AlignControls() {
    if (!Widget()) return;
    // left to right in the order of their Left, as placed (ties keep the order they were put on the bar)
    std::vector<TControl*> list;
    for (int i = 0; i < ControlCount(); ++i)
        list.push_back(Controls(i));
    std::stable_sort(list.begin(), list.end(), [](TControl* a, TControl* b) { return a->Left() < b->Left(); });
    int x = 0;
    for (TControl* c : list) {
        // Hidden children take no room: visible widths of 23, 8 and 23 are placed at x = 0, 23 and
        // 31.
        if (!c->Visible() || !c->Widget()) continue;
        // Tool and speed buttons take the bar's button height; other controls keep their own, but
        // at least 1.
        int h = dynamic_cast<TToolButton*>(c) ? FButtonHeight : std::max(c->Height(), 1);
        if (dynamic_cast<TSpeedButton*>(c)) h = FButtonHeight;
        c->Widget()->setGeometry(x, 0, c->Width(), h);
        x += c->Width();
    }
}

TToolButton::TToolButton(TComponent* AOwner) : TControl(AOwner) {
    auto* w = new Bridge<QWidget>(this);
    SetWidget(w);
    w->resize(8, 22);
}

void TToolButton::SetStyle(TToolButtonStyle s) {
    FStyle = s;
    Invalidate();
}

bool TToolButton::WidgetEvent(QEvent* e) {
    if (e->type() != QEvent::Paint) return TControl::WidgetEvent(e);
    if (FStyle == tbsDivider) {
        QWidget* w = Widget();
        QPainter p(w);
        // At the initial size of 8 by 22, x is 3: the shadow line runs in column 3 and the
        // highlight in column 4, both from row 1 to row 20.
        int x = w->width() / 2 - 1;
        p.setPen(ToQColor(clBtnShadow));
        p.drawLine(x, 1, x, w->height() - 2);
        p.setPen(ToQColor(clBtnHighlight));
        p.drawLine(x + 1, 1, x + 1, w->height() - 2);
    }
    // Paint counts as handled for the other styles too, which draw nothing.
    return true;
}

} // namespace ui
