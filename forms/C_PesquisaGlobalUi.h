#pragma once
// Small building helpers shared by the lookup dialogs' constructors.
#include <string>
#include <type_traits>

#include <QPainter>
#include <QPixmap>
#include <QToolButton>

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

// Puts a picture drawn by `desenho` (16 by 16) on a speed button, beside its caption when it has one.
template <class Desenho> void Glifo(ui::TSpeedButton* b, Desenho desenho) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        desenho(p);
    }
    auto* w = static_cast<QToolButton*>(b->Widget());
    w->setIcon(QIcon(pm));
    w->setToolButtonStyle(b->Caption().empty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

// The magnifier of the search buttons.
inline void GlifoLupa(ui::TSpeedButton* b) {
    Glifo(b, [](QPainter& p) {
        p.setPen(QPen(QColor(40, 60, 120), 2));
        p.setBrush(QColor(220, 235, 250));
        p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
        p.setPen(QPen(QColor(90, 60, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
    });
}

} // namespace pesquisa::ui_util
