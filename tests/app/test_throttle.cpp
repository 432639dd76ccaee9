/*
 * Drives the main window's throttle through the test fixture and checks both the window state and
 * the LocoNet messages the simulated line logged. The tests cover the direction buttons, the
 * function boxes, the slider and speed box, the loco address and its read from the decoder,
 * stop/go, help and the mouse wheel. Most tests clear the tester's log after their setup so that
 * got(), speeds() and locoMessages() see only the messages of the action under test. The slider
 * runs inverted: a slider value v stands for speed 127 - v.
 */
#include "test_throttle_support.h"

#include "link/BootKom.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWheelEvent>

#include <utility>

using namespace throttletest;
using sim::Family;

namespace {

// Fixture for the throttle tests; mw(), prg(), tester() and the send and press helpers come from
// MainWinTest.
class Throttle : public MainWinTest {
protected:
    // Key and focus events must go to the inner Qt widget, not to the wrapping control, for the
    // window's key handling to see them.
    QWidget* slider() { return mw().SpeedSlider->innerWidget(); }
    QWidget* speedBox() { return mw().SpeedTxt->innerWidget(); }
    // Keys act as throttle keys only while the slider is the active control, so the assertion
    // stops a test whose focus did not move.
    void focusSlider() {
        mw().SpeedSlider->SetFocus();
        ASSERT_EQ(mw().ActiveControl(), mw().SpeedSlider);
    }
    // Releases a key on the focused slider, as the keyboard throttle sees it.
    void keyOnSlider(int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
        sendKey(slider(), key, text, mods);
    }
};

// ---- direction ------------------------------------------------------------------------------------

TEST_F(Throttle, DirectionButtonStopsTheLocoThenSendsTheNewDirection) {
    auto& w = mw();
    // Slider value 27 gives 127 - 27 = 100.
    w.SpeedSlider->setValue(27);  // speed 100
    ASSERT_EQ(w.Lok_Speed, 100);
    // F0 on, so the direction message later carries 0x10 as well as the direction bit.
    w.FXChk->at(0).setValue(1);
    tester().clearLog();

    press(w.DirBut->at(1));

    // The stop sequence is speed 1 twice, a pause, then speed 0; any speed messages after that
    // must also be 0.
    const auto sp = got(Family::LocoSpeed);
    ASSERT_GE(sp.size(), 3u);
    EXPECT_EQ(sp[0].b, 1);
    EXPECT_EQ(sp[1].b, 1);
    EXPECT_EQ(sp[2].b, 0);
    EXPECT_GE(sp[2].time - sp[1].time, 0.1);  // the pause before speed 0
    for (std::size_t i = 2; i < sp.size(); ++i) EXPECT_EQ(sp[i].b, 0) << i;

    const auto dirf = got(Family::LocoDirf);
    ASSERT_EQ(dirf.size(), 1u);
    EXPECT_EQ(dirf[0].b, 0x20 | 0x10);  // direction 1 with F0 on
    // The direction goes out only after the last speed message, that is, with the loco already
    // stopped.
    EXPECT_GT(dirf[0].time, sp.back().time);
    // Slider value 127 is speed 0.
    EXPECT_EQ(w.SpeedSlider->Value(), 127);
    EXPECT_EQ(w.SpeedTxt->Text(), "0");
    EXPECT_EQ(w.Lok_Speed, 0);
    EXPECT_EQ(prg().LocoNet().Lok_Richtung, 1);
    EXPECT_EQ(w.DirCntrl->at(1).BackColor(), 0x80FFFF);
    EXPECT_EQ(w.DirCntrl->at(0).BackColor(), 0xC0C0C0);
}

// Even with the loco standing still, a direction change sends the full stop sequence, and nothing
// more: exactly four loco messages.
TEST_F(Throttle, DirectionFromStandstillIsExactlyTheStopSequence) {
    auto& w = mw();
    // Set direction 1 first so that pressing button 0 is a real change.
    press(w.DirBut->at(1));
    tester().clearLog();
    press(w.DirBut->at(0));
    const auto log = tester().locoMessages();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].family, Family::LocoSpeed);
    EXPECT_EQ(log[0].b, 1);
    EXPECT_EQ(log[1].b, 1);
    EXPECT_EQ(log[2].family, Family::LocoSpeed);
    EXPECT_EQ(log[2].b, 0);
    EXPECT_EQ(log[3].family, Family::LocoDirf);
    EXPECT_EQ(log[3].b, 0x00);
    EXPECT_EQ(prg().LocoNet().Lok_Richtung, 0);
}

