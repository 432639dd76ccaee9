/*
 * Draws CV 67 to 94 as a curve of 28 points and lets the user change them by dragging a point or
 * by typing a CV and a value. Every change goes straight into the image that SpeedCaller picks:
 * the module's CVWert or the CV editor's CVImage. draw() works out each point's pixel position
 * from the two axis lines and stores it in the module's KurvenPunkte, and pick() and the mouse
 * handlers hit-test against those stored positions, so a draw must come before any picking. Text
 * that code puts into the boxes goes through setBox, whose codeText_ flag makes the Change
 * handlers ignore it. For the DCC window, the two transfer buttons start a tester job and hand
 * list SpeedList to the module's read_cv_list or write_cv_list.
 */
#include "dccprog/DCCProgSpeed.h"

#include "app/HelpContexts.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "app/Start.h"
#include "cveditor/Formular.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "link/TesterJob.h"
#include "platform/VbText.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kBlack = 0;
constexpr int kRed = 255;
// A DCC image value above this is drawn at 0. A typed value above it is refused.
constexpr int kMaxValue = 255;
// A point is hit when the pointer is less than this many pixels from its centre both across and
// down.
constexpr int kPickRadius = 5;
constexpr int kMark = 12;  // the point marks, pixels

using plat::Kind;

// Positions in the window's pixels.
std::vector<plat::ControlRow> speedRows() {
    std::vector<plat::ControlRow> rows = {
        {.kind = Kind::Label, .name = "CVLbl", .at = {40, 19, 24, 20}, .caption = QStringLiteral("CV")},
        {.kind = Kind::TextBox, .name = "CVAdrTxt", .at = {66, 16, 48, 24}},
        {.kind = Kind::Label, .name = "GleichLbl", .at = {122, 19, 14, 20}, .caption = QStringLiteral("=")},
        {.kind = Kind::TextBox, .name = "CVValTxt", .at = {140, 16, 48, 24}},
        {.kind = Kind::CheckBox, .name = "Y255Chk", .at = {250, 17, 200, 22}, .caption = QStringLiteral("max. CV-Wert = 255")},
        {.kind = Kind::Line, .name = "Sep1", .at = {8, 52, 466, 52}},
        {.kind = Kind::Line, .name = "XAchse", .at = {33, 342, 432, 342}},
        {.kind = Kind::Line, .name = "YAchse", .at = {33, 72, 33, 342}},
        {.kind = Kind::Line, .name = "XPfeil", .index = 0, .at = {432, 342, 424, 338}},
        {.kind = Kind::Line, .name = "XPfeil", .index = 1, .at = {432, 342, 424, 346}},
        {.kind = Kind::Line, .name = "YPfeil", .index = 0, .at = {33, 72, 29, 80}},
        {.kind = Kind::Line, .name = "YPfeil", .index = 1, .at = {33, 72, 37, 80}},
        {.kind = Kind::Line, .name = "Sep2", .at = {8, 378, 466, 378}},
        {.kind = Kind::CommandButton, .name = "RDTabBut", .at = {12, 390, 100, 28}, .caption = QStringLiteral("Lesen")},
        {.kind = Kind::CommandButton, .name = "WRTabBut", .at = {118, 390, 112, 28}, .caption = QStringLiteral("Programmieren")},
        {.kind = Kind::CommandButton, .name = "Cancel", .at = {236, 390, 100, 28}, .caption = QStringLiteral("Abbruch")},
        {.kind = Kind::CommandButton, .name = "OKBut", .at = {366, 390, 100, 28}, .caption = QStringLiteral("OK")},
    };
    // One circle per point at 0,0. draw() moves each one to its place.
    for (int i = 0; i < DCCProgSpeed::Points; ++i)
        rows.push_back({.kind = Kind::Shape, .name = "Pkt", .index = i, .at = {0, 0, kMark, kMark},
                        .style = plat::vbShapeCircle});
    // One segment fewer than points. Segment i runs from point i to point i + 1.
    for (int i = 0; i < DCCProgSpeed::Points - 1; ++i)
        rows.push_back({.kind = Kind::Line, .name = "PLine", .index = i, .at = {0, 0, 0, 0}});
    return rows;
}

