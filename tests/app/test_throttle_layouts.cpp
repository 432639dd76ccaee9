// The keyboard throttle on German and US keyboards: key events as the X server delivers them for each
// layout (scan code, Qt key and typed text of the press and of the release).
#include "test_throttle_support.h"

using namespace throttletest;

namespace {

struct KeyEv {
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
};

enum class Effect { SpeedUp, SpeedDown, Direction, F5 };

struct LayoutCase {
    const char* what;
    quint32 scan;  // X keycode of the physical key
    KeyEv press;
    KeyEv release;  // Shift may go up before the key: the release then names the unshifted symbol
    Effect effect;
};

const LayoutCase kCases[] = {
    {"German +", 35, {Qt::Key_Plus, Qt::NoModifier, "+"}, {Qt::Key_Plus, Qt::NoModifier, "+"}, Effect::SpeedUp},
    {"German -", 61, {Qt::Key_Minus, Qt::NoModifier, "-"}, {Qt::Key_Minus, Qt::NoModifier, "-"}, Effect::SpeedDown},
    {"German <", 94, {Qt::Key_Less, Qt::NoModifier, "<"}, {Qt::Key_Less, Qt::NoModifier, "<"}, Effect::Direction},
    {"German 5", 14, {Qt::Key_5, Qt::NoModifier, "5"}, {Qt::Key_5, Qt::NoModifier, "5"}, Effect::F5},
    {"US + (Shift up first)", 21, {Qt::Key_Plus, Qt::ShiftModifier, "+"}, {Qt::Key_Equal, Qt::NoModifier, "="},
     Effect::SpeedUp},
    {"US + (key up first)", 21, {Qt::Key_Plus, Qt::ShiftModifier, "+"}, {Qt::Key_Plus, Qt::ShiftModifier, "+"},
     Effect::SpeedUp},
    {"US -", 20, {Qt::Key_Minus, Qt::NoModifier, "-"}, {Qt::Key_Minus, Qt::NoModifier, "-"}, Effect::SpeedDown},
    {"US < (Shift up first)", 59, {Qt::Key_Less, Qt::ShiftModifier, "<"}, {Qt::Key_Comma, Qt::NoModifier, ","},
     Effect::Direction},
    {"US 5", 14, {Qt::Key_5, Qt::NoModifier, "5"}, {Qt::Key_5, Qt::NoModifier, "5"}, Effect::F5},
};

class ThrottleLayouts : public MainWinTest {
protected:
    void send(QEvent::Type type, quint32 scan, const KeyEv& k) {
        QKeyEvent e(type, k.key, k.mods, scan, 0, 0, QString::fromLatin1(k.text));
        QCoreApplication::sendEvent(mw().SpeedSlider->innerWidget(), &e);
    }
};

TEST_F(ThrottleLayouts, TheThrottleKeysWorkOnGermanAndUsKeyboards) {
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.what);
        auto& w = mw();
        auto& ln = prg().LocoNet();
        w.SpeedSlider->SetFocus();
        w.SpeedSlider->setValue(127 - 50);
        ASSERT_EQ(w.Lok_Speed, 50);
        for (int i = 0; i <= 9; ++i) w.FXChk->at(i).setValue(0);
        const int dir = ln.Lok_Richtung;
        env.tester.clearLog();

        send(QEvent::KeyPress, c.scan, c.press);
        send(QEvent::KeyRelease, c.scan, c.release);

        EXPECT_EQ(w.Lok_Speed, c.effect == Effect::SpeedUp ? 55 : c.effect == Effect::SpeedDown ? 45 : c.effect == Effect::Direction ? 0 : 50);
        EXPECT_EQ(ln.Lok_Richtung, c.effect == Effect::Direction ? 1 - dir : dir);
        EXPECT_EQ(w.FXChk->at(5).Value(), c.effect == Effect::F5 ? 1 : 0);
        EXPECT_EQ(w.FXChk->at(0).Value(), 0) << "no other key's action";
    }
}

}  // namespace