// Each release of the direction key flips Lok_Richtung, and each flip sends one LocoDirf message
// with the direction bit set or cleared.
TEST_F(Throttle, DirectionKeyTogglesTheDirection) {
    focusSlider();
    keyOnSlider(Qt::Key_Less, "<");
    EXPECT_EQ(prg().LocoNet().Lok_Richtung, 1);
    keyOnSlider(Qt::Key_Greater, ">", Qt::ShiftModifier);  // the same key, shifted
    EXPECT_EQ(prg().LocoNet().Lok_Richtung, 0);
    const auto dirf = got(Family::LocoDirf);
    ASSERT_EQ(dirf.size(), 2u);
    EXPECT_EQ(dirf[0].b, 0x20);
    EXPECT_EQ(dirf[1].b, 0x00);
    EXPECT_TRUE(got(Family::LocoSnd).empty());  // 226 does nothing else
}

// ---- functions ------------------------------------------------------------------------------------

TEST_F(Throttle, EachFunctionBoxSendsItsGroupWithTheGroupsState) {
    // One row per function box: the message family it must send, the LocoFx group (-1 where the
    // family carries no group) and its bit when it is the only box on.
    struct Case {
        int box;
        Family family;
        int group;  // LocoFx only
        int bits;   // with only this box on
    } cases[] = {
        {0, Family::LocoDirf, -1, 0x10}, {1, Family::LocoDirf, -1, 0x01}, {4, Family::LocoDirf, -1, 0x08},
        {5, Family::LocoSnd, -1, 0x01},  {8, Family::LocoSnd, -1, 0x08},  {9, Family::LocoF9F12, -1, 0x01},
        {12, Family::LocoF9F12, -1, 0x08}, {13, Family::LocoFx, 8, 0x01}, {19, Family::LocoFx, 8, 0x40},
        {21, Family::LocoFx, 9, 0x01},   {27, Family::LocoFx, 9, 0x40},   {20, Family::LocoFx, 5, 0x20},
        {28, Family::LocoFx, 5, 0x40},
    };
    // The log is cleared only before switching on, so switching off gives the second message,
    // which must carry no bits since every other box is off.
    for (const auto& c : cases) {
        tester().clearLog();
        mw().FXChk->at(c.box).setValue(1);
        auto msgs = tester().locoMessages();
        ASSERT_EQ(msgs.size(), 1u) << "F" << c.box;
        EXPECT_EQ(msgs[0].family, c.family) << "F" << c.box;
        EXPECT_EQ(msgs[0].b, c.bits) << "F" << c.box;
        if (c.group >= 0) {
            EXPECT_EQ(msgs[0].c, c.group) << "F" << c.box;
        }
        mw().FXChk->at(c.box).setValue(0);
        msgs = tester().locoMessages();
        ASSERT_EQ(msgs.size(), 2u) << "F" << c.box;
        EXPECT_EQ(msgs[1].b, 0) << "F" << c.box << " off";
    }
}

// Groups built from the table above: F20 is 0x20 and F28 is 0x40 in group 5, so 112 = 0x40 + 0x20
// + 0x10 leaves 0x10 for F12. With F20 off again, 80 = 0x40 + 0x10.
TEST_F(Throttle, F12TravelsAgainInGroupFiveWithF20AndF28) {
    auto& w = mw();
    w.FXChk->at(12).setValue(1);
    w.FXChk->at(28).setValue(1);
    tester().clearLog();
    w.FXChk->at(20).setValue(1);
    w.FXChk->at(20).setValue(0);
    const auto fx = got(Family::LocoFx);
    ASSERT_EQ(fx.size(), 2u);
    EXPECT_EQ(fx[0].c, 5);
    EXPECT_EQ(fx[0].b, 112);
    EXPECT_EQ(fx[1].c, 5);
    EXPECT_EQ(fx[1].b, 80);
}

