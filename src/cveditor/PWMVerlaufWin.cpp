// The light-effect curve editor.
#include "cveditor/PWMVerlaufWin.h"

#include "app/HelpContexts.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "app/Start.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "cveditor/PwmFile.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "link/TesterJob.h"
#include "platform/TextFile.h"
#include "platform/WindowWaits.h"
#include "update/Decoder.h"

#include <cmath>
#include <cstdlib>

namespace {

using plat::Kind;

// Curve geometry comes from the pwmfile layout: curve n holds block entries kPoints*n+1 through
// kPoints*n+kPoints, so curve 0 is entries 1..64 and curve 1 is 65..128.
constexpr int kPoints = pwmfile::Points;
constexpr int kCurves = pwmfile::Curves;
// The largest value a point can be dragged to; the drag in Form_MouseMove rejects anything outside
// 0..kMaxValue.
constexpr int kMaxValue = 63;
constexpr int kPick = 5;         // twips: the pick square's half side
constexpr int kPktOffset = 6;    // a point's circle stands this far up and left of its position
constexpr int kPktSize = 180;
const QString kFilter = QStringLiteral("PWM-File |*.pwm");

// The window's fixed controls, then kPoints-1 segments and kPoints circles, all hidden and
// unplaced until PWM_Kurve_zeichnen positions and shows them.
std::vector<plat::ControlRow> rows() {
    std::vector<plat::ControlRow> r = {
        {.kind = Kind::ComboBox, .name = "IdxCombo", .at = {600, 150, 1500, 315}},
        {.kind = Kind::Label, .name = "KomLbl", .at = {2220, 195, 2300, 255}, .caption = "Kommentar zu Kurve 1:"},
        {.kind = Kind::TextBox, .name = "KomTxt", .at = {4560, 150, 2700, 315}},
        {.kind = Kind::Label, .name = "XValCapLbl", .at = {7440, 195, 2050, 255}, .caption = "ausgewählter X-Wert:"},
        {.kind = Kind::Label, .name = "XValLbl", .at = {9510, 195, 450, 255}},
        {.kind = Kind::Label, .name = "YValCapLbl", .at = {10020, 195, 800, 255}, .caption = "Y-Wert:"},
        {.kind = Kind::Label, .name = "YValLbl", .at = {10840, 195, 600, 255}},
        // Decoration: the separator under the controls and the axes' arrow heads.
        {.kind = Kind::Line, .name = "Trennlinie", .at = {0, 600, 11565, 600}},
        {.kind = Kind::Line, .name = "YPfeil", .index = 0, .at = {600, 780, 540, 900}},
        {.kind = Kind::Line, .name = "YPfeil", .index = 1, .at = {600, 780, 660, 900}},
        {.kind = Kind::Line, .name = "XPfeil", .index = 0, .at = {11250, 4920, 11130, 4860}},
        {.kind = Kind::Line, .name = "XPfeil", .index = 1, .at = {11250, 4920, 11130, 4980}},
        {.kind = Kind::Line, .name = "YAchse", .at = {600, 780, 600, 4905}},
        {.kind = Kind::Line, .name = "XAchse", .at = {600, 4920, 11250, 4920}},
    };
    for (int i = 0; i < kPoints - 1; ++i)
        r.push_back({.kind = Kind::Line, .name = "PLine", .index = i, .at = {0, 0, 0, 0}, .visible = false});
    for (int i = 0; i < kPoints; ++i)
        r.push_back({.kind = Kind::Shape, .name = "Pkt", .index = i, .at = {0, 0, kPktSize, kPktSize},
                     .style = plat::vbShapeCircle, .visible = false});
    return r;
}

}  // namespace

// The CV editor window is the parent, so the editor opens over it as its child.
PWMVerlaufWin::PWMVerlaufWin(Program& prg) : plat::Form(&prg.CVWin()), prg_(prg) {
    setObjectName(QStringLiteral("PWMVerlaufWin"));
    setCaption(QStringLiteral("Lichteffekt - PWM"));
    // Key preview lets Form_KeyUp see F1 even while the combo or the comment box has the focus.
    setKeyPreview(true);
    setHelpContextID(helpctx::Pwm.context);
    buildMenus();
    buildControls();
}

PWMVerlaufWin::~PWMVerlaufWin() = default;

