/*
 * Builds the main window's programming frame (one CV by address, its eight bit boxes, the pointer
 * CVs 31 and 32) and the programming service controls (block read of the CVs, loco data format,
 * programming track switch). Every transfer runs under a TesterJob; the frame's transfers go
 * through onProgTrack, which turns the frames off, powers the track, runs the exchange and turns
 * the frames on again. The change handlers only mark a box whose number is out of range, while
 * each transfer parses its boxes again with boxNumber, so a marked or empty box sends nothing.
 * Send and acknowledge failures go to BootKom::LN_Fehler, and a nonzero programming status goes to
 * BootKom::Prog_Fehler.
 */
#include "app/MainWinProg.h"

#include "app/MainWin.h"
#include "app/Program.h"
#include "cveditor/Formular.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "link/TesterJob.h"
#include "platform/BoxMark.h"
#include "platform/VbText.h"
#include "update/FlashLayout.h"


#include <algorithm>
#include <cstdint>

namespace {

// Highest CV address that the address box and the transfers accept; the value and pointer boxes
// take one byte, 0..255.
constexpr int kMaxCv = 1024;
constexpr int kMaxValue = 255;
// The block read's reply must echo this command number, or the block counts as unacknowledged.
constexpr int kBlockRead = 11;    // block read command of the bootloader
// ProgGl_But's caption is its state: ProgGl_But_Click compares the caption with kProgOn to pick
// the direction, so the captions must stay these exact texts.
const QString kProgOn = QStringLiteral("Prog Gleis on");
const QString kProgOff = QStringLiteral("Prog Gleis off");

// The number a transfer may use: the box holds digits only (not empty, not "--") within lo..hi.
bool boxNumber(const plat::TextBox& box, int lo, int hi, int& out) {
    return plat::WholeNumberIn(box.Text(), plat::Digits::Decimal, lo, hi, out);
}

}  // namespace

// ---- building -----------------------------------------------------------------------------------------

// The window this part belongs to: the parts reach each other through it, not through the program.
MainWinProg::MainWinProg(Program& prg, ::MainWin& win) : MainWinPart(prg, win) {}

MainWinProg::~MainWinProg() = default;

// The frame's children are placed relative to the frame, in rows 540 twips apart starting at 480.
void MainWinProg::buildProg(plat::Form& form, const QRect& area) {
    ProgFrame = new plat::Frame(&form, "ProgFrame", "Programmierung:");
    ProgFrame->Move(area.x(), area.y(), area.width(), area.height());

    // Labels are 1140 twips wide (1560 - 360 - 60) and sit 45 twips below the top of their box's
    // row.
    constexpr int labelLeft = 360, boxLeft = 1560, boxWidth = 1080, rowHeight = 360;
    auto label = [&](const char* name, const QString& caption, int top) {
        auto* l = new plat::Label(ProgFrame, QString::fromLatin1(name), caption);
        l->Move(labelLeft, top + 45, boxLeft - labelLeft - 60, rowHeight - 60);
        return l;
    };
    auto textBox = [&](const char* name, const QString& text, int top) {
        auto* t = new plat::TextBox(ProgFrame, QString::fromLatin1(name));
        t->Move(boxLeft, top, boxWidth, rowHeight);
        t->setText(text);
        return t;
    };
    auto button = [&](const char* name, const QString& caption, int left, int top) {
        auto* b = new plat::CommandButton(ProgFrame, QString::fromLatin1(name), caption);
        b->Move(left, top, 1320, 420);
        return b;
    };

    CVAdrLbl = label("CVAdrLbl", QStringLiteral("CV-Adr:"), 480);
    CVAdrTxt = textBox("CVAdrTxt", QStringLiteral("1"), 480);
    CVAdrTxt->Change = [this] { CVAdrTxt_Change(); };
    // The arrows reach 9999, but CVAdrTxt_Change marks any value above 1024 and the transfers
    // refuse it.
    UpDownCVAdr = new plat::UpDown(ProgFrame, "UpDownCVAdr", CVAdrTxt, 0, 9999);
    UpDownCVAdr->Move(boxLeft + boxWidth, 480, 255, rowHeight);

    CVValLbl = label("CVValLbl", QStringLiteral("CV-Wert:"), 1020);
    CVValTxt = textBox("CVValTxt", QStringLiteral("0"), 1020);
    CVValTxt->Change = [this] { CVValTxt_Change(); };
    UpDownCVVal = new plat::UpDown(ProgFrame, "UpDownCVVal", CVValTxt, 0, 255);
    UpDownCVVal->Move(boxLeft + boxWidth, 1020, 255, rowHeight);

    // Bit 7 on the left, bit 0 on the right.
    CVBitLbl = label("CVBitLbl", QStringLiteral("Bit 7-0:"), 1560);
    CV_Bit = std::make_unique<plat::ControlArray<plat::CheckBox>>(ProgFrame, "CV_Bit");
    for (int i = 0; i <= 7; ++i) {
        auto& c = CV_Bit->Load(i);
        // Bit i sits (7 - i) * 330 twips right of boxLeft: bit 7 at 1560, bit 0 at 3870.
        c.Move(boxLeft + (7 - i) * 330, 1560, 300, rowHeight);
        c.setToolTipText(QStringLiteral("Bit %1").arg(i));
    }
    // The handler reads all eight boxes, so which box was released does not matter.
    CV_Bit->MouseUp = [this](int i, int b, int s, float x, float y) { CV_Bit_MouseUp(i, b, s, x, y); };

    ReadCvBut = button("ReadCvBut", QStringLiteral("Lesen"), boxLeft, 2100);
    ReadCvBut->Click = [this] { ReadCvBut_Click(); };
    WriteCvBut = button("WriteCvBut", QStringLiteral("Schreiben"), boxLeft + 1440, 2100);
    WriteCvBut->Click = [this] { WriteCvBut_Click(); };

    ZeigerLbl = label("ZeigerLbl", QStringLiteral("Zeiger CV's"), 2880);
    ZeigerLbl->setWidth(2400);
    CV31Lbl = label("CV31Lbl", QStringLiteral("CV31:"), 3300);
    CV31Txt = textBox("CV31Txt", QStringLiteral("1"), 3300);
    CV31Txt->Change = [this] { CV31Txt_Change(); };
    CV32Lbl = label("CV32Lbl", QStringLiteral("CV32:"), 3780);
    CV32Txt = textBox("CV32Txt", QStringLiteral("1"), 3780);
    CV32Txt->Change = [this] { CV32Txt_Change(); };
    ReadIdxCvBut = button("ReadIdxCvBut", QStringLiteral("Lesen"), boxLeft, 4320);
    ReadIdxCvBut->Click = [this] { ReadIdxCvBut_Click(); };
    WriteCvIdxBut = button("WriteCvIdxBut", QStringLiteral("Schreiben"), boxLeft + 1440, 4320);
    WriteCvIdxBut->Click = [this] { WriteCvIdxBut_Click(); };
}