TEST_F(Throttle, ADigitGoesIntoTheFocusedTextBoxButTogglesAFunctionOnTheSlider) {
    auto& w = mw();
    w.SpeedTxt->SetFocus();
    sendKey(speedBox(), Qt::Key_5, "5");
    EXPECT_EQ(w.SpeedTxt->Text(), "5");  // "05", rewritten by the slider it moved
    EXPECT_EQ(w.Lok_Speed, 5);
    EXPECT_EQ(w.FXChk->at(5).Value(), 0);
    EXPECT_TRUE(got(Family::LocoSnd).empty());
    EXPECT_FALSE(w.keyInText);  // cleared by the key's release

    // With the slider focused, a digit key toggles the function box of that number, from the main
    // keys and the keypad alike.
    focusSlider();
    keyOnSlider(Qt::Key_5, "5");
    EXPECT_EQ(w.FXChk->at(5).Value(), 1);
    keyOnSlider(Qt::Key_5, "5", Qt::KeypadModifier);  // numeric pad 5 toggles it back
    EXPECT_EQ(w.FXChk->at(5).Value(), 0);
    keyOnSlider(Qt::Key_0, "0", Qt::KeypadModifier);
    EXPECT_EQ(w.FXChk->at(0).Value(), 1);
    // Both F5 messages go in the LocoSnd family, first with bit 0x01 set and then cleared; F0 from
    // keypad 0 goes out in LocoDirf as 0x10.
    const auto snd = got(Family::LocoSnd);
    ASSERT_EQ(snd.size(), 2u);
    EXPECT_EQ(snd[0].b, 1);
    EXPECT_EQ(snd[1].b, 0);
    EXPECT_EQ(got(Family::LocoDirf).back().b, 0x10);
}

// Digits typed into the address and CV boxes stay text: no function toggles and no LocoDirf
// message.
TEST_F(Throttle, KeysTypedIntoTheCvBoxesAreNoThrottleKeys) {
    auto& w = mw();
    for (plat::TextBox* box : {w.LadrTxt, w.CVAdrTxt, w.CVValTxt, w.CV31Txt, w.CV32Txt}) {
        box->SetFocus();
        sendKey(box->innerWidget(), Qt::Key_3, "3");
        EXPECT_EQ(w.FXChk->at(3).Value(), 0) << box->Name().toStdString();
        EXPECT_FALSE(w.keyInText);
    }
    EXPECT_TRUE(got(Family::LocoDirf).empty());
}

TEST_F(Throttle, NoTextBoxOfTheWindowDrivesARunningLoco) {
    // A used slot 5 holding address 3, so leaving the address box after typing 3 takes slot 5.
    sim::Slot s;
    s.used = true;
    s.address = 3;
    tester().setSlot(5, s);
    auto& w = mw();
    w.LadrTxt->setText("");
    w.LadrTxt->SetFocus();
    typeText(w.LadrTxt->innerWidget(), "3");
    focusSlider();
    ASSERT_EQ(w.Lok_Slot, 5);
    w.SpeedSlider->setValue(87);  // speed 40
    const int direction = prg().LocoNet().Lok_Richtung;

    // Every text box the window has, the ones added later included.
    std::vector<plat::TextBox*> boxes;
    // Collects every TextBox child by type, so a box added to the window is tested without
    // changing this list.
    for (QWidget* c : w.findChildren<QWidget*>())
        if (auto* box = dynamic_cast<plat::TextBox*>(c)) boxes.push_back(box);
    // Guards against the search finding too few boxes and the loop passing without testing much.
    ASSERT_GE(boxes.size(), 18u);
    for (plat::TextBox* box : boxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        const QString before = box->Text();
        box->SetFocus();
        ASSERT_EQ(w.ActiveControl(), box);
        tester().clearLog();
        sendKey(box->innerWidget(), Qt::Key_1, "1");
        sendKey(box->innerWidget(), Qt::Key_2, "2");
        sendKey(box->innerWidget(), Qt::Key_Plus, "+");
        sendKey(box->innerWidget(), Qt::Key_Minus, "-");
        sendKey(box->innerWidget(), Qt::Key_Less, "<");
        // Every throttle key in turn: digits, plus, minus, direction and the shifted address-read
        // key.
        sendKey(box->innerWidget(), Qt::Key_Question, "?", Qt::ShiftModifier);
        // Shift let go before the key, and two keys typed over each other.
        using testsupport::keyDown, testsupport::keyUp;
        // Shift is released before the key it shifted, then two keys overlap; neither order may
        // end up as a throttle key.
        keyDown(box->innerWidget(), Qt::Key_Shift);
        keyDown(box->innerWidget(), Qt::Key_Plus, "+", Qt::ShiftModifier);
        keyUp(box->innerWidget(), Qt::Key_Shift);
        keyUp(box->innerWidget(), Qt::Key_Plus, "+");
        keyDown(box->innerWidget(), Qt::Key_3, "3");
        keyDown(box->innerWidget(), Qt::Key_4, "4");
        keyUp(box->innerWidget(), Qt::Key_3, "3");
        keyUp(box->innerWidget(), Qt::Key_4, "4");
        // F0 to F28 must all stay off and the direction unchanged.
        for (int i = 0; i <= 28; ++i) EXPECT_EQ(w.FXChk->at(i).Value(), 0) << "F" << i;
        EXPECT_EQ(prg().LocoNet().Lok_Richtung, direction);
        for (sim::Family f : {Family::LocoDirf, Family::LocoSnd, Family::LocoF9F12, Family::LocoFx,
                              Family::LocoRequest, Family::Programming})
            EXPECT_TRUE(got(f).empty()) << "family " << int(f);
        // The speed box sends what is typed into it; no other box moves the loco.
        if (box != w.SpeedTxt) {
            EXPECT_TRUE(got(Family::LocoSpeed).empty());
            EXPECT_EQ(w.Lok_Speed, 40);
        }
        // Restoring the text keeps one box's typing from reaching the next box's test.
        box->setText(before);
    }
}

