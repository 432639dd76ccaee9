// The speed-table editor opened from the DCC window: the picture, dragging, hovering, typing, the scale,
// and reading and writing the table through the simulated tester.
#include "app/Start.h"
#include "DccWindowTest.h"
#include "dccprog/DCCProg.h"
#include "dccprog/DCCProgSpeed.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "support/Input.h"

using namespace throttletest;
using namespace testsupport;
using sim::Family;

namespace {

// Pixel row of the step axis. A value v is drawn at kAxisY - v at scale 256 and at kAxisY - 2*v at
// scale 128, as the picture test checks with dy.
constexpr int kAxisY = 342;  // the step axis
constexpr int kAxisX = 33;   // the value axis
constexpr int kRed = 255;
constexpr int kBlack = 0;

// Points are 14 pixels apart and start 9 pixels right of the value axis. For example, point 0 is
// at x 42 and point 27 (the last CV, 94) is at 33 + 378 + 9 = 420.
double pointX(int i) { return kAxisX + 14 * i + 9; }

class SpeedTable : public DccWindowTest {
protected:
    DCCProgSpeed& win() { return prg().DCCProgSpeed(); }
    // Opens through the DCC window's menu entry, so the DCC window is disabled and later
    // re-enabled the same way as for a user.
    void open() { dcc().SpeedTabMenu->trigger(); }
    // Writes the scale into Start and redraws directly without touching Y255Chk, so the box keeps
    // the value it had when the editor opened.
    void setScale(int s) {
        prg().Start().SpeedScale = s;
        win().CV_Speed_Tabelle_zeichnen();
    }
    // The const_cast is needed because win() is not const. Text items keep their drawing order, so
    // back() is the topmost value label.
    std::vector<plat::DrawItem> texts() const {
        std::vector<plat::DrawItem> v;
        for (const auto& d : const_cast<SpeedTable*>(this)->win().DisplayList())
            if (d.kind == plat::DrawItem::TextItem) v.push_back(d);
        return v;
    }
    // CV numbers of the tester's programming accesses in the order sent, with reads for write ==
    // false and writes for write == true.
    std::vector<int> accessed(bool write) const {
        std::vector<int> v;
        for (const auto& a : env.tester.progAccesses())
            if (a.write == write) v.push_back(a.cv);
        return v;
    }
    // The defaults 67..94 give the 28 CVs of the table. Other bounds cut out a part, as the cancel
    // test does with 67..70.
    static std::vector<int> speedCvs(int from = 67, int to = 94) {
        std::vector<int> v;
        for (int cv = from; cv <= to; ++cv) v.push_back(cv);
        return v;
    }
};

TEST_F(SpeedTable, OpensOverTheDisabledDccWindowWithEmptyBoxesAndGivesItBack) {
    open();
    auto& w = win();
    EXPECT_TRUE(w.isVisible());
    EXPECT_GT(w.width(), 400);
    EXPECT_FALSE(dcc().Enabled());
    EXPECT_FALSE(dcc().DecRdCVBut->Enabled());
    EXPECT_EQ(w.Caption(), "Fahrstufentabelle");
    EXPECT_EQ(w.CVAdrTxt->Text(), "-");
    EXPECT_EQ(w.CVValTxt->Text(), "-");
    for (auto* b : {w.RDTabBut, w.WRTabBut, w.Cancel}) EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(w.Cancel->Enabled());
    EXPECT_TRUE(w.RDTabBut->Enabled() && w.WRTabBut->Enabled());
    EXPECT_EQ(w.Y255Chk->Value(), plat::vbChecked);
    // Before any read every point lies on the step axis, no CV changed.
    for (int i = 0; i < DCCProgSpeed::Points; ++i) {
        EXPECT_DOUBLE_EQ(mod().KurvenPunkte[i].x, pointX(i));
        EXPECT_DOUBLE_EQ(mod().KurvenPunkte[i].y, kAxisY);
        EXPECT_TRUE(w.Pkt->at(i).isVisible());
        EXPECT_EQ(mod().CVWert[67 + i], DCC_Prog_Modul::NoValue);
    }
    // Whatever closeRequest returns, the editor must end up hidden.
    EXPECT_TRUE(w.closeRequest() || !w.isVisible());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(dcc().Enabled());
    EXPECT_TRUE(dcc().DecRdCVBut->Enabled());
    // Closing hands activation back to the DCC window it disabled.
    EXPECT_EQ(plat::Form::activeForm(), &dcc());
    open();
    press(*w.OKBut);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(dcc().Enabled());
}

TEST_F(SpeedTable, ThePictureAtBothScales) {
    // CV 67+i gets 4*i, so point i should sit 4*i*dy pixels above the axis. For example, point 10
    // sits at 342 - 40 at scale 256 and 342 - 80 at scale 128.
    for (int i = 0; i < DCCProgSpeed::Points; ++i) mod().CVWert[67 + i] = 4 * i;
    mod().CVWert[94] = 300;  // no value yet: drawn as 0
    open();
    struct Case {
        int scale, dy, step;
    };
    // dy is pixels per value unit and step is the spacing of the value labels: 256 gives labels 0,
    // 20, …, 240, and 128 gives 0, 10, …, 120, which is 13 labels each.
    for (const Case c : {Case{256, 1, 20}, Case{128, 2, 10}}) {
        setScale(c.scale);
        SCOPED_TRACE(c.scale);
        for (int i = 0; i < 27; ++i) {
            EXPECT_DOUBLE_EQ(mod().KurvenPunkte[i].y, kAxisY - 4 * i * c.dy);
            // Each point marker is placed 6 pixels left of and above its point.
            EXPECT_EQ(win().Pkt->at(i).Left(), static_cast<int>(pointX(i)) - 6);
            EXPECT_EQ(win().Pkt->at(i).Top(), kAxisY - 4 * i * c.dy - 6);
        }
        // CV 94 holds 300, which is out of byte range, so the last point stays on the axis.
        EXPECT_DOUBLE_EQ(mod().KurvenPunkte[27].y, kAxisY);
        for (int i = 0; i < 27; ++i) {
            const auto& l = win().PLine->at(i);
            EXPECT_DOUBLE_EQ(l.X1(), pointX(i));
            EXPECT_DOUBLE_EQ(l.X2(), pointX(i + 1));
            EXPECT_DOUBLE_EQ(l.Y2(), mod().KurvenPunkte[i + 1].y);
        }
        // Step labels 1, 6, ..., 26 under the axis, value labels from 0 to the top in their step.
        QStringList steps, values;
        for (const auto& t : texts()) {
            // Texts one row of 8 pixels below the axis are step labels; every other text is a
            // value label.
            if (t.y1 == kAxisY + 8) {
                steps << t.text;
                EXPECT_DOUBLE_EQ(t.x1, pointX(t.text.toInt() - 1) - 6);
            } else {
                values << t.text;
                EXPECT_DOUBLE_EQ(t.x1, kAxisX - 30);
                EXPECT_DOUBLE_EQ(t.y1, kAxisY - t.text.toInt() * c.dy - 8);
            }
        }
        EXPECT_EQ(steps, (QStringList{"1", "6", "11", "16", "21", "26"}));
        QStringList expected;
        for (int v = 0; v <= c.scale; v += c.step) expected << QString::number(v);
        EXPECT_EQ(values, expected);
        int lines = 0;
        for (const auto& d : win().DisplayList()) lines += d.kind == plat::DrawItem::LineItem;
        // 28 ticks, one per point, plus 13 label ticks gives 41 lines at either scale.
        EXPECT_EQ(lines, 28 + expected.size()) << "one tick per step and per label";
    }
    // The scale box switches the picture (the box still shows the scale of the activation: 256).
    win().Y255Chk->setValue(plat::vbUnchecked);
    EXPECT_EQ(prg().Start().SpeedScale, 128);
    EXPECT_EQ(texts().back().text, "120");
    win().Y255Chk->setValue(plat::vbChecked);
    EXPECT_EQ(prg().Start().SpeedScale, 256);
    EXPECT_EQ(texts().back().text, "240");
    EXPECT_EQ(mod().CVWert[94], 300) << "drawing changes no value";
}

TEST_F(SpeedTable, DraggingAPointSetsItsCvInTheScaleOfTheAxis) {
    struct Case {
        int scale, point, fromValue;
        int toY;
        int value;  // -1: unchanged
    };
    // At 256 a drag 100 pixels up gives 100, and at 128 the same drag gives 50. A target below the
    // axis, or 256 pixels up at either scale, leaves the value as it was. At 128, 254 pixels up
    // gives 127.
    const Case cases[] = {
        {256, 0, 0, kAxisY - 100, 100},  {128, 0, 0, kAxisY - 100, 50},   {256, 5, 20, kAxisY - 255, 255},
        {256, 5, 20, kAxisY + 3, -1},    {128, 27, 10, kAxisY - 256, -1}, {128, 27, 10, kAxisY - 254, 127},
        {256, 12, 0, kAxisY - 256, -1},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < DCCProgSpeed::Points; ++i) mod().CVWert[67 + i] = 0;
        mod().CVWert[67 + c.point] = c.fromValue;
        prg().Start().SpeedScale = c.scale;
        if (!win().isVisible()) open();
        win().CV_Speed_Tabelle_zeichnen();
        const double x = pointX(c.point);
        const double y = mod().KurvenPunkte[c.point].y;
        // The drag starts exactly on the point, so the press picks it.
        dragFromTo(&win(), x, y, x, c.toY, 1);
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " point " << c.point << " to " << c.toY);
        EXPECT_EQ(mod().PunktNr, c.point);
        const int want = c.value < 0 ? c.fromValue : c.value;
        EXPECT_EQ(mod().CVWert[67 + c.point], want);
        EXPECT_DOUBLE_EQ(mod().KurvenPunkte[c.point].y, kAxisY - want * (c.scale == 128 ? 2 : 1));
        for (int i = 0; i < DCCProgSpeed::Points; ++i) {
            if (i == c.point) continue;
            EXPECT_EQ(mod().CVWert[67 + i], 0) << i;
        }
        // The boxes are only checked when the drag stored a value.
        if (c.value >= 0) {
            EXPECT_EQ(win().CVAdrTxt->Text(), QString::number(67 + c.point));
            EXPECT_EQ(win().CVValTxt->Text(), QString::number(c.value));
        }
    }
    // A press beside every point picks none, and a drag from there moves nothing.
    dragFromTo(&win(), 200, 100, 200, 200);
    EXPECT_EQ(mod().PunktNr, -1);
}

