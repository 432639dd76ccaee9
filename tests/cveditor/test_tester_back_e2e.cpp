// The tester goes away under a decoder window (its pseudo-terminal hangs up, as an unplugged adapter does)
// and comes back restarted: the real serial layer opens the port again with the window's next command, so
// the user finishes the window's work from that window, and the decoder holds the new data.
#include "update/test_update_support.h"

#include "app/MainWin.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "link/BootKom.h"
#include "support/RealTester.h"
#include "support/ServedModel.h"

namespace {

const QString kLnError = "LocoNet Cmd wurde nicht übertragen!";

// The 64 KB decoder's application blocks against an update image, its CV261..CV272 from the decoder's CV block.
int differingFlashBytes(const sim::Tester& model, const idu::Image& img) {
    idu::Image want = img;
    const auto cvs = model.cvBlock();
    for (int n = 261; n <= 272; ++n) want[idu::cvBase(117) + n] = cvs[n - 1];
    const auto& flash = model.flash();
    int differing = 0;
    for (int a = 0; a < 117 * 512; ++a) differing += flash[a] != want[a];
    return differing;
}

// A program on the served tester with the main window up and the CV editor opened on its decoder.
class EditorOnServedTester : public testsupport::ServedProgramTest {
protected:
    // The serving starts in open(), so that a test first sets where the tester goes away (hangUpOn).
    void SetUp() override {}
    void open() {
        ASSERT_NO_FATAL_FAILURE(ServedProgramTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(testsupport::makeRealProgram(prg, served.dir.path()));
        updtest::fillTypes(prg->Decoder());
        prg->MainWin().Show();
        prg->MainWin().MV2Menu->trigger();
        ASSERT_TRUE(win().DatenGeladen) << boxes().join("|").toStdString();
        ASSERT_TRUE(boxes().isEmpty()) << boxes().join("|").toStdString();
    }
    CVWin& win() { return prg->CVWin(); }
    QStringList boxes() { return testsupport::boxPrompts(*prg); }
    plat::ScriptedMessageBoxes& scripted() { return static_cast<plat::ScriptedMessageBoxes&>(prg->boxes()); }
    QString output() { return prg->MainWin().AusgTxt->Text(); }
    int ends() { return static_cast<plat::TestExit&>(prg->exit()).ends; }
    // The image as the type's update file in the served Conf folder.
    void placeUpdateFile(const idu::Image& img) {
        using namespace updtest;
        QFile idu(served.conf() + "/" + k64.file);
        ASSERT_TRUE(idu.open(QIODevice::WriteOnly));
        idu.write(idu::appFile(img, 117, QString::number(k64.artNr), k64.version));
    }
};
using TesterBackOverPty = EditorOnServedTester;

// The decoder at version 12 and the 64 KB update image of version 14 the list offers.
idu::Image newFirmware(sim::Tester& model) {
    using namespace updtest;
    model.setCvBlockByte(6, 12);  // CV 7
    return idu::makeImage(117, 3, k64.version, filledBlocks(64), {k64.ids[0], k64.ids[1], k64.ids[2], k64.ids[3]});
}


// Cut right after the CV block's erase: the user keeps the editor ("Nein"), brings the tester back and
// chooses "beenden" again, which writes the block with the edits.
TEST_F(TesterBackOverPty, TheCvEditorsWriteBackFinishesWithTheEditsKept) {
    sim::Tester& model = served.model;
    served.hangUpOn({.family = sim::Family::Command, .command = 2, .parameter = 2});
    ASSERT_NO_FATAL_FAILURE(open());
    const int cvBlock = model.cvBlockNumber();
    ASSERT_NE(model.cv(3), 9);
    win().ctl<plat::TextBox>("CV_Txt", 3).setText("9");

    win().BeendenMenu->trigger();  // the close question's default: "Nein"
    ASSERT_TRUE(win().Visible()) << boxes().join("|").toStdString();
    EXPECT_FALSE(prg->serial().portOpen());
    EXPECT_EQ(output(), "** ComPort Fehler **");
    const auto& cut = scripted().boxes;
    ASSERT_FALSE(cut.empty());
    EXPECT_TRUE(cut.back().prompt.contains("Der CV-Block des Decoders ist jetzt leer!")) << boxes().join("|").toStdString();
    EXPECT_EQ(cut.back().style & 7, plat::vbYesNo);
    const int counted = prg->BootKom().LN_Fehlerzaehler;
    EXPECT_LE(counted, 5);

    ASSERT_NO_FATAL_FAILURE(served.comeBack());
    scripted().boxes.clear();
    win().BeendenMenu->trigger();
    EXPECT_FALSE(win().Visible());
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("|").toStdString();
    EXPECT_TRUE(prg->serial().portOpen());
    EXPECT_EQ(output(), "** ComPort o.k. **");
    EXPECT_EQ(prg->BootKom().LN_Fehlerzaehler, counted) << "nothing failed after the tester came back";
    EXPECT_EQ(ends(), 0);

    prg.reset();
    served.stop();
    EXPECT_EQ(model.cv(3), 9);
    for (int n : {254, 255, 256}) EXPECT_EQ(model.cvBlock()[n - 1], 255) << n;
    EXPECT_EQ(model.blockWriteCount(cvBlock), 1) << "the block is written once, after the tester came back";
}

// An update from the editor cut by the tester going away: with the tester back, the next read in the
// still-open editor offers the rescue, and the rescue brings the decoder its firmware. The program does
// not end on the way.
TEST_F(TesterBackOverPty, AnUpdateCutByTheTesterGoingAwayIsRescuedFromTheEditor) {
    using namespace updtest;
    sim::Tester& model = served.model;
    const idu::Image img = newFirmware(model);
    served.hangUpOn({.family = sim::Family::Command, .command = 6, .nth = 3});
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(placeUpdateFile(img));

    scripted().answers = {plat::vbYes};  // the update warning
    win().Upd_ausf_Menu->trigger();
    EXPECT_TRUE(boxes().contains(kBrokenRescued)) << boxes().join("|").toStdString();
    EXPECT_FALSE(prg->serial().portOpen());
    EXPECT_FALSE(model.applicationValid());
    ASSERT_TRUE(win().Visible());

    ASSERT_NO_FATAL_FAILURE(served.comeBack());
    scripted().boxes.clear();
    scripted().answers = {plat::vbYes, plat::vbYes};  // rescue this decoder; load version 14
    win().AusDecMenu->trigger();
    const QStringList shown = boxes();
    ASSERT_GE(shown.size(), 2) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[shown.size() - 2].startsWith("Soll versucht werden den Decoder Art.Nr.")) << shown.join("|").toStdString();
    EXPECT_EQ(shown.back(), "Soll die Software-Version 14 geladen werden?");
    EXPECT_FALSE(shown.contains(kLnError)) << shown.join("|").toStdString();
    EXPECT_EQ(ends(), 0);
    EXPECT_TRUE(prg->serial().portOpen());

