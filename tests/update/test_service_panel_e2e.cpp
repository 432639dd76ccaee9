// The service panel over a pseudo-terminal: an update file made from a HEX file, loaded, written into a
// "below 5" decoder with "Programmieren" and read back with "Lese alle Blöcke" without a difference.
#include "test_update_support.h"

#include "support/Input.h"
#include "support/RealTester.h"

using namespace updtest;

namespace {

TEST(ServicePanelOverPty, HexFileToUpdateFileProgrammedAndReadBackWithoutDifference) {
    testsupport::TesterSession session;
    ASSERT_NO_FATAL_FAILURE(session.start("boot4"));
    auto& prg = session.prg;
    const QTemporaryDir& dir = session.dir;
    auto& dialogs = static_cast<plat::ScriptedFileDialogs&>(prg->dialogs());
    auto& mw = prg->MainWin();

    // The HEX file of a 64 KB image, every application block filled.
    std::vector<int> all(117);
    for (int b = 0; b < 117; ++b) all[b] = b;
    const idu::Image img = idu::makeImage(117, 9, 21, all, {11, 22, 33, 44});
    QByteArray hex;
    for (int a = 0; a < 117 * 512; a += 32) {
        int sum = 32 + ((a >> 8) & 0xFF) + (a & 0xFF);
        QByteArray line = ":20" + plat::hex_pad(a, 4).toLatin1() + "00";
        for (int i = 0; i < 32; ++i) {
            line += plat::hex_pad(img[a + i], 2).toLatin1();
            sum += img[a + i];
        }
        hex += line + plat::hex_pad((-sum) & 0xFF, 2).toLatin1() + "\r\n";
    }
    hex += ":00000001FF\r\n";
    const QString hexPath = dir.path() + "/firmware.hex";
    QFile f(hexPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(hex);
    f.close();

    mw.FlashOpt->at(1).setValue(true);
    dialogs.names.push_back(hexPath);
    testsupport::press(*mw.LoadHexFile);
    ASSERT_EQ(mw.AusgTxt->Text(), "Hex - File geladen");

    // The image now comes from the update file.
    prg->Update().FlashImage.fill(0);
    dialogs.names.push_back(dir.path() + "/firmware.idu");
    testsupport::press(*mw.LoadIduFileBut);
    ASSERT_EQ(prg->Decoder().BlockAnzahl, 117);
    for (int a = 0; a < 117 * 512; ++a) ASSERT_EQ(prg->Update().FlashImage[a], img[a]) << a;

    testsupport::press(*mw.WriteCvTx57But);
    ASSERT_EQ(mw.AusgTxt->Text(), "-Bootloader aktiv-");
    testsupport::press(*mw.PrgBut);
    EXPECT_TRUE(mw.AusgTxt->Text().startsWith("Prog. Zeit: ")) << mw.AusgTxt->Text().toStdString();
    EXPECT_EQ(mw.HexFileTxt->Text(), "Blockanzahl: 117");
    testsupport::press(*mw.ReadAllBut);
    EXPECT_TRUE(mw.AusgTxt->Text().startsWith("Lese-Zeit: ")) << mw.AusgTxt->Text().toStdString();
    EXPECT_EQ(mw.HexFileTxt->Text(), "Blockanzahl: 117") << "a block read back differs";
    EXPECT_TRUE(testsupport::boxPrompts(*prg).isEmpty()) << testsupport::boxPrompts(*prg).join("; ").toStdString();
}

}  // namespace