TEST_F(SpeedTable, HoveringShowsAPointsCvAndDrawnValueAndStoresNothing) {
    // CV 70 belongs to point 3.
    mod().CVWert[70] = 40;
    open();
    for (int scale : {256, 128}) {
        setScale(scale);
        const double y = mod().KurvenPunkte[3].y;
        // A pointer 2 pixels right of and 3 pixels above point 3 still counts as over it.
        moveTo(win().canvas(), pixelOf(&win(), pointX(3) + 2, y - 3));
        EXPECT_EQ(win().Pkt->at(3).FillColor(), kRed) << scale;
        EXPECT_EQ(win().CVAdrTxt->Text(), "70");
        EXPECT_EQ(win().CVValTxt->Text(), "40");
        // A CV not read shows 0 and stays without value.
        moveTo(win().canvas(), pixelOf(&win(), pointX(4), kAxisY));
        EXPECT_EQ(win().Pkt->at(3).FillColor(), kBlack);
        EXPECT_EQ(win().Pkt->at(4).FillColor(), kRed);
        EXPECT_EQ(win().CVAdrTxt->Text(), "71");
        EXPECT_EQ(win().CVValTxt->Text(), "0");
        EXPECT_EQ(mod().CVWert[71], DCC_Prog_Modul::NoValue);
        EXPECT_EQ(mod().CVWert[70], 40);
    }
}

