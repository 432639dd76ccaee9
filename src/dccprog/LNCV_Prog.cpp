/*
 * Builds the LNCV window in code and connects its four buttons. Every click first takes a
 * TesterJob and does nothing when none is available. Start and end send an LNCV request for LNCV 0
 * with a start or an end flag. Read sends the number from the number box, and write sends the
 * number and the value. Replies go back into the two boxes, and a failure shows "Err" in the
 * number box with its code in the value box.
 */
#include "dccprog/LNCV_Prog.h"

#include "app/HelpContexts.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "link/LocoNet.h"
#include "link/TesterJob.h"
#include "platform/BoxMark.h"
#include "platform/VbText.h"

#include <QFont>

#include <cmath>

namespace {

// Flag values handed to LNCV_Anfrage. A read sends kRead, and a flags value of 0 coming back means
// success.
constexpr int kStart = 0x80;
constexpr int kEnd = 0x40;
constexpr int kRead = 0;
constexpr int kWritten = 127;  // the module's acknowledge for a stored value
// The largest number and value a request carries: 16 bits.
constexpr int kMaxValue = 65535;

void courier(plat::TextBox& box) {
    QFont f(QStringLiteral("Courier New"));
    // The style hint lets Qt pick another fixed-width font when Courier New is not installed.
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(10);
    box.setFont(f);
}

}  // namespace

LNCV_Prog::LNCV_Prog(Program& prg)
    : plat::Form(&prg.MainWin()),
      ProgFrameLncv(this, QStringLiteral("Frame1"), QStringLiteral("Programmierung:")),
      LncvLbl(&ProgFrameLncv, QStringLiteral("Label1"), QStringLiteral("LNCV")),
      LNCV_NR_TXT(&ProgFrameLncv, QStringLiteral("LNCV_NR_TXT")),
      GleichLbl(&ProgFrameLncv, QStringLiteral("Label2"), QStringLiteral("=")),
      LNCV_VAL_TXT(&ProgFrameLncv, QStringLiteral("LNCV_VAL_TXT")),
      ArtNrLbl(this, QStringLiteral("Label3"), QStringLiteral("Artikelnummer:")),
      LNArtNrTxt(this, QStringLiteral("LNArtNrTxt")),
      ModAdrLbl(this, QStringLiteral("Label4"), QStringLiteral("Modul Adresse:")),
      LNModAdrTxt(this, QStringLiteral("LNModAdrTxt")),
      StartBut(&ProgFrameLncv, QStringLiteral("StartBut"), QStringLiteral("starten")),
      EndBut(&ProgFrameLncv, QStringLiteral("EndBut"), QStringLiteral("beenden")),
      Rd_lncvBut(&ProgFrameLncv, QStringLiteral("Rd_lncvBut"), QStringLiteral("Lesen")),
      WR_lncvBut(&ProgFrameLncv, QStringLiteral("WR_lncvBut"), QStringLiteral("Programmieren")),
      prg_(prg) {
    setObjectName(QStringLiteral("LNCV_Prog"));
    setCaption(QStringLiteral("LNCV Programmierung"));
    setKeyPreview(true);
    setHelpContextID(helpctx::Lncv.context);

    for (auto* box : {&LNCV_NR_TXT, &LNCV_VAL_TXT, &LNArtNrTxt, &LNModAdrTxt}) courier(*box);
    // Number and value start as "-" until a start, a read or a write fills them.
    LNCV_NR_TXT.setText(QStringLiteral("-"));
    LNCV_VAL_TXT.setText(QStringLiteral("-"));
    plat::unmarkOnChange(LNCV_NR_TXT);
    plat::unmarkOnChange(LNCV_VAL_TXT);
    // The article number and address boxes are only set here; no handler reads them.
    LNArtNrTxt.setText(QStringLiteral("58200"));
    LNModAdrTxt.setText(QStringLiteral("0"));

    ArtNrLbl.Move(240, 300, 1500, 300);
    LNArtNrTxt.Move(1800, 240, 1200, 375);
    ModAdrLbl.Move(240, 780, 1500, 300);
    LNModAdrTxt.Move(1800, 720, 1200, 375);

    ProgFrameLncv.Move(240, 1320, 4560, 2160);
    LncvLbl.Move(180, 420, 600, 300);
    LNCV_NR_TXT.Move(780, 360, 1200, 375);
    GleichLbl.Move(2100, 420, 240, 300);
    LNCV_VAL_TXT.Move(2400, 360, 1500, 375);
    StartBut.Move(180, 1020, 1320, 420);
    EndBut.Move(1620, 1020, 1320, 420);
    Rd_lncvBut.Move(180, 1560, 1320, 420);
    WR_lncvBut.Move(1620, 1560, 1560, 420);
    setClientSize(5040, 3720);

    // Each button's Click runs the matching handler below.
    StartBut.Click = [this] { StartBut_Click(); };
    EndBut.Click = [this] { EndBut_Click(); };
    Rd_lncvBut.Click = [this] { Rd_lncvBut_Click(); };
    WR_lncvBut.Click = [this] { WR_lncvBut_Click(); };
}

