// Helpers for offscreen form tests: real key and mouse events to the focused widget.
#pragma once

#include "platform/ui/UI.h"
#include "tests/platform/ui/KeyScript.h"
#include "tests/platform/ui/MenuScript.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <QWidget>

namespace uitest {

// Sends a key press and release to the widget that has the focus (as the keyboard would).
inline void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = QApplication::focusWidget();
    if (!w) w = QApplication::activeWindow();
    ASSERT_NE(w, nullptr) << "no widget to type into";
    QTest::keyClick(w, key, mods);
}

inline void Type(const char* text) {
    for (const char* p = text; *p; ++p) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, *p);
    }
}

inline bool HasFocus(ui::TWinControl* c) {
    return c->Widget()->hasFocus();
}

// Shows a form and makes its window the active one.
inline void ShowActive(ui::TForm* f) {
    f->Show();
    QApplication::processEvents();
}

// The widget that takes the mouse inside a control's widget (the viewport of a scroll area).
inline QWidget* MouseTarget(QWidget* w) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area->viewport();
    return w;
}

// A right click as the window system delivers it: the press, the context-menu request, the release.
inline void RightClick(QWidget* w, QPoint pos = QPoint()) {
    w = MouseTarget(w);
    if (pos.isNull()) pos = w->rect().center();
    QTest::mousePress(w, Qt::RightButton, Qt::NoModifier, pos);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, w->mapToGlobal(pos));
    QApplication::sendEvent(w, &menu);
    QTest::mouseRelease(w, Qt::RightButton, Qt::NoModifier, pos);
    QApplication::processEvents(); // a menu that pops up without a loop of its own is acted on here
}

} // namespace uitest