// These controls lie on the form itself, not in a frame, so each position adds the area's origin.
void MainWinProg::buildProgService(plat::Form& form, const QRect& area) {
    const int x = area.x(), y = area.y();
    auto button = [&](const char* name, const QString& caption, int left, int top, int width) {
        auto* b = new plat::CommandButton(&form, QString::fromLatin1(name), caption);
        b->Move(x + left, y + top, width, 420);
        return b;
    };
    LeseCVBut = button("LeseCVBut", QStringLiteral("Lese CV's"), 120, 120, 2160);
    LeseCVBut->Click = [this] { LeseCVBut_Click(); };
    LokDatenFormatReadBut = button("LokDatenFormatReadBut", QStringLiteral("Lokdatenformat lesen"), 120, 660, 2880);
    LokDatenFormatReadBut->Click = [this] { LokDatenFormatReadBut_Click(); };
    LokDatenFormatWriteBut =
        button("LokDatenFormatWriteBut", QStringLiteral("Lokdatenformat schreiben"), 120, 1140, 2880);
    LokDatenFormatWriteBut->Click = [this] { LokDatenFormatWriteBut_Click(); };
    LokCfgTxt = new plat::TextBox(&form, "LokCfgTxt");
    LokCfgTxt->Move(x + 3120, y + 690, 960, 360);
    LokCfgTxt->setText(QStringLiteral("-"));
    plat::unmarkOnChange(*LokCfgTxt);
    ProgGl_But = button("ProgGl_But", kProgOn, 120, 1680, 2160);
    ProgGl_But->Click = [this] { ProgGl_But_Click(); };

    CVErrLbl = new plat::Label(&form, "CVErrLbl", QStringLiteral("Error:"));
    CVErrLbl->Move(x + 120, y + 2280, 720, 300);
    CVErrTxt = new plat::TextBox(&form, "CVErrTxt");
    CVErrTxt->Move(x + 840, y + 2220, 720, 360);
    CVErrTxt->setText(QStringLiteral("-"));
    CVErrLegendLbl = new plat::Label(
        &form, "CVErrLegendLbl", QStringLiteral("0 = ok. ,  02 = keine Antwort , 03 = Kurzschluss ,  04 = keine Lok"));
    // std::max keeps the width at zero or more when the area is narrower than 240 twips.
    CVErrLegendLbl->Move(x + 120, y + 2700, std::max(0, area.width() - 240), 300);
    HexFileTxt = new plat::TextBox(&form, "HexFileTxt");
    HexFileTxt->Move(x + 120, y + 3120, std::max(0, area.width() - 240), 360);
}

