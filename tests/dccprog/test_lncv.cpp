// The LNCV window against the simulated tester's LNCV modules (article 5820: the tester itself).
#include "app/MainWin.h"
#include "dccprog/LNCV_Prog.h"
#include "link/LocoNet.h"
#include "platform/BoxMark.h"
#include "support/ProgramFixture.h"

namespace {

using sim::Family;
using sim::KnobKind;

// Every LNCV message the tester logs must carry this article number; sent() checks it on each
// entry.
constexpr int kArticle = 5820;

// Each test starts with the port open and the LNCV window shown, so the buttons talk straight to
// the simulated tester without any setup of their own.
class LncvWindow : public testsupport::ProgramTest {
protected:
    void SetUp() override {
        env.openPort();
        win().Show();
    }
    // The window is owned by the program fixture and lives across calls, so the box values and
    // colour marks persist between steps of a test.
    LNCV_Prog& win() { return prg().LNCV_Prog(); }
    QString nr() { return win().LNCV_NR_TXT.Text(); }
    QString val() { return win().LNCV_VAL_TXT.Text(); }
    // Sets both boxes the way typing would; each setText counts as a change, so it also clears any
    // red mark left by an earlier refused write.
    void type(const QString& number, const QString& value) {
        win().LNCV_NR_TXT.setText(number);
        win().LNCV_VAL_TXT.setText(value);
    }
    // The LNCV messages the tester received: (LNCV number, value, flags, op).
    struct Sent {
        // Fields in log order: the tester entry's b, c, d and e, with a being the article checked
        // in sent().
        long lncv, value, flags, op;
        // The defaulted comparison lets a whole expected message list be compared with one
        // EXPECT_EQ.
        bool operator==(const Sent&) const = default;
    };
    // The tester's log is never cleared inside a test, so this returns every LNCV message since
    // SetUp; an empty result proves nothing at all went out.
    std::vector<Sent> sent() const {
        std::vector<Sent> out;
        for (const auto& e : env.tester.received(sim::Family::Lncv)) {
            EXPECT_EQ(e.a, kArticle);
            out.push_back({e.b, e.c, e.d, e.e});
        }
        return out;
    }
};

TEST_F(LncvWindow, ShowsItsControlsAsDesigned) {
    auto& w = win();
    EXPECT_EQ(w.Caption(), "LNCV Programmierung");
    EXPECT_EQ(nr(), "-");
    EXPECT_EQ(val(), "-");
    // The article box shows "58200", not the article number kArticle the tester answers to; both
    // are asserted as they stand.
    EXPECT_EQ(w.LNArtNrTxt.Text(), "58200");
    EXPECT_EQ(w.LNModAdrTxt.Text(), "0");
    EXPECT_EQ(w.StartBut.Caption(), "starten");
    EXPECT_EQ(w.EndBut.Caption(), "beenden");
    EXPECT_EQ(w.Rd_lncvBut.Caption(), "Lesen");
    EXPECT_EQ(w.WR_lncvBut.Caption(), "Programmieren");
    EXPECT_EQ(w.ProgFrameLncv.Caption(), "Programmierung:");
    EXPECT_EQ(w.ArtNrLbl.Caption(), "Artikelnummer:");
    EXPECT_EQ(w.ModAdrLbl.Caption(), "Modul Adresse:");
    // Accepts either a font that reports fixed pitch or one whose family name contains Courier, so
    // the check holds on platforms that substitute fonts.
    EXPECT_TRUE(w.LNCV_NR_TXT.font().fixedPitch() || w.LNCV_NR_TXT.font().family().contains("Courier"));
}

TEST_F(LncvWindow, StartReadWriteEndAgainstTheTester) {
    // LNCV 0 is what the start exchange reads back into the boxes; LNCV 3 is read later by number.
    env.tester.setLncv(kArticle, 0, 17);
    env.tester.setLncv(kArticle, 3, 456);

    win().StartBut_Click();
    EXPECT_EQ(nr(), "0");
    EXPECT_EQ(val(), "17");
    // Start both fills the boxes from LNCV 0 and puts the tester's module into programming mode;
    // EndBut_Click takes it out again.
    EXPECT_TRUE(env.tester.lncvProgramming(kArticle));

    type("3", "");
    win().Rd_lncvBut_Click();
    EXPECT_EQ(nr(), "3");
    EXPECT_EQ(val(), "456");

    // 40000 does not fit a signed 16-bit value, so this also checks that the value travels
    // unsigned.
    type("8", "40000");  // values up to 65535
    win().WR_lncvBut_Click();
    EXPECT_EQ(nr(), "8") << "a written value leaves the boxes as typed";
    EXPECT_EQ(val(), "40000");
    EXPECT_EQ(env.tester.lncv(kArticle, 8), 40000);

    type("  7.5", "");  // a read takes the leading number, halved to even: LNCV 8
    win().Rd_lncvBut_Click();
    EXPECT_EQ(nr(), "8");
    EXPECT_EQ(val(), "40000");

    // Ending resets both boxes to "-", the same text the window shows before any start.
    win().EndBut_Click();
    EXPECT_EQ(nr(), "-");
    EXPECT_EQ(val(), "-");
    EXPECT_FALSE(env.tester.lncvProgramming(kArticle));

    // The five messages in order: start (value 1, flags 0x80), read 3, write 8 with op 0x20, the
    // read of "  7.5" that went to LNCV 8, and end (flags 0x40); every message except the write
    // uses op 0x21.
    EXPECT_EQ(sent(), (std::vector<Sent>{
                          {0, 1, 0x80, 0x21}, {3, 0, 0, 0x21}, {8, 40000, 0, 0x20}, {8, 0, 0, 0x21}, {0, 0, 0x40, 0x21}}));
    EXPECT_TRUE(env.boxes->boxes.empty());
}

// An error puts "Err" into the number box and a code into the value box: 1 when the module lacks
// the LNCV, the acknowledge's own code, or -1 when no answer comes. A failed start leaves the
// boxes as they were sent.
TEST_F(LncvWindow, ErrorsShowErrAndTheCode) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<void(LNCV_Prog&)> press;
        const char* nr;
        const char* val;
    } cases[] = {
        {"read of an LNCV the module lacks", [] {}, [](LNCV_Prog& w) { w.Rd_lncvBut_Click(); }, "Err",
         "1"},
        {"read answered by an acknowledge",
         [this] { env.tester.addKnob({.kind = KnobKind::ReplyCode, .sel = {.family = Family::Lncv}, .arg = 5}); },
         [](LNCV_Prog& w) { w.Rd_lncvBut_Click(); }, "Err", "5"},
        {"read whose answer is lost",
         [this] { env.tester.addKnob({.kind = KnobKind::NoAnswer, .sel = {.family = Family::Lncv}}); },
         [](LNCV_Prog& w) { w.Rd_lncvBut_Click(); }, "Err", "-1"},
        {"write whose acknowledge is lost",
         [this] { env.tester.addKnob({.kind = KnobKind::NoAnswer, .sel = {.family = Family::Lncv}}); },
         [](LNCV_Prog& w) { w.WR_lncvBut_Click(); }, "Err", "-1"},
        {"write to a module that is not there", [this] { env.tester.removeLncvModule(kArticle); },
         [](LNCV_Prog& w) { w.WR_lncvBut_Click(); }, "Err", "-1"},
        {"start whose answer is lost",
         [this] { env.tester.addKnob({.kind = KnobKind::NoAnswer, .sel = {.family = Family::Lncv}}); },
         [](LNCV_Prog& w) { w.StartBut_Click(); }, "0", "1"},  // the value as it was sent
        {"start only acknowledged",
         [this] { env.tester.addKnob({.kind = KnobKind::ReplyCode, .sel = {.family = Family::Lncv}, .arg = 0x7F}); },
         [](LNCV_Prog& w) { w.StartBut_Click(); }, "0", "1"},
    };
    // Each case begins from the same state, so one case's knob or removed module cannot leak into
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.tester.clearKnobs();
        // Re-adding the module undoes the previous case's removeLncvModule; the tester's LNCV 99
        // is never set, which yields the code 1 in the first case.
        env.tester.addLncvModule(kArticle);
        // After a case, the number box holds "Err"; retyping 99 and 12 keeps every case from
        // starting on the previous error text.
        type("99", "12");
        c.setup();
        c.press(win());
        EXPECT_EQ(nr(), c.nr);
        EXPECT_EQ(val(), c.val);
    }
    // Every error goes into the two boxes; none of the seven cases opens a message box.
    EXPECT_TRUE(env.boxes->boxes.empty()) << "the window shows no message box";
}

