/*
 * Builds the SUSI test buttons and boxes and runs their clicks. Each handler starts a TesterJob
 * and returns at once when it is false. Input boxes are read through takeNumber; when two boxes
 * are needed, both are always checked before the handler gives up. Text results go to the main
 * window's shared output box through ausgabe. The sound load also writes its timing to HexFileTxt.
 * It runs in this order: file checks, programming start, a byte pair followed by an acknowledge
 * wait, the length, then the data.
 */
#include "app/MainWinSusi.h"

#include "app/MainWin.h"
#include "app/Program.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "link/SusiCv.h"
#include "link/TesterJob.h"
#include "platform/BoxMark.h"
#include "platform/VbText.h"

#include <QFileInfo>

namespace {

// The boxes the SUSI buttons take, each checked and marked on its own, so every bad box shows.
bool takeCv(plat::TextBox& box, int& cv) {
    // Decimal, limited to susi::kFirstCv..susi::kLastCv.
    return plat::takeNumber(box, plat::Digits::Decimal, susi::kFirstCv, susi::kLastCv, cv);
}

// A SUSI CV value is one byte: decimal 0..255.
bool takeValue(plat::TextBox& box, int& value) { return plat::takeNumber(box, plat::Digits::Decimal, 0, 255, value); }

// One or two hex digits, as the bus bytes have always been typed.
bool takeHexByte(plat::TextBox& box, int& value) { return plat::takeNumber(box, plat::Digits::Hex, 0, 0xFF, value, 2); }

}  // namespace

void MainWinSusi::buildSusi(plat::Form& form, const QRect& area) {
    const int x = area.x(), y = area.y();
    // Every button is 420 twips high and placed relative to the area's top-left corner.
    auto button = [&](const char* name, const QString& caption, int left, int top, int width) {
        auto* b = new plat::CommandButton(&form, QString::fromLatin1(name), caption);
        b->Move(x + left, y + top, width, 420);
        return b;
    };
    auto box = [&](plat::TextBox& t, const QString& text, int left, int top, int width) {
        // A 360-twip box offset by 30 sits centred against a 420-twip button: (420 - 360) / 2 =
        // 30.
        t.Move(x + left, y + top + 30, width, 360);
        t.setText(text);
    };
    constexpr int row1 = 60, row2 = 600;
    SUSI_CV_lesen_but = button("SUSI_CV_lesen_but", QStringLiteral("SUSI lese CV"), 0, row1, 1800);
    SUSI_CV_schreiben_but = button("SUSI_CV_schreiben_but", QStringLiteral("SUSI schreibe CV"), 1920, row1, 2040);
    SUSICVADRTxT = new plat::TextBox(&form, "SUSICVADRTxT");
    box(*SUSICVADRTxT, QStringLiteral("900"), 4080, row1, 840);
    SUSICVVALTxT = new plat::TextBox(&form, "SUSICVVALTxT");
    box(*SUSICVVALTxT, QStringLiteral("0"), 5040, row1, 840);
    SUSI_setclk_but = button("SUSI_setclk_but", QStringLiteral("Setze SUSI Clk Rate"), 6120, row1, 2400);
    SUSI_ClkByte = std::make_unique<plat::ControlArray<plat::TextBox>>(&form, "SUSI_ClkByte");
    box(SUSI_ClkByte->Load(0), QStringLiteral("ff"), 8640, row1, 540);
    box(SUSI_ClkByte->Load(1), QStringLiteral("0b"), 9240, row1, 540);

    SusiBut = button("SusiBut", QStringLiteral("SUSI Ausgabe"), 0, row2, 1800);
    SUSI_Byte = std::make_unique<plat::ControlArray<plat::TextBox>>(&form, "SUSI_Byte");
    box(SUSI_Byte->Load(0), QStringLiteral("60"), 1920, row2, 540);
    box(SUSI_Byte->Load(1), QStringLiteral("0f"), 2520, row2, 540);
    SusiLoadSndBut = button("SusiLoadSndBut", QStringLiteral("SUSI Sound laden"), 3300, row2, 2280);
    Wait_for_ack_but = button("Wait_for_ack_but", QStringLiteral("Wait for SUSI Ack"), 5760, row2, 2280);
    // All six input boxes get the same unmarkOnChange hook that the takeNumber checks pair with.
    for (plat::TextBox* t : {SUSICVADRTxT, SUSICVVALTxT, &SUSI_ClkByte->at(0), &SUSI_ClkByte->at(1), &SUSI_Byte->at(0),
                             &SUSI_Byte->at(1)})
        plat::unmarkOnChange(*t);

    SUSI_CV_lesen_but->Click = [this] { SUSI_CV_lesen_but_Click(); };
    SUSI_CV_schreiben_but->Click = [this] { SUSI_CV_schreiben_but_Click(); };
    SUSI_setclk_but->Click = [this] { SUSI_setclk_but_Click(); };
    SusiBut->Click = [this] { SusiBut_Click(); };
    SusiLoadSndBut->Click = [this] { SusiLoadSndBut_Click(); };
    Wait_for_ack_but->Click = [this] { Wait_for_ack_but_Click(); };
}

// This writes to the main window's AusgTxt, so SUSI messages replace the service area's port text.
void MainWinSusi::ausgabe(const QString& text) { win().AusgTxt->setText(text); }

