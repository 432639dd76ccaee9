// The sound upload of the sound window: start of programming, erase of the module's flash, the length,
// then the file's bytes through the tester's data channel. The whole upload is one tester job.
#include "app/Program.h"
#include "dccprog/SoundWin.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "link/TesterJob.h"
#include "macro/Quandrix_Modul.h"
#include "update/Update.h"

#include "platform/VbText.h"

#include <QFileInfo>

#include <array>

namespace {

const QString kSoundProg = QStringLiteral("Sound Prog.");
constexpr int kSusiData = 8;       // data command of the SUSI bus
constexpr int kStartOfData = 0xA4;
constexpr int kAckTimedOut = 19;   // the tester's acknowledge wait ran out

QString seconds(double s) { return plat::Format(s); }

}  // namespace

void SoundWin::SusiLoadSndBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    setEnabled(false);
    const auto name = prg_.dialogs().ChooseOpen(
        QStringLiteral("Sound laden"), QStringLiteral("Sound-Files: DS6,DS3,DSD,DSU|*.ds6;*.ds3;*.dsd;*.dsu"), SoundFile);
    if (name && !name->isEmpty()) {
        SoundFile = *name;
        prg_.Quandrix_Modul().erase_macrotab();
        const QFileInfo info(SoundFile);
        const long length = info.isFile() ? static_cast<long>(info.size()) : 0;
        if (length > kMaxSoundBytes) {
            SoundInfoLbl.setCaption(QStringLiteral("Sounddatei zu groß!"));
        } else if (length > 0) {
            upload(SoundFile, length);
            prg_.Update().show_wait(0, QString(), QString());
        }
    }
    setEnabled(true);
}

void SoundWin::upload(const QString& file, long length) {
    auto& bk = prg_.BootKom();
    auto& ln = prg_.LocoNet();
    auto& upd = prg_.Update();
    auto& pump = prg_.pump();
    SoundFileLbl.setCaption(QFileInfo(file).fileName() + QStringLiteral(" Länge: ") + QString::number(length) +
                            QStringLiteral(" Byte"));
    upd.show_wait(1, kSoundProg, QStringLiteral("Starte Programmierung"));
    if (read_susi_cv(kProbeCv - 1) == -1) {
        SoundInfoLbl.setCaption(QStringLiteral("Soundmodul nicht ansprechbar"));
        return;
    }
    const int l0 = static_cast<int>(length & 255), l1 = static_cast<int>((length / 256) & 255),
              l2 = static_cast<int>((length / 65536) & 255);
    int reply = 0;
    for (int i = 0; i < 3; ++i) {
        bk.SUSI_Daten_senden(0xA5, 0xA5, reply);
        bk.Warte(0.2);
    }
    bk.Warte(2.0);
    upd.show_wait(1, kSoundProg, QStringLiteral("Lösche Flash"));
    bk.Warte(1.0);
    bk.SUSI_Daten_senden(0xA0, 0xA0, reply);
    bk.Warte(0.5);
    double t0 = pump.now();
    bk.Warte_auf_Ack(60.0, reply);
    if (reply == kAckTimedOut) {
        SoundInfoLbl.setCaption(QStringLiteral(" Timeout beim Flash löschen!"));
        return;
    }
    SoundInfoLbl.setCaption(QStringLiteral("Löschzeit: ") + seconds(pump.now() - t0));
    bk.Warte(2.0);
    upd.show_wait(1, kSoundProg, QStringLiteral("Lade Daten"));
    for (const auto& [cmd, value] : {std::pair{0xA1, l0}, {0xA2, l1}, {0xA3, l2}}) {
        bk.SUSI_Daten_senden(cmd, value, reply);
        bk.Warte(0.2);
    }
    t0 = pump.now();
    if (!bk.Cmd_Schritt(9, 9, 9) || !bk.Cmd_Schritt(1, 1, 1)) return;
    const std::array<int, 1> start = {kStartOfData};
    if (!ln.TX_SendDat(kSusiData, start, 1, reply)) {
        bk.LN_Fehler(0);
        return;
    }
    if (!bk.Cmd_Schritt(9, 9, 9) || !bk.Cmd_Schritt(1, l0, 1) || !bk.Cmd_Schritt(2, l1, 2) ||
        !bk.Cmd_Schritt(3, l2, 3))
        return;
    const QString result = ln.TX57SendDat(kSusiData, file, length, reply);
    // A transfer that failed is no load time: its own text says what went wrong.
    if (result != LocoNet::TX57_OK) {
        SoundInfoLbl.setCaption(result);
        return;
    }
    SoundInfoLbl.setCaption(QStringLiteral("Ladezeit: ") + seconds(pump.now() - t0) + QStringLiteral("s"));
}