bool LNCV_Prog::box_number(const QString& text, int& value) {
    const double v = plat::Val(text);
    // The range is tested before rounding, and NaN or infinity are rejected first, so the int
    // conversion stays in range: "12.5" gives 12, "13.5" gives 14, "-0.4" gives 0, and "65535.6"
    // gives false.
    if (!std::isfinite(v) || v < -0.5 || v > 65535.5) return false;
    const int n = plat::RoundHalfEven(v);
    if (n < 0 || n > 65535) return false;
    value = n;
    return true;
}

void LNCV_Prog::StartBut_Click() {
    TesterJob job(prg_);
    // Without a tester job, nothing is sent and the boxes keep their text.
    if (!job) return;
    int value = 1;
    int flags = kStart;
    // A value of 1 goes out with the start flag, and the value box then shows what came back;
    // flags is not checked afterwards.
    prg_.LocoNet().LNCV_Anfrage(ArticleNumber, 0, value, flags);
    LNCV_NR_TXT.setText(QStringLiteral("0"));
    LNCV_VAL_TXT.setText(QString::number(value));
}

void LNCV_Prog::EndBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int value = 0;
    int flags = kEnd;
    prg_.LocoNet().LNCV_Anfrage(ArticleNumber, 0, value, flags);
    // After the end request, both boxes go back to "-".
    LNCV_NR_TXT.setText(QStringLiteral("-"));
    LNCV_VAL_TXT.setText(QStringLiteral("-"));
}

void LNCV_Prog::Rd_lncvBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int number = 0;
    // A number box that fails box_number sends nothing and leaves both boxes as typed.
    if (!box_number(LNCV_NR_TXT.Text(), number)) return;
    int value = 0;
    int flags = kRead;
    prg_.LocoNet().LNCV_Anfrage(ArticleNumber, number, value, flags);
    if (flags == 0) {
        // On success the number box is rewritten in normal form, so "12.5" shows as "12".
        LNCV_NR_TXT.setText(QString::number(number));
        LNCV_VAL_TXT.setText(QString::number(value));
    } else {
        // The nonzero flags code goes into the value box.
        LNCV_NR_TXT.setText(QStringLiteral("Err"));
        LNCV_VAL_TXT.setText(QString::number(flags));
    }
}

void LNCV_Prog::WR_lncvBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int number = 0, value = 0;
    // Number and value are taken as typed: a box that is not wholly a number of the message's 16 bits
    // writes nothing (its leading number would put 0 or a part of it into the module, "Err" or "-" in
    // the number box a value into LNCV 0). Both boxes are checked, so both get their mark.
    const bool numberOk = plat::takeNumber(LNCV_NR_TXT, plat::Digits::Decimal, 0, kMaxValue, number);
    // Both are taken before the test, so each box gets its mark even when the first one already
    // failed.
    const bool valueOk = plat::takeNumber(LNCV_VAL_TXT, plat::Digits::Decimal, 0, kMaxValue, value);
    if (!numberOk || !valueOk) return;
    int result = 0;
    prg_.LocoNet().LNCV_schreiben(ArticleNumber, number, value, result);
    // On an acknowledged write, the boxes keep the values as written.
    if (result == kWritten) return;
    LNCV_NR_TXT.setText(QStringLiteral("Err"));
    LNCV_VAL_TXT.setText(QString::number(result));
}

void LNCV_Prog::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)unloadMode;
    // Setting cancel keeps the form from closing; it is only hidden.
    cancel = 1;  // single instance: only hidden, the boxes keep their contents
    // A job still waiting for the tester goes on and fills the boxes of the hidden window.
    Hide();
}

void LNCV_Prog::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    // The main window handles F1 help for this form.
    prg_.MainWin().help_f1(*this, keyCode);
}
