// Pop-up menus with shortcuts that work anywhere in the window.
#pragma once

#include "platform/ui/Component.h"
#include "platform/ui/Types.h"

#include <string>
#include <vector>

namespace ui {

class TPopupMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;
    std::string ClassName() const override { return "TMenuItem"; }

    const std::string& Caption() const { return FCaption; } // "-" is a separator
    void SetCaption(const std::string& s) { FCaption = s; }
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& s) { FHint = s; }
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut sc) { FShortCut = sc; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool v) { FChecked = v; }
    bool IsLine() const { return FCaption == "-"; }

    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);
    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
    TMenuItem* Parent() const { return FParent; }
    // The item (this or below) with that shortcut; nullptr when none.
    TMenuItem* FindShortCut(TShortCut sc);

    // Runs OnClick through the dispatcher when enabled.
    void Click();
    TNotifyEvent OnClick;

    bool SetTextProperty(const std::string& property, const std::string& value) override;
    bool GetTextProperty(const std::string& property, std::string& value) const override;

private:
    std::string FCaption;
    std::string FHint;
    TShortCut FShortCut = 0;
    bool FEnabled = true;
    bool FVisible = true;
    bool FChecked = false;
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;
    std::string ClassName() const override { return "TPopupMenu"; }
    TMenuItem* Items() const { return FItems; }
    // Adds an item: new TMenuItem owned by the menu's owner, named and captioned.
    TMenuItem* AddItem(const std::string& name, const std::string& caption, TShortCut sc = 0,
                       TNotifyEvent onClick = nullptr);
    // When an item has this shortcut: clicks it when enabled and returns true (a disabled item still
    // takes the key).
    bool IsShortCut(TShortCut sc);
    // Shows the menu at screen coordinates (modal until an item is chosen or the menu closes).
    void Popup(int x, int y);
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool v) { FAutoPopup = v; }
    TNotifyEvent OnPopup;

private:
    TMenuItem* FItems;
    bool FAutoPopup = true;
};

} // namespace ui
