/*
 * Tests the main window's CV programming panel against the simulated station reached through
 * tester(). Each test sets the simulated decoder, or adds knobs that make chosen requests answer
 * with an error, a wrong reply or no delivery. It then drives the window's boxes and buttons and
 * checks three things: what the tester received, what each box shows and in which colour, and
 * which message boxes env.boxes collected. Knobs, the tester's log and the collected boxes stay
 * from one loop round to the next, so looping tests clear them at the top of each round.
 */
#include "test_throttle_support.h"

#include "cveditor/Formular.h"
#include "link/BootKom.h"
#include "platform/BoxMark.h"

#include <QCheckBox>

using namespace throttletest;
using sim::Family;
using sim::Knob;
using sim::KnobKind;

namespace {

// Colours are compared as plain ints against ForeColor(): kRed marks a box whose text was refused,
// and kNormal is the colour of an accepted box.
constexpr int kRed = 255;
constexpr int kNormal = static_cast<int>(0x80000008u);
// Indexed by programming status: kStatusText[status] is the one message box text expected for
// status 2, 3 or 4. The tests use only 0, for success with no box, and those three.
const char* const kStatusText[] = {"", "", "keine Antwort", "Kurzschluss Prog.Gleis", "keine Lok"};

class CvProg : public MainWinTest {
protected:
    // The tester's programming accesses in the order they arrived; tests look at back() for the
    // last one or collect them all.
    std::vector<sim::ProgAccess> accesses() const { return env.tester.progAccesses(); }
    // Reads the eight bit boxes as one byte, box i giving bit i; with boxes 0 and 2 checked the
    // result is 5.
    int bits() {
        int v = 0;
        for (int i = 0; i <= 7; ++i)
            if (mw().CV_Bit->at(i).Value() == plat::vbChecked) v |= 1 << i;
        return v;
    }
    // Adds a knob so that the next read, or the next write if `write` is set, of CV `cv` is
    // answered with `status` instead of success.
    void progStatus(int cv, int status, bool write) {
        tester().addKnob({.kind = KnobKind::ProgStatus,
                          .sel = {.family = write ? Family::ProgWrite : Family::ProgRead, .cv = cv},
                          .arg = status});
    }
    // A left click on a bit box, released over it.
    void clickBit(int i) {
        // Clicks the centre of the inner widget, so that both press and release land on the box.
        auto* box = mw().CV_Bit->at(i).innerWidget();
        mouseClick(box, QPoint(box->width() / 2, box->height() / 2));
    }
};

// ---- one CV ---------------------------------------------------------------------------------------

TEST_F(CvProg, ReadShowsTheValueOrTheProgrammingError) {
    // Status 0 runs without a knob; each other status injects that error.
    for (int status : {0, 2, 3, 4}) {
        tester().clearKnobs();
        env.boxes->boxes.clear();
        tester().setCv(3, 77);
        mw().CVValTxt->setText("5");
        mw().CVAdrTxt->setText("3");
        if (status) progStatus(3, status, false);
        press(*mw().ReadCvBut);
        ASSERT_FALSE(accesses().empty());
        // A read is recorded as CV 3 with value 0 and the write flag false; the "5" in the value
        // box is not sent.
        EXPECT_EQ(accesses().back(), (sim::ProgAccess{3, 0, false, 0})) << status;
        // Before the read, success or failure, the window switches to the programming track and
        // the stop button shows "GO".
        EXPECT_TRUE(tester().track()) << "programming-track state first";
        EXPECT_EQ(mw().StopGoBut->Caption(), "GO");
        if (status == 0) {
            EXPECT_EQ(mw().CVValTxt->Text(), "77");
            EXPECT_EQ(mw().CVValTxt->ForeColor(), kNormal);
            EXPECT_EQ(bits(), 77);
            EXPECT_TRUE(boxTexts().isEmpty());
        } else {
            EXPECT_EQ(mw().CVValTxt->Text(), "--") << status;
            EXPECT_EQ(mw().CVValTxt->ForeColor(), kRed) << status;
            // The "5" set before the read stays in the bit boxes even though the value box now
            // shows "--" in red.
            EXPECT_EQ(bits(), 5) << "the bit boxes keep their states";
            ASSERT_EQ(boxTexts(), QStringList{kStatusText[status]}) << status;
            EXPECT_EQ(env.boxes->boxes[0].title, "Fehler beim Programmieren");
        }
    }
}

TEST_F(CvProg, WriteSendsTheValueAndReportsOnlyErrors) {
    // CV 1000 starts at 0, so a successful write shows as tester().cv(1000) turning to 200.
    for (int status : {0, 2, 3, 4}) {
        tester().clearKnobs();
        env.boxes->boxes.clear();
        tester().setCv(1000, 0);
        mw().CVAdrTxt->setText("1000");
        mw().CVValTxt->setText("200");
        if (status) progStatus(1000, status, true);
        press(*mw().WriteCvBut);
        ASSERT_FALSE(accesses().empty());
        EXPECT_EQ(accesses().back(), (sim::ProgAccess{1000, 200, true, 0})) << status;
        if (status == 0) {
            EXPECT_EQ(tester().cv(1000), 200);
            EXPECT_TRUE(boxTexts().isEmpty());
        } else {
            EXPECT_EQ(boxTexts(), QStringList{kStatusText[status]}) << status;
        }
        EXPECT_EQ(mw().CVValTxt->Text(), "200");  // nothing is shown on success or failure
    }
}

// `read` says whether the CV number alone is accepted; `write` also needs the value. The cases
// bear out the ranges: CV 1..1024 (0 and 1025 refused, 1024 taken) and value 0..255 (256 refused,
// 255 and 0 taken).
TEST_F(CvProg, TransfersRefuseNumbersOutOfRangeAndBoxesWithoutANumber) {
    struct Case {
        const char* cv;
        const char* value;
        bool read, write;
    } cases[] = {
        {"0", "5", false, false},   {"1025", "5", false, false}, {"abc", "5", false, false},
        {"", "5", false, false},    {"1024", "5", true, true},   {"1", "", true, false},
        {"1", "x", true, false},    {"1", "256", true, false},   {"1", "255", true, true},
        {"1", "0", true, true},
    };
    for (const auto& c : cases) {
        mw().CVAdrTxt->setText(c.cv);
        mw().CVValTxt->setText(c.value);
        const QString valueBefore = mw().CVValTxt->Text();
        tester().clearLog();
        press(*mw().WriteCvBut);
        EXPECT_EQ(tester().received(Family::ProgWrite).size(), c.write ? 1u : 0u) << c.cv << " / " << c.value;
        // Read is only pressed where the CV number is refused: it must send nothing and leave the
        // value box as it was.
        if (!c.read) {
            press(*mw().ReadCvBut);
            EXPECT_TRUE(tester().received(Family::ProgRead).empty()) << c.cv;
            EXPECT_EQ(mw().CVValTxt->Text(), valueBefore) << c.cv;
        }
        // A refused transfer must not leave either frame disabled.
        EXPECT_TRUE(mw().ProgFrame->Enabled());
        EXPECT_TRUE(mw().FahrpultFrame->Enabled());
    }
    EXPECT_TRUE(boxTexts().isEmpty());
}

TEST_F(CvProg, AFailedSendIsReportedAndTheStatusDecides) {
    // With the line lost every send fails, yet the read runs through all its steps: each failed
    // send raises its own box, and the missing answer then gives the status text.
    tester().setLineLost(true);
    mw().CVAdrTxt->setText("8");
    mw().CVValTxt->setText("12");
    press(*mw().ReadCvBut);
    // set_power's two commands, the read, then the status of a read without answer
    EXPECT_EQ(boxTexts(), (QStringList{"LocoNet Cmd wurde nicht übertragen!", "LocoNet Cmd wurde nicht übertragen!",
                                       "LocoNet Cmd wurde nicht übertragen!", "keine Antwort"}));
    EXPECT_EQ(mw().CVValTxt->Text(), "--");
}

// ---- pointer CVs ------------------------------------------------------------------------------------

TEST_F(CvProg, PointerReadFillsBothBoxesOrMarksWhatFailed) {
    // failCv names the CV whose read answers status 4; 0 means every read succeeds.
    struct Case {
        int failCv;  // 0: none
        const char* cv31;
        const char* cv32;
        std::vector<int> reads;
    } cases[] = {
        {0, "2", "5", {31, 32}},
        {31, "--", "--", {31}},
        {32, "2", "--", {31, 32}},
    };
    // A failure on CV 31 stops before CV 32 is read and both boxes show "--". A failure on CV 32
    // keeps the 2 read from CV 31.
    for (const auto& c : cases) {
        tester().clearKnobs();
        tester().clearLog();
        env.boxes->boxes.clear();
        tester().setCv(31, 2);
        tester().setCv(32, 5);
        mw().CV31Txt->setText("9");
        mw().CV32Txt->setText("9");
        if (c.failCv) progStatus(c.failCv, 4, false);
        press(*mw().ReadIdxCvBut);
        EXPECT_EQ(mw().CV31Txt->Text(), c.cv31) << c.failCv;
        EXPECT_EQ(mw().CV32Txt->Text(), c.cv32) << c.failCv;
        // Only CV32Txt's colour is checked: it is red exactly when it shows "--".
        EXPECT_EQ(mw().CV32Txt->ForeColor(), QString(c.cv32) == "--" ? kRed : kNormal);
        std::vector<int> reads;
        for (const auto& a : accesses()) reads.push_back(a.cv);
        EXPECT_EQ(reads, c.reads) << c.failCv;
        EXPECT_EQ(boxTexts(), c.failCv ? QStringList{"keine Lok"} : QStringList{}) << c.failCv;
    }
}

TEST_F(CvProg, PointerWriteWritesCv31ThenCv32) {
    struct Case {
        const char* cv31;
        const char* cv32;
        int failCv;
        std::vector<std::pair<int, int>> writes;
    } cases[] = {
        {"3", "200", 0, {{31, 3}, {32, 200}}},
        {"3", "200", 31, {{31, 3}}},          // an error on CV 31 keeps CV 32 unwritten
        {"300", "200", 0, {}},                // out of range: nothing at all
        {"", "200", 0, {}},                   // an empty box is no value
        {"3", "--", 0, {{31, 3}}},
        {"0", "255", 32, {{31, 0}, {32, 255}}},
    };
    // CV 31 is always written first. An error on it, or a refused CV31Txt, keeps CV 32 unwritten,
    // while a "--" in CV32Txt still lets CV 31 go out. An error on CV 32 comes after both writes,
    // and each error case raises just one box.
    for (const auto& c : cases) {
        tester().clearKnobs();
        tester().clearLog();
        env.boxes->boxes.clear();
        mw().CV31Txt->setText(c.cv31);
        mw().CV32Txt->setText(c.cv32);
        // Status 2 answers the write, so the expected box is "keine Antwort".
        if (c.failCv) progStatus(c.failCv, 2, true);
        press(*mw().WriteCvIdxBut);
        std::vector<std::pair<int, int>> writes;
        for (const auto& a : accesses()) writes.emplace_back(a.cv, a.value);
        EXPECT_EQ(writes, c.writes) << c.cv31 << " " << c.cv32;
        EXPECT_EQ(boxTexts(), c.failCv ? QStringList{"keine Antwort"} : QStringList{}) << c.cv31;
        EXPECT_TRUE(mw().ProgFrame->Enabled());
    }
}

// ---- input checks -----------------------------------------------------------------------------------

TEST_F(CvProg, BoxesCheckTheirTextWhileItIsTyped) {
    // `shown` is the text after the box checked it. Text that is not wholly digits becomes "--" in
    // red; a number out of range stays but turns red; empty text stays normal. CVAdrTxt accepts
    // "0" while typing, though a transfer refuses CV 0.
    struct Case {
        const char* box;
        const char* text;
        const char* shown;
        int color;
    } cases[] = {
        {"CVAdrTxt", "12a", "--", kRed},  {"CVAdrTxt", "1025", "1025", kRed}, {"CVAdrTxt", "1024", "1024", kNormal},
        {"CVAdrTxt", "0", "0", kNormal},  {"CVAdrTxt", "", "", kNormal},      {"CVAdrTxt", "-1", "--", kRed},
        {"CV31Txt", "256", "256", kRed},  {"CV31Txt", "255", "255", kNormal}, {"CV31Txt", "7 ", "--", kRed},
        {"CV32Txt", "x", "--", kRed},     {"CV32Txt", "", "", kNormal},       {"CVValTxt", "256", "256", kRed},
        {"CVValTxt", "1.5", "--", kRed},  {"CVValTxt", "255", "255", kNormal},
    };
    for (const auto& c : cases) {
        // Boxes are found by their object names.
        auto* box = mw().findChild<plat::TextBox*>(c.box);
        ASSERT_NE(box, nullptr) << c.box;
        box->setText(c.text);
        EXPECT_EQ(box->Text(), c.shown) << c.box << " " << c.text;
        EXPECT_EQ(box->ForeColor(), c.color) << c.box << " " << c.text;
    }
}

TEST_F(CvProg, ALetterTypedTurnsTheBoxRedAndADigitBehindItKeepsIt) {
    // Keys go to the focused inner widget, as a user's typing does.
    auto* w = mw().CVAdrTxt->innerWidget();
    mw().CVAdrTxt->SetFocus();
    mw().CVAdrTxt->setText("");
    typeText(w, "12");
    EXPECT_EQ(mw().CVAdrTxt->Text(), "12");
    typeText(w, "q");
    EXPECT_EQ(mw().CVAdrTxt->Text(), "--");
    EXPECT_EQ(mw().CVAdrTxt->ForeColor(), kRed);
    // Once the box shows "--", a digit typed behind it does not bring a number back.
    typeText(w, "5");
    EXPECT_EQ(mw().CVAdrTxt->Text(), "--");
    EXPECT_TRUE(tester().locoMessages().empty());  // typed keys are no throttle keys
}

// "300" is out of range: the box turns red and the bits fall to 0. "--" then leaves the 0xAA set
// by 170 untouched.
TEST_F(CvProg, TheBitBoxesFollowTheValue) {
    mw().CVValTxt->setText("5");
    EXPECT_EQ(bits(), 0x05);
    mw().CVValTxt->setText("300");
    EXPECT_EQ(mw().CVValTxt->ForeColor(), kRed);
    EXPECT_EQ(bits(), 0);
    mw().CVValTxt->setText("170");
    EXPECT_EQ(bits(), 0xAA);
    mw().CVValTxt->setText("--");
    EXPECT_EQ(bits(), 0xAA);
}

// Each release toggles one bit and rewrites the value: 0, then bit 7 gives 128, bit 0 gives 129,
// and bit 7 again gives 1.
TEST_F(CvProg, AMouseReleaseOnABitBoxSetsTheValue) {
    mw().CVValTxt->setText("0");
    clickBit(7);
    EXPECT_EQ(mw().CVValTxt->Text(), "128");
    clickBit(0);
    EXPECT_EQ(mw().CVValTxt->Text(), "129");
    clickBit(7);
    EXPECT_EQ(mw().CVValTxt->Text(), "1");

    // The space bar toggles the box but leaves the value.
    mw().CV_Bit->at(3).SetFocus();
    // A keyboard toggle changes the box's state but not the value box.
    sendKey(mw().CV_Bit->at(3).innerWidget(), Qt::Key_Space, " ");
    EXPECT_EQ(mw().CV_Bit->at(3).Value(), plat::vbChecked);
    EXPECT_EQ(mw().CVValTxt->Text(), "1");
}

TEST_F(CvProg, TheSpinButtonsStepWithinTheirRange) {
    struct Case {
        plat::UpDown* spin;
        const char* start;
        int delta;
        const char* result;
    } cases[] = {
        {mw().UpDownCVAdr, "1", +1, "2"},       {mw().UpDownCVAdr, "0", -1, "0"},
        {mw().UpDownCVAdr, "9999", +1, "9999"}, {mw().UpDownCVAdr, "1500", +1, "1501"},
        {mw().UpDownCVVal, "255", +1, "255"},   {mw().UpDownCVVal, "300", -1, "255"},
        {mw().UpDownCVVal, "--", +1, "0"},      {mw().UpDownCVVal, "10", -1, "9"},
    };
    // The address spin steps within 0..9999, past the CV range, so 1500 goes to 1501. The value
    // spin stays within 0..255: 300 steps down to 255, and "--" steps up to 0.
    for (const auto& c : cases) {
        c.spin->Buddy()->setText(c.start);
        c.delta > 0 ? c.spin->up() : c.spin->down();
        EXPECT_EQ(c.spin->Buddy()->Text(), c.result) << c.start << " " << c.delta;
    }
    EXPECT_EQ(mw().CVAdrTxt->ForeColor(), kRed);  // 1501 is no CV number
    EXPECT_EQ(bits(), 9);                          // the value box ran its check
}

// ---- "Lese CV's" --------------------------------------------------------------------------------------

TEST_F(CvProg, LeseCvsCopiesTheCvBlockIntoTheImage) {
    // The tester answers the block read only with its bootloader active; block 117 holds 512
    // bytes.
    tester().setBootloaderActive(true);
    const auto block = tester().block(117);
    ASSERT_EQ(block.size(), 512u);
    auto& image = prg().Formular().CVImage;
    // image[0] lies outside CVs 1..512; the marker shows that the copy leaves it alone.
    image[0] = 4711;
    press(*mw().LeseCVBut);
    EXPECT_TRUE(boxTexts().isEmpty());
    // CV n takes byte n-1 of the block.
    for (int n = 1; n <= 512; ++n) ASSERT_EQ(image[n], block[n - 1]) << "CV" << n;
    EXPECT_EQ(image[0], 4711);
    ASSERT_NE(mw().AusgTxt, nullptr);
    // On success AusgTxt shows " Zeit: " followed by the time taken.
    EXPECT_TRUE(mw().AusgTxt->Text().startsWith(" Zeit: ")) << mw().AusgTxt->Text().toStdString();
}

TEST_F(CvProg, LeseCvsLeavesTheImageAloneOnAWrongReply) {
    struct Case {
        Knob knob;
        const char* box;
        const char* status;  // AusgTxt afterwards (" Zeit: " followed by the time)
    } cases[] = {
        {{.kind = KnobKind::ForcedReply, .sel = {.family = Family::Command, .command = 9, .parameter = 9}, .arg = 0},
         "Kein Ack erhalten!", "-"},
        {{.kind = KnobKind::LoseMessage, .sel = {.family = Family::Command, .command = 9, .parameter = 9}},
         "LocoNet Cmd wurde nicht übertragen!", "-"},
        // a block read answered wrongly still ends with the time
        {{.kind = KnobKind::ForcedReply, .sel = {.family = Family::BlockRead}, .arg = 0}, "Kein Ack erhalten!",
         " Zeit: "},
        {{.kind = KnobKind::LoseMessage, .sel = {.family = Family::BlockRead}}, "LocoNet Cmd wurde nicht übertragen!",
         " Block:  0"},
    };
    tester().setBootloaderActive(true);
    ASSERT_NE(mw().AusgTxt, nullptr);
    // Every case makes one step fail; the image, filled with 7 in all 513 entries, must stay
    // unchanged.
    for (const auto& c : cases) {
        tester().clearKnobs();
        env.boxes->boxes.clear();
        auto& image = prg().Formular().CVImage;
        image.fill(7);
        mw().AusgTxt->setText("-");
        tester().addKnob(c.knob);
        press(*mw().LeseCVBut);
        EXPECT_EQ(boxTexts(), QStringList{c.box}) << c.box;
        for (int n = 0; n <= 512; ++n) ASSERT_EQ(image[n], 7) << c.box << " CV" << n;
        const QString shown = mw().AusgTxt->Text();
        // A wrong block reply still ends with the time, so only the prefix is compared; the other
        // cases leave an exact text.
        if (QString(c.status) == " Zeit: ") {
            EXPECT_TRUE(shown.startsWith(c.status)) << c.box << ": " << shown.toStdString();
        } else {
            EXPECT_EQ(shown, c.status) << c.box;
        }
    }
}

// ---- loco data format and programming track ------------------------------------------------------------

TEST_F(CvProg, LocoDataFormatUsesTheThrottleAddressLessOne) {
    // Entry 2 holds 0x1C and 0x03; throttle address 3 reads entry 2, and only the first byte is
    // shown, in hex.
    tester().setLocoDataFormat(2, 0x1C, 0x03);
    mw().LadrTxt->setText("3");
    press(*mw().LokDatenFormatReadBut);
    auto reads = tester().received(Family::LocoFormatRead);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].a, 2);
    EXPECT_EQ(mw().LokCfgTxt->Text(), "1C");

    mw().LokCfgTxt->setText("a5");
    press(*mw().LokDatenFormatWriteBut);
    auto writes = tester().received(Family::LocoFormatWrite);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].a, 2);
    // "a5" goes out as 0xA5, and the second byte becomes 0.
    EXPECT_EQ(tester().locoDataFormat(2), (std::pair<int, int>{0xA5, 0}));
    EXPECT_TRUE(boxTexts().isEmpty());
}

