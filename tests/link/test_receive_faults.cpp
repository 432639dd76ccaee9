// The receive path against the simulated tester's faults: a status message that arrives between an echo
// and its answer, and answers garbled on the line.
#include "app/MainWin.h"
#include "link/LocoNet.h"
#include "support/ProgramFixture.h"

#include <QApplication>

namespace {

constexpr int kRed = 255;
constexpr int kWhite = 0xFFFFFF;

class ReceiveFaults : public testsupport::ProgramTest {
protected:
    void SetUp() override {
        env.openPort();
        mw().Show();
        env.tester.clearLog();
    }
    void TearDown() override {
        if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
    }
    MainWin& mw() { return prg().MainWin(); }
    LocoNet& ln() { return prg().LocoNet(); }
    // The socket status E5 07 09 01 01 41: sockets 0 and 6 in use, placed right after the echo of the
    // next message of `echoLen` bytes.
    void statusAfterEcho(std::size_t echoLen) { env.tester.sendStatusAt(env.tester.outputCount() + echoLen, 1, 0x41); }
    void whiten() {
        for (int k : {0, 1, 2, 3, 5, 6}) mw().DecPlug->at(k).setFillColor(kWhite);
    }
    bool socketsShown() {
        return mw().DecPlug->at(0).FillColor() == kRed && mw().DecPlug->at(6).FillColor() == kRed &&
               mw().DecPlug->at(1).FillColor() == kWhite;
    }
};

TEST_F(ReceiveFaults, AStatusBetweenEchoAndAnswerLeavesTheRightValueAndShows) {
    // CV read (31-byte message): the value read is the CV's.
    env.tester.setCv(3, 200);
    mw().CVAdrTxt->setText("3");
    env.tester.clearLog();
    // The read button first switches the track (two 7-byte messages), then reads.
    statusAfterEcho(7 + 7 + 31);
    mw().ReadCvBut->Click();
    EXPECT_EQ(mw().CVValTxt->Text(), "200");
    EXPECT_TRUE(env.boxes->boxes.empty()) << env.boxes->prompts().join("|").toStdString();
    EXPECT_TRUE(socketsShown());

    // Loco request (4-byte message): the slot is the tester's, not a byte of the status message.
    int expected = 0;
    ASSERT_TRUE(ln().Lok_Slot_anfordern(expected, 3));
    whiten();
    int slot = -1;
    statusAfterEcho(4);
    EXPECT_TRUE(ln().Lok_Slot_anfordern(slot, 3));
    EXPECT_EQ(slot, expected);
    EXPECT_TRUE(socketsShown());

    // LNCV read (15-byte message): the module's value, marked valid.
    env.tester.setLncv(58200, 5, 1234);
    whiten();
    int value = 0, flags = 0;
    statusAfterEcho(15);
    EXPECT_TRUE(ln().LNCV_Anfrage(58200, 5, value, flags));
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(flags, 0);
    EXPECT_TRUE(socketsShown());
}

TEST_F(ReceiveFaults, AGarbledAnswerIsReportedAsNoAnswer) {
    env.tester.setCv(3, 77);
    mw().CVAdrTxt->setText("3");
    mw().CVValTxt->setText("5");
    // The value byte of the programming answer flips bit 7: without the checksum check it would read 205.
    sim::Knob k;
    k.kind = sim::KnobKind::AlterAnswer;
    k.sel.family = sim::Family::ProgRead;
    k.arg = 10;
    k.flip = 0x80;
    env.tester.addKnob(k);
    mw().ReadCvBut->Click();
    EXPECT_EQ(env.boxes->prompts(), QStringList{"keine Antwort"});
    EXPECT_EQ(mw().CVValTxt->Text(), "--");

    // A garbled slot answer leaves the slot as it was.
    k.sel.family = sim::Family::LocoRequest;
    k.arg = 2;
    k.flip = 0x08;
    env.tester.addKnob(k);
    int slot = 42;
    EXPECT_TRUE(ln().Lok_Slot_anfordern(slot, 3));
    EXPECT_EQ(slot, 42);

    // A garbled LNCV reply: flags -1 ("Err"), the value as it was.
    env.tester.setLncv(58200, 5, 1234);
    k.sel.family = sim::Family::Lncv;
    k.arg = 11;
    k.flip = 0x01;
    env.tester.addKnob(k);
    int value = 7, flags = 0;
    EXPECT_TRUE(ln().LNCV_Anfrage(58200, 5, value, flags));
    EXPECT_EQ(flags, -1);
    EXPECT_EQ(value, 7);
}

}  // namespace
