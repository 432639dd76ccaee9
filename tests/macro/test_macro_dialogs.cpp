// The seven parameter dialogs of the macro editor, driven as the user drives them while the asker waits:
// presets, refusals, red and black numbers, the close box, F1; and the editor answered by the real dialogs.
#include "app/MainWin.h"
#include "app/frmHelp.h"
#include "cveditor/CVWin.h"
#include "macro/MacroDialoge.h"
#include "macro/MacroFiles.h"
#include "macro/Quandrix_Modul.h"
#include "macro/Quandrix_Win.h"
#include "support/Input.h"
#include "support/ProgramFixture.h"
#include "support/QtPrint.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using testsupport::clickButton;
using testsupport::press;
using testsupport::typeText;

// A box counts as refused exactly when its text colour is the platform red; the tests read a
// dialog's verdict on a number only through this colour.
bool red(const plat::TextBox& t) { return t.ForeColor() == plat::vbRed; }

// Every test opens the macro editor over the CV window first, so each dialog has the editor as its
// owner when it shows.
class MacroDialogs : public testsupport::ProgramTest {
protected:
    void SetUp() override { win().oeffnen(prg().CVWin()); }
    // Pollers capture references to locals of the test that registered them; dropping them here
    // keeps a later pump from calling into a finished test.
    void TearDown() override { env.pump->removePollers(this); }
    Quandrix_Win& win() { return prg().Quandrix_Win(); }
    // All seven dialogs and the shared answer fields (variablen) are reached through this one
    // object.
    MacroDialoge& d() { return win().dialoge(); }

    // Runs `act` once `dialog` shows while the asker waits. `act` must answer; a dialog still open
    // afterwards is a failure, and the wait is ended so the test does not hang.
    void whenShown(MacroDialog& dialog, std::function<void()> act) {
        auto done = std::make_shared<bool>(false);  // the pump may run a copy of the poller
        env.pump->addPoller(this, [this, &dialog, act, done](double) {
            // Until the dialog appears the poller returns at once; once it has acted it stays
            // inert but registered, so a second dialog in the same test needs a second whenShown.
            if (*done || !dialog.isVisible()) return;
            *done = true;
            act();
            if (dialog.isVisible()) {
                ADD_FAILURE() << dialog.objectName().toStdString() << " still open";
                d().alle_beantworten();
                dialog.Hide();
            }
        });
    }
    // Clearing first makes the box hold exactly `text`; typing alone would append to the preset,
    // so a preset 80 followed by typing 256 would read 80256.
    void retype(plat::TextBox& t, const QString& text) {
        t.setText(QString());
        typeText(t, text);
    }
};

// ---- speed step ---------------------------------------------------------------------------------------

TEST_F(MacroDialogs, SpeedRefusesARedValueAlsoFromTheCloseBox) {
    // The asker presets the box from the value passed in, so 80 is expected to show, in black.
    int wert = 80;
    whenShown(d().speed_win(), [&] {
        auto& s = d().speed_win();
        EXPECT_EQ(s.Caption(), "Fahrstufe ändern:");
        EXPECT_EQ(s.FstTxt.Text(), "80");
        EXPECT_FALSE(red(s.FstTxt));
        // From these cases: more than 255, a letter, a minus sign or a trailing space is red; 0 to
        // 255, leading zeros and an empty box stay black.
        const std::pair<const char*, bool> texts[] = {{"256", true}, {"1a", true}, {"-1", true}, {"2 ", true},
                                                      {"255", false}, {"0", false}, {"007", false}, {"", false}};
        for (const auto& [text, isRed] : texts) {
            retype(s.FstTxt, text);
            EXPECT_EQ(red(s.FstTxt), isRed) << text;
        }
        // With a red value neither OK nor the close box closes the dialog, and Speed_OK stays
        // false, so the asker keeps waiting.
        retype(s.FstTxt, "256");
        press(s.OKBut);
        EXPECT_TRUE(s.isVisible()) << "OK refuses a red value";
        EXPECT_FALSE(s.closeRequest()) << "so does the close box";
        EXPECT_TRUE(s.isVisible());
        EXPECT_FALSE(d().variablen().Speed_OK);
        // Clearing the box turns it black again, so this OK is accepted and ends the first wait.
        retype(s.FstTxt, "");
        press(s.OKBut);
    });
    // fahrstufe blocks until the poller answers; wert is only read after it returns, together with
    // Speed_OK, which records the accepted answer.
    ASSERT_TRUE(d().fahrstufe(wert));
    EXPECT_EQ(wert, 0) << "an empty box is 0";
    EXPECT_TRUE(d().variablen().Speed_OK);

    // The first poller has already fired and will not act again, so the second question gets its
    // own poller.
    whenShown(d().speed_win(), [&] {
        retype(d().speed_win().FstTxt, "42");
        // closeRequest returns whether the dialog may close: false above for a red value, true
        // here, where it also takes 42 as the answer.
        EXPECT_TRUE(d().speed_win().closeRequest()) << "the close box answers like OK";
    });
    ASSERT_TRUE(d().fahrstufe(wert));
    EXPECT_EQ(wert, 42);
}