// The format box is one hexadecimal byte: a box that is not wholly a number 0..FF writes nothing (it
// would have gone out as 0, or as its low byte: "300" as 0, "1FF" as FF) and is marked red.
TEST_F(CvProg, LocoDataFormatBoxThatIsNoHexByteWritesNothingAndIsMarked) {
    tester().setLocoDataFormat(2, 0x1C, 0x03);
    mw().LadrTxt->setText("3");
    // Covers empty text, signs, non-hex letters, values above FF, spaces, a "0x" prefix and a
    // number too long for any int.
    for (const char* bad : {"", "-", "G", "abc", "1FF", "300", "100", " 7", "7 ", "-1", "0x1F", "FFFFFFFFFFFFFFFFFFFF"}) {
        SCOPED_TRACE(bad);
        mw().LokCfgTxt->setText(bad);
        press(*mw().LokDatenFormatWriteBut);
        EXPECT_TRUE(tester().received(Family::LocoFormatWrite).empty());
        EXPECT_EQ(tester().locoDataFormat(2), (std::pair<int, int>{0x1C, 0x03}));
        // The refused text stays as typed; only the colour marks it, and the stored format keeps
        // 0x1C, 0x03.
        EXPECT_EQ(mw().LokCfgTxt->Text(), bad);
        EXPECT_EQ(mw().LokCfgTxt->ForeColor(), kRed);
    }
    mw().LokCfgTxt->setText("1");
    EXPECT_EQ(mw().LokCfgTxt->ForeColor(), kNormal) << "the mark goes with the next change";
    // What was valid before writes the same byte as before.
    for (auto [text, value] : {std::pair{"0", 0}, {"7", 7}, {"0a", 0x0A}, {"7F", 0x7F}, {"ff", 0xFF}, {"0FF", 0xFF}}) {
        SCOPED_TRACE(text);
        mw().LokCfgTxt->setText(text);
        press(*mw().LokDatenFormatWriteBut);
        EXPECT_EQ(tester().locoDataFormat(2), (std::pair<int, int>{value, 0}));
        EXPECT_EQ(mw().LokCfgTxt->ForeColor(), kNormal);
    }
    EXPECT_TRUE(boxTexts().isEmpty());
}

