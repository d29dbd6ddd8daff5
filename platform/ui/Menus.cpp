/*
 * Keeps menu items in a tree and shows that tree as a Qt menu. A pop-up menu holds a root item
 * that is never displayed itself, and AddItem hangs new items below it. Popup copies the tree into
 * a temporary QMenu, while IsShortCut searches the tree directly; both end in the item's Click.
 * The links between parent and child don't own anything: deleting an item only detaches its
 * children.
 */
#include "platform/ui/Menus.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/WidgetBridge.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <functional>

namespace ui {

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// Both directions are unlinked, so the parent's list keeps no dead pointer and a child deleted
// later doesn't call Remove on a freed parent.
TMenuItem::~TMenuItem() {
    if (FParent) FParent->Remove(this);
    for (TMenuItem* c : FItems)
        c->FParent = nullptr;
}

// An item sits in one list at most: it leaves its old parent first. Adding it again to the same
// parent keeps its position.
void TMenuItem::Add(TMenuItem* item) {
    if (!item || item->FParent == this) return;
    if (item->FParent) item->FParent->Remove(item);
    item->FParent = this;
    FItems.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it != FItems.end()) FItems.erase(it);
    if (item->FParent == this) item->FParent = nullptr;
}

// Searches depth first, so an item's descendants come before its next sibling and the first match
// wins. Zero stands for no shortcut and matches nothing.
TMenuItem* TMenuItem::FindShortCut(TShortCut sc) {
    if (sc == 0) return nullptr;
    for (TMenuItem* c : FItems) {
        if (c->FShortCut == sc) return c;
        if (TMenuItem* f = c->FindShortCut(sc)) return f;
    }
    return nullptr;
}

void TMenuItem::Click() {
    if (FEnabled) Fire(this, OnClick, this);
}

bool TMenuItem::SetTextProperty(const std::string& property, const std::string& value) {
    if (rtl::SameText(property, "Caption")) {
        FCaption = value;
        return true;
    }
    if (rtl::SameText(property, "Hint")) {
        FHint = value;
        return true;
    }
    return TComponent::SetTextProperty(property, value);
}

bool TMenuItem::GetTextProperty(const std::string& property, std::string& value) const {
    if (rtl::SameText(property, "Caption")) {
        value = FCaption;
        return true;
    }
    if (rtl::SameText(property, "Hint")) {
        value = FHint;
        return true;
    }
    return TComponent::GetTextProperty(property, value);
}

// ---------------------------------------------------------------------------------------------------------
TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {}

// The root has no owner, so it is freed here.
TPopupMenu::~TPopupMenu() {
    delete FItems;
}

TMenuItem* TPopupMenu::AddItem(const std::string& name, const std::string& caption, TShortCut sc,
                               TNotifyEvent onClick) {
    auto* item = new TMenuItem(Owner() ? Owner() : this);
    item->SetName(name);
    item->SetCaption(caption);
    item->SetShortCut(sc);
    item->OnClick = std::move(onClick);
    FItems->Add(item);
    return item;
}

bool TPopupMenu::IsShortCut(TShortCut sc) {
    TMenuItem* item = FItems->FindShortCut(sc);
    if (!item) return false;
    // A disabled item ignores the click, yet the shortcut still counts as handled.
    item->Click();
    return true;
}

void TPopupMenu::Popup(int x, int y) {
    // Runs before the build, so changes the handler makes to the items show up in this menu.
    Fire(this, OnPopup, this);
    QMenu menu;
    std::function<void(QMenu*, TMenuItem*)> build = [&](QMenu* m, TMenuItem* parent) {
        for (int i = 0; i < parent->Count(); ++i) {
            TMenuItem* it = parent->Items(i);
            if (!it->Visible()) continue;
            if (it->IsLine()) {
                m->addSeparator();
                continue;
            }
            QString text = ToQString(it->Caption());
            if (it->Count() > 0) {
                build(m->addMenu(text), it);
                continue;
            }
            QAction* a = m->addAction(text);
            a->setEnabled(it->Enabled());
            a->setCheckable(it->Checked());
            // Qt ignores setChecked on an action that isn't checkable, so setCheckable comes
            // first.
            a->setChecked(it->Checked());
            if (it->ShortCut()) a->setShortcut(QKeySequence(ToQString(ShortCutToText(it->ShortCut()))));
            a->setShortcutVisibleInContextMenu(true);
            a->setData(QVariant::fromValue<void*>(it));
        }
    };
    build(&menu, FItems);
    QAction* chosen = menu.exec(QPoint(x, y));
    // A dismissed menu returns null from exec, and nothing is clicked.
    if (chosen) static_cast<TMenuItem*>(chosen->data().value<void*>())->Click();
}

} // namespace ui