// ---- speed ----------------------------------------------------------------------------------------

TEST_F(Throttle, SliderAndSpeedBoxDriveEachOther) {
    auto& w = mw();
    // Slider value 100 gives speed 127 - 100 = 27 in the box.
    w.SpeedSlider->setValue(100);
    EXPECT_EQ(w.SpeedTxt->Text(), "27");
    EXPECT_EQ(speeds(), (std::vector<long>{27, 27}));  // box handler, then slider handler

    tester().clearLog();
    w.SpeedTxt->setText("64");
    // Typing 64 moves the slider to 127 - 64 = 63, and both handlers send 64.
    EXPECT_EQ(w.SpeedSlider->Value(), 63);
    EXPECT_EQ(speeds(), (std::vector<long>{64, 64}));
}

TEST_F(Throttle, PlusAndMinusStopAtTheEnds) {
    // Plus and minus step the speed by 5 and clamp it to 0..127: 10 + 5 = 15, 100 - 5 = 95, 125 +
    // 5 is held at 127, and 3 - 5 is held at 0.
    struct Case {
        int start;
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        int speed;
    } cases[] = {
        {125, Qt::Key_Plus, Qt::NoModifier, "+", 127},  {127, Qt::Key_Plus, Qt::KeypadModifier, "+", 127},
        {10, Qt::Key_Plus, Qt::KeypadModifier, "+", 15}, {3, Qt::Key_Minus, Qt::NoModifier, "-", 0},
        {0, Qt::Key_Minus, Qt::KeypadModifier, "-", 0},  {100, Qt::Key_Minus, Qt::NoModifier, "-", 95},
    };
    for (const auto& c : cases) {
        // Setting the box sets the speed and moves the slider before the key is tried.
        mw().SpeedTxt->setText(QString::number(c.start));
        focusSlider();
        tester().clearLog();
        keyOnSlider(c.key, c.text, c.mods);
        EXPECT_EQ(mw().Lok_Speed, c.speed) << c.start << " " << c.text;
        EXPECT_EQ(mw().SpeedSlider->Value(), 127 - c.speed);
        EXPECT_EQ(mw().SpeedTxt->Text(), QString::number(c.speed));
        const auto sp = speeds();
        ASSERT_FALSE(sp.empty()) << c.start << " " << c.text;  // also at the end: the speed goes out again
        EXPECT_EQ(sp.back(), c.speed);
    }
}