TEST_F(LncvWindow, ANumberBoxWithoutANumberReadsLncv0) {
    type("Err", "5");  // reading again after an error, without retyping
    win().Rd_lncvBut_Click();
    // Reading takes the leading number of the box, so "Err" has none and becomes LNCV 0. Writing
    // refuses the same text, as the following tests show.
    EXPECT_EQ(sent(), (std::vector<Sent>{{0, 0, 0, 0x21}}));
}

// "Schreiben" stores the value box as typed: a box that is not wholly a number 0..65535 writes nothing
// (its leading number would have gone out: "" and "abc" as 0, "1FF" as 1) and is marked red until it
// changes.
TEST_F(LncvWindow, AValueBoxThatIsNoWholeNumberWritesNothingAndIsMarked) {
    constexpr int kRed = 255;
    // The normal foreground value is compared as a plain int; the cast keeps the unsigned constant
    // from being narrowed silently.
    constexpr int kNormal = static_cast<int>(0x80000008u);
    env.tester.setLncv(kArticle, 3, 456);
    // Covers blanks around digits, signs, decimals, exponents, one past 65535, and a number too
    // big for any integer type.
    for (const char* bad : {"", "-", "abc", "1FF", " 7", "7 ", "-1", "7.5", "1e3", "65536", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        type("3", bad);
        win().WR_lncvBut_Click();
        // Since sent() covers the whole test, this stays empty only if no refused value, in any
        // iteration so far, sent anything.
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(env.tester.lncv(kArticle, 3), 456);
        EXPECT_EQ(val(), bad) << "the box keeps what was typed";
        EXPECT_EQ(win().LNCV_VAL_TXT.ForeColor(), kRed);
        // The red text alone would not show on the empty box: the field's ground carries the mark.
        EXPECT_EQ(win().LNCV_VAL_TXT.BackColor(), plat::BoxErrorBackColor);
    }
    // Any change of the text clears the red foreground and the error background together.
    win().LNCV_VAL_TXT.setText("30");
    EXPECT_EQ(win().LNCV_VAL_TXT.ForeColor(), kNormal) << "the mark goes with the next change";
    EXPECT_EQ(win().LNCV_VAL_TXT.BackColor(), plat::BoxNormalBackColor);
    // Each pass first refuses "x" so the box is red; then type() changes it, and the successful
    // write must leave the normal colour. "0065535" shows that leading zeros are accepted and read
    // as 65535.
    for (const char* good : {"0", "300", "0065535"}) {
        SCOPED_TRACE(good);
        win().LNCV_VAL_TXT.setText("x");
        win().WR_lncvBut_Click();
        type("3", good);
        win().WR_lncvBut_Click();
        // QString::toInt drops the leading zeros, so the expected value for "0065535" is 65535.
        EXPECT_EQ(env.tester.lncv(kArticle, 3), QString(good).toInt());
        EXPECT_EQ(win().LNCV_VAL_TXT.ForeColor(), kNormal);
    }
    EXPECT_TRUE(env.boxes->boxes.empty());
}

// "Programmieren" writes into the LNCV whose number is typed: a number box that is not wholly a number
// 0..65535 writes nothing (its leading number would have sent the value into LNCV 0 for "Err", "-" or "",
// into LNCV 1 for "1FF") and is marked red until it changes; the value box keeps its own mark.
TEST_F(LncvWindow, ANumberBoxThatIsNoWholeNumberWritesNothingAndIsMarked) {
    constexpr int kRed = 255;
    constexpr int kNormal = static_cast<int>(0x80000008u);
    env.tester.setLncv(kArticle, 0, 17);
    env.tester.setLncv(kArticle, 1, 18);
    env.tester.setLncv(kArticle, 7, 19);
    // Unlike the value box, "+7" and "-0" are listed here as refusals, as are "0x7" and a lone
    // blank.
    for (const char* bad : {"Err", "-", "", " ", "1FF", " 7", "7 ", "+7", "-0", "7.5", "0x7", "1e3", "65536",
                            "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        type(bad, "300");
        win().WR_lncvBut_Click();
        // LNCVs 0, 1 and 7 are the targets the leading-number rule would have hit, so all three
        // must keep their values.
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(env.tester.lncv(kArticle, 0), 17);
        EXPECT_EQ(env.tester.lncv(kArticle, 1), 18);
        EXPECT_EQ(env.tester.lncv(kArticle, 7), 19);
        EXPECT_EQ(nr(), bad) << "the box keeps what was typed";
        EXPECT_EQ(win().LNCV_NR_TXT.ForeColor(), kRed);
        // "300" is a valid value, so only the number box is marked.
        EXPECT_EQ(win().LNCV_VAL_TXT.ForeColor(), kNormal);
    }
    // With both boxes bad, the write must check and mark both rather than stop at the first
    // refusal.
    type("Err", "x");
    win().WR_lncvBut_Click();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(win().LNCV_NR_TXT.ForeColor(), kRed) << "both boxes refused: both marked";
    EXPECT_EQ(win().LNCV_VAL_TXT.ForeColor(), kRed);

    // "007" writes LNCV 7, and 65535 is the top accepted LNCV number.
    for (auto [number, lncv] : {std::pair{"7", 7}, {"0", 0}, {"007", 7}, {"65535", 65535}}) {
        SCOPED_TRACE(number);
        type(number, "300");
        // type() has just replaced the red "Err", so the mark is already gone before the write.
        EXPECT_EQ(win().LNCV_NR_TXT.ForeColor(), kNormal) << "the mark goes with the next change";
        win().WR_lncvBut_Click();
        EXPECT_EQ(env.tester.lncv(kArticle, lncv), 300);
        EXPECT_EQ(win().LNCV_NR_TXT.ForeColor(), kNormal);
    }
    EXPECT_TRUE(env.boxes->boxes.empty());
}

TEST_F(LncvWindow, NumbersBeyondSixteenBitsAreNotSent) {
    // Each pair has one box out of range: above 65535, negative, or in exponent form.
    for (auto [n, v] : {std::pair{"65536", "1"}, {"1", "65536"}, {"-1", "1"}, {"1", "-2"}, {"1E9", "0"}}) {
        SCOPED_TRACE(std::string(n) + " " + v);
        type(n, v);
        win().WR_lncvBut_Click();
        // A read is tried only when the value box holds "1", that is, when the number box is the
        // one out of range; the read must refuse it too.
        if (QString(v) == "1") win().Rd_lncvBut_Click();
        EXPECT_EQ(nr(), n);
        EXPECT_EQ(val(), v);
    }
    // Neither the writes nor the reads of any pair sent a message.
    EXPECT_TRUE(sent().empty());
}

TEST_F(LncvWindow, ClosingOnlyHidesAndKeepsTheBoxes) {
    type("12", "34");
    // closeRequest returning false keeps the window alive; it is only hidden, and the program does
    // not end.
    EXPECT_FALSE(win().closeRequest());
    EXPECT_FALSE(win().Visible());
    EXPECT_EQ(env.exit->ends, 0);
    win().Show();
    EXPECT_EQ(nr(), "12");
    EXPECT_EQ(val(), "34");
}

// Closing the window while its read waits for the tester hides it at once; the read still fills the boxes.
TEST_F(LncvWindow, ClosingWhileAReadWaitsHidesTheWindow) {
    env.tester.setLncv(kArticle, 3, 456);
    bool hiddenDuringRead = false;
    // The hook fires when the tester receives the read, so the poller runs while the window is
    // still waiting for the answer.
    env.tester.addHook(sim::Selector{.family = sim::Family::Lncv}, [&](const sim::LogEntry&) {
        // The poller is keyed by the flag's address and removes itself on its first call, so the
        // close request is made once.
        env.pump->addPoller(&hiddenDuringRead, [&](double) {
            env.pump->removePollers(&hiddenDuringRead);
            EXPECT_FALSE(win().closeRequest());
            // Records visibility right after the close request, while the read is still waiting;
            // the checks after the click show that the answer still reached the boxes.
            hiddenDuringRead = !win().Visible();
        });
    });
    type("3", "");
    win().Rd_lncvBut_Click();
    EXPECT_TRUE(hiddenDuringRead);
    EXPECT_FALSE(win().Visible());
    EXPECT_EQ(nr(), "3");
    EXPECT_EQ(val(), "456");
}

// A click raised from the pump while another exchange waits starts no second exchange.
TEST_F(LncvWindow, ButtonsDoNothingWhileAnotherExchangeWaits) {
    // Starts true so the test fails if the nested poller never runs.
    bool nestedSent = true;
    env.tester.addHook(sim::Selector{.family = sim::Family::Lncv}, [&](const sim::LogEntry&) {
        env.pump->addPoller(&nestedSent, [&](double) {
            env.pump->removePollers(&nestedSent);
            // Counts the tester's LNCV messages before the nested clicks, so any message they send
            // changes the count.
            const auto before = env.tester.received(sim::Family::Lncv).size();
            win().Rd_lncvBut_Click();
            win().EndBut_Click();
            nestedSent = env.tester.received(sim::Family::Lncv).size() != before;
        });
    });
    type("3", "");
    win().Rd_lncvBut_Click();
    EXPECT_FALSE(nestedSent);
    // Only the outer read reached the tester; the nested read and end clicks sent nothing.
    EXPECT_EQ(sent().size(), 1u);
}

}  // namespace