TEST_F(SpeedTable, TypingIntoTheBoxes) {
    mod().CVWert[70] = 33;
    open();
    struct Step {
        const char* box;  // "cv" or "val"
        const char* text;
        const char* cvBox;
        const char* valBox;
        int cv70;
    };
    // Each step writes one box and then checks both boxes and CV 70. "3a" stores and shows 0,
    // "300" is shown but not stored, and "x" in the CV box falls back to CV 67 with "-" in the
    // value box.
    const Step steps[] = {
        {"val", "12", "-", "12", 33},   // no CV named: nothing stored
        {"cv", "70", "70", "33", 33},   // a CV only shows its value
        {"val", "300", "70", "300", 33},
        {"val", "3a", "70", "0", 0},
        {"val", "99", "70", "99", 99},
        {"cv", "95", "95", "99", 99},  // outside the table: the value box stays
        {"val", "5", "95", "5", 99},
        {"cv", "x", "67", "-", 99},    // not a number: CV 67, which has no value
        {"cv", "71", "71", "-", 99},
    };
    for (const auto& s : steps) {
        auto* box = QString(s.box) == "cv" ? win().CVAdrTxt : win().CVValTxt;
        box->setText(s.text);
        SCOPED_TRACE(testing::Message() << s.box << " " << s.text);
        EXPECT_EQ(win().CVAdrTxt->Text(), s.cvBox);
        EXPECT_EQ(win().CVValTxt->Text(), s.valBox);
        EXPECT_EQ(mod().CVWert[70], s.cv70);
    }
    // The editor opens at scale 256, where one value unit is one pixel, so 99 lies 99 pixels above
    // the axis.
    EXPECT_DOUBLE_EQ(mod().KurvenPunkte[3].y, kAxisY - 99) << "a stored value redraws";
    // Typed as a user types it.
    win().CVAdrTxt->setText("");
    // typeText passes every partial text such as "6" or "1" through the box handlers; only the
    // final pair must end up stored.
    typeText(*win().CVAdrTxt, "68");
    win().CVValTxt->setText("");
    typeText(*win().CVValTxt, "17");
    EXPECT_EQ(mod().CVWert[68], 17);
}