// ---- condition ----------------------------------------------------------------------------------------

TEST_F(MacroDialogs, ConditionNeedsAKindAndABlackNumber) {
    // Only zeitWaehlbar is set here, so the dialog is expected to offer kind 13 but not kind 14.
    macro::ParaFrage f;
    f.Befehl = 9;
    f.Caption = "Warte, wenn ..";
    f.zeitWaehlbar = true;
    whenShown(d().para_win(), [&] {
        auto& p = d().para_win();
        EXPECT_EQ(p.Caption(), "Warte, wenn ..");
        // A fresh question shows no kind chosen: all 24 state buttons are disabled and the checked
        // number boxes hold a disabled "-".
        EXPECT_EQ(p.gewaehlt(), 0);
        for (int i = 0; i <= 23; ++i) EXPECT_FALSE(p.Zustand(i).Enabled()) << i;
        for (int b : {0, 1, 2, 3, 5}) {
            EXPECT_EQ(p.ParaTxt(b).Text(), "-");
            EXPECT_FALSE(p.ParaTxt(b).Enabled());
        }
        EXPECT_EQ(p.VarNrCombo.ListCount(), 8);
        EXPECT_TRUE(p.BedingungOpt(13).Enabled());
        EXPECT_FALSE(p.BedingungOpt(14).Enabled());

        // OK and the close box both refuse while no kind is chosen, and Para_OK stays false.
        press(p.OKBut);
        EXPECT_TRUE(p.isVisible()) << "no kind chosen";
        EXPECT_FALSE(p.closeRequest());
        EXPECT_TRUE(p.isVisible());
        EXPECT_FALSE(d().variablen().Para_OK);

        // From the expectations in these tests, kind k owns state buttons 2(k-1) for state 0 and
        // 2(k-1)+1 for state 1; kind 8 therefore enables buttons 14 and 15 and number box 0 (kind
        // minus 8).
        clickButton(p.BedingungOpt(8));
        EXPECT_TRUE(p.Zustand(14).Enabled());
        EXPECT_TRUE(p.Zustand(15).Enabled());
        EXPECT_FALSE(p.Zustand(0).Enabled());
        EXPECT_TRUE(p.ParaTxt(0).Enabled());
        EXPECT_TRUE(red(p.ParaTxt(0))) << "\"-\" is no number";
        press(p.OKBut);
        EXPECT_TRUE(p.isVisible()) << "the chosen kind's number is red";
        EXPECT_FALSE(p.closeRequest());

        // A number in range turns the box black, and button 15 is state 1 of kind 8, read back
        // below as Zustand 1.
        retype(p.ParaTxt(0), "5");
        EXPECT_FALSE(red(p.ParaTxt(0)));
        clickButton(p.Zustand(15));
        press(p.OKBut);
    });
    // The answer lands both in f and in variablen: Para_Text is the source form with kind name,
    // state and number, and Para_Beschreibung the readable row text.
    ASSERT_TRUE(d().bedingung(f));
    EXPECT_EQ(f.Bedingung, 8);
    EXPECT_EQ(f.Zustand, 1);
    EXPECT_EQ(f.Wert, 5);
    EXPECT_EQ(d().variablen().Para_Text, "(function,1,5)");
    EXPECT_EQ(d().variablen().Para_Beschreibung, "auf F5 ein");

    // The same condition for a skip reads "wenn"; a kind without a chosen state is state 0.
    f.Befehl = 5;
    // The dialog is preset from f as the previous answer left it, so kind 8, button 15 and the
    // text 5 show again.
    whenShown(d().para_win(), [&] {
        auto& p = d().para_win();
        EXPECT_EQ(p.gewaehlt(), 8);
        EXPECT_TRUE(p.Zustand(15).Value());
        EXPECT_EQ(p.ParaTxt(0).Text(), "5");
        // Kind 3 with no state button clicked gives Zustand 0, and Wert falls to 0 because kind
        // 3's source text carries no number.
        clickButton(p.BedingungOpt(3));
        press(p.OKBut);
    });
    ASSERT_TRUE(d().bedingung(f));
    EXPECT_EQ(f.Bedingung, 3);
    EXPECT_EQ(f.Zustand, 0);
    EXPECT_EQ(f.Wert, 0);
    EXPECT_EQ(d().variablen().Para_Text, "(eingang2,0)");
    EXPECT_EQ(d().variablen().Para_Beschreibung, "wenn Eingang2 = 0V");
}