bool digitsOnly(const QString& t) { return plat::AllDigits(t); }

}  // namespace

DCCProgSpeed::DCCProgSpeed(Program& prg) : plat::Form(&prg.MainWin()), controls(this), prg_(prg) {
    setObjectName(QStringLiteral("DCCProgSpeed"));
    setCaption(QStringLiteral("Fahrstufentabelle"));
    // Key preview lets Form_KeyUp see F1 even while a box has the focus.
    setKeyPreview(true);
    setHelpContextID(helpctx::Kennlinie.context);
    // Pixel mode puts mouse coordinates, axis endpoints and KurvenPunkte in one unit.
    setScaleMode(plat::vbPixels);
    const auto rows = speedRows();
    controls.build(rows);
    XAchse = controls.get<plat::Line>("XAchse");
    YAchse = controls.get<plat::Line>("YAchse");
    Pkt = &controls.array<plat::Shape>("Pkt");
    PLine = &controls.array<plat::Line>("PLine");
    CVAdrTxt = controls.get<plat::TextBox>("CVAdrTxt");
    CVValTxt = controls.get<plat::TextBox>("CVValTxt");
    Y255Chk = controls.get<plat::CheckBox>("Y255Chk");
    RDTabBut = controls.get<plat::CommandButton>("RDTabBut");
    WRTabBut = controls.get<plat::CommandButton>("WRTabBut");
    Cancel = controls.get<plat::CommandButton>("Cancel");
    OKBut = controls.get<plat::CommandButton>("OKBut");
    XAchse->setBorderWidth(2);
    YAchse->setBorderWidth(2);
    // Points start black. Hovering turns a point red.
    for (int i = 0; i < Points; ++i) {
        Pkt->at(i).setFillStyle(plat::vbFSSolid);
        Pkt->at(i).setFillColor(kBlack);
    }
    // The client size is given in twips: 478 by 430 pixels.
    setClientSize(plat::twipsPerPixel * 478, plat::twipsPerPixel * 430);

    CVAdrTxt->Change = [this] { CVAdrTxt_Change(); };
    CVValTxt->Change = [this] { CVValTxt_Change(); };
    Y255Chk->Click = [this] { Y255Chk_Click(); };
    RDTabBut->Click = [this] { RDTabBut_Click(); };
    WRTabBut->Click = [this] { WRTabBut_Click(); };
    Cancel->Click = [this] { Cancel_Click(); };
    OKBut->Click = [this] { OKBut_Click(); };
}

DCC_Prog_Modul& DCCProgSpeed::mod() { return prg_.DCC_Prog_Modul(); }

// Any SpeedCaller other than 1 edits the CV editor's image.
bool DCCProgSpeed::editsDcc() const { return prg_.DCC_Prog_Modul().SpeedCaller == 1; }

// Any stored SpeedScale other than 128 counts as 256.
int DCCProgSpeed::scale() const { return prg_.Start().SpeedScale == 128 ? 128 : 256; }

// Integer pixels per speed step. The X axis runs from 33 to 432, which is 399 px, and 399 / 28
// gives 14.
int DCCProgSpeed::dx() const { return static_cast<int>(std::lround(std::abs(XAchse->X2() - XAchse->X1()))) / Points; }

// At least 1: the axes are the window's own, but a zero would divide by nothing.
int DCCProgSpeed::dy() const {
    // With the Y axis from 72 to 342 (270 px), a scale of 256 gives 1 px per value and a scale of
    // 128 gives 2.
    return std::max(1, static_cast<int>(std::lround(std::abs(YAchse->Y2() - YAchse->Y1()))) / scale());
}

