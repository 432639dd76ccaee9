// The main window's SUSI tests against the simulated tester: read and write one SUSI CV, the SUSI clock,
// two bytes on the bus, the acknowledge wait and the fixed test sound file.
#include "support/SusiTest.h"

#include "link/BootKom.h"
#include "link/LocoNet.h"

using namespace updtest;

namespace {

using MainSusi = SusiTest;

// One plain read of CV 900 costs nine SUSI transfers. The retry counts below are multiples of this
// nine.
TEST_F(MainSusi, ReadShowsTheValueDashDuringEachAttemptAndErrWhenNoneConfirms) {
    tester().setSusiCv(900, 77);
    main().SUSI_CV_lesen_but->Click();
    EXPECT_EQ(main().SUSICVVALTxT->Text(), "77");
    EXPECT_EQ(susiTraffic().size(), 9u);

    // Three failed attempts, then the value; "-" stands in the box while they run.
    tester().clearLog();
    // CV 900 is made unreadable after the log is cleared, so every transfer from here on belongs
    // to this read and its retries.
    tester().setSusiUnreadable(900, true);
    QStringList seen;
    // The poller runs on every pump step while the click is busy. It records the box text and
    // makes the CV readable again once 27 data phases, three failed attempts of nine, have passed.
    env.pump->addPoller(this, [&](double) {
        seen << main().SUSICVVALTxT->Text();
        if (tester().dataPhases().size() >= 27) tester().setSusiUnreadable(900, false);
    });
    main().SUSI_CV_lesen_but->Click();
    env.pump->removePollers(this);
    EXPECT_EQ(main().SUSICVVALTxT->Text(), "77");
    // 36 transfers are four attempts of nine: three failed attempts and the one that confirms 77.
    EXPECT_EQ(susiTraffic().size(), 36u);
    EXPECT_TRUE(seen.contains("-"));

    // This time the CV stays unreadable, so no attempt confirms and the box ends with "ERR"
    // instead of a value.
    tester().setSusiUnreadable(900, true);
    main().SUSI_CV_lesen_but->Click();
    EXPECT_EQ(main().SUSICVVALTxT->Text(), "ERR");
}

// Only CV numbers from 1 to 1024 and values from 0 to 255 reach the bus. Zero, 1025, a number that
// does not parse, 256, -1 and an empty value send nothing at all.
TEST_F(MainSusi, ReadAndWriteActOnlyOnCvsAndValuesTheBusCanCarry) {
    struct Case {
        QString adr, val;
        bool sends;
    } cases[] = {
        {"1", "0", true},    {"1024", "255", true}, {"0", "5", false},  {"1025", "5", false},
        {"--", "5", false},  {"900", "256", false}, {"900", "-1", false}, {"900", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.adr + "=" + c.val).toStdString());
        main().SUSICVADRTxT->setText(c.adr);
        main().SUSICVVALTxT->setText(c.val);
        tester().clearLog();
        main().SUSI_CV_schreiben_but->Click();
        ASSERT_EQ(susiTraffic().size(), c.sends ? 1u : 0u);
        if (c.sends) {
            // The bus carries the CV number less one. For CV 1024, i is 1023 and i >> 8 is 3, so
            // the first byte is 0x7C + 3 = 0x7F and the second is 1023 & 255 = 255. For CV 1 the
            // bytes are 0x7C and 0.
            const int i = c.adr.toInt() - 1;
            EXPECT_EQ(susiTraffic()[0], (std::vector<int>{0x7C + (i >> 8), i & 255, c.val.toInt()}));
        }
    }
    // The read button refuses the same out-of-range and non-numeric addresses without any traffic,
    // whatever stands in the value box.
    for (const char* adr : {"0", "1025", "x"}) {
        main().SUSICVADRTxT->setText(adr);
        tester().clearLog();
        main().SUSI_CV_lesen_but->Click();
        EXPECT_TRUE(susiTraffic().empty()) << adr;
    }
}

