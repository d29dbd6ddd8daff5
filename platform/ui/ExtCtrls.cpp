/*
 * Draws panels, bevels and pictures and runs radio groups on bridged Qt widgets. Setters store a
 * field and ask for a repaint; WidgetEvent reads the fields when it paints, returns true for what
 * it handled and passes other events to the base class. The radio group holds real Qt buttons
 * instead, and rebuilds them when its items or columns change. A user's click and an index newly
 * chosen by code meet in ButtonToggled, which stores the index and runs the handlers.
 */
#include "platform/ui/ExtCtrls.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/WidgetBridge.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>

namespace ui {

namespace {
// A raised cut has the highlight at the top and left and the shadow at the bottom and right; a
// lowered one swaps them. The bottom and right lines come last, so the two corners they share with
// the first pair take their colour.
void DrawBevel(QPainter& p, QRect r, TBevelCut cut) {
    if (cut == bvNone || cut == bvSpace) return;
    QColor hi = ToQColor(clBtnHighlight), sh = ToQColor(clBtnShadow);
    QColor tl = cut == bvRaised ? hi : sh, br = cut == bvRaised ? sh : hi;
    p.setPen(tl);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(br);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {
    auto* w = new Bridge<QWidget>(this);
    SetWidget(w);
    w->resize(185, 41);
    // Neither a click nor the Tab key stops at the panel itself; the controls on it keep their own
    // focus rules.
    w->setFocusPolicy(Qt::NoFocus);
    SetTabStop(false);
}

void TPanel::SetBevelOuter(TBevelCut b) {
    FBevelOuter = b;
    Invalidate();
}
void TPanel::SetBevelInner(TBevelCut b) {
    FBevelInner = b;
    Invalidate();
}
void TPanel::SetBevelWidth(int w) {
    FBevelWidth = w;
    Invalidate();
}
void TPanel::SetAlignment(TAlignment a) {
    FAlignment = a;
    Invalidate();
}
void TPanel::ApplyCaption() {
    Invalidate();
}

bool TPanel::WidgetEvent(QEvent* e) {
    if (e->type() != QEvent::Paint) return TWinControl::WidgetEvent(e);
    // Comes first, so that the bevels and the caption are drawn over whatever the base paints.
    BaseEvent(e);
    QWidget* w = Widget();
    QPainter p(w);
    QRect r = w->rect().adjusted(0, 0, -1, -1);
    DrawBevel(p, r, FBevelOuter);
    // FBevelWidth is the distance between the bevels and not their thickness: with 2, the inner
    // one starts 2 pixels further in on each side. An outer bvSpace draws nothing but still takes
    // this room.
    if (FBevelOuter != bvNone) r.adjust(FBevelWidth, FBevelWidth, -FBevelWidth, -FBevelWidth);
    DrawBevel(p, r, FBevelInner);
    if (!FCaption.empty()) {
        p.setPen(ToQColor(Font().Color));
        Qt::Alignment h = FAlignment == taLeftJustify    ? Qt::AlignLeft
                          : FAlignment == taRightJustify ? Qt::AlignRight
                                                         : Qt::AlignHCenter;
        p.drawText(r, h | Qt::AlignVCenter, ToQString(FCaption));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
TBevel::TBevel(TComponent* AOwner) : TControl(AOwner) {
    auto* w = new Bridge<QWidget>(this);
    SetWidget(w);
    w->resize(50, 50);
    // Mouse events go to what lies beneath, as if the bevel were not there.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::SetShape(TBevelShape s) {
    FShape = s;
    Invalidate();
}
void TBevel::SetStyle(TBevelStyle s) {
    FStyle = s;
    Invalidate();
}

bool TBevel::WidgetEvent(QEvent* e) {
    if (e->type() != QEvent::Paint) return TControl::WidgetEvent(e);
    QWidget* w = Widget();
    QPainter p(w);
    // a is the colour of the upper or left line and b that of the lower or right one. Lowered puts
    // the shadow first, so a pair looks cut in; raised is the reverse.
    QColor a = ToQColor(FStyle == bsLowered ? clBtnShadow : clBtnHighlight);
    QColor b = ToQColor(FStyle == bsLowered ? clBtnHighlight : clBtnShadow);
    int W = w->width(), H = w->height();
    auto line = [&](int x1, int y1, int x2, int y2, QColor c) {
        p.setPen(c);
        p.drawLine(x1, y1, x2, y2);
    };
    switch (FShape) {
    case bsBox:
    case bsFrame:
        line(0, 0, W - 1, 0, a);
        line(0, 0, 0, H - 1, a);
        line(0, H - 1, W - 1, H - 1, b);
        line(W - 1, 0, W - 1, H - 1, b);
        break;
    case bsTopLine:
        line(0, 0, W - 1, 0, a);
        line(0, 1, W - 1, 1, b);
        break;
    case bsBottomLine:
        // The line shapes are two neighbouring pixel lines of opposite colours. With H at 50 this
        // one uses rows 48 and 49.
        line(0, H - 2, W - 1, H - 2, a);
        line(0, H - 1, W - 1, H - 1, b);
        break;
    case bsLeftLine:
        line(0, 0, 0, H - 1, a);
        line(1, 0, 1, H - 1, b);
        break;
    case bsRightLine:
        line(W - 2, 0, W - 2, H - 1, a);
        line(W - 1, 0, W - 1, H - 1, b);
        break;
    default:
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
TImage::TImage(TComponent* AOwner) : TControl(AOwner) {
    auto* w = new Bridge<QLabel>(this);
    SetWidget(w);
    w->resize(105, 105);
}

void TImage::LoadFromFile(const std::string& fileName) {
    QPixmap pm;
    // Raised before the label is touched, so the earlier picture stays after a failed load.
    if (!pm.load(ToQString(fileName))) throw rtl::Exception("Cannot load the picture " + fileName);
    static_cast<QLabel*>(Widget())->setPixmap(pm);
    Invalidate();
}

void TImage::LoadFromData(const std::vector<unsigned char>& data) {
    QPixmap pm;
    if (!pm.loadFromData(data.data(), static_cast<uint>(data.size())))
        throw rtl::Exception("Cannot read the picture data");
    static_cast<QLabel*>(Widget())->setPixmap(pm);
    Invalidate();
}

void TImage::Clear() {
    static_cast<QLabel*>(Widget())->clear();
}
bool TImage::Empty() const {
    return static_cast<QLabel*>(Widget())->pixmap().isNull();
}

void TImage::SetStretch(bool v) {
    FStretch = v;
    // Qt's scaled contents fill the label without regard to proportions, so they are on only when
    // FProportional is off. With both flags set, WidgetEvent draws the picture.
    static_cast<QLabel*>(Widget())->setScaledContents(v && !FProportional);
    Invalidate();
}
void TImage::SetCenter(bool v) {
    FCenter = v;
    // Places a picture that the label paints itself; the proportional painting reads FCenter
    // instead.
    static_cast<QLabel*>(Widget())->setAlignment(v ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}
void TImage::SetProportional(bool v) {
    FProportional = v;
    // The value is unchanged; the call works out the scaled contents again with the new
    // FProportional.
    SetStretch(FStretch);
}

bool TImage::WidgetEvent(QEvent* e) {
    if (e->type() == QEvent::Paint && FStretch && FProportional) {
        auto* l = static_cast<QLabel*>(Widget());
        QPixmap pm = l->pixmap();
        if (pm.isNull()) return true;
        QPainter p(l);
        // A 200x100 picture in a 105x105 label becomes 105x52, and when centred it starts at y 26,
        // (105 - 52) / 2. Small pictures grow by the same rule.
        QSize s = pm.size().scaled(l->size(), Qt::KeepAspectRatio);
        int x = FCenter ? (l->width() - s.width()) / 2 : 0;
        int y = FCenter ? (l->height() - s.height()) / 2 : 0;
        p.drawPixmap(QRect(QPoint(x, y), s), pm);
        return true;
    }
    return TControl::WidgetEvent(e);
}

// ---------------------------------------------------------------------------------------------------------
TRadioGroup::TRadioGroup(TComponent* AOwner) : TWinControl(AOwner) {
    auto* w = new Bridge<QGroupBox>(this);
    SetWidget(w);
    w->resize(185, 105);
    w->setFocusPolicy(Qt::TabFocus);
    // The layout belongs to the group box, and Rebuild gets it back through layout().
    new QGridLayout(w);
}

void TRadioGroup::ApplyCaption() {
    static_cast<QGroupBox*>(Widget())->setTitle(ToQString(FCaption));
}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
    FItems = items;
    Rebuild();
}

void TRadioGroup::SetColumns(int n) {
    FColumns = n < 1 ? 1 : n;
    Rebuild();
}

// Deletes all the buttons and makes new ones, so a pointer from ButtonWidget does not outlive a
// change of items or columns. The chosen index survives if it still fits and otherwise becomes -1,
// without running OnChange.
void TRadioGroup::Rebuild() {
    auto* box = static_cast<QGroupBox*>(Widget());
    auto* grid = static_cast<QGridLayout*>(box->layout());
    for (QWidget* b : FButtons)
        delete b;
    FButtons.clear();
    int n = static_cast<int>(FItems.size());
    // Rounds up, and the items then run down each column: 5 items in 2 columns give 3 rows, so
    // item 3 lands in row 0 of column 1.
    int rows = (n + FColumns - 1) / FColumns;
    for (int i = 0; i < n; ++i) {
        auto* rb = new QRadioButton(ToQString(FItems[static_cast<size_t>(i)]), box);
        grid->addWidget(rb, rows ? i % rows : 0, rows ? i / rows : 0);
        // The index can be captured by value because new items always bring new buttons.
        QObject::connect(rb, &QRadioButton::toggled, [this, i](bool on) { ButtonToggled(i, on); });
        FButtons.push_back(rb);
    }
    if (FItemIndex >= n) FItemIndex = -1;
    // Checking the button here restores a choice and does not make one, so ButtonToggled has to
    // ignore it.
    FUpdating = true;
    if (FItemIndex >= 0) static_cast<QRadioButton*>(FButtons[static_cast<size_t>(FItemIndex)])->setChecked(true);
    FUpdating = false;
    UpdateFocusProxy();
    RouteInnerWidgets();
}

// With nothing chosen the first button takes the focus, and an empty group has no proxy. It has to
// run after each change of FButtons or FItemIndex, or the focus would go to an old button.
void TRadioGroup::UpdateFocusProxy() {
    // the focus goes to the chosen button, as the Tab key does on the platform
    QWidget* target =
        FItemIndex >= 0 ? FButtons[static_cast<size_t>(FItemIndex)] : (FButtons.empty() ? nullptr : FButtons.front());
    Widget()->setFocusProxy(target);
}

void TRadioGroup::ButtonToggled(int index, bool on) {
    // A new choice toggles two buttons, one off and one on; only the one going on counts, so the
    // handlers run once.
    if (!on || FUpdating || index == FItemIndex) return;
    FItemIndex = index;
    UpdateFocusProxy();
    Fire(this, OnChange, this);
    Click();
}

void TRadioGroup::SetItemIndex(int index) {
    // An index out of range means no choice, the same as -1.
    if (index < -1 || index >= static_cast<int>(FItems.size())) index = -1;
    if (index == FItemIndex) return;
    if (index < 0) {
        FUpdating = true;
        for (QWidget* b : FButtons) {
            auto* rb = static_cast<QRadioButton*>(b);
            // Qt does not let code uncheck the chosen button of an exclusive group, so exclusivity
            // is lifted for the moment.
            rb->setAutoExclusive(false);
            rb->setChecked(false);
            rb->setAutoExclusive(true);
        }
        FUpdating = false;
        FItemIndex = -1;
        UpdateFocusProxy();
        Fire(this, OnChange, this);
        Click();
        return;
    }
    // Only checks the button; its toggled signal leads to ButtonToggled. Storing the index here
    // first would make that method return early, and no handler would run.
    static_cast<QRadioButton*>(FButtons[static_cast<size_t>(index)])->setChecked(true);
}

QWidget* TRadioGroup::ButtonWidget(int index) const {
    if (index < 0 || index >= static_cast<int>(FButtons.size())) return nullptr;
    return FButtons[static_cast<size_t>(index)];
}

bool TRadioGroup::SetTextProperty(const std::string& property, const std::string& value) {
    if (rtl::SameText(property, "Items")) {
        rtl::TStringList l;
        l.SetText(value);
        int idx = FItemIndex;
        FItems.clear();
        for (int i = 0; i < l.Count(); ++i)
            FItems.push_back(l[i]);
        // The index outlives the change of items if it still fits: with 4 chosen and three new
        // items, Rebuild makes it -1.
        FItemIndex = idx;
        Rebuild();
        return true;
    }
    return TWinControl::SetTextProperty(property, value);
}

bool TRadioGroup::GetTextProperty(const std::string& property, std::string& value) const {
    if (rtl::SameText(property, "Items")) {
        rtl::TStringList l;
        for (const auto& s : FItems)
            l.Add(s);
        value = l.Text();
        return true;
    }
    return TWinControl::GetTextProperty(property, value);
}

} // namespace ui