TEST_F(Throttle, ASpeedAbove127IsKeptButNotSentUntilMinusBringsItBack) {
    auto& w = mw();
    w.SpeedTxt->SetFocus();
    // Speed 30 puts the slider at 127 - 30 = 97.
    typeText(speedBox(), "30");
    ASSERT_EQ(w.SpeedSlider->Value(), 97);
    tester().clearLog();
    // 300 is kept as Lok_Speed, but the slider stays at 97 and no speed is sent.
    typeText(speedBox(), "0");  // 300
    EXPECT_EQ(w.SpeedTxt->Text(), "300");
    EXPECT_EQ(w.Lok_Speed, 300);
    EXPECT_EQ(w.SpeedSlider->Value(), 97);
    EXPECT_TRUE(speeds().empty());

    focusSlider();
    // Plus cannot raise a speed that is already past the top.
    keyOnSlider(Qt::Key_Plus, "+");
    EXPECT_EQ(w.Lok_Speed, 300);
    // 34 presses of minus take 300 down to 300 - 170 = 130, still above 127, so nothing is sent;
    // the next press gives 125 and slider 127 - 125 = 2.
    for (int i = 0; i < 34; ++i) keyOnSlider(Qt::Key_Minus, "-");
    EXPECT_EQ(w.Lok_Speed, 130);
    EXPECT_TRUE(speeds().empty());
    keyOnSlider(Qt::Key_Minus, "-");
    EXPECT_EQ(w.Lok_Speed, 125);
    EXPECT_EQ(w.SpeedSlider->Value(), 2);
    ASSERT_FALSE(speeds().empty());
    EXPECT_EQ(speeds().back(), 125);
}

TEST_F(Throttle, ASpeedBeyondSixteenBitsChangesNothing) {
    auto& w = mw();
    w.SpeedTxt->setText("12");
    tester().clearLog();
    // 99999 leaves the speed at 12; -7 is taken as the speed, but the slider stays at 115 (127 -
    // 12) and nothing is sent.
    w.SpeedTxt->setText("99999");
    EXPECT_EQ(w.Lok_Speed, 12);
    w.SpeedTxt->setText("-7");
    EXPECT_EQ(w.Lok_Speed, -7);
    EXPECT_EQ(w.SpeedSlider->Value(), 115);
    EXPECT_TRUE(speeds().empty());
}

// ---- loco address -----------------------------------------------------------------------------------

TEST_F(Throttle, LeavingTheAddressBoxRequestsTheLocoAndShowsItsState) {
    // Slot 5 holds address 1000 with this direction and function state, which the window must show
    // once the loco is taken.
    sim::Slot s;
    s.used = true;
    s.address = 1000;
    s.dirf = 0x20 | 0x10 | 0x02;  // direction 1, F0, F2
    s.snd = 0x04;                 // F7
    tester().setSlot(5, s);
    auto& w = mw();
    w.LadrTxt->setText("");
    w.LadrTxt->SetFocus();
    typeText(w.LadrTxt->innerWidget(), "1000");
    // Typing alone requests nothing; the request goes out only when the box loses the focus.
    EXPECT_TRUE(tester().received(Family::LocoRequest).empty());
    w.SpeedSlider->SetFocus();
    const auto req = got(Family::LocoRequest);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].a, 1000);
    EXPECT_EQ(w.Lok_Slot, 5);
    EXPECT_EQ(prg().LocoNet().Lok_Richtung, 1);
    EXPECT_EQ(w.FXChk->at(0).Value(), 1);
    EXPECT_EQ(w.FXChk->at(2).Value(), 1);
    EXPECT_EQ(w.FXChk->at(7).Value(), 1);
    EXPECT_EQ(w.FXChk->at(1).Value(), 0);

    // Messages now carry the loco's slot.
    tester().clearLog();
    // Slider value 117 is speed 10; its message must name slot 5, the slot the request returned.
    w.SpeedSlider->setValue(117);
    ASSERT_FALSE(got(Family::LocoSpeed).empty());
    EXPECT_EQ(got(Family::LocoSpeed).back().a, 5);
}

TEST_F(Throttle, NoLocoRequestWithoutAnAddressFrom1To9999) {
    auto& w = mw();
    // Each of these texts is out of range or not a whole number, so leaving the box must request
    // no loco.
    for (const char* text : {"-", "0", "10000", "-3", "abc", "", "0.4", "9999.6"}) {
        w.LadrTxt->setText(text);
        w.LadrTxt->SetFocus();
        w.SpeedSlider->SetFocus();
        EXPECT_TRUE(got(Family::LocoRequest).empty()) << text;
    }
}

// One decoder read: the CV values to set, the address the box must then show and the CVs read in
// order.
struct AddressCase {
    std::vector<std::pair<int, int>> cvs;
    const char* shown;
    std::vector<int> reads;
};

