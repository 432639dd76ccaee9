// The CV editor's work with the decoder: the read on opening and from the menu, the close with its
// write-back, and the write command.
#include "app/MainWin.h"
#include "app/Program.h"
#include "cveditor/CVWin.h"
#include "cveditor/CvValues.h"
#include "cveditor/Formular.h"
#include "cveditor/PWMVerlaufWin.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "link/TesterJob.h"
#include "link/BootKom.h"
#include "platform/WindowWaits.h"
#include "update/Decoder.h"
#include "update/DecoderInfo.h"
#include "update/Update.h"

namespace {

const QString kFehler = QStringLiteral("Fehler");

}  // namespace

// ---- opening and reading ------------------------------------------------------------------------------

void CVWin::Form_Activate() {
    auto& f = prg_.Formular();
    f.SkipArtCheck = false;
    prg_.DCC_Prog_Modul().SpeedCaller = 0;  // the speed table opened from here edits this editor's CVs
    // The first activation's read is a tester job; the close after a failed read belongs to it.
    TesterJob job(prg_);
    if (f.CVWinGeladen || !job) return;

    f.CVWinGeladen = true;
    Beendet = false;
    DatenGeladen = false;
    ChgPWMBut->setEnabled(false);
    FahrstKennlinieBut->setEnabled(false);
    Bearbeiten->setEnabled(false);
    setCaption(QStringLiteral("CV-Programmierung 634xx - Daten nicht geladen"));
    CVErr.fill(0);
    CVFehler = false;
    read_decoder();
    if (Beendet) {
        // The read failed: nothing was loaded, so the close writes nothing.
        Beendet = false;
        BeendenMenu_Click();
    }
}

void CVWin::AusDecMenu_Click() {
    TesterJob job(prg_);
    if (!job) return;
    // A failed read closes without writing back what was loaded before; an emptied CV block keeps the
    // editor with the values it holds, so that "beenden" can write them; another decoder's block keeps them
    // too: every write asks which decoder is in the tester, so they reach only their own decoder.
    if (!read_decoder() && Beendet) {
        back_to_main();
        after_close();
    }
}

bool CVWin::read_decoder() {
    auto& f = prg_.Formular();
    TesterJob job(prg_);
    if (!job) return false;
    // A reload keeps the identification: the CV block it reads tells whether the decoder is still the one
    // the editor holds. An emptied block cannot tell whose it is; it is taken as this decoder's.
    const int result = prg_.Decoder().identify_and_read(QStringLiteral("Morventa 2"),
                                                        {{&f.CVImage, Decoder::CvContent},
                                                         {&f.LokName, Decoder::NameContent},
                                                         {&f.CVImageHigh, Decoder::MappingContent}},
                                                        DatenGeladen ? &f.CVImage : nullptr);
    if (DatenGeladen && (result == Decoder::EmptyCvBlock || result == Decoder::OtherDecoder))
        return false;  // the editor's values stay
    if (result != 0) {
        clear_header();
        // A pending update is offered for rescue; else a CV block a failed write emptied may be written back.
        if (!prg_.Update().rescue_update()) prg_.Update().offer_kept_cv_block();
        Beendet = true;
        return false;
    }
    show_read_data();
    return true;
}

void CVWin::show_read_data() {
    auto& f = prg_.Formular();
    BlockArray& cv = f.CVImage;
    cv_to_cvwin(cv);
    ChgPWMBut->setEnabled(true);
    FahrstKennlinieBut->setEnabled(true);
    Bearbeiten->setEnabled(true);
    setCaption(QStringLiteral("CV-Programmierung ") + decoderinfo::article_text(cv) +
               QStringLiteral("- Daten geladen"));
    Loknametxt->setText(decoderinfo::loco_name(f.LokName));
    f.LoknameGeaendert = false;  // showing the name is no edit
    SerienrLbl->setCaption(decoderinfo::serial_text(cv));
    DatumLbl->setCaption(decoderinfo::production_date_text(cv));  // empty rather than the previous decoder's date
    CV7_Label->setCaption(QString::number(cv[7]));
    showPage(0);
    // A probe without an answer stores nothing: block writes keep the version read before.
    prg_.Decoder().take_boot_version();
    BootVerLbl->setCaption(QString::number(prg_.BootKom().bootVersion()));
    DatenGeladen = true;
}

void CVWin::clear_header() {
    Loknametxt->setText(QString());
    prg_.Formular().LoknameGeaendert = false;  // clearing the shown name is no edit
    for (plat::Label* l : {CV7_Label, SerienrLbl, DatumLbl, BootVerLbl}) l->setCaption(QString());
}