// ---- helpers ------------------------------------------------------------------------------------------

bool MainWinProg::progReadCv(int cv, int& value, int& status) {
    return prg_.LocoNet().read_cv_tx(cv, value, status);
}

bool MainWinProg::progWriteCv(int cv, int value, int& status) {
    return prg_.LocoNet().write_cv_tx(cv, value, 0, status);
}

// A job that is refused leaves everything untouched. Once the job runs, the order is fixed: frames
// off, track power on, exchange, frames on. The frames come back only if the exchange returns.
void MainWinProg::onProgTrack(const std::function<void()>& exchange) {
    TesterJob job(prg_);
    if (!job) return;
    auto& mw = win();
    mw.buttons("off");
    mw.throttlePower("on");
    exchange();
    mw.buttons("on");
}

// A send failure is reported, but the status is still checked. True only when the status is 0;
// then the box shows the value in decimal.
bool MainWinProg::readCvInto(int cv, plat::TextBox& box) {
    auto& bk = prg_.BootKom();
    int v = 0, status = 0;
    if (!progReadCv(cv, v, status)) bk.LN_Fehler(BootKom::NotSent);
    if (status != 0) {
        box.setText(QStringLiteral("-"));  // the value check makes it a red "--"
        bk.Prog_Fehler(status);
        return false;
    }
    box.setText(QString::number(v));
    return true;
}

// Same error handling as readCvInto, but no box is changed; true only for status 0.
bool MainWinProg::writeCv(int cv, int value) {
    auto& bk = prg_.BootKom();
    int status = 0;
    if (!progWriteCv(cv, value, status)) bk.LN_Fehler(BootKom::NotSent);
    if (status != 0) {
        bk.Prog_Fehler(status);
        return false;
    }
    return true;
}

// The address is taken from the main window's LadrTxt box, through int16 and the range 1..9999.
// For example, "3" gives 3 and the callers send 2. On failure the box is marked and address keeps
// its old value.
bool MainWinProg::progLocoAddress(int& address) {
    // Without a loco ("-") the address less one would be -1, which the message turns into 0x3FFF.
    auto& box = *win().LadrTxt;
    std::int16_t a = 0;
    const bool ok = plat::CIntChecked(plat::Val(box.Text()), a) && a >= 1 && a <= 9999;
    plat::markBox(box, !ok);
    if (ok) address = a;
    return ok;
}

// ---- input checks -------------------------------------------------------------------------------------

void MainWinProg::CVAdrTxt_Change() {
    // When digitsOnly reports false, the mark is left as it is.
    if (!plat::digitsOnly(*CVAdrTxt)) return;
    const double n = plat::Val(CVAdrTxt->Text());
    // For example, "1024" is unmarked and "1025" is marked.
    plat::markBox(*CVAdrTxt, n < 0 || n > kMaxCv);
}

// Shared by the CV31 and CV32 boxes: the range is one byte, 0..255.
void MainWinProg::err_cv(plat::TextBox& box) {
    if (!plat::digitsOnly(box)) return;
    const double n = plat::Val(box.Text());
    plat::markBox(box, n < 0 || n > kMaxValue);
}

void MainWinProg::CV31Txt_Change() { err_cv(*CV31Txt); }

void MainWinProg::CV32Txt_Change() { err_cv(*CV32Txt); }

void MainWinProg::CVValTxt_Change() {
    if (!plat::digitsOnly(*CVValTxt)) return;  // the bit boxes keep their states
    const double v = plat::Val(CVValTxt->Text());
    // For example, "5" checks bits 0 and 2 and clears the rest; a value out of range clears all
    // eight.
    if (v >= 0 && v <= kMaxValue) {
        plat::markBox(*CVValTxt, false);
        const int value = static_cast<int>(v);
        for (int i = 0; i <= 7; ++i) CV_Bit->at(i).setValue((value >> i) & 1);
    } else {
        plat::markBox(*CVValTxt, true);
        for (int i = 0; i <= 7; ++i) CV_Bit->at(i).setValue(plat::vbUnchecked);
    }
}

// Only a mouse release recomputes the value, so the value check setting the boxes never feeds back.
void MainWinProg::CV_Bit_MouseUp(int index, int button, int shift, float x, float y) {
    (void)index, (void)button, (void)shift, (void)x, (void)y;
    // Sums the checked bits: bits 0 and 2 give 5. The setText call runs CVValTxt_Change, which
    // sets the boxes to the states they already have.
    int v = 0;
    for (int i = 0; i <= 7; ++i)
        if (CV_Bit->at(i).Value() == plat::vbChecked) v += 1 << i;
    CVValTxt->setText(QString::number(v));
}

// ---- one CV ---------------------------------------------------------------------------------------------