TEST_F(MacroDialogs, ConditionTimeAlwaysAndFlag) {
    // Each case picks a kind, optionally acts on the dialog, presses OK and then expects the
    // stored kind, state and number together with both texts.
    struct Case {
        const char* what;
        int kind;
        std::function<void(Quandrix_ParaWin&)> act;
        int bedingung, zustand, wert;
        QString text, beschreibung;
    };
    const Case cases[] = {
        {"wait 1,4 s", 13, [this](auto& p) { retype(p.ParaTxt(5), "7"); }, 13, 0, 7, "(time,,7)", "warte 1,4 Sek."},
        {"always", 14, {}, 14, 0, 0, "", " Macro Ende!"},
        {"flag 6 = 1", 12,
         [](auto& p) {
             testsupport::chooseEntry(p.VarNrCombo, 6);
             clickButton(p.Zustand(23));
         },
         12, 1, 6, "(flag,1,6)", "wenn Variable 6 = 1"},
        {"flag without a choice", 12, {}, 12, 0, 0, "(flag,0,0)", "wenn Variable 0 = 0"},
        {"loco moves", 1, [](auto& p) { clickButton(p.Zustand(1)); }, 1, 1, 0, "(fahrbit,1)", "wenn Lok fährt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        macro::ParaFrage f;
        f.Befehl = 4;
        // Both flags are set so kinds 13 and 14 are enabled for every case.
        f.zeitWaehlbar = f.immerWaehlbar = true;
        whenShown(d().para_win(), [&] {
            auto& p = d().para_win();
            clickButton(p.BedingungOpt(c.kind));
            if (c.act) c.act(p);
            press(p.OKBut);
        });
        ASSERT_TRUE(d().bedingung(f));
        // Each iteration registers a new poller that captures c and f by reference; removing it
        // before the next iteration keeps it from acting on a dead loop variable.
        env.pump->removePollers(this);
        EXPECT_EQ(f.Bedingung, c.bedingung);
        EXPECT_EQ(f.Zustand, c.zustand);
        EXPECT_EQ(f.Wert, c.wert);
        EXPECT_EQ(d().variablen().Para_Text, c.text);
        EXPECT_EQ(d().variablen().Para_Beschreibung, c.beschreibung);
    }
}

TEST_F(MacroDialogs, ConditionPresetsAtTheirEdges) {
    auto& p = d().para_win();
    // Drives the dialog without a waiting asker: enables or disables kinds 13 and 14, hands the
    // values to vorgeben, then lets voreinstellen apply them to the controls.
    auto preset = [&](int k, int zst, int wert, bool zeit = true, bool immer = true) {
        p.BedingungOpt(13).setEnabled(zeit);
        p.BedingungOpt(14).setEnabled(immer);
        macro::ParaFrage f;
        f.Bedingung = k;
        f.Zustand = zst;
        f.Wert = wert;
        d().vorgeben(f);
        p.voreinstellen();
    };
    // The flag list always keeps a selection.
    for (auto [wert, index] : {std::pair{5, 5}, {7, 7}, {8, 0}, {-3, 0}, {300, 0}}) {
        preset(12, 1, wert);
        EXPECT_EQ(p.VarNrCombo.ListIndex(), index) << wert;
        EXPECT_TRUE(p.Zustand(23).Value());
    }
    // Kind 8 with state 0 checks button 14, shows 0 in box 0 and enables that box alone.
    preset(8, 0, 0);
    EXPECT_EQ(p.VarNrCombo.ListIndex(), 0) << "chosen later, kind 12 starts from entry 0";
    EXPECT_TRUE(p.Zustand(14).Value());
    EXPECT_EQ(p.ParaTxt(0).Text(), "0");
    EXPECT_TRUE(p.ParaTxt(0).Enabled());
    EXPECT_FALSE(p.ParaTxt(1).Enabled());

    preset(10, 7, 300);  // a state other than 1 is state 0; the number shows as it is, red
    EXPECT_TRUE(p.Zustand(18).Value());
    EXPECT_EQ(p.ParaTxt(2).Text(), "300");
    EXPECT_TRUE(red(p.ParaTxt(2)));

    // Kinds outside 1..14, or one this command cannot take: nothing chosen.
    for (int k : {0, 15, -1}) {
        preset(k, 1, 5);
        EXPECT_EQ(p.gewaehlt(), 0) << k;
    }
    // With kind 13 disabled its preset selects nothing, and its box 5 (13 minus 8) stays disabled.
    preset(13, 0, 5, false, true);
    EXPECT_EQ(p.gewaehlt(), 0) << "time is not offered";
    EXPECT_FALSE(p.ParaTxt(5).Enabled());
    preset(14, 0, 0, true, false);
    EXPECT_EQ(p.gewaehlt(), 0) << "\"immer\" is not offered";

    // The number boxes: digits only, each in its kind's range.
    struct Box {
        int kind;
        const char* text;
        bool isRed;
    };
    // These cases give the ranges: kind 8 takes 0 to 44, kind 9 22 to 28, kind 10 up to 255, kind
    // 13 at least 255; kind 11 takes an empty box but not "-", and a letter is red in every kind.
    const Box boxes[] = {{8, "0", false},  {8, "44", false},  {8, "45", true},  {9, "21", true},  {9, "22", false},
                         {9, "28", false}, {9, "29", true},   {10, "255", false}, {10, "256", true}, {11, "", false},
                         {13, "255", false}, {13, "1a", true}, {8, "1a", true},  {9, "2a", true},  {11, "-", true}};
    for (const Box& b : boxes) {
        preset(b.kind, 0, 0);
        // The box index is the kind minus 8, e.g. kind 13 uses ParaTxt(5).
        const int i = b.kind - 8;
        retype(p.ParaTxt(i), b.text);
        EXPECT_EQ(red(p.ParaTxt(i)), b.isRed) << b.kind << " " << b.text;
    }
}

TEST_F(MacroDialogs, TypedInputSurvivesSwitchingWindows) {
    macro::ParaFrage f;
    f.Befehl = 5;
    whenShown(d().para_win(), [&] {
        auto& p = d().para_win();
        clickButton(p.BedingungOpt(11));
        retype(p.ParaTxt(3), "12");
        prg().frmHelp().Show();  // the user looks at something else and comes back
        // Once the dialog is active again, the chosen kind and the typed text are expected to be
        // kept, not reset from the question.
        p.activate();
        EXPECT_EQ(p.gewaehlt(), 11);
        EXPECT_EQ(p.ParaTxt(3).Text(), "12");
        press(p.OKBut);
    });
    ASSERT_TRUE(d().bedingung(f));
    // Kind 11 with no state clicked gives state 0, and the typed 12 becomes the number.
    EXPECT_EQ(d().variablen().Para_Text, "(sollfahrstufe,0,12)");
}

// ---- label, flag, direction, output, freeze ------------------------------------------------------------

TEST_F(MacroDialogs, LabelOffersTheStartOnlyForJumps) {
    // Label 2 shows as button 1, so button i stands for label i+1; clicking button 2 later gives
    // label 3.
    int nr = 2;
    whenShown(d().marke_win(), [&] {
        auto& m = d().marke_win();
        EXPECT_EQ(m.Caption(), "Marke:");
        EXPECT_TRUE(m.Marke(1).Value());
        EXPECT_FALSE(m.Marke(3).Enabled());
        // Button 3 is disabled when marke gets false as its second argument, so this click changes
        // nothing and the click on button 2 decides.
        clickButton(m.Marke(3));
        clickButton(m.Marke(2));
        press(m.OKBut);
    });
    ASSERT_TRUE(d().marke(nr, false));
    EXPECT_EQ(nr, 3);

    nr = 4;
    whenShown(d().marke_win(), [&] {
        auto& m = d().marke_win();
        EXPECT_TRUE(m.Marke(3).Enabled());
        EXPECT_TRUE(m.Marke(3).Value());
        EXPECT_TRUE(m.closeRequest());
    });
    ASSERT_TRUE(d().marke(nr, true));
    EXPECT_EQ(nr, 4);

    // Label 0 matches no button; OK is still accepted and nr keeps its value.
    nr = 0;
    whenShown(d().marke_win(), [&] { press(d().marke_win().OKBut); });
    ASSERT_TRUE(d().marke(nr, true));
    EXPECT_EQ(nr, 0) << "nothing chosen: the value stays";
}

TEST_F(MacroDialogs, FlagDirectionOutputAndFreeze) {
    // Flag 9 is past the eight entries, so the combo falls back to entry 0, while wert 1 presets
    // VarVal(1).
    int nr = 9, wert = 1;
    whenShown(d().variable_win(), [&] {
        auto& v = d().variable_win();
        EXPECT_EQ(v.Caption(), "Variable setzen");
        EXPECT_EQ(v.VarNrCombo.ListCount(), 8);
        EXPECT_EQ(v.VarNrCombo.List(7), "Variable 7");
        EXPECT_EQ(v.VarNrCombo.ListIndex(), 0) << "a flag outside the list selects the first";
        EXPECT_TRUE(v.VarVal(1).Value());
        testsupport::chooseEntry(v.VarNrCombo, 6);
        clickButton(v.VarVal(0));
        press(v.OKBut);
    });
    ASSERT_TRUE(d().variable(nr, wert));
    EXPECT_EQ(nr, 6);
    EXPECT_EQ(wert, 0);

    // The preset direction 1 checks Dir(1); after clicking Dir(2) the close box answers, and
    // Dir_OK records it.
    int dir = 1;
    whenShown(d().dir_win(), [&] {
        auto& w = d().dir_win();
        EXPECT_EQ(w.Caption(), "Fahrtrichtung:");
        EXPECT_TRUE(w.Dir(1).Value());
        clickButton(w.Dir(2));
        EXPECT_TRUE(w.closeRequest()) << "the close box answers like OK";
    });
    ASSERT_TRUE(d().richtung(dir));
    EXPECT_EQ(dir, 2);
    EXPECT_TRUE(d().variablen().Dir_OK);

    // Mode 1 lists functions 0 to 44; 50 is beyond them, so entry 0 is selected and written back
    // by OK, while state 2 is kept.
    int fnr = 50, zst = 2;
    whenShown(d().ausgfkt_win(), [&] {
        auto& a = d().ausgfkt_win();
        EXPECT_EQ(a.Caption(), "Funktion ändern");
        EXPECT_EQ(a.AusFktNrCombo.ListCount(), 45);
        EXPECT_EQ(a.AusFktNrCombo.List(0), "Funktion0");
        EXPECT_EQ(a.AusFktNrCombo.List(44), "Funktion44");
        EXPECT_EQ(a.AusFktNrCombo.ListIndex(), 0) << "50 is past the list: the first entry, never none";
        EXPECT_TRUE(a.Zstd(2).Value());
        press(a.OKBut);
    });
    ASSERT_TRUE(d().ausgang_funktion(1, fnr, zst));
    EXPECT_EQ(fnr, 0);
    EXPECT_EQ(zst, 2);

    // Mode 0 lists outputs 0 to 7 with output 3 selected; state 7 matches none of the three
    // buttons, so none starts checked and the click on button 1 gives state 1.
    int anr = 3, azst = 7;
    whenShown(d().ausgfkt_win(), [&] {
        auto& a = d().ausgfkt_win();
        EXPECT_EQ(a.Caption(), "Ausgang ändern");
        EXPECT_EQ(a.AusFktNrCombo.ListCount(), 8);
        EXPECT_EQ(a.AusFktNrCombo.List(7), "Ausgang7");
        EXPECT_EQ(a.AusFktNrCombo.ListIndex(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(a.Zstd(i).Value());
        clickButton(a.Zstd(1));
        press(a.OKBut);
    });
    ASSERT_TRUE(d().ausgang_funktion(0, anr, azst));
    EXPECT_EQ(anr, 3);
    EXPECT_EQ(azst, 1);

    // Bit i maps to checkbox i: 6 checks boxes 1 and 2. Unchecking 1 and checking 0 leaves bits 0
    // and 2, that is 1 + 4 = 5.
    int bits = 6;
    whenShown(d().freeze_win(), [&] {
        auto& fr = d().freeze_win();
        EXPECT_EQ(fr.Caption(), "Einfrieren von");
        EXPECT_EQ(fr.FrChk(0).Value(), plat::vbUnchecked);
        EXPECT_EQ(fr.FrChk(1).Value(), plat::vbChecked);
        EXPECT_EQ(fr.FrChk(2).Value(), plat::vbChecked);
        clickButton(fr.FrChk(1));
        clickButton(fr.FrChk(0));
        press(fr.OKBut);
    });
    ASSERT_TRUE(d().einfrieren(bits));
    EXPECT_EQ(bits, 5);
}

TEST_F(MacroDialogs, F1InEachDialogOpensTheHelp) {
    MacroDialog* dialogs[] = {&d().marke_win(), &d().para_win(),    &d().variable_win(), &d().dir_win(),
                              &d().speed_win(), &d().ausgfkt_win(), &d().freeze_win()};
    for (MacroDialog* dlg : dialogs) {
        SCOPED_TRACE(dlg->objectName().toStdString());
        // All seven dialogs are expected to carry this same help context.
        EXPECT_EQ(dlg->HelpContextID(), 100260);
        // Hiding the help window and clearing the anchor first makes each iteration's expectations
        // depend on its own F1 only.
        prg().frmHelp().Hide();
        prg().MainWin().HelpAnker.clear();
        dlg->Show();
        auto* ok = testsupport::findControl<plat::CommandButton>(*dlg, "OKBut");
        ASSERT_NE(ok, nullptr);
        ok->SetFocus();
        testsupport::sendF1(*ok);
        EXPECT_EQ(prg().MainWin().HelpAnker, "#main_scripting_overview")
            << "the controls carry no help context of their own: the dialog's page opens";
        EXPECT_TRUE(prg().frmHelp().isVisible());
        dlg->Hide();
    }
}

// A window frame draws the caption beside its icon and three buttons; a dialog narrower than caption and
// frame together shows its caption cut ("Fahrs… dern:"). A dialog the window system does not know as the
// editor's own goes under the editor when the user clicks the waiting editor, and the editor seems dead.
TEST_F(MacroDialogs, EveryDialogShowsItsWholeCaptionAboveTheEditor) {
    // The caption is measured in the application font made bold, plus frameRoom; a caption 150
    // pixels wide thus needs a dialog at least 260 pixels wide.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int frameRoom = 110;  // pixels a common frame keeps for its icon, buttons and margins
    const auto checkWidth = [&](MacroDialog& dlg) {
        SCOPED_TRACE(dlg.Caption().toStdString());
        EXPECT_EQ(dlg.windowType(), Qt::Dialog);
        ASSERT_NE(dlg.windowHandle(), nullptr);
        EXPECT_EQ(dlg.windowHandle()->transientParent(), win().windowHandle());
        EXPECT_GE(dlg.width(), QFontMetrics(bold).horizontalAdvance(dlg.Caption()) + frameRoom);
        // Control positions are in twips, so the width is converted before comparing; the centre
        // of OK may lie up to 400 twips off the middle.
        const double widthTwips = plat::twipsFromPixels(dlg.width());
        auto* ok = testsupport::findControl<plat::CommandButton>(dlg, "OKBut");
        ASSERT_NE(ok, nullptr);
        EXPECT_NEAR(ok->Left() + ok->Width() / 2, widthTwips / 2, 400) << "OK stays in the middle";
        // Only controls with no plat::Control between them and the dialog are checked against its
        // right edge, since a nested control's position is relative to its container.
        for (QWidget* w : dlg.findChildren<QWidget*>()) {
            auto* c = dynamic_cast<plat::Control*>(w);
            bool inFrame = false;
            for (QWidget* up = w->parentWidget(); up && up != &dlg; up = up->parentWidget())
                inFrame = inFrame || dynamic_cast<plat::Control*>(up);
            if (c && !inFrame) {
                EXPECT_LE(c->Left() + c->Width(), widthTwips) << c->objectName().toStdString() << " inside";
            }
        }
    };
    // Registers a poller that checks the shown dialog and then answers it with OK, so the
    // following asker returns.
    const auto answer = [&](MacroDialog& dlg) {
        whenShown(dlg, [&] {
            checkWidth(dlg);
            press(*testsupport::findControl<plat::CommandButton>(dlg, "OKBut"));
        });
    };
    // The same variables are reused across all the askers; this test only checks that each one
    // returns true.
    int nr = 1, wert = 0, zustand = 0;
    answer(d().marke_win());
    EXPECT_TRUE(d().marke(nr, true));
    answer(d().variable_win());
    EXPECT_TRUE(d().variable(nr, wert));
    answer(d().dir_win());
    EXPECT_TRUE(d().richtung(wert));
    answer(d().speed_win());
    EXPECT_TRUE(d().fahrstufe(wert));
    // Both modes share one dialog with different captions and lists, so each is checked.
    for (int modus : {0, 1}) {
        answer(d().ausgfkt_win());
        EXPECT_TRUE(d().ausgang_funktion(modus, nr, zustand));
    }
    answer(d().freeze_win());
    EXPECT_TRUE(d().einfrieren(wert));
    macro::ParaFrage f;
    f.Bedingung = 1;
    f.Befehl = 5;
    f.Caption = "Überspring nächstes Kommando, wenn ..";
    answer(d().para_win());
    EXPECT_TRUE(d().bedingung(f));
}

// ---- the editor answered by the dialogs ----------------------------------------------------------------

class MacroEditorDialogs : public MacroDialogs {
protected:
    // Five lines in the read_imd format hold one macro with a start row and an end row; the count
    // is set before the base SetUp opens the editor, which shows three grid rows once the macro is
    // selected.
    void SetUp() override {
        auto& q = prg().Quandrix_Modul();
        int n = 0;
        QStringList lines{"1", "1,1", "3,3,\"start\",\"(fahrbit,1)\",1,1,0,\"wenn Lok fährt\",0,\"\",0", "2,1",
                          "4,4,\"end\",\"\",14,0,0,\"Ablauf Ende!\",0,\"\",0"};
        ASSERT_TRUE(macro::read_imd(lines, q.macrotab, n));
        q.macro_anzahl = n;
        MacroDialogs::SetUp();
        win().MacroCombo.setListIndex(0);
        ASSERT_EQ(win().Macro.Rows(), 3);
    }
    // Macro 1's rows rendered as source lines, the form the expectations below compare against.
    QStringList source() { return macro::source_lines(prg().Quandrix_Modul().macrotab, 1); }
};

TEST_F(MacroEditorDialogs, ASpeedPlacedWithTheMouseIsAskedInItsDialog) {
    auto& w = win();
    testsupport::clickGridCell(w.Auswahl, 2, 0);
    testsupport::clickGridCell(w.Macro, 2, 1);  // insert a row in front of the end
    // The click on Auswahl row 11 is what opens the speed dialog, so the poller is registered just
    // after it and acts while this click waits.
    testsupport::clickGridCell(w.Auswahl, 11, 0);
    whenShown(d().speed_win(), [&] {
        auto& s = d().speed_win();
        EXPECT_FALSE(w.Enabled()) << "the editor waits for the answer";
        EXPECT_EQ(plat::Form::activeForm(), &s);
        testsupport::clickGridCell(w.Macro, 2, 1);  // nothing reaches the disabled grid
        retype(s.FstTxt, "80");
        press(s.OKBut);
    });
    // A click after the answer reaches the grid again, which is why the editor is expected to be
    // enabled and active; the new speed row sits at row 2.
    testsupport::clickGridCell(w.Macro, 2, 2);
    EXPECT_TRUE(w.Enabled());
    EXPECT_EQ(plat::Form::activeForm(), &w);
    EXPECT_EQ(source(), (QStringList{"start(fahrbit,1)", "speed(80)", "end"}));
    EXPECT_EQ(w.Macro.TextMatrix(2, 2), "Fahrstufe = 80");
}

TEST_F(MacroEditorDialogs, TheStartAndEndConditionsAreEditedWithTheCursor) {
    auto& w = win();
    // The poller is registered before the click because the click on the start row opens the
    // dialog and waits for its answer.
    whenShown(d().para_win(), [&] {
        auto& p = d().para_win();
        EXPECT_EQ(p.Caption(), "Ablauf-Start, wenn ..");
        EXPECT_FALSE(p.BedingungOpt(13).Enabled());
        EXPECT_FALSE(p.BedingungOpt(14).Enabled());
        EXPECT_TRUE(p.Zustand(1).Value()) << "the row's condition is the preset";
        // Kind 2 with button 3 (its state 1) becomes start(eingang1,1) in the source below.
        clickButton(p.BedingungOpt(2));
        clickButton(p.Zustand(3));
        press(p.OKBut);
    });
    testsupport::clickGridCell(w.Macro, 1, 2);
    // The first poller has fired; removing it before the second click leaves only the end-row
    // poller.
    env.pump->removePollers(this);
    whenShown(d().para_win(), [&] {
        auto& p = d().para_win();
        EXPECT_EQ(p.Caption(), "Ablauf-Ende, wenn ..");
        EXPECT_FALSE(p.BedingungOpt(13).Enabled());
        // Unlike the start row, the end row offers kind 14, and the row's kind 14 is its preset.
        EXPECT_TRUE(p.BedingungOpt(14).Enabled());
        EXPECT_TRUE(p.BedingungOpt(14).Value());
        press(p.OKBut);
    });
    testsupport::clickGridCell(w.Macro, 2, 2);
    EXPECT_EQ(source(), (QStringList{"start(eingang1,1)", "end"}));
    // The row texts are rebuilt from the answers, so the end row now reads " Macro Ende!" instead
    // of the loaded "Ablauf Ende!".
    EXPECT_EQ(w.Macro.TextMatrix(1, 2), "wenn Eingang1 = 3.3V");
    EXPECT_EQ(w.Macro.TextMatrix(2, 2), " Macro Ende!");
}

}  // namespace