// ---- closing and writing --------------------------------------------------------------------------------

bool CVWin::refuse_bad_values() {
    if (!check_cv_err()) return false;
    prg_.MsgBox(cvvalues::error_text(FehlerCVs), plat::vbCritical, kFehler);
    return true;
}

CVWin::WriteBack CVWin::write_back() {
    using State = Decoder::BlockState;
    auto& f = prg_.Formular();
    auto& dec = prg_.Decoder();
    WriteBack w;
    auto ok = [&w](State s) {
        if (s != State::New) w.failed = true;
        return !w.failed;
    };
    if (TesterJob job(prg_); !job) {
        w.failed = true;
    } else {
        cvwin_to_cv(f.CVImage);
        if (ok(dec.write_cv_block(f.CVImage))) {
            const int entered = dec.reentries();
            if (f.LoknameGeaendert) {
                build_name_block(Loknametxt->Text(), f.LokName);
                ok(dec.write_block(f.LokName, dec.CVBlockNr[Decoder::NameContent]));
            }
            if (f.FktMapGeaendert && !w.failed) ok(dec.write_block(f.CVImageHigh, dec.CVBlockNr[Decoder::MappingContent]));
            // Entering the bootloader again wrote its request values into CV254..CV256: the CV block goes again.
            if (dec.reentries() != entered) ok(dec.write_cv_block(f.CVImage));
        }
    }
    // Every editor block the decoder lacks, whichever write (this one or an earlier) erased it: a later
    // step's failure never hides an earlier block's emptiness.
    if (w.failed)
        for (const auto k : {Decoder::CvContent, Decoder::NameContent, Decoder::MappingContent})
            if (dec.block_empty(dec.CVBlockNr[k])) w.empty.insert(k);
    return w;
}

void CVWin::BeendenMenu_Click() {
    TesterJob job(prg_);
    if (!job || CVFehler) return;
    if (!Beendet) {
        if (DatenGeladen) {
            if (refuse_bad_values()) return;
            // A block that did not arrive would be lost with the editor: the user may keep it open.
            if (const WriteBack w = write_back();
                w.failed && !prg_.Decoder().close_anyway(w.empty, QStringLiteral("Editor")))
                return;
        }
        back_to_main();
    }
    after_close();
}

void CVWin::back_to_main() {
    setEnabled(true);
    Hide();  // the main window's child-window return gives it and its frames back
}

void CVWin::after_close() {
    Beendet = true;
    prg_.MainWin().power_on_and_stop();
}

void CVWin::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)unloadMode;
    if (prg_.Jobs().refuseClose(cancel)) return;
    BeendenMenu_Click();
    if (CVFehler) {
        // The refused close has shown its list; the next close request tries again.
        CVFehler = false;
        cancel = 1;
    } else if (!Beendet) {
        cancel = 1;  // the user kept the editor after a failed write
    }
}

void CVWin::Form_Unload(int& cancel) {
    if (prg_.Jobs().refuseClose(cancel)) return;
    BeendenMenu_Click();
    if (!Beendet) cancel = 1;
}

void CVWin::ZumDecMenu_Click() {
    TesterJob job(prg_);
    if (!job || !DatenGeladen) return;
    // A value a byte cannot carry must not reach the decoder as some other byte.
    if (refuse_bad_values()) {
        CVFehler = false;  // so the next "beenden" is not swallowed
        return;
    }
    if (const WriteBack w = write_back(); w.failed)
        prg_.MsgBox(prg_.Decoder().write_failure_text(w.empty), plat::vbOKOnly | plat::vbCritical, kFehler);
}

// ---- the curve editor ---------------------------------------------------------------------------------------

void CVWin::ChgPWMBut_Click() {
    TesterJob job(prg_);
    if (!job || !DatenGeladen) return;
    auto& f = prg_.Formular();
    auto& dec = prg_.Decoder();
    auto& upd = prg_.Update();
    upd.show_wait(1, QStringLiteral("Decoder 63xxx"), QStringLiteral("Lade PWM Verlauf"));
    // Into a copy: a read that breaks off leaves the curves as they were.
    BlockArray werte = f.PWMWerte;
    int result = 0;
    dec.read_boot_block(werte, dec.CVBlockNr[4], result);
    upd.show_wait(0, QString(), QString());
    if (result != 0) {
        // An unanswered read is not reported by the link itself.
        prg_.MsgBox(QStringLiteral("PWM Verlauf konnte nicht gelesen werden!"), plat::vbCritical, kFehler);
        return;
    }
    f.PWMWerte = werte;
    f.PWMWinGeladen = false;
    plat::ShowChild(*this, prg_.PWMVerlaufWin());
}
