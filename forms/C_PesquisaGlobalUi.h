#pragma once
// Small building helpers shared by the lookup dialogs' constructors.
#include <string>
#include <type_traits>

#include "platform/ui/Buttons.h"
#include "platform/ui/Forms.h"

namespace pesquisa::ui_util {

// Hourglass while a statement is rebuilt and reopened; the default cursor again afterwards, also on failure.
struct Ampulheta {
    Ampulheta() { ui::Screen->SetCursor(ui::crHourGlass); }
    ~Ampulheta() { ui::Screen->SetCursor(ui::crDefault); }
    Ampulheta(const Ampulheta&) = delete;
    Ampulheta& operator=(const Ampulheta&) = delete;
};

template <class T> T* Novo(ui::TComponent* owner, ui::TWinControl* parent, const std::string& name) {
    T* c = new T(owner);
    c->SetName(name);
    if constexpr (std::is_base_of_v<ui::TControl, T>) {
        if (parent) c->SetParent(parent);
    }
    return c;
}

// Flat tool-strip button with the navy bold caption of the dialogs' tool strips.
inline ui::TSpeedButton* BotaoBarra(ui::TForm* owner, ui::TWinControl* parent, const std::string& name,
                                    const std::string& caption, int left, int width = 70) {
    auto* b = Novo<ui::TSpeedButton>(owner, parent, name);
    b->SetCaption(caption);
    b->SetFlat(true);
    ui::TFont f;
    f.Color = ui::clNavy;
    f.Bold = true;
    b->SetFont(f);
    b->SetBounds(left, 2, width, 30);
    return b;
}

} // namespace pesquisa::ui_util
