// The pop-up menus a test opens: acting on the next one, reading and choosing its items. Needs Qt alone.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

namespace uitest {

// Acts on the next pop-up menu once it is open (menus run their own loop; call before opening it).
// When no menu opens, the action gets nullptr.
inline void OnNextMenu(std::function<void(QMenu*)> act) {
    QTimer::singleShot(0, [act] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        act(m);
        if (m && m->isVisible()) m->close();
    });
}

// The texts of a menu's items, separators left out (accelerator marks kept).
inline QStringList MenuTexts(QMenu* m) {
    QStringList out;
    if (!m) return out;
    for (QAction* a : m->actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}

// Chooses an item of an open menu by its text with a click; false when it has no such item.
inline bool ChooseInMenu(QMenu* m, const QString& text) {
    if (!m) return false;
    for (QAction* a : m->actions())
        if (a->text() == text) {
            QTest::mouseClick(m, Qt::LeftButton, Qt::NoModifier, m->actionGeometry(a).center());
            return true;
        }
    return false;
}

} // namespace uitest
