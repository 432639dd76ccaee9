// The CV editor's guard layer: the value check of the CV boxes, the error list, the error display's
// reset, the option interlocks and the combo boxes that keep a selection.
#include "cveditor/EditorFixture.h"

#include "app/Start.h"
#include "cveditor/CvValues.h"
#include "platform/TextFile.h"

namespace {

using namespace cvedtest;
using plat::CheckBox;
using plat::ComboBox;
using plat::OptionButton;
using plat::TextBox;

class Checks : public testsupport::ProgramTest {
public:
    CVWin& win() { return prg().CVWin(); }
    CheckBox& chk(const QString& name, int i = -1) { return win().ctl<CheckBox>(name, i); }
    OptionButton& opt(const QString& name, int i) { return win().ctl<OptionButton>(name, i); }
    ComboBox& combo(const QString& name) { return win().ctl<ComboBox>(name); }
    TextBox& box(int cv) { return win().ctl<TextBox>("CV_Txt", cv); }
    void fill(BlockArray image) { win().cv_to_cvwin(image); }
    static BlockArray base() {
        BlockArray cv{};
        cv[1] = 3;
        cv[17] = 196;
        return cv;
    }
};

TEST_F(Checks, EveryBoxIsCheckedAsItsTextChanges) {
    fill(base());
    EXPECT_EQ(win().CVErr, (std::array<int, 257>{})) << "the fill leaves a clean window";
    struct Case {
        int cv;
        QString text;
        bool bad;
    } cases[] = {
        {1, "", true}, {1, "007", false}, {1, "128", true}, {17, "-", false}, {17, "0", false}, {17, "127", true},
        {17, "10239", false}, {17, "10240", true}, {115, "5", true}, {116, "64", false}, {157, "65", true},
        {2, "64", true}, {184, "63", false}, {141, "511", false}, {141, "512", true}, {3, "256", true},
        {3, "1e3", true}, {3, "1 ", true}, {3, "+1", true}, {3, "", false}, {3, "99999999999999999999", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cv);
        SCOPED_TRACE(c.text.toStdString());
        box(c.cv).setText("x");
        box(c.cv).setText(c.text);
        EXPECT_EQ(box(c.cv).ForeColor(), c.bad ? plat::vbRed : plat::vbBlack);
        EXPECT_EQ(win().CVErr[c.cv], c.bad ? 1 : 0);
        EXPECT_EQ(box(c.cv).Text(), c.text) << "never corrected";
    }
    // Typed by the user: red at the first bad character, black again once corrected.
    box(5).setText("");
    testsupport::typeText(box(5), "6");
    EXPECT_EQ(box(5).ForeColor(), plat::vbBlack);
    testsupport::typeText(box(5), "4");
    EXPECT_EQ(box(5).ForeColor(), plat::vbRed);
    EXPECT_EQ(win().CVErr[5], 1);
}

TEST_F(Checks, TheErrorListIsInCvOrderAndFollowsTheMarks) {
    fill(base());
    EXPECT_FALSE(win().check_cv_err());
    EXPECT_EQ(win().FehlerCVs, "");
    EXPECT_FALSE(win().CVFehler);
    box(184).setText("64");
    box(2).setText("64");
    EXPECT_TRUE(win().check_cv_err());
    EXPECT_EQ(win().FehlerCVs, "2, 184");
    EXPECT_TRUE(win().CVFehler);
    box(184).setText("63");
    EXPECT_TRUE(win().check_cv_err());
    EXPECT_EQ(win().FehlerCVs, "2");
    // A decoder with a short address read after one with a long address leaves no mark on CV17.
    box(17).setText("99");
    BlockArray shortAddress = base();
    shortAddress[17] = 0;
    fill(shortAddress);
    EXPECT_EQ(box(17).Text(), "-");
    EXPECT_FALSE(win().check_cv_err()) << win().FehlerCVs.toStdString();
}

TEST_F(Checks, ClearingTheErrorDisplayPaintsItGreyAndTicksErrClr) {
    BlockArray image = base();
    image[30] = 5;
    fill(image);
    auto& shapes = win().ctl<plat::Shape>("CV30_Bit_Shape", 0);
    EXPECT_EQ(shapes.FillColor(), plat::vbRed);
    EXPECT_EQ(chk("ErrClrChk").Value(), 0);
    testsupport::press(win().ctl<plat::CommandButton>("Fehler_löschen_But"));
    for (int b = 0; b <= 2; ++b) EXPECT_EQ(win().ctl<plat::Shape>("CV30_Bit_Shape", b).FillColor(), 0x808080) << b;
    EXPECT_EQ(chk("ErrClrChk").Value(), 1);
}

TEST_F(Checks, Interlocks) {
    fill(base());
    // Stopping by ABC on both rails leaves no direction to choose.
    chk("CV27_Bit_Chk", 0).setValue(1);
    EXPECT_TRUE(opt("CV27_Bit7_Opt", 0).Enabled());
    chk("CV27_Bit_Chk", 1).setValue(1);
    EXPECT_FALSE(opt("CV27_Bit7_Opt", 0).Enabled());
    EXPECT_FALSE(opt("CV27_Bit7_Opt", 1).Enabled());
    chk("CV27_Bit_Chk", 4).setValue(1);
    EXPECT_FALSE(opt("CV27_Bit7_Opt", 1).Enabled());
    chk("CV27_Bit_Chk", 0).setValue(0);
    EXPECT_TRUE(opt("CV27_Bit7_Opt", 0).Enabled());
    EXPECT_TRUE(opt("CV27_Bit7_Opt", 1).Enabled());

    // SUSI is an output or an input.
    chk("CV50_Bit_Chk", 5).setValue(1);
    chk("CV50_Bit_Chk", 4).setValue(1);
    EXPECT_EQ(chk("CV50_Bit_Chk", 5).Value(), 0);
    chk("CV50_Bit_Chk", 4).setValue(0);
    EXPECT_EQ(chk("CV50_Bit_Chk", 5).Value(), 0);
    chk("CV50_Bit_Chk", 5).setValue(1);
    EXPECT_EQ(chk("CV50_Bit_Chk", 4).Value(), 0);
    BlockArray both = base();
    both[50] = 16 + 32;
    fill(both);
    EXPECT_EQ(chk("CV50_Bit_Chk", 4).Value(), 0);
    EXPECT_EQ(chk("CV50_Bit_Chk", 5).Value(), 1);

    // Decoder lock off: both lock CVs 1, and ticking again keeps them.
    box(15).setText("3");
    box(16).setText("7");
    chk("DecSperreChk").setValue(0);
    EXPECT_EQ(box(15).Text(), "1");
    EXPECT_EQ(box(16).Text(), "1");
    EXPECT_FALSE(box(15).Enabled());
    EXPECT_FALSE(box(16).Enabled());
    chk("DecSperreChk").setValue(1);
    EXPECT_EQ(box(15).Text(), "1");
    EXPECT_TRUE(box(15).Enabled());
    EXPECT_TRUE(box(16).Enabled());

    // Shunting tango.
    chk("Rangiertango_Chk").setValue(1);
    for (int n = 135; n <= 137; ++n) EXPECT_TRUE(box(n).Enabled()) << n;
    box(135).setText("40");
    chk("Rangiertango_Chk").setValue(0);
    EXPECT_EQ(box(135).Text(), "0");
    for (int n = 135; n <= 137; ++n) EXPECT_FALSE(box(n).Enabled()) << n;

    // Smoke: off clears both combos, on again starts from their first entries.
    BlockArray smoke = base();
    smoke[130] = 0x52;
    fill(smoke);
    EXPECT_EQ(combo("AusgangRauchCombo").ListIndex(), 1);
    chk("Rauch_Chk").setValue(0);
    EXPECT_EQ(combo("AusgangRauchCombo").ListIndex(), -1);
    EXPECT_EQ(combo("AnfahrRauchCombo").ListIndex(), -1);
    EXPECT_FALSE(combo("AusgangRauchCombo").Enabled());
    EXPECT_FALSE(combo("AnfahrRauchCombo").Enabled());
    for (int n = 131; n <= 134; ++n) EXPECT_FALSE(box(n).Enabled()) << n;
    chk("Rauch_Chk").setValue(1);
    EXPECT_EQ(combo("AusgangRauchCombo").ListIndex(), 0);
    EXPECT_EQ(combo("AnfahrRauchCombo").ListIndex(), 0);
    EXPECT_TRUE(combo("AnfahrRauchCombo").Enabled());
    for (int n = 131; n <= 134; ++n) EXPECT_TRUE(box(n).Enabled()) << n;

    // Train-side lights: the combos follow the switch and keep their selections.
    BlockArray lights = base();
    lights[107] = 33;
    lights[108] = 19;
    fill(lights);
    chk("ZugseitigeBel_Chk").setValue(0);
    for (const char* n : {"BelVorneCombo", "BelHintenCombo", "FktvorneCombo", "FkthintenCombo"})
        EXPECT_FALSE(combo(n).Enabled()) << n;
    EXPECT_EQ(combo("BelVorneCombo").ListIndex(), 1);
    chk("ZugseitigeBel_Chk").setValue(1);
    for (const char* n : {"BelVorneCombo", "BelHintenCombo", "FktvorneCombo", "FkthintenCombo"})
        EXPECT_TRUE(combo(n).Enabled()) << n;
}

TEST_F(Checks, TypingIntoACheckedComboKeepsAnEntrySelected) {
    prg().Decoder().DecFlagG = true;
    fill(base());
    const QStringList checked = CVWin::checkedCombos();
    EXPECT_EQ(checked.size(), 24);
    QStringList all = checked;
    all << "CV167_G_Combo" << "CV217_G_Combo" << "Servo1FktCombo" << "Servo2FktCombo";
    for (const QString& name : all) {
        SCOPED_TRACE(name.toStdString());
        ComboBox& c = combo(name);
        c.setEnabled(true);
        c.setListIndex(2);
        testsupport::typeText(c, "x");
        // Drop-down lists: a key that starts no entry leaves the selected one.
        EXPECT_EQ(c.ListIndex(), 2);
        EXPECT_EQ(c.Text(), c.List(2));
    }
}

// ---- bad values stop the close, the save and the write -----------------------------------------------

// A decoder without a long address is written back as CV17 = 192, CV18 = 0, which the next opening
// shows as "0": the editor takes its own output back without calling it a bad value.
TEST_F(Editor, ADecoderWithoutALongAddressClosesAgainAfterItsWriteBack) {
    tester().loadProfile(sim::Profile::Default);
    tester().setCvBlockByte(16, 3);  // CV17 below 192
    tester().clearLog();
    main().MV2Menu->trigger();
    ASSERT_TRUE(win().DatenGeladen);
    auto& box = win().ctl<TextBox>("CV_Txt", 17);
    EXPECT_EQ(box.Text(), "-");
    win().BeendenMenu->trigger();
    expectBackInMain();
    EXPECT_EQ(tester().cvBlock()[16], 192);
    EXPECT_EQ(tester().cvBlock()[17], 0);

    tester().clearLog();
    main().MV2Menu->trigger();
    ASSERT_TRUE(win().DatenGeladen);
    EXPECT_EQ(box.Text(), "0");
    EXPECT_EQ(box.ForeColor(), plat::vbBlack);
    env.dialogs->names = {env.dir.filePath("lok.cv")};
    win().SpeichernMenu->trigger();
    EXPECT_TRUE(QFile::exists(env.dir.filePath("lok.cv")));
    win().BeendenMenu->trigger();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    expectBackInMain();
    EXPECT_EQ(tester().blockWrites(), std::vector<int>{cvBlock()});
}

TEST_F(Editor, ABadValueTypedByTheUserStopsCloseSaveAndWrite) {
    openLoaded();
    auto& box = win().ctl<TextBox>("CV_Txt", 2);
    box.setText("");
    testsupport::typeText(box, "70");
    EXPECT_EQ(box.ForeColor(), plat::vbRed);
    auto& box5 = win().ctl<TextBox>("CV_Txt", 5);
    box5.setText("1x");

    const QString list = kBadValues + "2, 5";
    win().BeendenMenu->trigger();
    env.dialogs->names = {env.dir.filePath("lok.cv")};
    win().SpeichernMenu->trigger();
    win().ZumDecMenu->trigger();
    EXPECT_EQ(prompts(), (QStringList{list, list, list}));
    EXPECT_TRUE(tester().blockWrites().empty());
    EXPECT_FALSE(QFile::exists(env.dir.filePath("lok.cv")));
    EXPECT_TRUE(win().Visible());
    EXPECT_TRUE(win().Enabled());

    // Corrected, the close writes the block with the typed values.
    box.setText("");
    testsupport::typeText(box, "7");
    box5.setText("12");
    win().BeendenMenu->trigger();
    expectBackInMain();
    ASSERT_EQ(tester().blockWrites(), std::vector<int>{cvBlock()});
    EXPECT_EQ(tester().block(cvBlock())[1], 7);
    EXPECT_EQ(tester().block(cvBlock())[4], 12);
}

}  // namespace