    prg.reset();
    served.stop();
    EXPECT_TRUE(model.applicationValid());
    EXPECT_EQ(model.cv(7), 14);
    EXPECT_EQ(differingFlashBytes(model, img), 0);
}

// The tester blinks (goes away and comes back, its decoder reset out of its bootloader) under the open editor:
// its update enters the bootloader again and brings the decoder the new firmware, with no failure on the way.
TEST_F(TesterBackOverPty, TheEditorsUpdateAfterTheTesterBlinkedGoesThrough) {
    using namespace updtest;
    sim::Tester& model = served.model;
    const idu::Image img = newFirmware(model);
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(placeUpdateFile(img));
    served.hangUp();
    // The idle program notices the hang-up as the user's next clicks pump its events.
    const double end = prg->pump().now() + 2;
    while (prg->serial().portOpen() && prg->pump().now() < end) prg->pump().pumpUntil(end);
    ASSERT_FALSE(prg->serial().portOpen());
    ASSERT_NO_FATAL_FAILURE(served.comeBack());

    scripted().answers = {plat::vbYes};  // the update warning
    win().Upd_ausf_Menu->trigger();
    EXPECT_EQ(boxes(), QStringList{CVWin::update_warning()}) << boxes().join("|").toStdString();
    EXPECT_EQ(win().CV7_Label->Caption(), "14");
    EXPECT_EQ(prg->BootKom().bootVersion(), 5);
    EXPECT_EQ(prg->BootKom().LN_Fehlerzaehler, 0);
    QFile record(served.conf() + "/lastupdate.inf");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(record.readAll(), updtest::clearedRecord());

    prg.reset();
    served.stop();
    EXPECT_TRUE(model.applicationValid());
    EXPECT_EQ(differingFlashBytes(model, img), 0);
}

}  // namespace