TEST_F(SpeedTable, LesenReadsList1AndShowsTheCurve) {
    // CV 67+i holds 9*i, which runs from 0 to 243 and fits a byte.
    for (int i = 0; i < DCCProgSpeed::Points; ++i) tester().setCv(67 + i, static_cast<std::uint8_t>(9 * i));
    open();
    bool busyRight = false, closeRefused = false;
    // Runs in the middle of the transfer, at the read of CV 80. It records the button states, then
    // tries OK and the close box and records whether the editor stayed open over the still
    // disabled DCC window.
    env.tester.addHook({Family::ProgRead, -1, -1, 80}, [&](const sim::LogEntry&) {
        busyRight = win().Cancel->Enabled() && !win().RDTabBut->Enabled() && !win().WRTabBut->Enabled();
        press(*win().OKBut);
        win().closeRequest();
        closeRefused = win().isVisible() && !dcc().Enabled();
    });
    press(*win().RDTabBut);
    EXPECT_TRUE(busyRight);
    EXPECT_TRUE(closeRefused) << "OK and the close box wait for the transfer";
    // All 28 CVs are read once each, in ascending order.
    EXPECT_EQ(accessed(false), speedCvs());
    for (int i = 0; i < DCCProgSpeed::Points; ++i) {
        EXPECT_EQ(mod().CVWert[67 + i], 9 * i);
        EXPECT_DOUBLE_EQ(mod().KurvenPunkte[i].y, kAxisY - 9 * i);
        EXPECT_TRUE(win().Pkt->at(i).isVisible());
    }
    EXPECT_TRUE(mod().SpeedTabRead);
    EXPECT_FALSE(win().Cancel->Enabled());
    EXPECT_TRUE(win().RDTabBut->Enabled() && win().WRTabBut->Enabled());
    EXPECT_TRUE(win().isVisible());
    EXPECT_FALSE(dcc().Enabled()) << "the DCC window waits for the editor";
    EXPECT_EQ(dcc().DCCProgStat->Caption(), " Lesevorgang beendet ");
}

TEST_F(SpeedTable, ProgrammierenShowsTheHintFirstThenWritesList1) {
    open();
    for (int i = 0; i < DCCProgSpeed::Points; ++i) mod().CVWert[67 + i] = 200 - i;
    mod().CVWert[29] = 16;  // bit 4 already set: the hint still comes
    std::size_t sentBeforeBox = 99;
    // Records how many programming accesses had gone out when the hint appeared; 0 proves the hint
    // comes before any write. Returning 0 answers the box.
    env.boxes->onBox = [&](const plat::ScriptedMessageBoxes::Box&) {
        sentBeforeBox = env.tester.progAccesses().size();
        return 0;
    };
    press(*win().WRTabBut);
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    EXPECT_EQ(env.boxes->boxes[0].prompt, "Damit die Kennline aktiviert wird, muss Bit 4 in CV 29 auf 1 gesetzen werden!");
    EXPECT_EQ(env.boxes->boxes[0].title, "Hinweis");
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbInformation);
    // 99 is the starting value, so a box that never appeared fails here rather than passing by
    // chance.
    EXPECT_EQ(sentBeforeBox, 0u);
    EXPECT_EQ(accessed(true), speedCvs());
    for (int i = 0; i < DCCProgSpeed::Points; ++i) EXPECT_EQ(tester().cv(67 + i), 200 - i);
    // Written without a read first, the points stay hidden until the editor is shown again.
    EXPECT_FALSE(win().Pkt->at(0).isVisible());
    EXPECT_FALSE(win().PLine->at(0).isVisible());
    EXPECT_TRUE(win().RDTabBut->Enabled());
}

TEST_F(SpeedTable, AbbruchStopsTheReadAfterTheCvInTransfer) {
    for (int i = 0; i < DCCProgSpeed::Points; ++i) tester().setCv(67 + i, 50);
    open();
    // The hook fires on the read of CV 70 and presses Abbruch. CV 70 still completes and stores
    // 50, while CV 71 is never read and keeps NoValue.
    env.tester.addHook({Family::ProgRead, -1, -1, 70}, [&](const sim::LogEntry&) { press(*win().Cancel); });
    press(*win().RDTabBut);
    EXPECT_EQ(accessed(false), speedCvs(67, 70));
    EXPECT_EQ(mod().CVWert[70], 50);
    EXPECT_EQ(mod().CVWert[71], DCC_Prog_Modul::NoValue);
    EXPECT_FALSE(win().Cancel->Enabled());
    EXPECT_TRUE(win().RDTabBut->Enabled());
}

}  // namespace
