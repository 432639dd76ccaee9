// The DCC window end to end: the real serial port and pump against the korvalin-tester program.
#include "app/MainWin.h"
#include "dccprog/DCCProg.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "support/Input.h"
#include "support/RealTester.h"

namespace {

using testsupport::press;

TEST(DccProgOverPty, StandardCvsWrittenReadBack) {
    testsupport::TesterSession session;
    ASSERT_NO_FATAL_FAILURE(session.start());
    auto& prg = session.prg;

    prg->MainWin().Show();
    prg->MainWin().ProgAltMenu->trigger();
    auto& w = prg->DCCProg();
    ASSERT_TRUE(w.isVisible());
    w.CV29Bit->at(5).setValue(plat::vbChecked);
    const std::pair<int, const char*> boxes[] = {{1, "2000"}, {2, "4"}, {3, "10"}, {4, "11"}, {5, "200"}, {6, "90"}};
    for (auto [i, t] : boxes) w.CVTxt->at(i).setText(t);
    w.CV29Bit->at(1).setValue(plat::vbChecked);
    press(*w.DecWrCVBut);
    // The long address goes to CV 17/18; CV 1 was never read and is not written.
    EXPECT_EQ(w.DCCProgStat->Caption(), " Schreibvorgang beendet - ohne Wert nicht geschrieben: CV 1");

    w.NeuDecMenu->trigger();  // forget every value: what follows comes from the decoder
    for (int i = 1; i <= 6; ++i) ASSERT_EQ(w.CVTxt->at(i).Text(), "-");
    press(*w.DecRdCVBut);
    EXPECT_EQ(w.DCCProgStat->Caption(), " Lesevorgang beendet ");
    for (auto [i, t] : boxes) EXPECT_EQ(w.CVTxt->at(i).Text(), t) << i;
    EXPECT_EQ(w.CV29Bit->at(5).Value(), plat::vbChecked);
    EXPECT_EQ(w.CV29Bit->at(1).Value(), plat::vbChecked);
    auto& m = prg->DCC_Prog_Modul();
    EXPECT_EQ(m.CVWert[17], 199);
    EXPECT_EQ(m.CVWert[18], 208);
    EXPECT_EQ(m.CVWert[29], 34);
    const QStringList prompts = testsupport::boxPrompts(*prg);
    EXPECT_TRUE(prompts.isEmpty()) << qPrintable(prompts.join(" | "));
}

}  // namespace
