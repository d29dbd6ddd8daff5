// Helpers for offscreen form tests: real key and mouse events to the focused widget.
#pragma once

#include "platform/ui/UI.h"

#include <gtest/gtest.h>

#include <QApplication>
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

} // namespace uitest