TEST_F(MainSusi, ClockAndBusBytesComeFromTheHexBoxes) {
    // The hex boxes are used as the fixture leaves them. Box 0 holds the high byte, sent on
    // channel 2, and box 1 holds the low byte, sent on channel 1. The tester joins them as 0xFF *
    // 256 + 0x0B = 0xFF0B.
    main().SUSI_setclk_but->Click();
    const auto cmds = tester().channelCommands();
    EXPECT_EQ(cmds, (std::vector<std::pair<int, int>>{{9, 9}, {1, 0x0B}, {2, 0xFF}, {18, 0}}));
    EXPECT_EQ(tester().susiClock(), 0xFF0B);

    main().SusiBut->Click();
    ASSERT_EQ(susiTraffic().size(), 1u);
    EXPECT_EQ(susiTraffic()[0], (std::vector<int>{0x60, 0x0F}));

    // A box that is not one or two hex digits sends nothing.
    for (const char* bad : {"fff", "g1", "", "-1"}) {
        SCOPED_TRACE(bad);
        (*main().SUSI_ClkByte)(0).setText(bad);
        (*main().SUSI_Byte)(1).setText(bad);
        tester().clearLog();
        main().SUSI_setclk_but->Click();
        main().SusiBut->Click();
        EXPECT_TRUE(tester().channelCommands().empty());
    }
}

// Every SUSI box that a button refuses is marked red, so the refusal is seen; the mark goes when the box
// changes, and a good box is taken as before.
TEST_F(MainSusi, ABoxAButtonRefusesIsMarked) {
    // kNormal is compared exactly as ForeColor reports it for an unmarked box. kRed is the value a
    // refused box shows.
    constexpr int kRed = 255;
    constexpr int kNormal = static_cast<int>(0x80000008u);
    auto& m = main();
    struct Box {
        const char* name;
        plat::TextBox* box;
        plat::CommandButton* button;
        const char* good;
        std::vector<const char*> bad;
    } boxes[] = {
        {"CV number", m.SUSICVADRTxT, m.SUSI_CV_schreiben_but, "900",
         {"", "-", "abc", "1FF", " 7", "-1", "0", "1025", "99999999999999999999"}},
        {"CV number (read)", m.SUSICVADRTxT, m.SUSI_CV_lesen_but, "900", {"", "-", "abc", " 7", "1025"}},
        {"CV value", m.SUSICVVALTxT, m.SUSI_CV_schreiben_but, "12", {"", "-", "abc", "1FF", "300", " 7", "-1", "256"}},
        {"clock high", &(*m.SUSI_ClkByte)(0), m.SUSI_setclk_but, "ff", {"", "-", "xy", "1FF", "300", " 7", "-1"}},
        {"clock low", &(*m.SUSI_ClkByte)(1), m.SUSI_setclk_but, "0b", {"", "-", "xy", "1FF", "300", " 7", "-1"}},
        {"bus byte 1", &(*m.SUSI_Byte)(0), m.SusiBut, "60", {"", "-", "xy", "1FF", "300", " 7", "-1"}},
        {"bus byte 2", &(*m.SUSI_Byte)(1), m.SusiBut, "0f", {"", "-", "xy", "1FF", "300", " 7", "-1"}},
    };
    // CV 900 is set to 77 first, so any write that slips through a refused box shows up as a
    // changed value.
    tester().setSusiCv(900, 77);
    for (const auto& b : boxes) {
        for (const char* bad : b.bad) {
            SCOPED_TRACE(std::string(b.name) + " \"" + bad + "\"");
            b.box->setText(bad);
            tester().clearLog();
            b.button->Click();
            EXPECT_TRUE(tester().log().empty());
            EXPECT_EQ(tester().susiCv(900), 77);
            // The mark is checked after every refused text, not only after the last one, so every
            // bad form must set it.
            EXPECT_EQ(b.box->ForeColor(), kRed);
        }
        // Typing a good value is enough to clear the mark. No button click is needed.
        b.box->setText(b.good);
        EXPECT_EQ(b.box->ForeColor(), kNormal) << b.name;
    }
    // With both boxes bad, the write must mark both of them, not stop at the first one it checks.
    m.SUSICVVALTxT->setText("-");  // both boxes refused: both are marked
    m.SUSICVADRTxT->setText("x");
    m.SUSI_CV_schreiben_but->Click();
    EXPECT_EQ(m.SUSICVADRTxT->ForeColor(), kRed);
    EXPECT_EQ(m.SUSICVVALTxT->ForeColor(), kRed);

    // After the red marks, good values still work: the write lands in the tester and the bus bytes
    // go out. Every box that was marked ends up normal.
    m.SUSICVADRTxT->setText("900");
    m.SUSICVVALTxT->setText("12");
    m.SUSI_CV_schreiben_but->Click();
    EXPECT_EQ(tester().susiCv(900), 12);
    m.SusiBut->Click();
    ASSERT_FALSE(susiTraffic().empty());
    EXPECT_EQ(susiTraffic().back(), (std::vector<int>{0x60, 0x0F}));
    for (const auto& b : boxes) EXPECT_EQ(b.box->ForeColor(), kNormal) << b.name;
}

