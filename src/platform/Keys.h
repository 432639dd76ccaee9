#pragma once
// Key codes as the windows see them: Windows virtual-key numbers for a German keyboard layout, and the
// shift state as 1 Shift + 2 Ctrl + 4 Alt.
#include <Qt>

class QKeyEvent;

namespace plat {

enum KeyCode : int {
    vbKeyBack = 8, vbKeyTab = 9, vbKeyClear = 12, vbKeyReturn = 13, vbKeyShift = 16, vbKeyControl = 17,
    vbKeyMenu = 18, vbKeyPause = 19, vbKeyCapital = 20, vbKeyEscape = 27, vbKeySpace = 32, vbKeyPageUp = 33,
    vbKeyPageDown = 34, vbKeyEnd = 35, vbKeyHome = 36, vbKeyLeft = 37, vbKeyUp = 38, vbKeyRight = 39,
    vbKeyDown = 40, vbKeyInsert = 45, vbKeyDelete = 46, vbKey0 = 48, vbKeyA = 65, vbKeyNumpad0 = 96,
    vbKeyMultiply = 106, vbKeyAdd = 107, vbKeySubtract = 109, vbKeyDecimal = 110, vbKeyDivide = 111,
    vbKeyF1 = 112, vbKeyF12 = 123,
    vbKeyOemPlus = 187, vbKeyOemMinus = 189, vbKeyOemSharpS = 219, vbKeyOem102 = 226,
};

enum ShiftMask : int { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };

// The virtual-key number of a key event; 0 for a key without one. Numeric-pad keys are told apart by
// Qt::KeypadModifier. Shifted and AltGr symbols map to the key that produces them ("?" and "\" give
// the sharp-s key 219, ">" and "|" give 226).
int vkFromQtKey(const QKeyEvent& e);
int vkFromQtKey(int qtKey, Qt::KeyboardModifiers mods);

// The key codes the windows get. The program's keys are those of a German keyboard; on any layout a key
// that types "+", "-", "<", ">", "?" or a digit gets the code of the German key typing that character, and
// other keys the code of their position. A release gets the code its press had, also when Shift went up
// first (a US "+" released after Shift is "=", which must not become another key).
int vkForPress(const QKeyEvent& e);
int vkForRelease(const QKeyEvent& e);

// 1 Shift, 2 Ctrl, 4 Alt, combined; AltGr counts as Ctrl+Alt as it does on Windows.
int shiftFromModifiers(Qt::KeyboardModifiers mods);

}  // namespace plat
