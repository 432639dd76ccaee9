#pragma once
// The CV editor on the simulated tester: a program with the main window shown, the editor opened from
// its menu, and the tester's log and boxes at hand.
#include "update/test_update_support.h"
#include "support/Input.h"

#include "app/MainWin.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"

#include <QApplication>

namespace cvedtest {

using namespace updtest;

const QString kNotRead = "CV's konnten nicht gelesen werden!";
const QString kBadValues = QString("Es gibt falsch eingestellte CV's!!") + QChar(13) + "CV: ";
const QString kNotWritten = "Die Daten konnten nicht zum Decoder übertragen werden.";
const QString kCloseAnyway = kNotWritten + " Editor trotzdem schließen?";
// A failed write after the CV block's erase: the decoder holds no CV block.
const QString kNowEmpty =
    kNotWritten + "\nDer CV-Block des Decoders ist jetzt leer! Bis er neu geschrieben ist, wird der Decoder nicht erkannt." +
    kCvKept;
const QString kCloseEmpty = kNowEmpty + "\nEditor trotzdem schließen?";

class Editor : public UpdateTest {
public:  // the case tables' functions reach the fixture
    void SetUp() override {
        UpdateTest::SetUp();
        // Nothing pending from an earlier update.
        ASSERT_TRUE(upd().clear_lastupdate());
        main().Show();
    }
    void TearDown() override {
        if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
    }
    testsupport::Env& environment() { return env; }
    void clickLabel6() { testsupport::click(win().Label6->innerWidget(), QPoint(4, 4)); }
    MainWin& main() { return prg().MainWin(); }
    CVWin& win() { return prg().CVWin(); }
    Formular& form() { return prg().Formular(); }
    QStringList prompts() const { return env.boxes->prompts(); }
    std::vector<int> blockReads() const {
        std::vector<int> v;
        for (const auto& e : env.tester.received(sim::Family::BlockRead)) v.push_back(int(e.a));
        return v;
    }
    // Opens the editor from the main window's menu on the tester's decoder of this profile.
    void open(sim::Profile p = sim::Profile::Default) {
        tester().loadProfile(p);
        tester().clearLog();
        main().MV2Menu->trigger();
    }
    // Opened and loaded, with the log and the boxes cleared.
    void openLoaded(sim::Profile p = sim::Profile::Default) {
        open(p);
        ASSERT_TRUE(win().DatenGeladen) << prompts().join("|").toStdString();
        ASSERT_TRUE(win().Visible());
        tester().clearLog();
        env.boxes->boxes.clear();
    }
    int cvBlock() const { return env.tester.cvBlockNumber(); }
    // The editor is gone and the main window is back as every close leaves it.
    void expectBackInMain() {
        EXPECT_FALSE(win().Visible());
        EXPECT_TRUE(win().Enabled());
        EXPECT_TRUE(main().Enabled());
        EXPECT_TRUE(main().FahrpultFrame->Enabled());
        EXPECT_TRUE(main().ProgFrame->Enabled());
        EXPECT_EQ(main().SpeedSlider->Value(), 127);
        EXPECT_TRUE(tester().track());
        EXPECT_FALSE(prg().WaitWin().Visible());
    }
};

}  // namespace cvedtest
