// The sound upload of the sound window: start of programming, erase of the module's flash, the length,
// then the file's bytes through the tester's data channel. The whole upload is one tester job.
#include "app/Program.h"
#include "dccprog/SoundWin.h"
#include "link/BootKom.h"
#include "link/SusiCv.h"
#include "link/TesterJob.h"
#include "macro/Quandrix_Modul.h"
#include "update/Update.h"

#include "platform/VbText.h"
#include "platform/WindowWaits.h"
#include <QFileInfo>


namespace {

const QString kSoundProg = QStringLiteral("Sound Prog.");

QString seconds(double s) { return plat::Format(s); }

}  // namespace

void SoundWin::SusiLoadSndBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    plat::CommandLock off(*this);
    const auto name = prg_.dialogs().ChooseOpen(
        QStringLiteral("Sound laden"), QStringLiteral("Sound-Files: DS6,DS3,DSD,DSU|*.ds6;*.ds3;*.dsd;*.dsu"), SoundFile);
    if (name && !name->isEmpty()) {
        SoundFile = *name;
        prg_.Quandrix_Modul().erase_macrotab();
        const QFileInfo info(SoundFile);
        const long length = info.isFile() ? static_cast<long>(info.size()) : 0;
        if (length > susi::kMaxSoundBytes) {
            show_sound_file(SoundFile, length);  // the refused file, not the one loaded before
            SoundInfoLbl->setCaption(QStringLiteral("Sounddatei zu groß!"));
        } else if (length > 0) {
            upload(SoundFile, length);
            // Unlocked before the wait window goes, so activation comes back here and not to the main window.
            off.release();
            prg_.Update().show_wait(0, QString(), QString());
        }
    }
}

void SoundWin::show_sound_file(const QString& file, long length) {
    SoundFileLbl->setCaption(QFileInfo(file).fileName() + QStringLiteral(" Länge: ") + QString::number(length) +
                            QStringLiteral(" Byte"));
}

void SoundWin::upload(const QString& file, long length) {
    auto& bk = prg_.BootKom();
    auto& upd = prg_.Update();
    auto& pump = prg_.pump();
    show_sound_file(file, length);
    upd.show_wait(1, kSoundProg, QStringLiteral("Starte Programmierung"));
    if (read_susi_cv(kProbeCv - 1) == -1) {
        SoundInfoLbl->setCaption(QStringLiteral("Soundmodul nicht ansprechbar"));
        return;
    }
    susi::start_sound_programming(prg_);
    int reply = 0;
    upd.show_wait(1, kSoundProg, QStringLiteral("Lösche Flash"));
    bk.Warte(1.0);
    bk.SUSI_Daten_senden(0xA0, 0xA0, reply);
    bk.Warte(0.5);
    double t0 = pump.now();
    bk.Warte_auf_Ack(60.0, reply);
    if (reply == susi::kAckTimedOut) {
        SoundInfoLbl->setCaption(QStringLiteral(" Timeout beim Flash löschen!"));
        return;
    }
    SoundInfoLbl->setCaption(QStringLiteral("Löschzeit: ") + seconds(pump.now() - t0));
    bk.Warte(2.0);
    upd.show_wait(1, kSoundProg, QStringLiteral("Lade Daten"));
    susi::send_sound_length(prg_, length);
    t0 = pump.now();
    if (!susi::open_sound_data(prg_, length)) return;
    // Data the module did not take is no load time: the failure says what went wrong.
    if (const QString failure = susi::send_sound_data(prg_, file, length); !failure.isEmpty()) {
        SoundInfoLbl->setCaption(failure);
        return;
    }
    SoundInfoLbl->setCaption(QStringLiteral("Ladezeit: ") + seconds(pump.now() - t0) + QStringLiteral("s"));
}