void MainWinProg::ReadCvBut_Click() {
    // With a bad address box nothing is sent, but the track is still powered and the frames
    // toggle.
    onProgTrack([this] {
        int n = 0;
        if (boxNumber(*CVAdrTxt, 1, kMaxCv, n)) readCvInto(n, *CVValTxt);
    });
}

void MainWinProg::WriteCvBut_Click() {
    // An empty or "--" value box is no value: it would write 0.
    onProgTrack([this] {
        int n = 0, v = 0;
        if (boxNumber(*CVAdrTxt, 1, kMaxCv, n) && boxNumber(*CVValTxt, 0, kMaxValue, v)) writeCv(n, v);
    });
}

// ---- pointer CVs 31 and 32 ------------------------------------------------------------------------------

void MainWinProg::ReadIdxCvBut_Click() {
    onProgTrack([this] {
        // When CV 31 fails, CV 32 is not read and its box shows "-" as well.
        if (!readCvInto(31, *CV31Txt)) CV32Txt->setText(QStringLiteral("-"));
        else readCvInto(32, *CV32Txt);
    });
}

void MainWinProg::WriteCvIdxBut_Click() {
    onProgTrack([this] {
        int a = 0, b = 0;
        // CV 32 is not written when CV 31 failed.
        if (boxNumber(*CV31Txt, 0, kMaxValue, a) && writeCv(31, a) && boxNumber(*CV32Txt, 0, kMaxValue, b))
            writeCv(32, b);
    });
}

// ---- service controls -----------------------------------------------------------------------------------

void MainWinProg::LeseCVBut_Click() {
    // The reply to command 9 must echo 9 before the block read is sent. Each failure is reported
    // and ends the click, and the output box then keeps its " Block: 0" text.
    TesterJob job(prg_);
    if (!job) return;
    auto& mw = win();
    auto& ln = prg_.LocoNet();
    auto& bk = prg_.BootKom();
    BlockArray buffer{};
    const double start = prg_.pump().now();
    int reply = 0;
    if (!ln.TX_Cmd(9, 9, reply)) return bk.LN_Fehler(BootKom::NotSent);
    if (reply != 9) return bk.LN_Fehler(BootKom::NoAck);
    if (mw.AusgTxt) mw.AusgTxt->setText(QStringLiteral(" Block: ") + plat::Str(0));
    if (!ln.TX_ReadBlock(kBlockRead, buffer, flashlayout::k64.cvBlock(), reply)) return bk.LN_Fehler(BootKom::NotSent);
    if (reply != kBlockRead) {
        // A block without the read's acknowledge is no CV block: the image keeps what it holds.
        bk.LN_Fehler(BootKom::NoAck);
    } else {
        auto& image = prg_.Formular().CVImage;
        // Copies indices 1..512 of the block into the CV image; index 0 of the image is left as it
        // was.
        for (int n = 1; n <= 512; ++n) image[static_cast<std::size_t>(n)] = buffer[static_cast<std::size_t>(n)];
    }
    if (mw.AusgTxt)
        mw.AusgTxt->setText(QStringLiteral(" Zeit: ") + plat::Str(plat::Round(prg_.pump().now() - start, 1)));
}

void MainWinProg::LokDatenFormatReadBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int address = 0;
    if (!progLocoAddress(address)) return;
    int format1 = 0, format2 = 0, ack = 0;
    // Sends the loco address less one. Only format1 is shown, as two hexadecimal digits.
    prg_.LocoNet().LokDatenFormat_lesen(address - 1, format1, format2, ack);
    LokCfgTxt->setText(plat::hex_pad2(format1));
}

void MainWinProg::LokDatenFormatWriteBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    // Both boxes are checked, so each one the command cannot take is marked.
    int address = 0;
    const bool addressOk = progLocoAddress(address);
    // One byte in the message: a box that is no hexadecimal 0..FF as a whole writes nothing.
    int format1 = 0;
    // The whole box must be a hexadecimal number 0..FF; a failing box writes nothing.
    const bool formatOk = plat::takeNumber(*LokCfgTxt, plat::Digits::Hex, 0, 0xFF, format1);
    if (!addressOk || !formatOk) return;
    int format2 = 0, ack = 0;
    // format2 goes out as 0, and the reply in ack is not examined.
    prg_.LocoNet().LokDatenFormat_schreiben(address - 1, format1, format2, ack);
}

void MainWinProg::ProgGl_But_Click() {
    TesterJob job(prg_);
    if (!job) return;
    // The caption "Prog Gleis on" sends 1 and switches the caption to "Prog Gleis off". The
    // caption switches even when the send fails.
    const bool on = ProgGl_But->Caption() == kProgOn;
    if (!prg_.LocoNet().Gleis_Schalten(on ? 1 : 0)) prg_.BootKom().LN_Fehler(BootKom::NotSent);
    ProgGl_But->setCaption(on ? kProgOff : kProgOn);
}