TEST_F(Throttle, TheAddressIsReadFromTheDecoder) {
    // With the first CV values the read goes on to CV 17 and 18; with the second it reads CV 1
    // instead.
    const AddressCase cases[] = {
        {{{29, 38}, {17, 195}, {18, 232}}, "1000", {29, 17, 18}},
        {{{29, 6}, {1, 3}}, "3", {29, 1}},
    };
    for (const auto& c : cases) {
        for (auto [cv, v] : c.cvs) tester().setCv(cv, static_cast<std::uint8_t>(v));
        tester().clearLog();
        auto& w = mw();
        // A placeholder text, so the box visibly changes when the read succeeds.
        w.LadrTxt->setText("-");
        press(*w.SearchAdrBut);
        EXPECT_EQ(w.LadrTxt->Text(), c.shown);
        std::vector<int> reads;
        for (const auto& a : tester().progAccesses()) reads.push_back(a.cv);
        EXPECT_EQ(reads, c.reads);
        // Leaving the box requested the loco of the new address.
        const auto req = got(Family::LocoRequest);
        ASSERT_EQ(req.size(), 1u) << c.shown;
        EXPECT_EQ(req[0].a, QString(c.shown).toInt());
        // After the read the window is back in driving mode with no message box open: label
        // hidden, caption STOP, programming track off.
        EXPECT_FALSE(w.AdrLbl->Visible());
        EXPECT_EQ(w.StopGoBut->Caption(), "STOP");  // back in the driving state
        EXPECT_FALSE(tester().track());
        EXPECT_TRUE(boxTexts().isEmpty());
    }
}

TEST_F(Throttle, AProgrammingErrorDuringTheAddressReadKeepsTheBox) {
    tester().setCv(29, 38);
    // A programming status on the read of CV 17 yields the short-circuit error shown below.
    tester().addKnob({.kind = sim::KnobKind::ProgStatus, .sel = {.family = Family::Programming, .cv = 17}, .arg = 3});
    auto& w = mw();
    w.LadrTxt->setText("42");
    press(*w.SearchAdrBut);
    // The old address stays, and no loco is requested since the read did not finish.
    EXPECT_EQ(w.LadrTxt->Text(), "42");
    EXPECT_EQ(boxTexts(), QStringList{"Kurzschluss Prog.Gleis"});
    EXPECT_EQ(env.boxes->boxes[0].title, "Fehler beim Programmieren");
    std::vector<int> reads;
    for (const auto& a : tester().progAccesses()) reads.push_back(a.cv);
    EXPECT_EQ(reads, (std::vector<int>{29, 17}));  // CV 18 is not read after the error
    EXPECT_TRUE(got(Family::LocoRequest).empty());
    EXPECT_FALSE(w.AdrLbl->Visible());
    EXPECT_EQ(w.StopGoBut->Caption(), "STOP");
}

// The shifted question-mark key on the slider starts the same address read as the search button.
TEST_F(Throttle, TheQuestionMarkKeyReadsTheAddress) {
    tester().setCv(29, 6);
    tester().setCv(1, 77);
    focusSlider();
    keyOnSlider(Qt::Key_Question, "?", Qt::ShiftModifier);
    EXPECT_EQ(mw().LadrTxt->Text(), "77");
}

// With the line lost, each of the four sends of a direction change opens its own message box, yet
// the handler still completes, the direction is still set and the program does not exit.
TEST_F(Throttle, EveryFailedSendIsReportedAndTheHandlerGoesOn) {
    tester().setLineLost(true);
    press(mw().DirBut->at(1));
    // speed 1, speed 1, speed 0, direction: four boxes, the display follows all the same
    EXPECT_EQ(boxTexts(), QStringList(4, "LocoNet Cmd wurde nicht übertragen!"));
    EXPECT_EQ(prg().LocoNet().Lok_Richtung, 1);
    EXPECT_EQ(env.exit->ends, 0);
}

// Events that arrive while the CV read waits for its answer must start no second exchange: no loco
// messages, no stop/go and no error box, and the read still returns 42.
TEST_F(Throttle, KeysAndClicksWhileAnExchangeWaitsStartNoSecondOne) {
    tester().setCv(7, 42);
    focusSlider();
    bool fired = false;
    // The hook runs once, at the first programming-read message.
    tester().addHook({Family::ProgRead}, [&](const sim::LogEntry&) {
        if (fired) return;
        fired = true;
        // The read's answer wait pumps events: the user presses keys and clicks meanwhile.
        keyOnSlider(Qt::Key_5, "5");
        keyOnSlider(Qt::Key_Plus, "+");
        press(mw().DirBut->at(1));
        press(*mw().StopGoBut);
    });
    mw().CVAdrTxt->setText("7");
    press(*mw().ReadCvBut);
    EXPECT_TRUE(fired);
    EXPECT_EQ(mw().CVValTxt->Text(), "42");
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join("|").toStdString();
    EXPECT_TRUE(tester().locoMessages().empty());
    EXPECT_EQ(tester().stopGoCount(), 0);
}

