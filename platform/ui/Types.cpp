/*
 * Turns the form layer's plain values into Qt values and display text: packed shortcuts, colours,
 * fonts and UTF-8 strings. Colours go through ColorToRGB first, so a system colour is resolved in
 * one place before ToQColor builds the value that PaintTextBase puts in a palette. The functions
 * keep no state of their own and need no order of calls.
 */
#include "platform/ui/Types.h"
#include "platform/ui/WidgetBridge.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace ui {

// Modifiers come out in a fixed order whatever built the value: 0x6050 gives "Shift+Ctrl+P".
std::string ShortCutToText(TShortCut sc) {
    if (sc == 0) return "";
    std::string s;
    if (sc & scShift) s += "Shift+";
    if (sc & scCtrl) s += "Ctrl+";
    if (sc & scAlt) s += "Alt+";
    Word key = sc & 0x0FFF;
    switch (key) {
    case VK_RETURN:
        return s + "Enter";
    case VK_ESCAPE:
        return s + "Esc";
    case VK_BACK:
        return s + "BkSp";
    case VK_TAB:
        return s + "Tab";
    case VK_SPACE:
        return s + "Space";
    case VK_PRIOR:
        return s + "PgUp";
    case VK_NEXT:
        return s + "PgDn";
    case VK_END:
        return s + "End";
    case VK_HOME:
        return s + "Home";
    case VK_LEFT:
        return s + "Left";
    case VK_UP:
        return s + "Up";
    case VK_RIGHT:
        return s + "Right";
    case VK_DOWN:
        return s + "Down";
    case VK_INSERT:
        return s + "Ins";
    case VK_DELETE:
        return s + "Del";
    default:
        break;
    }
    // VK_F3 is 114, so 114 - 112 + 1 gives "F3".
    if (key >= VK_F1 && key <= VK_F12) return s + "F" + std::to_string(key - VK_F1 + 1);
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return s + static_cast<char>(key);
    // A key without a name still gets a text, its decimal code: 186 gives "#186".
    return s + "#" + std::to_string(key);
}

std::uint32_t ColorToRGB(TColor c) {
    if ((c & clSystemColor) == clSystemColor && c != clNone && c != clDefault) {
        // A fixed classic system palette, as BGR.
        switch (c & 0xFF) {
        case 0:
            return 0xC8C8C8; // scroll bar
        case 1:
            return 0x000000; // desktop
        case 2:
            return 0xD1B499; // active caption
        case 3:
            return 0xDBCDBF; // inactive caption
        case 4:
            return 0xF0F0F0; // menu
        case 5:
            return 0xFFFFFF; // window
        case 6:
            return 0x646464; // window frame
        case 7:
            return 0x000000; // menu text
        case 8:
            return 0x000000; // window text
        case 9:
            return 0x000000; // caption text
        case 13:
            return 0xD77800; // highlight
        case 14:
            return 0xFFFFFF; // highlight text
        case 15:
            return 0xF0F0F0; // button face
        case 16:
            return 0xA0A0A0; // button shadow
        case 17:
            return 0x6D6D6D; // grey text
        case 18:
            return 0x000000; // button text
        case 20:
            return 0xFFFFFF; // button highlight
        case 24:
            return 0xE1FFFF; // info background
        default:
            // System indexes not listed above get the button-face grey.
            return 0xF0F0F0;
        }
    }
    // clNone ends here as 0xFFFFFF and clDefault as 0, so a caller that gives them a special
    // meaning must test for them first.
    return static_cast<std::uint32_t>(c) & 0xFFFFFF;
}

// The lowest byte is red: clHighlight, 0xD77800, becomes red 0x00, green 0x78, blue 0xD7.
QColor ToQColor(TColor c) {
    std::uint32_t bgr = ColorToRGB(c);
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void PaintTextBase(QWidget* w, TColor c) {
    if (!w || c == clDefault || c == clNone) return;
    // Starts from the widget's current palette so that its other colour roles are kept.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, ToQColor(c));
    w->setPalette(p);
}

// TFont's Color is not carried over, since a QFont holds none.
QFont ToQFont(const TFont& f) {
    QFont q(QString::fromStdString(f.Name));
    // Qt rejects point sizes of zero or less, hence the fallback to 8.
    q.setPointSize(f.Size > 0 ? f.Size : 8);
    q.setBold(f.Bold);
    q.setItalic(f.Italic);
    q.setUnderline(f.Underline);
    return q;
}

QString ToQString(const std::string& s) {
    // Passing the length keeps text after an embedded zero byte.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string FromQString(const QString& s) {
    return s.toStdString();
}

} // namespace ui