void PWMVerlaufWin::buildControls() {
    const auto r = rows();
    table_.build(r);
    YAchse = table_.get<plat::Line>("YAchse");
    XAchse = table_.get<plat::Line>("XAchse");
    Pkt = &table_.array<plat::Shape>("Pkt");
    PLine = &table_.array<plat::Line>("PLine");
    IdxCombo = table_.get<plat::ComboBox>("IdxCombo");
    KomTxt = table_.get<plat::TextBox>("KomTxt");
    XValLbl = table_.get<plat::Label>("XValLbl");
    YValLbl = table_.get<plat::Label>("YValLbl");
    // Every circle starts solid black; hovering in Form_MouseMove turns the one under the pointer
    // red and the rest back to black.
    for (int i = 0; i < kPoints; ++i) {
        plat::Shape& s = Pkt->at(i);
        s.setFillStyle(plat::vbFSSolid);
        s.setFillColor(plat::vbBlack);
    }
    IdxCombo->Click = [this] { IdxCombo_Click(); };
    IdxCombo->Change = [this] { IdxCombo_Change(); };
    KomTxt->Change = [this] { KomTxt_Change(); };
    // The width matches the separator line's length, so the line spans the whole client area.
    setClientSize(11565, 5700);
}

void PWMVerlaufWin::buildMenus() {
    using plat::Menu;
    DateiMenue = std::make_unique<Menu>(*this, "DateiMenue", "Datei");
    OeffnenMenu = std::make_unique<Menu>(*DateiMenue, "OeffnenMenu", "öffnen");
    SpeichernMenu = std::make_unique<Menu>(*DateiMenue, "SpeichernMenu", "speichern");
    BeendenMenu = std::make_unique<Menu>(*DateiMenue, "BeendenMenu", "beenden");
    HelpMenu = std::make_unique<Menu>(*this, "HelpMenu", "?");
    HilfeMenu = std::make_unique<Menu>(*HelpMenu, "HilfeMenu", "Hilfe");
    OeffnenMenu->Click = [this] { OeffnenMenu_Click(); };
    SpeichernMenu->Click = [this] { SpeichernMenu_Click(); };
    BeendenMenu->Click = [this] { BeendenMenu_Click(); };
    HilfeMenu->Click = [this] { HilfeMenu_Click(); };
}

// ---- opening ----------------------------------------------------------------------------------------------

void PWMVerlaufWin::Form_Load() {
    // Cleared first so a second load does not list the curves twice.
    IdxCombo->Clear();
    for (int n = 1; n <= kCurves; ++n) IdxCombo->AddItem(QStringLiteral("Verlauf ") + QString::number(n));
    // After an unload the editor comes back on the curve last selected.
    auto& f = prg_.Formular();
    // An out-of-range index such as -1 or 8 falls back to curve 0, and the corrected value is
    // stored so every later index into the block is valid.
    const int shown = f.PWMIndex >= 0 && f.PWMIndex < kCurves ? f.PWMIndex : 0;
    IdxCombo->setListIndex(shown);
    f.PWMIndex = shown;
}

void PWMVerlaufWin::Form_Activate() {
    auto& f = prg_.Formular();
    // Drawing and resetting Beendet happen only on the first activation after PWMWinGeladen is
    // cleared; later activations leave the drawn curve and any drag state alone.
    if (f.PWMWinGeladen) return;  // a dialog closing over the editor, say
    f.PWMWinGeladen = true;
    Beendet = false;
    PWM_Kurve_zeichnen(f.PWMIndex);
    KomTxt->setText(prg_.Start().PWMKommentar[f.PWMIndex]);
}

// ---- curve and comment --------------------------------------------------------------------------------

void PWMVerlaufWin::IdxCombo_Click() {
    // ListIndex is -1 when nothing is selected; such a click changes nothing.
    const int i = IdxCombo->ListIndex();
    if (i < 0 || i >= kCurves) return;
    auto& f = prg_.Formular();
    f.PWMIndex = i;
    PWM_Kurve_zeichnen(f.PWMIndex);
    KomTxt->setText(prg_.Start().PWMKommentar[f.PWMIndex]);
}

void PWMVerlaufWin::IdxCombo_Change() { MainWin::check_listindex(*IdxCombo); }

