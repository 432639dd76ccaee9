// The update files shipped in Conf/: exactly what the project's tool makes, every file the shipped list
// names, one of them updating the simulated decoder through "Update ausführen", and the sample HEX file
// made into an update file by the service panel.
#include "support/ShippedUpdateFiles.h"
#include "test_update_support.h"

#include "app/MainWin.h"
#include "support/Input.h"

#include <QFile>

using namespace updtest;

namespace {

TEST(ShippedUpdateFiles, AreWhatTheToolMakes) {
    for (const auto& f : idu::shippedUpdateFiles()) {
        SCOPED_TRACE(f.name.toStdString());
        QFile shipped(QString(KORVALIN_SOURCE_DIR) + "/Conf/" + f.name);
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << "run korvalin-make-update-files Conf";
        EXPECT_TRUE(shipped.readAll() == f.bytes) << "run korvalin-make-update-files Conf";
    }
}

class Shipped : public testsupport::ProgramTest {};

TEST_F(Shipped, TheDatabaseCheckFindsNothingMissing) {
    prg().MainWin().Datenbankchk->Click();
    EXPECT_EQ(env.boxes->prompts(), QStringList{"Alle Update-Dateien der Decoderdatenbank sind vorhanden."});
    EXPECT_EQ(env.exit->ends, 0);
}

class ShippedUpdate : public UpdateTest {};

TEST_F(ShippedUpdate, UpdateAusfuehrenUpdatesTheSimulatedDecoder) {
    dec().load_decoder_ver();
    prepare(64, 5, true);
    const auto& t = idu::kShippedTypes[0];
    env.dialogs->names.push_back(prg().path(QString("Conf/") + t.file));
    prg().MainWin().UpdateBut->Click();
    EXPECT_TRUE(env.boxes->boxes.empty()) << env.boxes->prompts().join("|").toStdString();
    idu::Image expected = idu::shippedImage(t);
    const auto cvs = tester().cvBlock();
    for (int n = 261; n <= 272; ++n) expected[idu::cvBase(117) + n] = cvs[n - 1];
    EXPECT_TRUE(flashEquals(expected, 117));
}

// The sample HEX file through the service panel's "Make IDU - File": an update file of its firmware beside
// it, which "Update ausführen" then writes into the simulated decoder.
TEST_F(ShippedUpdate, TheSampleHexFileMakesAnUpdateFileOfItsFirmware) {
    auto& mw = prg().MainWin();
    mw.FlashOpt->at(1).setValue(true);  // "64K"
    env.dialogs->names.push_back(prg().path(QString("Conf/") + idu::kSampleHexType.file));
    testsupport::press(*mw.LoadHexFile);
    EXPECT_EQ(mw.AusgTxt->Text(), "Hex - File geladen");
    const idu::Image firmware = idu::shippedImage(idu::kSampleHexType);
    const QByteArray made = env.readFile("Conf/KV64A_13.idu");
    EXPECT_TRUE(made.startsWith("~Morventa2UpdateFile~")) << made.left(60).toStdString();
    EXPECT_TRUE(made.contains("~Version:13~"));
    EXPECT_TRUE(made.endsWith("~KV64A_13.hex~###117###" + idu::dataBytes(firmware, {{0, 117 * 512}})));

    dec().load_decoder_ver();
    prepare(64, 5, true);
    env.dialogs->names.push_back(prg().path("Conf/KV64A_13.idu"));
    mw.UpdateBut->Click();
    EXPECT_TRUE(env.boxes->boxes.empty()) << env.boxes->prompts().join("|").toStdString();
    idu::Image expected = firmware;
    const auto cvs = tester().cvBlock();
    for (int n = 261; n <= 272; ++n) expected[idu::cvBase(117) + n] = cvs[n - 1];
    EXPECT_TRUE(flashEquals(expected, 117));
}

}  // namespace