void MainWinSusi::SUSI_CV_lesen_but_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int cv = 0;
    if (!takeCv(*SUSICVADRTxT, cv)) return;
    // read_cv is given a callback that writes "-" into the value box. A negative result shows
    // "ERR".
    const int value = susi::read_cv(prg_, cv, [this] { SUSICVVALTxT->setText(QStringLiteral("-")); });
    SUSICVVALTxT->setText(value < 0 ? QStringLiteral("ERR") : QString::number(value));
}

void MainWinSusi::SUSI_CV_schreiben_but_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int cv = 0, value = 0;
    const bool cvOk = takeCv(*SUSICVADRTxT, cv);
    // takeValue is the left operand of ||, so it always runs; a bad value box is marked even when
    // the CV box also failed.
    if (!takeValue(*SUSICVVALTxT, value) || !cvOk) return;
    susi::write_cv(prg_, cv, value);
}

void MainWinSusi::SUSI_setclk_but_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int high = 0, low = 0;
    const bool highOk = takeHexByte((*SUSI_ClkByte)(0), high);
    if (!takeHexByte((*SUSI_ClkByte)(1), low) || !highOk) return;
    // Box 0 holds the high byte and box 1 the low byte, but the call takes low first.
    prg_.BootKom().SUSI_Takt_setzen(low, high);
}

void MainWinSusi::SusiBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int a = 0, b = 0;
    const bool firstOk = takeHexByte((*SUSI_Byte)(0), a);
    if (!takeHexByte((*SUSI_Byte)(1), b) || !firstOk) return;
    int reply = 0;
    // The reply is not displayed.
    prg_.BootKom().SUSI_Daten_senden(a, b, reply);
}

void MainWinSusi::Wait_for_ack_but_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& bk = prg_.BootKom();
    ausgabe(QStringLiteral(" Wait: Start"));
    // The tester waits 32000 units of 2.5 ms; our poll allows 405 units of 200 ms.
    if (!bk.Cmd_Schritt(9, 9, 9) || !bk.Cmd_Schritt(1, 0, 1) || !bk.Cmd_Schritt(2, 125, 2)) return;
    // The start time is taken after the three setup steps, so the shown time covers only the poll.
    const double t0 = prg_.pump().now();
    int reply = 0;
    // A poll not sent and a poll nobody answers (reply -1) are both link errors.
    if (!prg_.LocoNet().TX_AckAbfrage(405, reply) || reply < 0) {
        bk.LN_Fehler(BootKom::NotSent);
        return;
    }
    ausgabe(QStringLiteral(" Wait: ") + QString::number(reply) + QStringLiteral(" Zeit: ") +
            plat::Format(prg_.pump().now() - t0, 2) + QStringLiteral("s"));
}

void MainWinSusi::SusiLoadSndBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& bk = prg_.BootKom();
    auto& pump = prg_.pump();
    ausgabe(QStringLiteral(" Starte Prog.Mode"));
    const QString file = prg_.path(QString::fromLatin1(kTestSoundFile));
    const QFileInfo info(file);
    // A missing path or a directory gives length 0, the same as an empty file, and is reported as
    // no sound file.
    const long length = info.isFile() ? static_cast<long>(info.size()) : 0;
    if (length == 0) {
        bk.LN_Fehler(BootKom::NoSoundFile);
        return;
    }
    // An oversized file is refused before programming starts, so the decoder is left untouched.
    if (length > susi::kMaxSoundBytes) {
        ausgabe(QStringLiteral("Sounddatei zu groß!"));
        return;
    }
    susi::start_sound_programming(prg_);
    int reply = 0;
    ausgabe(QStringLiteral(" Lösche Flash"));
    // The pauses of 1 s before and 3 s after the pair, then an acknowledge wait of up to 60 s,
    // follow the "Lösche Flash" message.
    bk.Warte(1.0);
    bk.SUSI_Daten_senden(0xA0, 0xA0, reply);
    bk.Warte(3.0);
    ausgabe(QStringLiteral("Warte!!"));
    double t0 = pump.now();
    bk.Warte_auf_Ack(60.0, reply);
    // Only the timeout value ends the load here; any other reply is shown and the load goes on.
    if (reply == susi::kAckTimedOut) {
        ausgabe(QStringLiteral(" Timeout beim Flash löschen!"));
        return;
    }
    ausgabe(QStringLiteral("Ack-Zeit:") + plat::Format(pump.now() - t0) + QStringLiteral(" Ack: ") + QString::number(reply));
    bk.Warte(2.0);
    ausgabe(QStringLiteral("Lade Daten"));
    susi::send_sound_length(prg_, length);
    // The clock restarts after the length is sent, so "Ladezeit" covers opening and data transfer.
    t0 = pump.now();
    // A failed open ends the load without a message from this handler.
    if (!susi::open_sound_data(prg_, length)) return;
    // An empty string from send_sound_data counts as success; any other string shows
    // susi::kSoundRefused.
    ausgabe(susi::send_sound_data(prg_, file, length).isEmpty() ? QStringLiteral(" Daten übertragen ")
                                                                 : QString::fromUtf8(susi::kSoundRefused));
    // The load time and byte count go to HexFileTxt, the result line, while the status stays in
    // the output box.
    win().HexFileTxt->setText(QStringLiteral("Ladezeit: ") + plat::Format(pump.now() - t0) +
                              QStringLiteral(" Byteanzahl: ") + QString::number(length));
}
