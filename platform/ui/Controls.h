// Visual controls on Qt widgets: TControl (bounds, alignment, visibility, colour, font, click) and
// TWinControl (focus, tab order, key events at both levels, enter/exit).
#pragma once

#include "platform/ui/Component.h"
#include "platform/ui/Types.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;
class QEvent;

namespace ui {

class TWinControl;
class TForm;
class TPopupMenu;

using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, Char& Key)>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    std::string ClassName() const override { return "TControl"; }
    void SetName(const std::string& name) override;

    // The Qt widget underneath (never null once constructed, until the control is freed).
    QWidget* Widget() const { return FWidget; }
    // The control that owns a widget (walks up the widget parents); nullptr for foreign widgets.
    static TControl* FromWidget(QWidget* w);

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);
    // The form this control is on (itself for a form).
    TForm* ParentForm() const;

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    virtual void SetBounds(int left, int top, int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;
    TRect ClientRect() const;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign a);

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool v);

    // Caption and Text are one property of the control, as on the platform.
    virtual std::string Caption() const { return FCaption; }
    virtual void SetCaption(const std::string& s);
    std::string Text() const { return Caption(); }
    void SetText(const std::string& s) { SetCaption(s); }
    const std::string& Hint() const { return FHint; }
    virtual void SetHint(const std::string& s);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool v);

    TColor Color() const { return FColor; }
    virtual void SetColor(TColor c);
    // The control's font; with ParentFont (the default) the parent's.
    const TFont& Font() const;
    virtual void SetFont(const TFont& f);
    bool ParentFont() const { return FParentFont; }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor c);
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* m) { FPopupMenu = m; }
    // A context-menu request (right button, menu key) at screen coordinates: the pop-up menu bound to this
    // control opens or, failing that, the nearest parent's. A widget with a menu of its own (an edit's cut,
    // copy and paste) keeps it when no menu is bound to the control itself. True when a bound menu took it.
    bool ContextPopup(int screenX, int screenY, bool widgetHasOwnMenu);

    void Repaint();
    void Invalidate();
    void BringToFront();

    // Performs a click: runs OnClick through the dispatcher (also when disabled, as the platform does).
    virtual void Click();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

    bool SetTextProperty(const std::string& property, const std::string& value) override;
    bool GetTextProperty(const std::string& property, std::string& value) const override;

    // ---- Qt side (used by the widget bridge and by controls built on this layer) ----
    // Every event of the widget comes here first; true means handled (the widget's own handling is skipped).
    virtual bool WidgetEvent(QEvent* e);
    // Runs the widget's own handling of an event (bypassing WidgetEvent).
    bool BaseEvent(QEvent* e);
    // Asks the parent to realign its children (after a size, alignment or visibility change).
    void RequestAlign();
    // engine use: the widget is being deleted by Qt.
    void WidgetGone();
    // Frees the owned components first, so that a control's children go before its widget.
    void DestroyComponentsFirst();

protected:
    // Subclasses create their widget in their constructor through this (the widget must be a bridge widget
    // from WidgetBridge.h, so that its events reach WidgetEvent).
    void SetWidget(QWidget* w);
    virtual void ApplyColor();
    virtual void ApplyFont();
    virtual void ApplyCaption() {}
    virtual void DoDblClick();
    TFont FFont;
    bool FParentFont = true;
    std::string FCaption;

private:
    friend class TWinControl;
    QWidget* FWidget = nullptr;
    TWinControl* FParent = nullptr;
    TAlign FAlign = alNone;
    bool FVisible = true;
    bool FEnabled = true;
    std::string FHint;
    bool FShowHint = false;
    TColor FColor = clDefault;
    TCursor FCursor = crDefault;
    TPopupMenu* FPopupMenu = nullptr;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    std::string ClassName() const override { return "TWinControl"; }

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const { return FControls.at(static_cast<size_t>(index)); }

    // Focus
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool v);
    int TabOrder() const;
    void SetTabOrder(int order); // position among the parent's focusable children
    bool CanFocus() const;
    virtual void SetFocus();
    bool Focused() const; // holds the input focus

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // Places the children with an alignment (top, bottom, left, right, client) in the client area.
    virtual void AlignControls();

    bool WidgetEvent(QEvent* e) override;

    // Key handling at both levels, as the key pipeline calls them (form preview first, then the control).
    // Setting Key to 0 / the character to 0 consumes it.
    virtual void KeyDown(Word& key, TShiftState shift);
    virtual void KeyUp(Word& key, TShiftState shift);
    virtual void KeyPress(Char& key);
    // Focus arrives / leaves (the form tracks which control is its focused one).
    virtual void DoEnter();
    virtual void DoExit();
    // Takes what is being typed before an action reads the control; false when the control refuses it (it
    // has told the user why, keeps the focus and shows the text to correct).
    virtual bool TakePendingEdit() { return true; }

    // The widget inside which children are placed (the widget itself unless a subclass has an inner area).
    virtual QWidget* ClientWidget() const;

    // Routes the key and focus events of an inner Qt widget (an editor inside a combo box, the table of a
    // grid) through this control, so that they count as the control's own.
    void RouteEventsFrom(QWidget* inner);
    // Routes every inner widget that is not itself a control's.
    void RouteInnerWidgets();

protected:
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    // Sends a key event to the widget's own handling with another character (after KeyPress changed it).
    bool ForwardKeyWithChar(QEvent* e, Char c);

private:
    friend class TControl;
    friend class TForm;
    bool HandleKeyPress(QEvent* e);
    std::vector<TControl*> FControls;
    bool FTabStop = true;
    bool FAligning = false;
};

// Routes the context-menu requests of the library's widgets to their bound pop-up menus, ahead of Qt's own
// menus (installed on the Qt application with the first control, removed at unload).
void InstallContextMenuRouting();
void RemoveContextMenuRouting();

// Key code and shift state of a Qt key event; 0 when the key has no code here.
Word KeyCodeOf(QEvent* keyEvent);
TShiftState ShiftOf(QEvent* keyEvent);
// The typed character of a key event as the platform sees it (Enter 13, Esc 27, Backspace 8, Ctrl+C 3, ...).
Char CharOf(QEvent* keyEvent);

} // namespace ui
