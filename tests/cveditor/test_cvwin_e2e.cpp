// The CV editor end to end: the tester's pty server (what korvalin-tester runs) on a thread, the real
// serial port and pump. An edit of a box, a bit, an option pair and a combo reaches the decoder's CV
// block and nothing else does.
#include "update/test_update_support.h"

#include "app/MainWin.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "support/RealTester.h"
#include "support/ServedModel.h"

#include <map>

namespace {

using CvEditorOverPty = testsupport::ServedProgramTest;

TEST_F(CvEditorOverPty, EditedSettingsReachTheDecoderAndNothingElseChanges) {
    sim::Tester& model = served.model;
    BlockArray read{};  // the CV block as the editor read it (the identification has set its pointers)
    ASSERT_NO_FATAL_FAILURE(testsupport::makeRealProgram(prg, served.dir.path()));
    updtest::fillTypes(prg->Decoder());
    auto& main = prg->MainWin();
    main.Show();
    auto& win = prg->CVWin();
    main.MV2Menu->trigger();
    EXPECT_TRUE(win.DatenGeladen) << testsupport::boxPrompts(*prg).join("|").toStdString();
    if (win.DatenGeladen) {
        read = prg->Formular().CVImage;
        win.ctl<plat::TextBox>("CV_Txt", 3).setText("9");                 // a box
        win.ctl<plat::CheckBox>("CV29_Bit_Chk", 0).setValue(1);           // a bit: direction swapped
        win.ctl<plat::OptionButton>("CV29_Bit1_Opt", 0).setValue(true);   // an option pair: 14 steps
        win.ctl<plat::ComboBox>("CV148Combo").setListIndex(5);            // a combo: F4
        win.BeendenMenu->trigger();
        EXPECT_FALSE(win.Visible());
    }
    EXPECT_TRUE(testsupport::boxPrompts(*prg).isEmpty()) << testsupport::boxPrompts(*prg).join("|").toStdString();
    served.stop();

    const auto after = model.cvBlock();
    ASSERT_EQ(after.size(), 512u);
    ASSERT_EQ(read[3], 2);
    ASSERT_EQ(read[29], 6);
    ASSERT_EQ(read[148], 0);
    std::map<int, int> changed;
    for (int cv = 1; cv <= 512; ++cv)
        if (after[cv - 1] != read[cv]) changed[cv] = after[cv - 1];
    EXPECT_EQ(changed, (std::map<int, int>{{3, 9}, {29, 5}, {148, 4}, {254, 255}, {255, 255}, {256, 255}}));
}

}  // namespace