void PWMVerlaufWin::KomTxt_Change() {
    // Each edit goes straight into the comment store for the shown curve, so switching curves or
    // saving loses no typed text.
    const int i = prg_.Formular().PWMIndex;
    if (i >= 0 && i < kCurves) prg_.Start().PWMKommentar[i] = KomTxt->Text();
}

// ---- drawing ----------------------------------------------------------------------------------------------

int PWMVerlaufWin::stepX() const {
    // Integer twips per point along the X axis: with the axis from 600 to 11250, 10650 / 64 gives
    // 166.
    return static_cast<int>(std::lround(std::abs(XAchse->X1() - XAchse->X2()))) / kPoints;
}

int PWMVerlaufWin::stepY() const {
    // With the Y axis from 780 to 4905, 4125 / 64 gives 64 twips per value, so value 63 sits 4032
    // twips above the X axis, just below the arrow head.
    return static_cast<int>(std::lround(std::abs(YAchse->Y1() - YAchse->Y2()))) / kPoints;
}

void PWMVerlaufWin::PWM_Kurve_zeichnen(int n) {
    if (n < 0 || n >= kCurves) return;
    auto& pts = prg_.DCC_Prog_Modul().KurvenPunkte;
    const auto& werte = prg_.Formular().PWMWerte;
    // Cls erases the ticks and numbers drawn directly on the form by the previous call; the
    // circles and segments are controls and are only moved.
    Cls();
    const int sx = stepX(), sy = stepY();
    const double x0 = YAchse->X1(), base = XAchse->Y1();
    for (int i = 0; i < kPoints; ++i) {
        // Points start 9 twips right of the Y axis. For example, curve 0, point 0 with value 32
        // gives x = 609 and y = 4920 - 32*64 = 2872, and its circle is moved to (603, 2866).
        const double x = x0 + i * sx + 9;
        const double y = base - werte[kPoints * n + i + 1] * sy;
        pts[i] = {x, y};
        plat::Shape& p = Pkt->at(i);
        p.Move(static_cast<int>(std::lround(x)) - kPktOffset, static_cast<int>(std::lround(y)) - kPktOffset);
        p.setVisible(true);
        DrawLine(x, base - 4, x, base + 4, plat::vbBlack);
        // The X axis is numbered every fifth point: 0, 5, ..., 60.
        if (i % 5 == 0) PrintAt(x - 6, base + 8, QString::number(i));
    }
    // The Y axis is ticked and numbered every 8 values from 0 to 64.
    for (int j = 0; j <= 64; j += 8) {
        const double yj = base - j * sy;
        DrawLine(x0 - 4, yj, x0 + 4, yj, plat::vbBlack);
        PrintAt(x0 - 30, yj - 8, QString::number(j));
    }
    // Segments are set only after every position is known, because segment i needs point i+1.
    for (int i = 0; i < kPoints - 1; ++i) {
        plat::Line& l = PLine->at(i);
        l.setPoints(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
        l.setVisible(true);
    }
}

// ---- mouse ------------------------------------------------------------------------------------------------

void PWMVerlaufWin::Form_MouseDown(int button, int shift, float x, float y) {
    (void)button;
    (void)shift;
    auto& m = prg_.DCC_Prog_Modul();
    // Reset first, so a press away from every point leaves nothing grabbed and a following
    // left-button drag does nothing; the first point found within the square wins.
    m.PunktNr = -1;
    for (int i = 0; i < kPoints; ++i) {
        if (std::abs(m.KurvenPunkte[i].x - x) < kPick && std::abs(m.KurvenPunkte[i].y - y) < kPick) {
            m.PunktNr = i;
            XValLbl->setCaption(QString::number(i));
            break;
        }
    }
}

void PWMVerlaufWin::Form_MouseMove(int button, int shift, float x, float y) {
    (void)shift;
    auto& m = prg_.DCC_Prog_Modul();
    auto& pts = m.KurvenPunkte;
    const int sy = stepY();
    const double base = XAchse->Y1();
    // With base 4920, sy 64 and the pointer at y 2900: d = 2020 and v = 31, so the point snaps to
    // 4920 - 1984 = 2936. A pointer 10 twips below the axis still gives v = 0, while 70 below
    // gives -1, which is ignored.
    if (button == plat::vbLeftButton) {
        const int p = m.PunktNr;
        if (p < 0 || p >= kPoints || sy <= 0) return;
        const auto d = static_cast<long>(std::nearbyint(base - y));  // halves to the even number
        const long v = d / sy;                                      // towards zero
        if (v >= 0 && v <= kMaxValue) {
            const double top = base - static_cast<double>(sy) * v;
            Pkt->at(p).setTop(static_cast<int>(std::lround(top)) - kPktOffset);
            pts[p].y = top;
            XValLbl->setCaption(QString::number(p));
            YValLbl->setCaption(QString::number(v));
            auto& f = prg_.Formular();
            // Same block layout as the drawing, so the stored value and the drawn point agree.
            if (f.PWMIndex >= 0 && f.PWMIndex < kCurves) f.PWMWerte[kPoints * f.PWMIndex + p + 1] = static_cast<int>(v);
        }
        // Runs even when v was rejected; the segments are then redrawn to the unchanged stored
        // position.
        moveSegmentsOf(p);
    } else if (button == 0) {
        for (int i = 0; i < kPoints; ++i) {
            const bool near = std::abs(pts[i].x - x) < kPick && std::abs(pts[i].y - y) < kPick;
            Pkt->at(i).setFillColor(near ? plat::vbRed : plat::vbBlack);
            if (near && sy > 0) {
                XValLbl->setCaption(QString::number(i));
                YValLbl->setCaption(QString::number(std::lround(base - pts[i].y) / sy));
            }
        }
    }
}

// Segment p starts at point p and segment p-1 ends there, so point 0 has no segment before it and
// point 63 none after it.
void PWMVerlaufWin::moveSegmentsOf(int p) {
    const auto& pt = prg_.DCC_Prog_Modul().KurvenPunkte[p];
    if (p < kPoints - 1) {
        plat::Line& l = PLine->at(p);
        l.setPoints(pt.x, pt.y, l.X2(), l.Y2());
    }
    if (p > 0) {
        plat::Line& l = PLine->at(p - 1);
        l.setPoints(l.X1(), l.Y1(), pt.x, pt.y);
    }
}

// Hit test on the drawn circle rather than the 5-twip square. The radius is half the shape's width
// (90 twips for 180), hidden points are skipped, and the nearest centre wins where circles
// overlap.
int PWMVerlaufWin::pointUnder(double x, double y) const {
    int best = -1;
    double bestDist = 0;
    for (int i = 0; i < kPoints; ++i) {
        plat::Shape& s = Pkt->at(i);
        if (!s.Visible()) continue;
        const double r = s.Width() / 2.0;
        const double dx = x - (s.Left() + r), dy = y - (s.Top() + r);
        const double dist = dx * dx + dy * dy;
        if (dist <= r * r && (best < 0 || dist < bestDist)) best = i, bestDist = dist;
    }
    return best;
}

void PWMVerlaufWin::pointerEvent(PointerAction action, int button, int shift, float x, float y) {
    const auto& pts = prg_.DCC_Prog_Modul().KurvenPunkte;
    switch (action) {
    case PointerAction::Down:
        if (const int i = pointUnder(x, y); i >= 0) {
            // The pointer's offset from the point's stored position. Form_MouseDown gets the exact
            // position, so its 5-twip rule finds this point.
            grabDy_ = y - pts[i].y;
            Form_MouseDown(button, shift, static_cast<float>(pts[i].x), static_cast<float>(pts[i].y));
            return;
        }
        grabDy_ = 0;
        break;
    case PointerAction::Move:
        if (button != 0) {
            // Subtracting the grab offset keeps the point from jumping to the pointer at the start
            // of a drag.
            Form_MouseMove(button, shift, x, static_cast<float>(y - grabDy_));
            return;
        }
        if (const int i = pointUnder(x, y); i >= 0) {
            Form_MouseMove(0, shift, static_cast<float>(pts[i].x), static_cast<float>(pts[i].y));
            return;
        }
        break;
    case PointerAction::Up: break;
    }
    // Presses, hovers off every point, and releases go to the base handling with the pointer's own
    // position.
    Form::pointerEvent(action, button, shift, x, y);
}

// ---- files ------------------------------------------------------------------------------------------------

void PWMVerlaufWin::OeffnenMenu_Click() {
    if (prg_.Jobs().running()) return;  // its dialog would open inside a running job's wait
    auto& f = prg_.Formular();
    // The lock is held while the dialog and the read run, and released before any message box.
    plat::CommandLock off(*this);
    const auto name = prg_.dialogs().ChooseOpen(QStringLiteral("PWM laden"), kFilter, f.PWMFileName);
    // A cancelled or empty choice leaves the remembered name and the curves untouched.
    if (!name || name->isEmpty()) return;
    f.PWMFileName = *name;
    QStringList lines;
    // pwmfile::read changes the curves and comments only when the whole file reads, so a failed
    // read keeps what was shown.
    const bool read = plat::ReadLines(*name, lines) && pwmfile::read(lines, f.PWMWerte, prg_.Start().PWMKommentar);
    off.release();
    if (!read) {
        prg_.FileErrorBox(QStringLiteral("Fehler beim Lesen der PWM-Datei!"), *name);
        return;
    }
    // The file replaces all eight curves, so the shown curve and its comment are refreshed.
    PWM_Kurve_zeichnen(f.PWMIndex);
    KomTxt->setText(prg_.Start().PWMKommentar[f.PWMIndex]);
}

void PWMVerlaufWin::SpeichernMenu_Click() {
    if (prg_.Jobs().running()) return;  // its dialog would open inside a running job's wait
    auto& f = prg_.Formular();
    plat::CommandLock off(*this);
    const auto name = prg_.dialogs().ChooseSave(QStringLiteral("PWM speichern"), kFilter, f.PWMFileName);
    if (!name || name->isEmpty()) return;
    // The name is remembered before writing, so the next dialog offers it even after a failed
    // write.
    f.PWMFileName = *name;
    // An old file stays whole when the new one cannot be written.
    const bool written = plat::WriteLinesAtomic(*name, pwmfile::lines(f.PWMWerte, prg_.Start().PWMKommentar));
    off.release();
    if (!written) prg_.NotWrittenBox(*name);
}

// ---- closing ----------------------------------------------------------------------------------------------

void PWMVerlaufWin::BeendenMenu_Click() {
    // Both unload handlers call this, so the guard keeps the question to one per opening.
    if (Beendet) return;
    TesterJob job(prg_);
    // Without a job nothing is asked and Beendet stays false, so the unload handlers cancel the
    // close.
    if (!job) return;
    // Set before the question, so a re-entry while the box is open returns at once.
    Beendet = true;
    // Answering No closes without writing.
    if (prg_.MsgBox(QStringLiteral("geänderte Daten in den Decoder schreiben?"), plat::vbYesNo) == plat::vbYes) {
        auto& dec = prg_.Decoder();
        const Decoder::BlockState s = dec.write_block(prg_.Formular().PWMWerte, dec.CVBlockNr[Decoder::CurveContent]);
        // Only BlockState::New counts as written; any other state reports the failure and clears
        // Beendet, so the editor stays open and closing can be tried again.
        if (s != Decoder::BlockState::New) {
            // After the link's box, what the decoder now holds; the curves stay here to retry or to save.
            prg_.MsgBox(prg_.Decoder().write_failure_text(s, Decoder::CurveContent), plat::vbOKOnly | plat::vbCritical,
                        QStringLiteral("Fehler"));
            Beendet = false;
            return;
        }
    }
    Hide();  // gives the CV editor back
}

void PWMVerlaufWin::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)unloadMode;
    // When refuseClose returns true, it has already settled cancel and the closing work is
    // skipped.
    if (prg_.Jobs().refuseClose(cancel)) return;
    BeendenMenu_Click();
    // The close is cancelled when the closing did not finish, for example after a failed write.
    if (!Beendet) cancel = 1;
}

void PWMVerlaufWin::Form_Unload(int& cancel) {
    if (prg_.Jobs().refuseClose(cancel)) return;
    // When QueryUnload already ran the closing, Beendet makes this call return at once.
    BeendenMenu_Click();
    if (!Beendet) cancel = 1;
}

// ---- help -------------------------------------------------------------------------------------------------

void PWMVerlaufWin::HilfeMenu_Click() { prg_.MainWin().help_window(*this); }

void PWMVerlaufWin::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    // help_f1 receives keyCode by reference, the same way Form_KeyUp receives it.
    prg_.MainWin().help_f1(*this, keyCode);
}
