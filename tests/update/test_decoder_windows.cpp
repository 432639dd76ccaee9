// The CV editor's shell and data as identification, the update and the sound window use them.
#include "app/MainWin.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "support/ProgramFixture.h"
#include "update/WaitWin.h"

namespace {

class EditorShell : public testsupport::ProgramTest {};

// A fresh Formular starts with all four CV blocks zero and its three flags false. cv_to_cvwin
// shows CV1 as decimal text in CV_Txt(1). Each checked control's object name equals its member's
// name.
TEST_F(EditorShell, CvToCvwinFillsThePagesAndTheBlocksStartErased) {
    auto& f = prg().Formular();
    for (const BlockArray* a : {&f.CVImage, &f.LokName, &f.CVImageHigh, &f.PWMWerte})
        EXPECT_TRUE(std::all_of(a->begin(), a->end(), [](int v) { return v == 0; }));
    EXPECT_FALSE(f.CVWinGeladen);
    EXPECT_FALSE(f.LoknameGeaendert);
    EXPECT_FALSE(f.SkipArtCheck);

    f.CVImage[1] = 12;
    prg().CVWin().cv_to_cvwin(f.CVImage);
    EXPECT_EQ(prg().CVWin().CV_Txt(1).Text(), "12");
    EXPECT_EQ(prg().CVWin().CV7_Label->objectName(), "CV7_Label");
    EXPECT_EQ(prg().CVWin().KomTxt->objectName(), "KomTxt");
    EXPECT_EQ(prg().WaitWin().WaitLbl.objectName(), "WaitLbl");
}

}  // namespace
