#include "platform/Keys.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <vector>

#include <array>
#include <utility>

namespace plat {
namespace {

using Pair = std::pair<int, int>;  // Qt key, virtual key

// Keys of the numeric pad (Qt reports them with KeypadModifier). Navigation keys of a pad without
// NumLock fall through to the main table, as on Windows.
constexpr std::array keypadKeys{
    Pair{Qt::Key_0, 96},  Pair{Qt::Key_1, 97},  Pair{Qt::Key_2, 98},        Pair{Qt::Key_3, 99},
    Pair{Qt::Key_4, 100}, Pair{Qt::Key_5, 101}, Pair{Qt::Key_6, 102},       Pair{Qt::Key_7, 103},
    Pair{Qt::Key_8, 104}, Pair{Qt::Key_9, 105}, Pair{Qt::Key_Asterisk, 106}, Pair{Qt::Key_Plus, 107},
    Pair{Qt::Key_Minus, 109}, Pair{Qt::Key_Comma, 110}, Pair{Qt::Key_Period, 110}, Pair{Qt::Key_Slash, 111},
    Pair{Qt::Key_Enter, 13},
};

// Everything else; letters, digits and function keys are ranges handled in code.
constexpr std::array mainKeys{
    Pair{Qt::Key_Backspace, 8}, Pair{Qt::Key_Tab, 9}, Pair{Qt::Key_Backtab, 9}, Pair{Qt::Key_Clear, 12},
    Pair{Qt::Key_Return, 13}, Pair{Qt::Key_Enter, 13}, Pair{Qt::Key_Shift, 16}, Pair{Qt::Key_Control, 17},
    Pair{Qt::Key_Alt, 18}, Pair{Qt::Key_AltGr, 18}, Pair{Qt::Key_Pause, 19}, Pair{Qt::Key_CapsLock, 20},
    Pair{Qt::Key_Escape, 27}, Pair{Qt::Key_Space, 32}, Pair{Qt::Key_PageUp, 33}, Pair{Qt::Key_PageDown, 34},
    Pair{Qt::Key_End, 35}, Pair{Qt::Key_Home, 36}, Pair{Qt::Key_Left, 37}, Pair{Qt::Key_Up, 38},
    Pair{Qt::Key_Right, 39}, Pair{Qt::Key_Down, 40}, Pair{Qt::Key_Print, 44}, Pair{Qt::Key_Insert, 45},
    Pair{Qt::Key_Delete, 46}, Pair{Qt::Key_Meta, 91}, Pair{Qt::Key_Super_L, 91}, Pair{Qt::Key_Super_R, 92},
    Pair{Qt::Key_Menu, 93}, Pair{Qt::Key_NumLock, 144}, Pair{Qt::Key_ScrollLock, 145},
    // Shifted and AltGr symbols of the digit row (German layout).
    Pair{Qt::Key_Equal, 48}, Pair{Qt::Key_BraceRight, 48}, Pair{Qt::Key_Exclam, 49},
    Pair{Qt::Key_QuoteDbl, 50}, Pair{Qt::Key_twosuperior, 50}, Pair{Qt::Key_section, 51},
    Pair{Qt::Key_threesuperior, 51}, Pair{Qt::Key_Dollar, 52}, Pair{Qt::Key_Percent, 53},
    Pair{Qt::Key_Ampersand, 54}, Pair{Qt::Key_Slash, 55}, Pair{Qt::Key_BraceLeft, 55},
    Pair{Qt::Key_ParenLeft, 56}, Pair{Qt::Key_BracketLeft, 56}, Pair{Qt::Key_ParenRight, 57},
    Pair{Qt::Key_BracketRight, 57},
    // AltGr letters.
    Pair{Qt::Key_At, 81}, Pair{Qt::Key_mu, 77},
    // Punctuation keys (VK_OEM_*).
    Pair{Qt::Key_Udiaeresis, 186}, Pair{Qt::Key_Plus, 187}, Pair{Qt::Key_Asterisk, 187},
    Pair{Qt::Key_AsciiTilde, 187}, Pair{Qt::Key_Comma, 188}, Pair{Qt::Key_Semicolon, 188},
    Pair{Qt::Key_Minus, 189}, Pair{Qt::Key_Underscore, 189}, Pair{Qt::Key_Period, 190}, Pair{Qt::Key_Colon, 190},
    Pair{Qt::Key_NumberSign, 191}, Pair{Qt::Key_Apostrophe, 191}, Pair{Qt::Key_Odiaeresis, 192},
    Pair{Qt::Key_ssharp, 219}, Pair{Qt::Key_Question, 219}, Pair{Qt::Key_Backslash, 219},
    Pair{Qt::Key_Dead_Circumflex, 220}, Pair{Qt::Key_AsciiCircum, 220}, Pair{Qt::Key_degree, 220},
    Pair{Qt::Key_Dead_Acute, 221}, Pair{Qt::Key_Dead_Grave, 221}, Pair{Qt::Key_acute, 221},
    Pair{Qt::Key_QuoteLeft, 221}, Pair{Qt::Key_Adiaeresis, 222}, Pair{Qt::Key_Less, 226},
    Pair{Qt::Key_Greater, 226}, Pair{Qt::Key_Bar, 226},
};

template <std::size_t N>
int lookup(const std::array<Pair, N>& table, int key) {
    for (const auto& [q, vk] : table)
        if (q == key) return vk;
    return 0;
}

}  // namespace

int vkFromQtKey(int key, Qt::KeyboardModifiers mods) {
    if (mods & Qt::KeypadModifier) {
        if (int vk = lookup(keypadKeys, key)) return vk;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key - Qt::Key_A + 65;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key - Qt::Key_0 + 48;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return key - Qt::Key_F1 + 112;
    return lookup(mainKeys, key);
}

int vkFromQtKey(const QKeyEvent& e) { return vkFromQtKey(e.key(), e.modifiers()); }

namespace {

// The code for the character a key typed, when it is one of the throttle's characters; 0 otherwise.
int vkFromCharacter(const QKeyEvent& e) {
    const QString t = e.text();
    if (t.size() != 1) return 0;
    const QChar c = t.at(0);
    const bool pad = e.modifiers() & Qt::KeypadModifier;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return (pad ? 96 : 48) + (c.unicode() - '0');
    switch (c.unicode()) {
    case '+': return pad ? vbKeyAdd : vbKeyOemPlus;
    case '-': return pad ? vbKeySubtract : vbKeyOemMinus;
    case '<':
    case '>': return vbKeyOem102;
    case '?': return vbKeyOemSharpS;
    // The US "=" key is the one that types "+" with Shift: its code is the plus key's, not Shift+0's.
    case '=': return (e.modifiers() & Qt::ShiftModifier) ? 0 : vbKeyOemPlus;
    default: return 0;
    }
}

// The digit row by position (X keycodes of the evdev driver: 10 is "1" ... 19 is "0"), for layouts whose
// unshifted digit keys type other characters.
int vkFromPosition(const QKeyEvent& e) {
    const quint32 sc = e.nativeScanCode();
    if (sc >= 10 && sc <= 19) return sc == 19 ? 48 : static_cast<int>(sc) - 10 + 49;
    return 0;
}

bool positionsKnown() {
    static const bool known = [] {
        const QString p = QGuiApplication::platformName();
        return p == QLatin1String("xcb") || p == QLatin1String("wayland");
    }();
    return known;
}

// Codes of the keys held down, by the key's identity (its scan code where the platform gives one).
struct Held {
    quint32 scan;
    int qtKey;
    int vk;
};
std::vector<Held> g_held;

}  // namespace

int vkForPress(const QKeyEvent& e) {
    int vk = vkFromCharacter(e);
    if (!vk && positionsKnown()) vk = vkFromPosition(e);
    if (!vk) vk = vkFromQtKey(e);
    const quint32 scan = e.nativeScanCode();
    std::erase_if(g_held, [&](const Held& h) { return scan ? h.scan == scan : h.qtKey == e.key(); });
    if (g_held.size() > 32) g_held.erase(g_held.begin());  // releases lost to another window
    g_held.push_back({scan, e.key(), vk});
    return vk;
}

int vkForRelease(const QKeyEvent& e) {
    const quint32 scan = e.nativeScanCode();
    for (auto it = g_held.begin(); it != g_held.end(); ++it) {
        if (scan ? it->scan == scan : it->qtKey == e.key()) {
            const int vk = it->vk;
            if (!e.isAutoRepeat()) g_held.erase(it);
            return vk;
        }
    }
    int vk = vkFromCharacter(e);
    if (!vk && positionsKnown()) vk = vkFromPosition(e);
    return vk ? vk : vkFromQtKey(e);
}

int shiftFromModifiers(Qt::KeyboardModifiers mods) {
    int s = 0;
    if (mods & Qt::ShiftModifier) s |= vbShiftMask;
    if (mods & Qt::ControlModifier) s |= vbCtrlMask;
    if (mods & Qt::AltModifier) s |= vbAltMask;
    if (mods & Qt::GroupSwitchModifier) s |= vbCtrlMask | vbAltMask;
    return s;
}

}  // namespace plat