// Every caller passes a CV from 67 to 94: draw and the mouse use FirstCv plus a point index, and
// the typing handlers check the range first.
int DCCProgSpeed::imageValue(int cv, bool dcc) const {
    if (dcc) return prg_.DCC_Prog_Modul().CVWert[cv];
    return prg_.Formular().CVImage[cv];
}

// The image is chosen at the moment of the call, by the current SpeedCaller.
void DCCProgSpeed::setImageValue(int cv, int value) {
    if (editsDcc()) mod().CVWert[cv] = value;
    else prg_.Formular().CVImage[cv] = value;
}

// The DCC image's value is shown through the module's own text form. The CV editor's value is
// shown as a plain number.
QString DCCProgSpeed::valueText(int cv) const {
    const int v = imageValue(cv, editsDcc());
    return editsDcc() ? DCC_Prog_Modul::cv_value_text(v) : QString::number(v);
}

// The previous flag is restored rather than cleared, so a setBox nested inside another keeps the
// flag raised until the outer one returns. The box's Change handler, reached during setText, sees
// the flag and returns.
void DCCProgSpeed::setBox(plat::TextBox& box, const QString& text) {
    const bool was = codeText_;
    codeText_ = true;
    box.setText(text);
    codeText_ = was;
}

void DCCProgSpeed::show_boxes(const QString& cv, const QString& value) {
    setBox(*CVAdrTxt, cv);
    setBox(*CVValTxt, value);
}

// ---- drawing ----------------------------------------------------------------------------------------

void DCCProgSpeed::CV_Speed_Tabelle_zeichnen() { draw(editsDcc(), true); }

// Always draws the DCC image, whatever SpeedCaller holds.
void DCCProgSpeed::draw_dcc_curve(bool pointsVisible) { draw(true, pointsVisible); }

// Cls removes the ticks and labels drawn last time. For point i, x is x0 + i * stepX + 9: point 0
// sits at 42 and point 27 at 420. y is y0 - v * stepY: a value of 100 at scale 256 gives 342 - 100
// = 242.
void DCCProgSpeed::draw(bool dcc, bool pointsVisible) {
    Cls();
    auto& kp = mod().KurvenPunkte;
    const double x0 = YAchse->X1();
    const double y0 = XAchse->Y1();
    const int stepX = dx(), stepY = dy();
    for (int i = 0; i < Points; ++i) {
        const double x = x0 + i * stepX + 9;
        int v = imageValue(FirstCv + i, dcc);
        if (dcc && v > kMaxValue) v = 0;  // a CV not read
        const double y = y0 - v * stepY;
        // These stored positions are what pick() and Form_MouseMove hit-test against.
        kp[i] = {x, y};
        // Centres the 12 px circle on the point: its top-left corner goes to x - 6, y - 6.
        Pkt->at(i).Move(static_cast<int>(std::lround(x - kMark / 2.0)), static_cast<int>(std::lround(y - kMark / 2.0)));
        Pkt->at(i).setVisible(pointsVisible);
        DrawLine(x, y0 - 4, x, y0 + 4, kBlack);
        // Step numbers appear under every fifth step: 1, 6, 11, 16, 21, 26.
        if (i % 5 == 0) PrintAt(x - 6, y0 + 8, QString::number(i + 1));
    }
    // Y labels run 0, 10 … 120 at scale 128, or 0, 20 … 240 at scale 256.
    const int labelStep = scale() == 128 ? 10 : 20;
    for (int v = 0; v <= scale(); v += labelStep) {
        const double y = y0 - v * stepY;
        DrawLine(x0 - 4, y, x0 + 4, y, kBlack);
        PrintAt(x0 - 30, y - 8, QString::number(v));
    }
    for (int i = 0; i < Points - 1; ++i) {
        PLine->at(i).setPoints(kp[i].x, kp[i].y, kp[i + 1].x, kp[i + 1].y);
        PLine->at(i).setVisible(pointsVisible);
    }
}

// ---- mouse ------------------------------------------------------------------------------------------