TEST_F(MainSusi, WaitForAckSendsThe80SecondWaitAndShowsReplyAndTime) {
    main().Wait_for_ack_but->Click();
    const auto cmds = tester().channelCommands();
    ASSERT_GE(cmds.size(), 3u);
    // Only the first three channel commands are compared. Any commands after them come later in
    // the wait.
    const std::vector<std::pair<int, int>> head(cmds.begin(), cmds.begin() + 3);
    EXPECT_EQ(head, (std::vector<std::pair<int, int>>{{9, 9}, {1, 0}, {2, 125}}));
    EXPECT_TRUE(main().AusgTxt->Text().startsWith(" Wait: 19 Zeit: ")) << main().AusgTxt->Text().toStdString();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
}

TEST_F(MainSusi, WaitForAckWithoutAnAnswerToThePollIsALinkError) {
    // The knob makes the tester ignore every acknowledge poll. The button must then count exactly
    // one link error on BootKom's counter, show one box, and leave the output at its start text.
    tester().addKnob({.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::AckPoll}});
    const int errors = prg().BootKom().LN_Fehlerzaehler;
    main().Wait_for_ack_but->Click();
    EXPECT_EQ(prompts(), QStringList{"LocoNet Cmd wurde nicht übertragen!"});
    EXPECT_EQ(prg().BootKom().LN_Fehlerzaehler, errors + 1);
    EXPECT_EQ(main().AusgTxt->Text(), " Wait: Start");
}

TEST_F(MainSusi, SoundTestLoadsTheFixedFileOrSaysItIsMissing) {
    // Conf/SusiTest.ds3 does not exist yet, so the button only reports the missing file.
    main().SusiLoadSndBut->Click();
    EXPECT_EQ(prompts(), QStringList{"Soundfile nicht vorhanden"});
    EXPECT_TRUE(susiTraffic().empty());

    // The file holds a whole status message: the data phase's echoes are no status to the watcher.
    QByteArray data("\xE5\x07\x09\x01\x00\x20\xC9", 7);
    // Seven leading bytes plus 293 more give the 300 bytes that the length text reports.
    for (int i = 0; i < 293; ++i) data.append(char(i));
    env.writeFile("Conf/SusiTest.ds3", data);
    // The box from the missing-file case is cleared, so prompts() sees only this run.
    env.boxes->boxes.clear();
    main().SusiLoadSndBut->Click();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_EQ(main().AusgTxt->Text(), " Daten übertragen ");
    EXPECT_TRUE(main().HexFileTxt->Text().startsWith("Ladezeit: "));
    EXPECT_TRUE(main().HexFileTxt->Text().endsWith(" Byteanzahl: 300"));
    // The tester must hold exactly the file's bytes, in order.
    EXPECT_EQ(tester().susiSound(), std::vector<std::uint8_t>(data.begin(), data.end()));
    EXPECT_NE(main().StopGoBut->Caption(), "KURZSCHLUSS");
    const auto t = susiTraffic();
    ASSERT_EQ(t.size(), 9u);
    // The second bytes of transfers 4 and 5, 0x2C and 0x01, together make 0x012C, which is 300,
    // the file's byte count.
    EXPECT_EQ(t[4], (std::vector<int>{0xA1, 0x2C}));
    EXPECT_EQ(t[5], (std::vector<int>{0xA2, 0x01}));

    // The module refuses the data (the 9th SUSI transfer): the failure, not the success.
    tester().clearLog();
    // A forced reply of 0 to the 9th data phase of command 8 has the module refuse the data. The
    // run must then show the failure text and not the success text.
    tester().addKnob({.kind = sim::KnobKind::ForcedReply,
                      .sel = {.family = sim::Family::DataPhase, .command = 8, .nth = 9},
                      .arg = 0});
    main().SusiLoadSndBut->Click();
    EXPECT_EQ(susiTraffic().size(), 9u);
    EXPECT_EQ(main().AusgTxt->Text(), " Fehler: Daten konnten nicht übertragen werden. ");
}

}  // namespace
