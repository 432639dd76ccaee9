// The CV editor end to end: korvalin-tester on a pseudo-terminal, the real serial port and pump. An edit
// of a box, a bit, an option pair and a combo reaches the decoder's CV block and nothing else does.
#include "update/test_update_support.h"

#include "app/MainWin.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "support/RealTester.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(CvEditorOverPty, EditedSettingsReachTheDecoderAndNothingElseChanges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString conf = dir.path() + "/Conf";
    QDir().mkpath(conf);
    QProcess tester;
    ASSERT_NO_FATAL_FAILURE(testsupport::startTester(tester, conf, "default"));
    {
        std::unique_ptr<Program> prg;
        ASSERT_NO_FATAL_FAILURE(testsupport::makeRealProgram(prg, dir.path()));
        updtest::fillTypes(prg->Decoder());
        auto& main = prg->MainWin();
        main.Show();
        auto& win = prg->CVWin();
        auto& image = prg->Formular().CVImage;

        main.MV2Menu->trigger();
        ASSERT_TRUE(win.DatenGeladen) << testsupport::boxPrompts(*prg).join("|").toStdString();
        const BlockArray before = image;
        ASSERT_EQ(before[3], 2);
        ASSERT_EQ(before[29], 6);
        ASSERT_EQ(before[148], 0);

        win.ctl<plat::TextBox>("CV_Txt", 3).setText("9");             // a box
        win.ctl<plat::CheckBox>("CV29_Bit_Chk", 0).setValue(1);       // a bit: direction swapped
        win.ctl<plat::OptionButton>("CV29_Bit1_Opt", 0).setValue(true);  // an option pair: 14 steps
        win.ctl<plat::ComboBox>("CV148Combo").setListIndex(5);         // a combo: F4
        win.BeendenMenu->trigger();
        EXPECT_FALSE(win.Visible());
        EXPECT_TRUE(testsupport::boxPrompts(*prg).isEmpty()) << testsupport::boxPrompts(*prg).join("|").toStdString();

        // Read back through a new opening of the editor.
        image.fill(0);
        main.MV2Menu->trigger();
        ASSERT_TRUE(win.DatenGeladen);
        std::map<int, int> changed;
        for (int n = 1; n <= 512; ++n)
            if (image[n] != before[n]) changed[n] = image[n];
        EXPECT_EQ(changed, (std::map<int, int>{{3, 9}, {29, 5}, {148, 4}, {254, 255}, {255, 255}, {256, 255}}));
        win.BeendenMenu->trigger();
    }
    testsupport::stopTester(tester);
}

}  // namespace