int DCCProgSpeed::pick(double x, double y) const {
    // The first point within the radius wins. A miss gives -1.
    const auto& kp = prg_.DCC_Prog_Modul().KurvenPunkte;
    for (int i = 0; i < Points; ++i)
        if (std::abs(x - kp[i].x) < kPickRadius && std::abs(y - kp[i].y) < kPickRadius) return i;
    return -1;
}

void DCCProgSpeed::Form_MouseDown(int button, int shift, float x, float y) {
    (void)button, (void)shift;
    // PunktNr lives in the module, so a miss stores -1 too. A drag then follows only a point that
    // was hit on the press.
    mod().PunktNr = pick(x, y);
}

void DCCProgSpeed::Form_MouseMove(int button, int shift, float x, float y) {
    (void)shift;
    auto& m = mod();
    auto& kp = m.KurvenPunkte;
    const double y0 = XAchse->Y1();
    const int stepY = dy();
    if (button == plat::vbLeftButton && m.PunktNr > -1) {
        const int p = m.PunktNr;
        if (p >= Points) return;  // picked in the other curve editor
        // The value comes from the height above the X axis, truncated. y = 242 gives 100 at stepY
        // 1, or 50 at stepY 2.
        const int v = static_cast<int>(std::lround(y0 - y)) / stepY;
        // A pointer below the axis, or at or above the top of the scale, leaves the point where it
        // is.
        if (v < 0 || v >= scale()) return;
        // Only the top of the mark moves. The point keeps its speed step.
        Pkt->at(p).setTop(static_cast<int>(std::lround(y - kMark / 2.0)));
        kp[p].y = y;
        // Ends the segment to the right at the new position. Point 27 has no such segment.
        if (p < Points - 1) {
            auto& l = PLine->at(p);
            l.setPoints(kp[p].x, kp[p].y, l.X2(), l.Y2());
        }
        // Moves the end of the segment coming from the left. Point 0 has no such segment.
        if (p > 0) {
            auto& l = PLine->at(p - 1);
            l.setPoints(l.X1(), l.Y1(), kp[p].x, kp[p].y);
        }
        const int old = imageValue(FirstCv + p, editsDcc());
        setImageValue(FirstCv + p, v);
        show_boxes(QString::number(FirstCv + p), QString::number(v));
        // A full redraw snaps the point to y0 - v * stepY. It runs only when the whole value
        // changed, so moves within one value step just follow the pointer.
        if (v != old) CV_Speed_Tabelle_zeichnen();
        return;
    }
    // Hover feedback runs only while no button is held.
    if (button != 0) return;
    for (int i = 0; i < Points; ++i) {
        const bool over = std::abs(x - kp[i].x) < kPickRadius && std::abs(y - kp[i].y) < kPickRadius;
        Pkt->at(i).setFillColor(over ? kRed : kBlack);
        if (over) {
            // The box shows the value as drawn, read back from the point's position.
            const int drawn = static_cast<int>(std::lround(y0 - kp[i].y)) / stepY;
            show_boxes(QString::number(FirstCv + i), QString::number(drawn));
        }
    }
}

// ---- typing -----------------------------------------------------------------------------------------

void DCCProgSpeed::CVAdrTxt_Change() {
    // Text set through setBox is never taken as typing.
    if (codeText_) return;
    // Anything that is not all digits is replaced by 67. That goes through setBox, so this handler
    // is not re-entered.
    if (!digitsOnly(CVAdrTxt->Text())) setBox(*CVAdrTxt, QStringLiteral("67"));
    const double cv = plat::Val(CVAdrTxt->Text());
    // A CV outside 67 to 94, including an empty box (Val gives 0), leaves the value box unchanged.
    if (cv >= FirstCv && cv <= FirstCv + Points - 1) setBox(*CVValTxt, valueText(static_cast<int>(cv)));
}

