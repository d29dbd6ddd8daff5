// Keys typed as a person types them, from a script: "{Name}" presses a named key, "{Kp:123}" types on the numeric
// keypad, anything else is typed as it stands. Each key goes to the widget that has the focus when it is pressed. Needs
// Qt alone.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace uitest {

inline void PlayKeys(const std::string& script) {
    static const std::map<std::string, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {"Home", {Qt::Key_Home, Qt::NoModifier}},     {"End", {Qt::Key_End, Qt::NoModifier}},
        {"Right", {Qt::Key_Right, Qt::NoModifier}},   {"Left", {Qt::Key_Left, Qt::NoModifier}},
        {"Up", {Qt::Key_Up, Qt::NoModifier}},         {"Down", {Qt::Key_Down, Qt::NoModifier}},
        {"Back", {Qt::Key_Backspace, Qt::NoModifier}}, {"Del", {Qt::Key_Delete, Qt::NoModifier}},
        {"Tab", {Qt::Key_Tab, Qt::NoModifier}},       {"Enter", {Qt::Key_Return, Qt::NoModifier}},
        {"Esc", {Qt::Key_Escape, Qt::NoModifier}},    {"F3", {Qt::Key_F3, Qt::NoModifier}},
        {"Shift+F3", {Qt::Key_F3, Qt::ShiftModifier}}, {"Shift+End", {Qt::Key_End, Qt::ShiftModifier}},
        {"Ctrl+A", {Qt::Key_A, Qt::ControlModifier}}, {"Ctrl+V", {Qt::Key_V, Qt::ControlModifier}},
    };
    for (size_t i = 0; i < script.size();) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr) << script;
        if (script[i] == '{') {
            const size_t fim = script.find('}', i);
            const std::string nome = script.substr(i + 1, fim - i - 1);
            if (nome.starts_with("Kp:")) {
                for (char c : nome.substr(3))
                    QTest::keyClick(QApplication::focusWidget(), c, Qt::KeypadModifier);
                i = fim + 1;
                continue;
            }
            const auto& k = keys.at(nome);
            QTest::keyClick(w, k.first, k.second);
            i = fim + 1;
        } else {
            const size_t fim = std::min(script.find('{', i), script.size());
            QTest::keyClicks(w, QString::fromStdString(script.substr(i, fim - i)));
            i = fim;
        }
    }
}

} // namespace uitest
