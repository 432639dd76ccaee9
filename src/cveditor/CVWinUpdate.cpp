// The CV editor's firmware update: the decoder identified and its bootloader started by the editor's
// read, the update file from the type list (or chosen freely behind the hidden switch on Label6).
#include "app/MainWin.h"
#include "app/Program.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "link/TesterJob.h"
#include "platform/VbText.h"
#include "update/Decoder.h"
#include "update/Update.h"

#include <cmath>

void CVWin::Upd_ausf_Menu_Click() {
    // The boxes and the file dialog belong to the job: no other command may start meanwhile.
    TesterJob job(prg_);
    if (!job) return;
    auto& f = prg_.Formular();
    auto& dec = prg_.Decoder();
    auto& upd = prg_.Update();
    // The editor's read identified the decoder; without a record there is nothing to update from.
    if (dec.DecIndex < 1 || dec.DecIndex > Decoder::MaxRecords) return;
    const QString listVersion = dec.DecTab[dec.DecIndex][4];

    if (plat::Val(listVersion) == f.CVImage[7] &&
        prg_.MsgBox(QStringLiteral("Die Version des Decoders ist aktuell!\nTrotzdem updaten?"), plat::vbYesNo,
                    QStringLiteral("Update")) != plat::vbYes)
        return;
    if (prg_.MsgBox(update_warning(), plat::vbYesNo, QStringLiteral("Hinweis")) != plat::vbYes) return;

    if (!upd.record_update_start()) return;
    QString path;
    if (!f.SkipArtCheck) {
        // Only a plain name inside Conf; anything else names no file there and is reported as missing.
        const QString name = Decoder::is_plain_file_name(dec.UpdateFileName) ? dec.UpdateFileName : QString();
        path = prg_.path(QStringLiteral("Conf\\") + name);
    }
    IduFields fields;
    upd.load_idu_file(fields, path);
    if (!upd.check_idu_fields(fields, !f.SkipArtCheck)) return;

    const int before = f.CVImage[7];
    if (!upd.send_update_data(QStringLiteral("Update laden"), /*ownRecord=*/true)) {
        f.CVImage[7] = before;  // the decoder keeps its version until an update succeeds
        return;
    }
    // Only a version a CV can hold replaces the one shown.
    double version = 0;
    if (plat::ParseLeadingNumber(listVersion, version) && version >= 0 && version <= 255 &&
        version == std::floor(version)) {
        f.CVImage[7] = static_cast<int>(version);
        CV7_Label->setCaption(QString::number(f.CVImage[7]));
    } else {
        f.CVImage[7] = before;
    }
    upd.clear_lastupdate();
}