void DCCProgSpeed::CVValTxt_Change() {
    if (codeText_) return;
    // A non-digit entry becomes 0. With a table CV in the address box, 0 is then written to the
    // image.
    if (!digitsOnly(CVValTxt->Text())) setBox(*CVValTxt, QStringLiteral("0"));
    const double cv = plat::Val(CVAdrTxt->Text());
    const double v = plat::Val(CVValTxt->Text());
    // Nothing is written for a CV outside the table or a value above 255, even when the scale is
    // 128.
    if (cv < FirstCv || cv > FirstCv + Points - 1 || v < 0 || v > kMaxValue) return;
    setImageValue(static_cast<int>(cv), static_cast<int>(v));
    CV_Speed_Tabelle_zeichnen();
}

void DCCProgSpeed::Y255Chk_Click() {
    // The tick set by Form_Activate mirrors SpeedScale and must not be handled as the user's
    // choice.
    if (activating_) return;
    // SpeedScale lives in Start, so both callers share it and it lasts from one opening to the
    // next.
    prg_.Start().SpeedScale = Y255Chk->Value() == plat::vbChecked ? 256 : 128;
    CV_Speed_Tabelle_zeichnen();
}

// ---- activation, transfers, closing -----------------------------------------------------------------

void DCCProgSpeed::Form_Activate() {
    const bool dcc = editsDcc();
    // The transfer buttons are shown only for the DCC window. The CV editor's image has no
    // transfer here.
    for (plat::CommandButton* b : {RDTabBut, WRTabBut, Cancel}) b->setVisible(dcc);
    // Coming back to the window while its transfer runs must not free its buttons.
    if (dcc && !prg_.Jobs().running()) {
        Cancel->setEnabled(false);
        RDTabBut->setEnabled(true);
        WRTabBut->setEnabled(true);
    }
    CV_Speed_Tabelle_zeichnen();
    activating_ = true;
    // Set after the drawing, under activating_, so no second redraw or store takes place.
    Y255Chk->setValue(scale() == 256 ? plat::vbChecked : plat::vbUnchecked);
    activating_ = false;
}

void DCCProgSpeed::RDTabBut_Click() {
    TesterJob job(prg_);
    // When no job can be had, the click does nothing and the buttons stay as they are.
    if (!job) return;
    auto& m = mod();
    m.ListNr = DCC_Prog_Modul::SpeedList;
    m.ListPos = 0;
    // Clears a cancel left over from an earlier transfer.
    m.Abbruch = 0;
    // Only Cancel stays usable while the list runs. Form_Activate frees the other two once no job
    // is running.
    Cancel->setEnabled(true);
    RDTabBut->setEnabled(false);
    WRTabBut->setEnabled(false);
    // Set only for a read. The write below leaves it alone.
    m.SpeedTabRead = true;
    m.read_cv_list();
}

void DCCProgSpeed::WRTabBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    // The reminder comes before anything is sent. The write starts once the box is closed.
    prg_.MsgBox(QStringLiteral("Damit die Kennline aktiviert wird, muss Bit 4 in CV 29 auf 1 gesetzen werden!"),
                plat::vbInformation, QStringLiteral("Hinweis"));
    auto& m = mod();
    m.ListPos = 0;
    m.ListNr = DCC_Prog_Modul::SpeedList;
    m.Abbruch = 0;
    Cancel->setEnabled(true);
    RDTabBut->setEnabled(false);
    WRTabBut->setEnabled(false);
    m.write_cv_list();
}

// Only a request: the value -1 is left in Abbruch for the module's running transfer to find.
void DCCProgSpeed::Cancel_Click() { mod().Abbruch = -1; }

void DCCProgSpeed::OKBut_Click() {
    // Closing now would give the DCC window back in the middle of this window's transfer.
    if (prg_.Jobs().running()) return;
    Hide();  // the opener (ShowChild) is enabled and focused again
}

void DCCProgSpeed::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)unloadMode;
    cancel = 1;  // one instance for the whole run: only hidden
    // The close box follows the same rule as OK: no hiding while a job runs.
    OKBut_Click();
}

void DCCProgSpeed::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    // Hands the key to the main window's F1 help for this window.
    prg_.MainWin().help_f1(*this, keyCode);
}