// The window goes while the address box has the focus (the program's end): the box's handler does not
// run any more, so no loco is requested, and nothing reaches a part of the window that is already gone.
TEST_F(Throttle, TheWindowGoingWithTheAddressBoxFocusedRequestsNoLoco) {
    // A second, separate environment, so that destroying its program leaves the fixture's window
    // alone.
    testsupport::Env other;
    other.openPort();
    auto& w = other.prg->MainWin();
    w.Show();
    QApplication::processEvents();
    w.LadrTxt->setText("3");
    w.LadrTxt->SetFocus();
    ASSERT_EQ(w.ActiveControl(), w.LadrTxt);
    other.tester.clearLog();
    // Destroying the program closes the window while the address box still has the focus.
    other.prg.reset();
    EXPECT_TRUE(other.tester.received(Family::LocoRequest).empty());
}

// F1 sets the help anchor to the top of the page and sends no loco message.
TEST_F(Throttle, F1OpensTheHelpAtTheTop) {
    auto& w = mw();
    w.HelpAnker.clear();
    focusSlider();
    keyOnSlider(Qt::Key_F1);
    EXPECT_EQ(w.HelpAnker, "#top");
    EXPECT_TRUE(tester().locoMessages().empty());

    // F1 types nothing: in a text box it asks for help as well.
    w.HelpAnker.clear();
    w.LadrTxt->SetFocus();
    sendKey(w.LadrTxt->innerWidget(), Qt::Key_F1);
    EXPECT_EQ(w.HelpAnker, "#top");
}

// ---- stop/go ------------------------------------------------------------------------------------------

TEST_F(Throttle, StopGoSwitchesBetweenDrivingAndProgrammingTrack) {
    // The button swaps between the driving state (caption STOP) and the programming-track state
    // (caption GO).
    auto& w = mw();
    ASSERT_EQ(w.StopGoBut->Caption(), "STOP");
    press(*w.StopGoBut);  // to the programming-track state
    EXPECT_EQ(w.StopGoBut->Caption(), "GO");
    EXPECT_EQ(w.StopGoCntrl->FillColor(), 255);
    EXPECT_TRUE(tester().track());
    // Entering the programming-track state switches the track without a stop/go command.
    EXPECT_EQ(tester().stopGoCount(), 0);

    // Any caption other than STOP leads back to the driving state and sends one stop/go, including
    // the short-circuit and overheat captions.
    for (const char* caption : {"GO", "KURZSCHLUSS", "ÜBERHITZUNG"}) {
        w.StopGoBut->setCaption(QString::fromUtf8(caption));
        const int before = tester().stopGoCount();
        press(*w.StopGoBut);  // to the driving state, then stop/go
        EXPECT_EQ(w.StopGoBut->Caption(), "STOP") << caption;
        EXPECT_EQ(w.StopGoCntrl->FillColor(), 65280) << caption;
        EXPECT_FALSE(tester().track()) << caption;
        EXPECT_EQ(tester().stopGoCount(), before + 1) << caption;
    }
}


// The wheel turned up over the slider drives faster, as the thumb moving up shows.
TEST_F(Throttle, WheelUpOverTheSliderRaisesTheSpeed) {
    auto& w = mw();
    // Start at speed 60, clear of both ends, so one wheel step each way can change it.
    w.SpeedSlider->setValue(127 - 60);
    tester().clearLog();
    auto* bar = slider();
    // A positive angle turns the wheel up and must raise the speed; the following negative angle
    // must lower it again.
    for (const auto& [angle, faster] : {std::pair{120, true}, std::pair{-120, false}}) {
        const int before = w.Lok_Speed;
        const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
        QWheelEvent e(at, bar->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &e);
        if (faster) EXPECT_GT(w.Lok_Speed, before);
        else EXPECT_LT(w.Lok_Speed, before);
        EXPECT_EQ(w.SpeedTxt->Text(), QString::number(w.Lok_Speed));
        const auto sp = got(Family::LocoSpeed);
        ASSERT_FALSE(sp.empty());
        // The last speed message carries the new speed, and the box shows it.
        EXPECT_EQ(sp.back().b, w.Lok_Speed);
    }
}

}  // namespace