// Without a loco address both buttons send nothing and mark "Lok-Adr" as every refused box is marked; the
// mark goes with the box's next change.
TEST_F(CvProg, LocoDataFormatWithoutALocoAddressSendsNothing) {
    // A mark needs both the red foreground and the error back colour.
    const auto marked = [&] {
        return mw().LadrTxt->ForeColor() == kRed && mw().LadrTxt->BackColor() == plat::BoxErrorBackColor;
    };
    for (const char* text : {"-", "0", "10000", "", "x"}) {
        SCOPED_TRACE(text);
        for (auto* button : {mw().LokDatenFormatReadBut, mw().LokDatenFormatWriteBut}) {
            mw().LadrTxt->setText("1");  // a change, which takes a mark away
            mw().LadrTxt->setText(text);
            ASSERT_FALSE(marked());
            mw().LokCfgTxt->setText("-");
            press(*button);
            EXPECT_TRUE(marked()) << button->Caption().toStdString();
        }
        EXPECT_TRUE(tester().received(Family::LocoFormatRead).empty());
        EXPECT_TRUE(tester().received(Family::LocoFormatWrite).empty());
        EXPECT_EQ(mw().LokCfgTxt->Text(), "-");
        EXPECT_EQ(mw().LokCfgTxt->ForeColor(), kRed) << "the format box the write could not take is marked too";
    }
    // 9999 is accepted, 10000 is refused, and the read goes out for 9998, one less.
    mw().LadrTxt->setText("9999");
    EXPECT_FALSE(marked());
    press(*mw().LokDatenFormatReadBut);
    ASSERT_EQ(tester().received(Family::LocoFormatRead).size(), 1u);
    EXPECT_EQ(tester().received(Family::LocoFormatRead)[0].a, 9998);
    EXPECT_FALSE(marked());
    EXPECT_EQ(mw().LadrTxt->Text(), "9999");
    EXPECT_TRUE(boxTexts().isEmpty());
}

// The caption names what the next press does. The first press sends switch 0x41 and turns the
// track on; the second sends 0x40 and turns it off.
TEST_F(CvProg, ProgrammingTrackButtonNamesTheNextAction) {
    auto& b = *mw().ProgGl_But;
    ASSERT_EQ(b.Caption(), "Prog Gleis on");
    press(b);
    EXPECT_EQ(b.Caption(), "Prog Gleis off");
    EXPECT_TRUE(tester().track());
    press(b);
    EXPECT_EQ(b.Caption(), "Prog Gleis on");
    EXPECT_FALSE(tester().track());
    const auto sw = tester().received(Family::Switch);
    ASSERT_EQ(sw.size(), 2u);
    EXPECT_EQ(sw[0].a, 0x41);
    EXPECT_EQ(sw[1].a, 0x40);

    // With the line lost, the failed send raises its box, but the caption still flips.
    tester().setLineLost(true);
    press(b);
    EXPECT_EQ(boxTexts(), QStringList{"LocoNet Cmd wurde nicht übertragen!"});
    EXPECT_EQ(b.Caption(), "Prog Gleis off");  // changes all the same
}

}  // namespace
