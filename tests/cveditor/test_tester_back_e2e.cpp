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
struct EditorOnServedTester {
    testsupport::ServedModel served;
    std::unique_ptr<Program> prg;

    void open() {
        ASSERT_NO_FATAL_FAILURE(served.start());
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
    ~EditorOnServedTester() { served.checkLinkAtEnd(prg.get()); }
};

// The decoder at version 12 and the 64 KB update image of version 14 the list offers.
idu::Image newFirmware(sim::Tester& model) {
    using namespace updtest;
    model.setCvBlockByte(6, 12);  // CV 7
    return idu::makeImage(117, 3, k64.version, filledBlocks(64), {k64.ids[0], k64.ids[1], k64.ids[2], k64.ids[3]});
}

// The image as the type's update file in the served Conf folder.
void placeUpdateFile(EditorOnServedTester& e, const idu::Image& img) {
    using namespace updtest;
    QFile idu(e.served.conf() + "/" + k64.file);
    ASSERT_TRUE(idu.open(QIODevice::WriteOnly));
    idu.write(idu::appFile(img, 117, QString::number(k64.artNr), k64.version));
}


// Cut right after the CV block's erase: the user keeps the editor ("Nein"), brings the tester back and
// chooses "beenden" again, which writes the block with the edits.
TEST(TesterBackOverPty, TheCvEditorsWriteBackFinishesWithTheEditsKept) {
    EditorOnServedTester e;
    sim::Tester& model = e.served.model;
    e.served.hangUpOn({.family = sim::Family::Command, .command = 2, .parameter = 2});
    ASSERT_NO_FATAL_FAILURE(e.open());
    const int cvBlock = model.cvBlockNumber();
    ASSERT_NE(model.cv(3), 9);
    e.win().ctl<plat::TextBox>("CV_Txt", 3).setText("9");

    e.win().BeendenMenu->trigger();  // the close question's default: "Nein"
    ASSERT_TRUE(e.win().Visible()) << e.boxes().join("|").toStdString();
    EXPECT_FALSE(e.prg->serial().portOpen());
    EXPECT_EQ(e.output(), "** ComPort Fehler **");
    const auto& cut = e.scripted().boxes;
    ASSERT_FALSE(cut.empty());
    EXPECT_TRUE(cut.back().prompt.contains("Der CV-Block des Decoders ist jetzt leer!")) << e.boxes().join("|").toStdString();
    EXPECT_EQ(cut.back().style & 7, plat::vbYesNo);
    const int counted = e.prg->BootKom().LN_Fehlerzaehler;
    EXPECT_LE(counted, 5);

    ASSERT_NO_FATAL_FAILURE(e.served.comeBack());
    e.scripted().boxes.clear();
    e.win().BeendenMenu->trigger();
    EXPECT_FALSE(e.win().Visible());
    EXPECT_TRUE(e.boxes().isEmpty()) << e.boxes().join("|").toStdString();
    EXPECT_TRUE(e.prg->serial().portOpen());
    EXPECT_EQ(e.output(), "** ComPort o.k. **");
    EXPECT_EQ(e.prg->BootKom().LN_Fehlerzaehler, counted) << "nothing failed after the tester came back";
    EXPECT_EQ(e.ends(), 0);

    e.prg.reset();
    e.served.stop();
    EXPECT_EQ(model.cv(3), 9);
    for (int n : {254, 255, 256}) EXPECT_EQ(model.cvBlock()[n - 1], 255) << n;
    EXPECT_EQ(model.blockWriteCount(cvBlock), 1) << "the block is written once, after the tester came back";
}

// An update from the editor cut by the tester going away: with the tester back, the next read in the
// still-open editor offers the rescue, and the rescue brings the decoder its firmware. The program does
// not end on the way.
TEST(TesterBackOverPty, AnUpdateCutByTheTesterGoingAwayIsRescuedFromTheEditor) {
    using namespace updtest;
    EditorOnServedTester e;
    sim::Tester& model = e.served.model;
    const idu::Image img = newFirmware(model);
    e.served.hangUpOn({.family = sim::Family::Command, .command = 6, .nth = 3});
    ASSERT_NO_FATAL_FAILURE(e.open());
    ASSERT_NO_FATAL_FAILURE(placeUpdateFile(e, img));

    e.scripted().answers = {plat::vbYes};  // the update warning
    e.win().Upd_ausf_Menu->trigger();
    EXPECT_TRUE(e.boxes().contains(kBrokenRescued)) << e.boxes().join("|").toStdString();
    EXPECT_FALSE(e.prg->serial().portOpen());
    EXPECT_FALSE(model.applicationValid());
    ASSERT_TRUE(e.win().Visible());

    ASSERT_NO_FATAL_FAILURE(e.served.comeBack());
    e.scripted().boxes.clear();
    e.scripted().answers = {plat::vbYes, plat::vbYes};  // rescue this decoder; load version 14
    e.win().AusDecMenu->trigger();
    const QStringList shown = e.boxes();
    ASSERT_GE(shown.size(), 2) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[shown.size() - 2].startsWith("Soll versucht werden den Decoder Art.Nr.")) << shown.join("|").toStdString();
    EXPECT_EQ(shown.back(), "Soll die Software-Version 14 geladen werden?");
    EXPECT_FALSE(shown.contains(kLnError)) << shown.join("|").toStdString();
    EXPECT_EQ(e.ends(), 0);
    EXPECT_TRUE(e.prg->serial().portOpen());

    e.prg.reset();
    e.served.stop();
    EXPECT_TRUE(model.applicationValid());
    EXPECT_EQ(model.cv(7), 14);
    EXPECT_EQ(differingFlashBytes(model, img), 0);
}

// The tester blinks (goes away and comes back, its decoder reset out of its bootloader) under the open editor:
// its update enters the bootloader again and brings the decoder the new firmware, with no failure on the way.
TEST(TesterBackOverPty, TheEditorsUpdateAfterTheTesterBlinkedGoesThrough) {
    using namespace updtest;
    EditorOnServedTester e;
    sim::Tester& model = e.served.model;
    const idu::Image img = newFirmware(model);
    ASSERT_NO_FATAL_FAILURE(e.open());
    ASSERT_NO_FATAL_FAILURE(placeUpdateFile(e, img));
    e.served.hangUp();
    // The idle program notices the hang-up as the user's next clicks pump its events.
    const double end = e.prg->pump().now() + 2;
    while (e.prg->serial().portOpen() && e.prg->pump().now() < end) e.prg->pump().pumpUntil(end);
    ASSERT_FALSE(e.prg->serial().portOpen());
    ASSERT_NO_FATAL_FAILURE(e.served.comeBack());

    e.scripted().answers = {plat::vbYes};  // the update warning
    e.win().Upd_ausf_Menu->trigger();
    EXPECT_EQ(e.boxes(), QStringList{CVWin::update_warning()}) << e.boxes().join("|").toStdString();
    EXPECT_EQ(e.win().CV7_Label->Caption(), "14");
    EXPECT_EQ(e.prg->BootKom().bootVersion(), 5);
    EXPECT_EQ(e.prg->BootKom().LN_Fehlerzaehler, 0);
    QFile record(e.served.conf() + "/lastupdate.inf");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(record.readAll(), updtest::clearedRecord());

    e.prg.reset();
    e.served.stop();
    EXPECT_TRUE(model.applicationValid());
    EXPECT_EQ(differingFlashBytes(model, img), 0);
}

}  // namespace
