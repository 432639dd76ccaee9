// The light-effect curve editor: its curve files, the drawing, picking and dragging points, and the
// editor opened from the CV editor against the simulated tester.
#include "update/test_update_support.h"
#include "support/Input.h"

#include "app/Start.h"
#include "app/frmHelp.h"
#include "cveditor/PWMVerlaufWin.h"
#include "cveditor/PwmFile.h"
#include "dccprog/DCC_Prog_Modul.h"

#include <QApplication>
#include <QDir>

using namespace updtest;

namespace {

// The box text for a file that cannot be read; the test further down expects it followed by "\r"
// and the file's native path.
const QString kReadError = "Fehler beim Lesen der PWM-Datei!";
// The close question, which asks whether the edited curves should be written to the decoder; each
// opening is expected to ask it exactly once.
const QString kQuestion = "geänderte Daten in den Decoder schreiben?";

// Curve c, point p holds (c * 7 + p) % 64: every curve differs and every value is a curve value.
BlockArray sampleCurves() {
    // Entry 0 stays 0 and entries 1 to 512 hold the curves, with point p of curve c at 64 * c + p
    // + 1. For example, curve 1, point 0 is entry 65 with value 7, and curve 7, point 63 is entry
    // 512 with value (49 + 63) % 64 = 48.
    BlockArray w{};
    for (int c = 0; c < 8; ++c)
        for (int p = 0; p < 64; ++p) w[64 * c + p + 1] = (c * 7 + p) % 64;
    return w;
}

pwmfile::Comments sampleComments() {
    pwmfile::Comments k{};
    // Commas and quotes in the comments check that a comment line is taken whole and not split
    // into number pairs.
    for (int c = 0; c < 8; ++c) k[c] = QString("Kurve %1, flackernd, \"hell\"").arg(c + 1);
    return k;
}

// ---- the file format ---------------------------------------------------------------------------------------

TEST(PwmFile, LinesOfASavedFile) {
    BlockArray w = sampleCurves();
    // Chosen values replace the sample at the file's first and last pair, so both ends of the
    // layout are checked.
    w[1] = 32;
    w[512] = 0;
    pwmfile::Comments k{};
    for (auto& s : k) s = "-";
    k[1] = "Blitz, doppelt";
    const QStringList l = pwmfile::lines(w, k);
    ASSERT_EQ(l.size(), 520);
    EXPECT_EQ(l[0], "-");
    EXPECT_EQ(l[1], " 1             32 ");
    // Entry 2 keeps the sample value (0 * 7 + 1) % 64 = 1.
    EXPECT_EQ(l[2], " 2             1 ");
    EXPECT_EQ(l[65], "Blitz, doppelt");
    EXPECT_EQ(l[66], " 65            7 ");
    EXPECT_EQ(l[519], " 512           0 ");
    // Negative numbers carry their sign in the blank's place.
    w[3] = -5;
    EXPECT_EQ(pwmfile::lines(w, k)[3], " 3            -5 ");
}

TEST(PwmFile, RoundTripKeepsValuesAndCommentsWithCommas) {
    const BlockArray w = sampleCurves();
    const pwmfile::Comments k = sampleComments();
    BlockArray w2{};
    pwmfile::Comments k2{};
    // Lines written by pwmfile::lines must read back into fresh arrays without loss.
    ASSERT_TRUE(pwmfile::read(pwmfile::lines(w, k), w2, k2));
    for (int e = 1; e <= 512; ++e) ASSERT_EQ(w2[e], w[e]) << e;
    for (int c = 0; c < 8; ++c) EXPECT_EQ(k2[c], k[c]);
    EXPECT_EQ(w2[0], 0) << "entry 0 is no curve point";
}

TEST(PwmFile, PairsWithAnotherEntryNumberOrAValueBeyondAByteAreSkipped) {
    BlockArray w = sampleCurves();
    pwmfile::Comments k = sampleComments();
    // Every line left as written reads back as 0, so any entry that keeps its sample value shows
    // that its pair was skipped.
    QStringList l = pwmfile::lines(BlockArray{}, k);  // every value 0 in the file
    l[1] = " 2             9 ";     // entry 1 expected: skipped
    l[2] = " 2  -1";                // value below 0: skipped
    l[3] = " 3 256";                // above a byte: skipped
    l[4] = " 4 200";                // a byte beyond 63 is kept
    l[5] = "5,63";                  // commas separate too
    l[519] = " 999 1";              // last pair of the last curve
    // Skipped pairs do not make the read fail; only the checks on single entries tell them apart.
    ASSERT_TRUE(pwmfile::read(l, w, k));
    const BlockArray before = sampleCurves();
    EXPECT_EQ(w[1], before[1]);
    EXPECT_EQ(w[2], before[2]);
    EXPECT_EQ(w[3], before[3]);
    EXPECT_EQ(w[4], 200);
    EXPECT_EQ(w[5], 63);
    // Entry 6 was not touched in the lines, so it takes the file's 0 and shows that the rest of
    // the file was still read.
    EXPECT_EQ(w[6], 0);
    // The bad pair on the last line leaves entry 512 at its sample value.
    EXPECT_EQ(w[512], before[512]);
}

TEST(PwmFile, HostileFilesChangeNothing) {
    const QStringList good = pwmfile::lines(sampleCurves(), sampleComments());
    struct Case {
        const char* what;
        std::function<QStringList()> lines;
    } cases[] = {
        {"empty", [] { return QStringList{}; }},
        {"comment only", [] { return QStringList{"-"}; }},
        {"ends in the last curve", [&] { return good.mid(0, 519); }},
        {"ends after a number", [&] { QStringList l = good.mid(0, 519); l << " 512"; return l; }},
        {"a word for a number", [&] { QStringList l = good; l[10] = " 10 hell"; return l; }},
        {"a fraction", [&] { QStringList l = good; l[10] = " 10 1.5"; return l; }},
        {"an entry number that is no number", [&] { QStringList l = good; l[300] = " x 3"; return l; }},
        {"binary", [] { return QStringList{QString(QChar(0)), QString(QChar(0xFF)) + "\x01"}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BlockArray w{};
        w[7] = 9;
        pwmfile::Comments k{};
        k[0] = "alt";
        EXPECT_FALSE(pwmfile::read(c.lines(), w, k));
        // The expected array is built fresh with only entry 7 set, so a stray 0 written anywhere
        // else would also fail.
        EXPECT_EQ(w, [] { BlockArray b{}; b[7] = 9; return b; }());
        EXPECT_EQ(k[0], "alt");
        // The comments of later curves must stay empty as well; a failed read fills none of them.
        EXPECT_TRUE(k[1].isEmpty());
    }
}

// ---- the editor on a drawn curve -----------------------------------------------------------------------------

class CurveEditor : public UpdateTest {
public:
    void SetUp() override {
        // Each test starts from the base fixture and a successful clear_lastupdate.
        UpdateTest::SetUp();
        ASSERT_TRUE(upd().clear_lastupdate());
        for (int c = 0; c < 8; ++c) prg().Start().PWMKommentar[c] = "-";  // as the start-up sets them
        // The main window is shown first, because the CV editor is opened from its menu.
        prg().MainWin().Show();
    }
    void TearDown() override {
        // Focus still held by a widget, such as the comment box in the help test, is dropped so
        // that it does not carry into the next test.
        if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
    }
    CVWin& cv() { return prg().CVWin(); }
    PWMVerlaufWin& win() { return prg().PWMVerlaufWin(); }
    Formular& form() { return prg().Formular(); }
    DCC_Prog_Modul& mod() { return prg().DCC_Prog_Modul(); }
    QStringList prompts() const { return env.boxes->prompts(); }
    // The curve block is taken as three past the tester's CV block number; every read and write
    // check below compares against it.
    int curveBlock() const { return env.tester.cvBlockNumber() + 3; }
    std::vector<int> blockReads() const {
        std::vector<int> v;
        // Only the block number of each logged block read is kept, so tests can compare whole
        // sequences of reads.
        for (const auto& e : env.tester.received(sim::Family::BlockRead)) v.push_back(int(e.a));
        return v;
    }
    // The tester's decoder with the sample curves in its curve block.
    void putCurvesInDecoder(const BlockArray& w) {
        std::vector<std::uint8_t> bytes(512);
        // Entry k + 1 becomes byte k, so curve point p of curve c lands at byte 64 * c + p.
        for (int k = 0; k < 512; ++k) bytes[k] = static_cast<std::uint8_t>(w[k + 1]);
        ASSERT_TRUE(tester().setBlock(curveBlock(), bytes));
    }
    // The CV editor opened and loaded, then "Verlauf ändern".
    void openEditor() {
        tester().loadProfile(sim::Profile::Default);
        putCurvesInDecoder(sampleCurves());
        // The CV editor is opened through the main window's menu and must have loaded its data
        // before the curve button is used.
        prg().MainWin().MV2Menu->trigger();
        ASSERT_TRUE(cv().DatenGeladen);
        cv().CVTab->setTab(4);
        // The log and boxes are cleared after the CV editor has loaded, so later checks see only
        // what the curve button causes.
        tester().clearLog();
        env.boxes->boxes.clear();
        testsupport::press(*cv().ChgPWMBut);
        // On failure the prompts shown so far are printed, since a box usually explains why the
        // editor stayed closed.
        ASSERT_TRUE(win().Visible()) << prompts().join("|").toStdString();
    }
    // Both editors closed without writing the curves: the next opening starts over.
    void closeBoth() {
        // The one answer is No to the write question, so closing never writes the block.
        env.boxes->answers = {plat::vbNo};
        // The curve editor may already be closed by the test, so its menu is triggered only while
        // it is shown.
        if (win().Visible()) win().BeendenMenu->trigger();
        cv().BeendenMenu->trigger();
        ASSERT_FALSE(cv().Visible());
        env.boxes->boxes.clear();
    }
    int noAnswerToBlockWrites() {
        // The knob makes the tester give no answer to command 6, the command the write waits on;
        // the returned id lets a test remove the knob again.
        sim::Knob k;
        k.kind = sim::KnobKind::NoAnswer;
        k.sel.family = sim::Family::Command;
        k.sel.command = 6;
        k.sel.every = true;  // a write that fails after its erase is tried once more
        return tester().addKnob(k);
    }
    // Where point i of value v is drawn.
    static double px(int i) { return 609 + 166 * i; }
    // The value axis is at 4920 and one value is 64 units high, so value 63 is at 888 and value 64
    // would be at 824.
    static double py(int v) { return 4920 - 64 * v; }
    // Point p is the start of segment p and the end of segment p - 1; the 64 points share 63
    // segments, so point 0 has only a start and point 63 only an end.
    void expectSegmentsAt(int p) {
        const double x = mod().KurvenPunkte[p].x, y = mod().KurvenPunkte[p].y;
        if (p < 63) {
            EXPECT_EQ(win().PLine->at(p).X1(), x);
            EXPECT_EQ(win().PLine->at(p).Y1(), y);
        }
        if (p > 0) {
            EXPECT_EQ(win().PLine->at(p - 1).X2(), x);
            EXPECT_EQ(win().PLine->at(p - 1).Y2(), y);
        }
    }
};

TEST_F(CurveEditor, VerlaufAendernReadsTheCurveBlockAndOpensTheEditor) {
    openEditor();
    // Opening reads exactly one block, the curve block, and writes nothing.
    EXPECT_EQ(blockReads(), std::vector<int>{curveBlock()});
    EXPECT_TRUE(tester().blockWrites().empty());
    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_EQ(prg().WaitWin().Caption(), "Decoder 63xxx");
    EXPECT_EQ(prg().WaitWin().WaitLbl.Caption(), "Lade PWM Verlauf");
    // The wait window is captioned for the load but hidden again once the editor is open.
    EXPECT_FALSE(prg().WaitWin().Visible());
    EXPECT_EQ(form().PWMWerte, sampleCurves());

    EXPECT_EQ(win().Caption(), "Lichteffekt - PWM");
    EXPECT_TRUE(win().isWindow());
    // The size is given in twips at 15 per pixel; one pixel of slack allows for rounding.
    EXPECT_GE(win().canvas()->width(), 11565 / 15 - 1);
    EXPECT_GE(win().canvas()->height(), 5700 / 15 - 1);
    // The CV editor stays disabled while the curve editor is open.
    EXPECT_FALSE(cv().Enabled());
    ASSERT_EQ(win().IdxCombo->ListCount(), 8);
    EXPECT_EQ(win().IdxCombo->List(0), "Verlauf 1");
    EXPECT_EQ(win().IdxCombo->List(7), "Verlauf 8");
    EXPECT_EQ(win().IdxCombo->ListIndex(), 0);
    EXPECT_EQ(win().KomTxt->Text(), "-");
    // Curve 0, point 5 holds 5, so it is drawn at 4920 - 320 = 4600.
    EXPECT_EQ(mod().KurvenPunkte[5].y, py(5));
}

TEST_F(CurveEditor, AFailedReadOpensNothing) {
    tester().loadProfile(sim::Profile::Default);
    prg().MainWin().MV2Menu->trigger();
    ASSERT_TRUE(cv().DatenGeladen);
    // Curves are set before the failing read so the test can check that they survive it.
    form().PWMWerte = sampleCurves();
    sim::Knob k;
    k.kind = sim::KnobKind::NoAnswer;
    k.sel.family = sim::Family::BlockRead;
    k.sel.every = true;  // also after the bootloader has been entered again
    tester().addKnob(k);
    env.boxes->boxes.clear();
    testsupport::press(*cv().ChgPWMBut);
    EXPECT_EQ(prompts(), QStringList{"PWM Verlauf konnte nicht gelesen werden!"});
    EXPECT_EQ(env.boxes->boxes.back().title, "Fehler");
    EXPECT_EQ(env.boxes->boxes.back().style, plat::vbCritical);
    // hasMainWin is checked first, so win() is only reached when a main window exists.
    EXPECT_FALSE(prg().hasMainWin() && win().Visible());
    EXPECT_TRUE(cv().Enabled());
    EXPECT_FALSE(prg().WaitWin().Visible());
    // The read failed, so the curves set before it must be unchanged.
    EXPECT_EQ(form().PWMWerte, sampleCurves()) << "a broken read leaves the curves";
}

TEST_F(CurveEditor, DrawingPlacesPointsSegmentsTicksAndNumbers) {
    openEditor();
    // Curve 2 with a few chosen values; 200 is drawn as it stands, above the axis.
    form().PWMWerte[128 + 1] = 0;
    form().PWMWerte[128 + 2] = 63;
    // With value 200, point 63 is drawn at py(200) = -7880, far above value 63's height.
    form().PWMWerte[128 + 64] = 200;
    // Choosing a curve in the list sets PWMIndex and redraws that curve.
    win().IdxCombo->setListIndex(2);
    EXPECT_EQ(form().PWMIndex, 2);
    struct Pt {
        int i, v;
    } pts[] = {{0, 0}, {1, 63}, {10, (2 * 7 + 10) % 64}, {63, 200}};
    for (const auto& p : pts) {
        SCOPED_TRACE(p.i);
        EXPECT_EQ(mod().KurvenPunkte[p.i].x, px(p.i));
        EXPECT_EQ(mod().KurvenPunkte[p.i].y, py(p.v));
        // The circle is placed 6 units left of and above its point.
        EXPECT_EQ(win().Pkt->at(p.i).Left(), px(p.i) - 6);
        EXPECT_EQ(win().Pkt->at(p.i).Top(), py(p.v) - 6);
        EXPECT_EQ(win().Pkt->at(p.i).Width(), 180);
        EXPECT_TRUE(win().Pkt->at(p.i).Visible());
        expectSegmentsAt(p.i);
    }
    for (int i = 0; i < 63; ++i) ASSERT_TRUE(win().PLine->at(i).Visible()) << i;

    // The display list: a tick per point with a number at every fifth, then the value axis.
    QStringList ticks, texts;
    // Only line and text items are collected, in the order they were drawn.
    for (const plat::DrawItem& d : win().DisplayList()) {
        if (d.kind == plat::DrawItem::LineItem) ticks << QString("%1,%2-%3,%4").arg(d.x1).arg(d.y1).arg(d.x2).arg(d.y2);
        if (d.kind == plat::DrawItem::TextItem) texts << QString("%1@%2,%3").arg(d.text).arg(d.x1).arg(d.y1);
    }
    // There are 64 ticks on the point axis, one per point, and 9 on the value axis at every 8
    // values from 4920 up to 4920 - 64 * 64 = 824.
    ASSERT_EQ(ticks.size(), 64 + 9);
    EXPECT_EQ(ticks[0], "609,4916-609,4924");
    EXPECT_EQ(ticks[63], "11067,4916-11067,4924");
    EXPECT_EQ(ticks[64], "596,4920-604,4920");
    EXPECT_EQ(ticks[72], "596,824-604,824");
    // There are 13 point numbers, 0, 5, up to 60, each 6 left of its point at 4928, and 9 value
    // numbers, 0 to 64, 8 above their ticks.
    ASSERT_EQ(texts.size(), 13 + 9);
    EXPECT_EQ(texts[0], "0@603,4928");
    EXPECT_EQ(texts[1], "5@1433,4928");
    EXPECT_EQ(texts[12], "60@10563,4928");
    EXPECT_EQ(texts[13], "0@570,4912");
    EXPECT_EQ(texts[21], "64@570,816");

    // A new drawing starts from a clear surface.
    win().IdxCombo->setListIndex(3);
    // A second drawing must hold just one drawing's items, 95 in all, so the first drawing's items
    // were cleared.
    EXPECT_EQ(win().DisplayList().size(), std::size_t(64 + 9 + 13 + 9));
}

TEST_F(CurveEditor, PickAndDragByTheHandlersExactRules) {
    struct Case {
        const char* what;
        double pressX, pressY;  // press (left button)
        int moveButton;
        double moveY;
        int punkt;     // PunktNr after the press
        int value;     // the point's stored value afterwards (curve 0)
    } cases[] = {
        {"point 10 up to 20", px(10), py(10), 1, py(20), 10, 20},
        {"4.9 twips off still picks", px(10) + 4.9f, py(10) - 4.9f, 1, py(30), 10, 30},
        {"5 twips off picks nothing", px(10) + 5, py(10), 1, py(30), -1, 10},
        {"5 twips below picks nothing", px(10), py(10) + 5, 1, py(30), -1, 10},
        {"right button drags nothing", px(10), py(10), 2, py(30), 10, 10},
        {"top end: value 63", px(10), py(10), 1, py(63), 10, 63},
        {"above 63 stays", px(10), py(10), 1, py(64), 10, 10},
        {"just below the axis gives 0", px(10), py(10), 1, 4920 + 63, 10, 0},
        {"a step further below stays", px(10), py(10), 1, 4920 + 64, 10, 10},
        {"between two heights: towards zero", px(10), py(10), 1, py(7) - 40, 10, 7},
        {"a half rounds to even, up", px(10), py(10), 1, 4920 - 63.5, 10, 1},
        {"a half rounds to even, down", px(10), py(10), 1, 4920 - 128.5, 10, 2},
        {"point 0", px(0), py(0), 1, py(33), 0, 33},
        {"point 63", px(63), py(63 % 64), 1, py(1), 63, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openEditor();
        const BlockArray before = form().PWMWerte;
        // When nothing is picked, point 10 is still checked to show that it did not move.
        const int p = c.punkt >= 0 ? c.punkt : 10;
        const double x0 = mod().KurvenPunkte[p].x;
        // The press uses the left button (1) with no shift keys.
        win().Form_MouseDown(1, 0, static_cast<float>(c.pressX), static_cast<float>(c.pressY));
        EXPECT_EQ(mod().PunktNr, c.punkt);
        if (c.punkt >= 0) {
            EXPECT_EQ(win().XValLbl->Caption(), QString::number(c.punkt));
        }
        // The move keeps the press's x, so only the height decides the value.
        win().Form_MouseMove(c.moveButton, 0, static_cast<float>(c.pressX), static_cast<float>(c.moveY));

        EXPECT_EQ(form().PWMWerte[p + 1], c.value);
        EXPECT_EQ(mod().KurvenPunkte[p].x, x0);
        EXPECT_EQ(mod().KurvenPunkte[p].y, py(c.value)) << "the point sits at its value's height";
        EXPECT_EQ(win().Pkt->at(p).Top(), py(c.value) - 6);
        expectSegmentsAt(p);
        if (p == 0) {
            EXPECT_EQ(win().PLine->at(0).X2(), px(1)) << "only the segment's start moves";
        }
        if (p == 63) {
            EXPECT_EQ(win().PLine->at(62).X1(), px(62)) << "only the segment's end moves";
        }
        // The value label is checked only when the value changed; otherwise the case leaves it
        // unchecked.
        if (c.value != before[p + 1]) {
            EXPECT_EQ(win().YValLbl->Caption(), QString::number(c.value));
        }
        // Nothing but that one point changed.
        BlockArray rest = form().PWMWerte;
        // The dragged entry is put back, so any other changed entry makes the arrays differ.
        rest[p + 1] = before[p + 1];
        EXPECT_EQ(rest, before);
        // Each case closes without writing, so the next openEditor reads the sample curves afresh.
        closeBoth();
    }
}

TEST_F(CurveEditor, HoverMarksThePointUnderThePointer) {
    openEditor();
    // A move with no button, 4 units off in both directions, is within the pick distance of point
    // 3.
    win().Form_MouseMove(0, 0, static_cast<float>(px(3) + 4), static_cast<float>(py(3) - 4));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(win().Pkt->at(i).FillColor(), i == 3 ? plat::vbRed : plat::vbBlack) << i;
    EXPECT_EQ(win().XValLbl->Caption(), "3");
    // The labels show point 3 and its value in curve 0, which is also 3.
    EXPECT_EQ(win().YValLbl->Caption(), "3");
    // Five units off is outside the pick distance, so no circle stays marked.
    win().Form_MouseMove(0, 0, static_cast<float>(px(3) + 5), static_cast<float>(py(3)));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(win().Pkt->at(i).FillColor(), plat::vbBlack) << i;
    EXPECT_EQ(win().XValLbl->Caption(), "3") << "the labels keep the last point";
    // Another button state changes nothing.
    win().Form_MouseMove(2, 0, static_cast<float>(px(4)), static_cast<float>(py(4)));
    EXPECT_EQ(win().Pkt->at(4).FillColor(), plat::vbBlack);
}

TEST_F(CurveEditor, ARealPointerGrabsThePointsCircleAndKeepsItsOffset) {
    openEditor();
    plat::Shape& s = win().Pkt->at(20);
    // Pressed off-centre on the circle, dragged up by ten values and a bit.
    const double gx = s.Left() + 90 + 30, gy = s.Top() + 90 + 30;
    // The pointer rises by ten value heights plus 20 more, in three steps.
    testsupport::dragFromTo(&win(), gx, gy, gx, gy - 10 * 64 - 20, 3);
    EXPECT_EQ(mod().PunktNr, 20);
    // Point 20 gains ten values, ending at 30.
    EXPECT_EQ(form().PWMWerte[21], 20 + 10);
    EXPECT_EQ(mod().KurvenPunkte[20].y, py(30));
    // Hovering over a circle marks it.
    testsupport::mouseHover(testsupport::mouseTarget(&win()), testsupport::pixelOf(&win(), s.Left() + 60, s.Top() + 100));
    EXPECT_EQ(s.FillColor(), plat::vbRed);
    testsupport::mouseHover(testsupport::mouseTarget(&win()), testsupport::pixelOf(&win(), s.Left() + 60, s.Top() + 400));
    EXPECT_EQ(s.FillColor(), plat::vbBlack);
}

TEST_F(CurveEditor, CurvesAndCommentsAreKeptPerCurve) {
    openEditor();
    win().Form_MouseDown(1, 0, static_cast<float>(px(5)), static_cast<float>(py(5)));
    win().Form_MouseMove(1, 0, static_cast<float>(px(5)), static_cast<float>(py(40)));
    win().KomTxt->setText("Kurve eins");
    // Switching curves stores the typed comment for curve 0 and shows curve 1's comment, "-".
    win().IdxCombo->setListIndex(1);
    EXPECT_EQ(win().KomTxt->Text(), "-");
    // Curve 1, point 5 shows its sample value (7 + 5) % 64 = 12, not the 40 dragged into curve 0.
    EXPECT_EQ(mod().KurvenPunkte[5].y, py(12)) << "curve 1 shows its own value";
    EXPECT_EQ(form().PWMWerte[64 + 6], 12);
    win().KomTxt->setText("Kurve zwei");
    win().IdxCombo->setListIndex(0);
    EXPECT_EQ(win().KomTxt->Text(), "Kurve eins");
    EXPECT_EQ(mod().KurvenPunkte[5].y, py(40));
    // The comment typed for curve 1 is stored in the start-up's comment array when the selection
    // moves away.
    EXPECT_EQ(prg().Start().PWMKommentar[1], "Kurve zwei");

    // Typing into the list's text leaves a curve selected.
    win().IdxCombo->setText("abc");
    EXPECT_EQ(win().IdxCombo->ListIndex(), 0);
}

// ---- files from the editor -----------------------------------------------------------------------------------

TEST_F(CurveEditor, SaveAndOpenAFile) {
    openEditor();
    const QString file = env.file("kurven.pwm");
    // The comment is set straight in the array that saving writes out.
    prg().Start().PWMKommentar[0] = "Blinker, schnell";
    env.dialogs->names = {file};
    win().SpeichernMenu->trigger();
    EXPECT_EQ(env.dialogs->titles.last(), "PWM speichern");
    EXPECT_EQ(env.dialogs->filters.last(), "PWM-File |*.pwm");
    EXPECT_TRUE(win().Enabled());
    EXPECT_EQ(form().PWMFileName, file);
    const QByteArray bytes = env.readFile("kurven.pwm");
    // Lines end in CR LF and follow the layout that pwmfile::lines produces.
    EXPECT_TRUE(bytes.startsWith("Blinker, schnell\r\n 1             0 \r\n 2             1 \r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 520);

    // Edit, then open the file again: the saved state comes back and is drawn.
    win().Form_MouseDown(1, 0, static_cast<float>(px(2)), static_cast<float>(py(2)));
    win().Form_MouseMove(1, 0, static_cast<float>(px(2)), static_cast<float>(py(50)));
    win().KomTxt->setText("geändert");
    env.dialogs->names = {file};
    win().OeffnenMenu->trigger();
    EXPECT_EQ(env.dialogs->titles.last(), "PWM laden");
    // The open dialog is preset to the name just saved.
    EXPECT_EQ(env.dialogs->presets.last(), file);
    EXPECT_TRUE(win().Enabled());
    EXPECT_EQ(form().PWMWerte, sampleCurves());
    EXPECT_EQ(win().KomTxt->Text(), "Blinker, schnell");
    EXPECT_EQ(mod().KurvenPunkte[2].y, py(2));
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(CurveEditor, CancelBadFileAndUnwritableFile) {
    openEditor();
    form().PWMFileName = "vorher.pwm";
    // A cancelled dialog reads and writes nothing and keeps the name.
    for (plat::Menu* m : {win().OeffnenMenu.get(), win().SpeichernMenu.get()}) {
        // An empty name means the dialog was cancelled.
        env.dialogs->names = {std::nullopt};
        m->trigger();
        EXPECT_EQ(form().PWMFileName, "vorher.pwm");
        EXPECT_TRUE(win().Enabled());
    }
    // Both dialogs are preset to the name kept from before.
    EXPECT_EQ(env.dialogs->presets, (QStringList{"vorher.pwm", "vorher.pwm"}));

    // A broken file: the box, and the curves and comments as they were.
    env.writeFile("kaputt.pwm", "Kommentar\r\n 1 5 \r\n 2 x \r\n");
    // A broken file and a missing file both give the same box.
    for (const QString& name : {env.file("kaputt.pwm"), env.file("fehlt.pwm")}) {
        env.boxes->boxes.clear();
        env.dialogs->names = {name};
        win().OeffnenMenu->trigger();
        EXPECT_EQ(prompts(), QStringList{kReadError + "\r" + QDir::toNativeSeparators(name)});
        EXPECT_EQ(env.boxes->boxes[0].title, "Dateifehler");
        EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
        EXPECT_EQ(form().PWMWerte, sampleCurves());
        // The broken file's comment line is not taken either; nothing from a failed read is kept.
        EXPECT_EQ(prg().Start().PWMKommentar[0], "-");
        EXPECT_TRUE(win().Enabled());
    }

    // A file that cannot be written.
    env.boxes->boxes.clear();
    // The folder does not exist, so the file cannot be created.
    env.dialogs->names = {env.file("kein/ordner/x.pwm")};
    win().SpeichernMenu->trigger();
    EXPECT_EQ(prompts(), QStringList{"Datei konnte nicht geschrieben werden!\r" +
                                     QDir::toNativeSeparators(env.file("kein/ordner/x.pwm"))});
    EXPECT_EQ(env.boxes->boxes[0].title, "Dateifehler");
    EXPECT_TRUE(win().Enabled());
}

// ---- closing -------------------------------------------------------------------------------------------------

TEST_F(CurveEditor, YesWritesTheEditedBlockOnceNoWritesNothing) {
    for (const int answer : {plat::vbYes, plat::vbNo}) {
        SCOPED_TRACE(answer);
        openEditor();
        // Point 7 of curve 0 is dragged to 44.
        win().Form_MouseDown(1, 0, static_cast<float>(px(7)), static_cast<float>(py(7)));
        win().Form_MouseMove(1, 0, static_cast<float>(px(7)), static_cast<float>(py(44)));
        env.boxes->answers = {answer};
        win().BeendenMenu->trigger();
        // Once the menu has closed the editor, a further close request is accepted and asks
        // nothing more.
        EXPECT_TRUE(win().closeRequest()) << "the close box after the menu";
        EXPECT_EQ(prompts(), QStringList{kQuestion}) << "asked once per opening";
        EXPECT_EQ(env.boxes->boxes[0].style, plat::vbYesNo);
        EXPECT_FALSE(win().Visible());
        EXPECT_TRUE(cv().Enabled());
        // After closing, the CV editor is enabled again and becomes the active form.
        EXPECT_EQ(plat::Form::activeForm(), &cv());
        if (answer == plat::vbYes) {
            ASSERT_EQ(tester().blockWrites(), std::vector<int>{curveBlock()});
            const auto b = tester().block(curveBlock());
            // Byte 7 is entry 8, the dragged point; byte 8 keeps its sample value 8.
            EXPECT_EQ(b[7], 44);
            EXPECT_EQ(b[8], 8);
        } else {
            EXPECT_TRUE(tester().blockWrites().empty());
            // With No, the edit is not written but stays in the form's curves.
            EXPECT_EQ(form().PWMWerte[8], 44) << "kept in memory until the next read";
        }
        closeBoth();
    }
}

TEST_F(CurveEditor, AFailedWriteKeepsTheEditorOpenWithItsCurves) {
    openEditor();
    win().Form_MouseDown(1, 0, static_cast<float>(px(7)), static_cast<float>(py(7)));
    win().Form_MouseMove(1, 0, static_cast<float>(px(7)), static_cast<float>(py(44)));
    // With the knob in place, every attempt to write the block goes unanswered.
    const int k = noAnswerToBlockWrites();
    env.boxes->answers = {plat::vbYes};
    // The write fails, so the close is refused and the editor stays open.
    EXPECT_FALSE(win().closeRequest());
    EXPECT_EQ(prompts().first(), kQuestion);
    // After the question, at least one more box comes from the failed link.
    EXPECT_GE(prompts().size(), 2) << "the link's box";
    EXPECT_TRUE(win().Visible());
    EXPECT_FALSE(cv().Enabled());
    EXPECT_EQ(form().PWMWerte[8], 44);
    // With the knob removed, writes are answered again.
    tester().clearKnob(k);

    // The next close asks again; Yes now writes.
    env.boxes->boxes.clear();
    tester().clearLog();
    env.boxes->answers = {plat::vbYes};
    win().BeendenMenu->trigger();
    EXPECT_EQ(prompts(), QStringList{kQuestion});
    EXPECT_EQ(tester().blockWrites(), std::vector<int>{curveBlock()});
    EXPECT_FALSE(win().Visible());
    EXPECT_TRUE(cv().Enabled());
}

TEST_F(CurveEditor, ALaterOpeningShowsTheCurveLastSelected) {
    for (const bool byCloseBox : {false, true}) {
        SCOPED_TRACE(byCloseBox);
        openEditor();
        // Curve 5 is selected before closing, both by the menu and by the close box.
        win().IdxCombo->setListIndex(5);
        env.boxes->answers = {plat::vbNo};
        if (byCloseBox) EXPECT_TRUE(win().closeRequest());
        else win().BeendenMenu->trigger();
        EXPECT_FALSE(win().Visible());
        env.boxes->boxes.clear();
        testsupport::press(*cv().ChgPWMBut);
        ASSERT_TRUE(win().Visible());
        EXPECT_EQ(win().IdxCombo->ListIndex(), 5);
        EXPECT_EQ(form().PWMIndex, 5);
        // Curve 5, point 0 holds 5 * 7 % 64 = 35.
        EXPECT_EQ(mod().KurvenPunkte[0].y, py(5 * 7 % 64));
        // A new opening clears Beendet, so the question is asked again.
        EXPECT_FALSE(win().Beendet);
        env.boxes->answers = {plat::vbNo};
        win().BeendenMenu->trigger();
        EXPECT_EQ(prompts(), QStringList{kQuestion}) << "the question again in the new opening";
        // The selection goes back to curve 0 so the next round opens on it.
        win().IdxCombo->setListIndex(0);
        closeBoth();
    }
}

TEST_F(CurveEditor, Help) {
    openEditor();
    win().HilfeMenu->trigger();
    // The help menu sets the editor's own anchor and shows the help window.
    EXPECT_EQ(prg().MainWin().HelpAnker, "#pwm_verlauf");
    EXPECT_TRUE(prg().frmHelp().Visible());
    win().activate();
    // The comment box is given a help context ID and focus, so F1 opens help for that control.
    win().KomTxt->setHelpContextID(100220);
    win().KomTxt->SetFocus();
    testsupport::sendF1(*win().KomTxt);
    EXPECT_EQ(prg().MainWin().HelpAnker, "#main_funktion_mv2_effekte1");
}

}  // namespace
