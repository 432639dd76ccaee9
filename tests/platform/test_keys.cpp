/*
 * Checks the two translations from Qt key events to the program's key numbers. vkFromQtKey maps a
 * key plus its modifiers to a virtual-key number for keys as they sit on a German layout.
 * shiftFromModifiers packs Shift, Ctrl and Alt into a small bit mask. Both tests are tables looped
 * with EXPECT, so one wrong entry reports its label and the remaining cases still run.
 */
#include "platform/Keys.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

// One table row: a Qt key with its modifiers, the expected virtual-key number, and a label printed
// when the row fails.
struct KeyCase {
    int qtKey;
    Qt::KeyboardModifiers mods;
    int vk;
    const char* what;
};

const Qt::KeyboardModifiers none = Qt::NoModifier;
const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
const Qt::KeyboardModifiers shift = Qt::ShiftModifier;

// The number names the physical key, not the character typed. A shifted or AltGr symbol gets the
// number of its base key: Percent with Shift is 53, the same as 5, and Bar with AltGr is 226, like
// Less. The keypad modifier selects separate numbers for digits and operators, so keypad 5 is 101
// while main 5 is 53. Keypad Home still gives 36, like the main Home key. A key with no number
// gives 0.
TEST(Keys, VirtualKeyTableForGermanLayout) {
    const KeyCase cases[] = {
        {Qt::Key_A, none, 65, "A"},
        {Qt::Key_Z, shift, 90, "Z shifted is still Z"},
        {Qt::Key_Y, none, 89, "Y"},
        {Qt::Key_0, none, 48, "0"},
        {Qt::Key_9, none, 57, "9"},
        {Qt::Key_Percent, shift, 53, "shift 5 on a German keyboard"},
        {Qt::Key_Equal, shift, 48, "shift 0"},
        {Qt::Key_0, pad, 96, "numpad 0"},
        {Qt::Key_5, pad, 101, "numpad 5"},
        {Qt::Key_9, pad, 105, "numpad 9"},
        {Qt::Key_Plus, pad, 107, "numpad +"},
        {Qt::Key_Minus, pad, 109, "numpad -"},
        {Qt::Key_Asterisk, pad, 106, "numpad *"},
        {Qt::Key_Slash, pad, 111, "numpad /"},
        {Qt::Key_Comma, pad, 110, "numpad decimal (German comma)"},
        {Qt::Key_Enter, pad, 13, "numpad Enter"},
        {Qt::Key_Home, pad, 36, "numpad 7 without NumLock"},
        {Qt::Key_Plus, none, 187, "main +"},
        {Qt::Key_Asterisk, shift, 187, "main * is shift +"},
        {Qt::Key_Minus, none, 189, "main -"},
        {Qt::Key_Underscore, shift, 189, "main _ is shift -"},
        {Qt::Key_Less, none, 226, "<"},
        {Qt::Key_Greater, shift, 226, "> is shift <"},
        {Qt::Key_Bar, Qt::GroupSwitchModifier, 226, "| is AltGr <"},
        {Qt::Key_ssharp, none, 219, "sharp s"},
        {Qt::Key_Question, shift, 219, "? is shift sharp s"},
        {Qt::Key_Backslash, Qt::GroupSwitchModifier, 219, "\\ is AltGr sharp s"},
        {Qt::Key_Udiaeresis, none, 186, "U umlaut"},
        {Qt::Key_Odiaeresis, none, 192, "O umlaut"},
        {Qt::Key_Adiaeresis, none, 222, "A umlaut"},
        {Qt::Key_NumberSign, none, 191, "#"},
        {Qt::Key_Comma, none, 188, ","},
        {Qt::Key_Period, none, 190, "."},
        {Qt::Key_F1, none, 112, "F1"},
        {Qt::Key_F12, none, 123, "F12"},
        {Qt::Key_Return, none, 13, "Return"},
        {Qt::Key_Escape, none, 27, "Escape"},
        {Qt::Key_Tab, none, 9, "Tab"},
        {Qt::Key_Backtab, shift, 9, "shift Tab"},
        {Qt::Key_Backspace, none, 8, "Back"},
        {Qt::Key_Delete, none, 46, "Delete"},
        {Qt::Key_Left, none, 37, "Left"},
        {Qt::Key_Up, none, 38, "Up"},
        {Qt::Key_Right, none, 39, "Right"},
        {Qt::Key_Down, none, 40, "Down"},
        {Qt::Key_PageUp, none, 33, "Page up"},
        {Qt::Key_PageDown, none, 34, "Page down"},
        {Qt::Key_Home, none, 36, "Home"},
        {Qt::Key_End, none, 35, "End"},
        {Qt::Key_Space, none, 32, "Space"},
        {Qt::Key_Shift, shift, 16, "Shift"},
        {Qt::Key_Control, Qt::ControlModifier, 17, "Control"},
        {Qt::Key_Alt, Qt::AltModifier, 18, "Alt"},
        {Qt::Key_VolumeUp, none, 0, "a key without a virtual-key number"},
    };
    for (const KeyCase& c : cases) {
        // Only the key code and modifiers are set and the event carries no text, so the mapping
        // must work from these two values alone.
        const QKeyEvent e(QEvent::KeyPress, c.qtKey, c.mods);
        EXPECT_EQ(plat::vkFromQtKey(e), c.vk) << c.what;
    }
}

// The result is a sum of bits: Shift 1, Ctrl 2, Alt 4, so all three together give 7. The keypad
// flag adds nothing. GroupSwitch counts as Ctrl plus Alt, which is 6.
TEST(Keys, ShiftStateCombinesShiftCtrlAlt) {
    const struct {
        Qt::KeyboardModifiers mods;
        int shift;
    } cases[] = {
        {Qt::NoModifier, 0},
        {Qt::ShiftModifier, 1},
        {Qt::ControlModifier, 2},
        {Qt::AltModifier, 4},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 7},
        {Qt::KeypadModifier, 0},
        {Qt::GroupSwitchModifier, 6},  // AltGr is Ctrl+Alt on Windows
    };
    // A failing case prints the raw modifier flags as an integer.
    for (const auto& c : cases) EXPECT_EQ(plat::shiftFromModifiers(c.mods), c.shift) << c.mods.toInt();
}

}  // namespace
