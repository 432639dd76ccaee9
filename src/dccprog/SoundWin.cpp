/*
 * Builds the SUSI sound window from a control table, wires the handlers and runs its tester
 * exchanges: identification on the first activation of an opening, single CV reads and writes,
 * module and bank selection, and backup and restore of a module's CVs. Every handler that talks to
 * the decoder first takes a TesterJob and does nothing when it is refused. The module options and
 * the bank list undo a refused click under a guard flag, and the value box and the bit boxes echo
 * each other under two more. Closing writes the CV block back once per opening, then hands control
 * back to the main window.
 */
#include "dccprog/SoundWin.h"

#include "app/HelpContexts.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "cveditor/Formular.h"
#include "link/BootKom.h"
#include "link/SusiCv.h"
#include "link/TesterJob.h"
#include "platform/BoxMark.h"
#include "platform/Colors.h"
#include "platform/TextFile.h"
#include "platform/VbText.h"
#include "update/Decoder.h"
#include "update/DecoderInfo.h"
#include "update/Update.h"

#include <cmath>

namespace {

const QString kFehler = QStringLiteral("Fehler");
const QString kMorventa = QStringLiteral("Morventa 2");
const QString kScvFilter = QStringLiteral("SCV-File|*.scv");
// Carriage return that splits the error boxes' text into two lines.
const QChar CR(13);

}  // namespace

// Parented to the main window; key preview lets Form_KeyUp see F1 before any control does.
SoundWin::SoundWin(Program& prg) : plat::Form(&prg.MainWin()), controls(this), prg_(prg) {
    setObjectName(QStringLiteral("SoundWin"));
    setCaption(QStringLiteral("Sound laden"));
    setKeyPreview(true);
    setHelpContextID(helpctx::Sound.context);
    build();
    // The size is in the same twips as the table: the programming frame ends at 4800 + 4680 =
    // 9480, inside 9600, and the info label ends at 4680 + 300 = 4980, inside 5160.
    setClientSize(9600, 5160);
}

namespace {

using plat::Kind;

// The window's controls; positions in twips.
const plat::ControlRow kRows[] = {
    {.kind = Kind::Frame, .name = "LokFrame", .at = {120, 120, 4560, 2760}, .caption = QStringLiteral("Lokdecoder:")},
    {.kind = Kind::Label, .name = "BootVerCap", .in = "LokFrame", .at = {120, 360, 1860, 300}, .caption = QStringLiteral("Bootloader-Version:")},
    {.kind = Kind::Label, .name = "ArtNrCap", .in = "LokFrame", .at = {120, 750, 1860, 300}, .caption = QStringLiteral("Artikelnummer:")},
    {.kind = Kind::Label, .name = "DatumCap", .in = "LokFrame", .at = {120, 1140, 1860, 300}, .caption = QStringLiteral("Produktionsdatum:")},
    {.kind = Kind::Label, .name = "CV7Cap", .in = "LokFrame", .at = {120, 1530, 1860, 300}, .caption = QStringLiteral("Software-Version:")},
    {.kind = Kind::Label, .name = "SerienrCap", .in = "LokFrame", .at = {120, 1920, 1860, 300}, .caption = QStringLiteral("Seriennummer:")},
    {.kind = Kind::Label, .name = "LoknameCap", .in = "LokFrame", .at = {120, 2310, 1860, 300}, .caption = QStringLiteral("Lok-Name:")},
    {.kind = Kind::Label, .name = "BootVerLbl", .in = "LokFrame", .at = {2040, 360, 2400, 300}},
    {.kind = Kind::Label, .name = "ArtNrLbl", .in = "LokFrame", .at = {2040, 750, 2400, 300}},
    {.kind = Kind::Label, .name = "DatumLbl", .in = "LokFrame", .at = {2040, 1140, 2400, 300}},
    {.kind = Kind::Label, .name = "CV7_Label", .in = "LokFrame", .at = {2040, 1530, 2400, 300}},
    {.kind = Kind::Label, .name = "SerienrLbl", .in = "LokFrame", .at = {2040, 1920, 2400, 300}},
    {.kind = Kind::Label, .name = "LoknameLbl", .in = "LokFrame", .at = {2040, 2310, 2400, 300}},

    {.kind = Kind::Frame, .name = "ProgFrame", .at = {4800, 120, 4680, 4920}, .caption = QStringLiteral("SUSI - CV Programmierung: ")},
    {.kind = Kind::Label, .name = "BankCap", .in = "ProgFrame", .at = {120, 390, 1800, 300}, .caption = QStringLiteral("Susi Speicherbank.:")},
    {.kind = Kind::ComboBox, .name = "SusiBankCombo", .in = "ProgFrame", .at = {2040, 330, 2160, 315}, .style = plat::vbComboDropdownList},
    {.kind = Kind::Label, .name = "ModulCap", .in = "ProgFrame", .at = {120, 840, 1800, 300}, .caption = QStringLiteral("Susi Modul Nr.:")},
    {.kind = Kind::OptionButton, .name = "SusiNrOpt", .index = 0, .in = "ProgFrame", .at = {2040, 780, 2520, 300}, .caption = QStringLiteral("1    =   CV 900 bis 939")},
    {.kind = Kind::OptionButton, .name = "SusiNrOpt", .index = 1, .in = "ProgFrame", .at = {2040, 1110, 2520, 300}, .caption = QStringLiteral("2    =   CV 940 bis 979")},
    {.kind = Kind::OptionButton, .name = "SusiNrOpt", .index = 2, .in = "ProgFrame", .at = {2040, 1440, 2520, 300}, .caption = QStringLiteral("3    =   CV 980 bis 1019")},
    {.kind = Kind::Label, .name = "SicherungCap", .in = "ProgFrame", .at = {120, 1920, 3000, 300}, .caption = QStringLiteral("Daten-Sicherung aller CV's")},
    {.kind = Kind::CommandButton, .name = "CVS_Load_But", .in = "ProgFrame", .at = {120, 2250, 1500, 420}, .caption = QStringLiteral("CV's laden")},
    {.kind = Kind::CommandButton, .name = "CVS_Save_But", .in = "ProgFrame", .at = {1740, 2250, 1500, 420}, .caption = QStringLiteral("CV's sichern")},
    {.kind = Kind::Label, .name = "CVAdrCap", .in = "ProgFrame", .at = {120, 2970, 960, 300}, .caption = QStringLiteral("CV-Adr:")},
    {.kind = Kind::TextBox, .name = "CVAdrTxt", .in = "ProgFrame", .at = {1140, 2910, 900, 360}, .caption = QStringLiteral("900")},
    {.kind = Kind::UpDown, .name = "UpDownCVAdr", .in = "ProgFrame", .at = {2040, 2910, 255, 360}, .caption = QStringLiteral("CVAdrTxt")},
    {.kind = Kind::Label, .name = "CVValCap", .in = "ProgFrame", .at = {120, 3450, 960, 300}, .caption = QStringLiteral("CV-Wert:")},
    {.kind = Kind::TextBox, .name = "CVValTxt", .in = "ProgFrame", .at = {1140, 3390, 900, 360}, .caption = QStringLiteral("0")},
    {.kind = Kind::UpDown, .name = "UpDownCVVal", .in = "ProgFrame", .at = {2040, 3390, 255, 360}, .caption = QStringLiteral("CVValTxt")},
    {.kind = Kind::Label, .name = "CVBitCap", .in = "ProgFrame", .at = {120, 3930, 960, 300}, .caption = QStringLiteral("Bit 7-0:")},
    // Bit 7 on the left, bit 0 on the right, as the value is written.
    {.kind = Kind::CheckBox, .name = "CV_Bit", .index = 7, .in = "ProgFrame", .at = {1140, 3900, 300, 300}, .tip = QStringLiteral("Bit 7")},
    {.kind = Kind::CheckBox, .name = "CV_Bit", .index = 6, .in = "ProgFrame", .at = {1470, 3900, 300, 300}, .tip = QStringLiteral("Bit 6")},
    {.kind = Kind::CheckBox, .name = "CV_Bit", .index = 5, .in = "ProgFrame", .at = {1800, 3900, 300, 300}, .tip = QStringLiteral("Bit 5")},
    {.kind = Kind::CheckBox, .name = "CV_Bit", .index = 4, .in = "ProgFrame", .at = {2130, 3900, 300, 300}, .tip = QStringLiteral("Bit 4")},
    {.kind = Kind::CheckBox, .name = "CV_Bit", .index = 3, .in = "ProgFrame", .at = {2460, 3900, 300, 300}, .tip = QStringLiteral("Bit 3")},
    {.kind = Kind::CheckBox, .name = "CV_Bit", .index = 2, .in = "ProgFrame", .at = {2790, 3900, 300, 300}, .tip = QStringLiteral("Bit 2")},
    {.kind = Kind::CheckBox, .name = "CV_Bit", .index = 1, .in = "ProgFrame", .at = {3120, 3900, 300, 300}, .tip = QStringLiteral("Bit 1")},
    {.kind = Kind::CheckBox, .name = "CV_Bit", .index = 0, .in = "ProgFrame", .at = {3450, 3900, 300, 300}, .tip = QStringLiteral("Bit 0")},
    {.kind = Kind::CommandButton, .name = "ReadCvBut", .in = "ProgFrame", .at = {1140, 4350, 1320, 420}, .caption = QStringLiteral("Lesen")},
    {.kind = Kind::CommandButton, .name = "WriteCvBut", .in = "ProgFrame", .at = {2580, 4350, 1320, 420}, .caption = QStringLiteral("Schreiben")},

    {.kind = Kind::CommandButton, .name = "SusiLoadSndBut", .at = {120, 3060, 2400, 480}, .caption = QStringLiteral("SUSI Sound laden")},
    {.kind = Kind::Label, .name = "SoundFileCap", .at = {120, 3720, 1080, 300}, .caption = QStringLiteral("Sound File:")},
    // Name and length wrap onto up to three lines: a file name of a few dozen characters must not hide
    // the length.
    {.kind = Kind::Label, .name = "SoundFileLbl", .at = {1260, 3720, 3420, 900}, .caption = QStringLiteral("-")},
    {.kind = Kind::Label, .name = "SoundInfoLbl", .at = {120, 4680, 4560, 300}, .caption = QStringLiteral("-")},
};

}  // namespace

void SoundWin::build() {
    auto& t = controls;
    // Controls are fetched by the names and indexes given in kRows, so a row renamed there must be
    // renamed here as well.
    t.build(kRows);
    LokFrame = t.get<plat::Frame>("LokFrame");
    BootVerLbl = t.get<plat::Label>("BootVerLbl");
    ArtNrLbl = t.get<plat::Label>("ArtNrLbl");
    DatumLbl = t.get<plat::Label>("DatumLbl");
    CV7_Label = t.get<plat::Label>("CV7_Label");
    SerienrLbl = t.get<plat::Label>("SerienrLbl");
    LoknameLbl = t.get<plat::Label>("LoknameLbl");
    ProgFrame = t.get<plat::Frame>("ProgFrame");
    SusiBankCombo = t.get<plat::ComboBox>("SusiBankCombo");
    SusiNrOpt = &t.array<plat::OptionButton>("SusiNrOpt");
    CVS_Load_But = t.get<plat::CommandButton>("CVS_Load_But");
    CVS_Save_But = t.get<plat::CommandButton>("CVS_Save_But");
    CVAdrTxt = t.get<plat::TextBox>("CVAdrTxt");
    UpDownCVAdr = t.get<plat::UpDown>("UpDownCVAdr");
    CVValTxt = t.get<plat::TextBox>("CVValTxt");
    UpDownCVVal = t.get<plat::UpDown>("UpDownCVVal");
    CV_Bit = &t.array<plat::CheckBox>("CV_Bit");
    ReadCvBut = t.get<plat::CommandButton>("ReadCvBut");
    WriteCvBut = t.get<plat::CommandButton>("WriteCvBut");
    SusiLoadSndBut = t.get<plat::CommandButton>("SusiLoadSndBut");
    SoundFileLbl = t.get<plat::Label>("SoundFileLbl");
    SoundInfoLbl = t.get<plat::Label>("SoundInfoLbl");

    // The spin controls step the boxes; their checks run on the boxes' own change.
    UpDownCVAdr->setMax(9999);
    // The spin limits match the value checks: 255 is the largest CV value that the bit boxes and
    // the write accept.
    UpDownCVVal->setMax(255);
    CVAdrTxt->Change = [this] { CVAdrTxt_Change(); };
    CVValTxt->Change = [this] { CVValTxt_Change(); };
    CV_Bit->Click = [this](int i) { CV_Bit_Click(i); };
    ReadCvBut->Click = [this] { ReadCvBut_Click(); };
    WriteCvBut->Click = [this] { WriteCvBut_Click(); };
    SusiNrOpt->Click = [this](int i) { SusiNrOpt_Click(i); };
    SusiBankCombo->Click = [this] { SusiBankCombo_Click(); };
    SusiBankCombo->Change = [this] { SusiBankCombo_Change(); };
    CVS_Save_But->Click = [this] { CVS_Save_But_Click(); };
    CVS_Load_But->Click = [this] { CVS_Load_But_Click(); };
    SusiLoadSndBut->Click = [this] { SusiLoadSndBut_Click(); };
}

SoundWin::~SoundWin() = default;

// ---- SUSI CVs -----------------------------------------------------------------------------------------

int SoundWin::read_susi_cv(int index) { return susi::read_cv(prg_, index + 1); }

bool SoundWin::box_number(const plat::TextBox& box, int lo, int hi, int& out) {
    // Accepts only decimal digits within lo..hi, so "12a" or an empty box leaves out unset and the
    // caller stops.
    return plat::WholeNumberIn(box.Text(), plat::Digits::Decimal, lo, hi, out);
}

void SoundWin::CVAdrTxt_Change() {
    // A box holding anything but digits keeps its previous mark and gets no range check.
    if (!plat::digitsOnly(*CVAdrTxt)) return;
    const double n = plat::Val(CVAdrTxt->Text());
    // Only the mark is set here, and the lower bound is 900 rather than kFirstCv: typing 897 or
    // 1021 is marked, but reading and writing still take them.
    plat::markBox(*CVAdrTxt, n < 900 || n > kLastCv);
}

void SoundWin::CVValTxt_Change() {
    if (valueEcho_) return;  // set from the bit boxes: they already agree
    if (!plat::digitsOnly(*CVValTxt)) return;
    const double n = plat::Val(CVValTxt->Text());
    // Example: "300" is marked and every bit box is cleared, while the text stays "300"; "5"
    // checks bits 0 and 2.
    const bool bad = n > 255;
    plat::markBox(*CVValTxt, bad);
    const int v = bad ? 0 : static_cast<int>(n);
    // Setting a check box fires CV_Bit_Click, which would otherwise rewrite the box from the bits,
    // turning "300" into "0".
    bitsEcho_ = true;
    // Bit i is tested by shifting right i places, so box index i always shows bit value 2^i.
    for (int i = 0; i <= 7; ++i) (*CV_Bit)(i).setValue((v >> i) & 1);
    bitsEcho_ = false;
}

void SoundWin::CV_Bit_Click(int index) {
    (void)index;
    // Without this guard, each of the eight setValue calls in CVValTxt_Change would rebuild the
    // text from a half-updated set of bits.
    if (bitsEcho_) return;  // set from the value box: "256" stays as it is
    // The value is rebuilt from all eight boxes, not from the one clicked: bits 7 and 0 checked
    // give 128 + 1 = 129.
    int v = 0;
    for (int i = 0; i <= 7; ++i)
        if ((*CV_Bit)(i).Value() == plat::vbChecked) v += 1 << i;
    // Stops CVValTxt_Change from writing the bits back while the text is being set from them.
    valueEcho_ = true;
    CVValTxt->setText(QString::number(v));
    // Whatever the bits give lies in 0..255, so any earlier out-of-range mark is cleared.
    plat::markBox(*CVValTxt, false);
    valueEcho_ = false;
}

void SoundWin::ReadCvBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int cv = 0;
    if (!box_number(*CVAdrTxt, kFirstCv, kLastCv, cv)) return;
    // read_susi_cv takes CV number minus one, so this reads CV cv itself; a negative result means
    // no read was confirmed and is shown as "Err".
    const int value = read_susi_cv(cv - 1);
    CVValTxt->setText(value < 0 ? QStringLiteral("Err") : QString::number(value));
}

void SoundWin::WriteCvBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int cv = 0, value = 0;
    // Both boxes must hold plain in-range numbers, or nothing is sent; the marks from typing are
    // not consulted.
    if (!box_number(*CVAdrTxt, kFirstCv, kLastCv, cv) || !box_number(*CVValTxt, 0, 255, value)) return;
    susi::write_cv(prg_, cv, value);
}

// ---- module and bank ----------------------------------------------------------------------------------

void SoundWin::SusiNrOpt_Click(int index) {
    // Set while the options are being reset below: the setValue calls fire this handler again and
    // must not write anything.
    if (restoringModule_) return;
    // Before the first activation of an opening, a click only clears the module and sends nothing
    // to the decoder.
    if (!SoundWinInit) {
        SusiModulNr = 0;
        return;
    }
    TesterJob job(prg_);
    if (!job) {
        // Nothing is written while another exchange runs: the options keep showing the module in effect.
        restoringModule_ = true;
        // Checks only the option matching SusiModulNr; when SusiModulNr is 0, all three are
        // cleared.
        for (int i = 0; i <= 2; ++i) (*SusiNrOpt)(i).setValue(i == SusiModulNr - 1);
        restoringModule_ = false;
        return;
    }
    // Cleared first, so an index outside 0..2 ends with module 0 and the error box.
    SusiModulNr = 0;
    if (index >= 0 && index <= 2) {
        SusiModulNr = index + 1;
        // Each module owns 40 CVs: index 1 gives module 2 and sets the address box to 940, the
        // module's first CV.
        CVAdrTxt->setText(QString::number(900 + 40 * index));
    }
    if (SusiModulNr != 0) {
        // The module number is written to CV 897 as 1..3.
        susi::write_cv(prg_, kModulCv, SusiModulNr);
    } else {
        prg_.MsgBox(QStringLiteral("Falsche Modul Nummer!") + CR + QStringLiteral("Modul Nr.:") + QString::number(SusiModulNr),
                    plat::vbOKCancel, kFehler);
    }
}

void SoundWin::SusiBankCombo_Click() {
    // restoringBank_ stops the setListIndex below from re-entering; before initialisation the list
    // is only being filled.
    if (restoringBank_ || !SoundWinInit) return;
    TesterJob job(prg_);
    if (!job) {
        // Nothing is written while another exchange runs: the list keeps showing the bank in effect.
        restoringBank_ = true;
        // Goes back to the last bank written; after an opening this is -1 until a bank has been
        // written here.
        SusiBankCombo->setListIndex(bankInEffect_);
        restoringBank_ = false;
        return;
    }
    const int bank = SusiBankCombo->ListIndex();
    // The six list entries map index 0 to "Normal CV's" and indexes 1..5 to banks A..E, which is
    // the value written to CV 1021.
    if (bank >= 0 && bank <= 5) {
        bankInEffect_ = bank;
        susi::write_cv(prg_, kBankCv, bank);
    } else {
        prg_.MsgBox(QStringLiteral("Falsche Bank Nummer!") + CR + QStringLiteral("Bank Nr.:") + QString::number(bank),
                    plat::vbOKCancel, kFehler);
    }
}

void SoundWin::SusiBankCombo_Change() { prg_.MainWin().check_listindex(*SusiBankCombo); }

// ---- opening ------------------------------------------------------------------------------------------

void SoundWin::Form_Activate() {
    // Only the first activation of an opening does the work; later ones, after dialogs or the wait
    // window, return here.
    if (SoundWinInit) return;
    TesterJob job(prg_);
    // A refused job leaves SoundWinInit false, so the next activation tries again.
    if (!job) return;
    first_activation();
}

void SoundWin::first_activation() {
    // Set before the exchange, so activations caused during identification do not start it a
    // second time.
    SoundWinInit = true;
    SoundWinBeendet = false;
    // A failed identification must never let an earlier decoder's image be written back.
    SoundDatenGeladen = false;
    if (DecoderProgMode() != 0) {
        // Any non-zero identification code sends the user back to the main window without touching
        // the module controls.
        back_to_main();
        return;
    }
    // Cleared before filling, so each opening has exactly six entries and not an extra six per
    // opening.
    SusiBankCombo->Clear();
    for (const char* bank : {"Normal CV's", "Bank A", "Bank B", "Bank C", "Bank D", "Bank E"})
        SusiBankCombo->AddItem(QString::fromLatin1(bank));
    // All options are cleared first, so an unreadable or out-of-range module CV (for example -1 or
    // 7) leaves none checked.
    for (int i = 0; i <= 2; ++i) (*SusiNrOpt)(i).setValue(false);

    // Reads CV 897 and then CV 1021, because read_susi_cv takes the number minus one.
    SusiModulNr = read_susi_cv(kModulCv - 1);
    if (SusiModulNr >= 1 && SusiModulNr <= 3) (*SusiNrOpt)(SusiModulNr - 1).setValue(true);
    const int bank = read_susi_cv(kBankCv - 1);
    // Reset before the list is set, so a refused bank change reverts to no entry rather than to a
    // bank from an earlier opening.
    bankInEffect_ = -1;
    if (bank >= 0 && bank <= 5) SusiBankCombo->setListIndex(bank);
}

int SoundWin::DecoderProgMode() {
    auto& f = prg_.Formular();
    // Reads the CV block into the form's CVImage and the name block into LokName; that image is
    // what closing writes back.
    const int result = prg_.Decoder().identify_and_read(kMorventa, {{&f.CVImage, Decoder::CvContent}, {&f.LokName, Decoder::NameContent}});
    if (result != 0) return result;
    show_identification();
    // Set only after both blocks are read and shown, so closing writes back only an image from
    // this opening.
    SoundDatenGeladen = true;
    return 0;
}

void SoundWin::show_identification() {
    auto& f = prg_.Formular();
    const BlockArray& cv = f.CVImage;
    ArtNrLbl->setCaption(decoderinfo::article_text(cv));
    LoknameLbl->setCaption(decoderinfo::loco_name(f.LokName));
    // The name was just read from the decoder, so it does not count as a user change.
    f.LoknameGeaendert = false;
    SerienrLbl->setCaption(decoderinfo::serial_text(cv));
    DatumLbl->setCaption(decoderinfo::production_date_text(cv));
    // BlockArray element 7 is block byte 6, so CV 7 is shown here, the software version.
    CV7_Label->setCaption(QString::number(cv[7]));
    // A probe without an answer stores nothing: block writes keep the version read before.
    prg_.Decoder().take_boot_version();
    BootVerLbl->setCaption(QString::number(prg_.BootKom().bootVersion()));
}

// ---- closing ------------------------------------------------------------------------------------------

void SoundWin::back_to_main() {
    // The window is re-enabled before it hides, so a later opening does not start out disabled.
    setEnabled(true);
    Hide();
    auto& main = prg_.MainWin();
    main.setEnabled(true);
    main.buttons(QStringLiteral("on"));
    // The menus may be absent, and each is enabled only when it exists.
    if (main.ProgMenü) main.ProgMenü->setEnabled(true);
    if (main.OptMenu) main.OptMenu->setEnabled(true);
    main.activate();
}

bool SoundWin::closing() {
    TesterJob job(prg_);
    // Returning false makes Form_QueryUnload cancel, so a close during another exchange keeps the
    // window open.
    if (!job) return false;
    // Already done for this opening: the write-back and the return to the main window are skipped.
    if (!SoundWinBeendet) {
        if (SoundDatenGeladen) {
            // A CV block that did not arrive: the user may keep the window and close again to write it.
            auto& dec = prg_.Decoder();
            const Decoder::BlockState s = dec.write_cv_block(prg_.Formular().CVImage);
            // A block state of New counts as written; any other state needs close_anyway's
            // consent, or the window stays and SoundWinBeendet stays false for the next attempt.
            if (s != Decoder::BlockState::New && !dec.close_anyway(s, Decoder::CvContent, QStringLiteral("Fenster"))) return false;
        }
        back_to_main();
    }
    // Set only on the path that leaves, so a close the user turned down runs the write-back again
    // next time.
    SoundWinBeendet = true;
    // Runs on every successful close, even when the closing work was already done.
    prg_.MainWin().power_on_and_stop();
    return true;
}

void SoundWin::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)unloadMode;
    // While refuseClose reports the close as refused, closing is not run and no write-back
    // happens.
    if (prg_.Jobs().refuseClose(cancel)) return;
    // cancel is set only when closing declines; it is left unchanged otherwise.
    if (!closing()) cancel = 1;  // one close request runs the closing once
}

// Only the job check applies here; the write-back is done in Form_QueryUnload.
void SoundWin::Form_Unload(int& cancel) { (void)prg_.Jobs().refuseClose(cancel); }

void SoundWin::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    // The key code goes to the main window's F1 handler with this window as the context.
    prg_.MainWin().help_f1(*this, keyCode);
}

// ---- backup and restore -------------------------------------------------------------------------------

QStringList SoundWin::scv_lines(const std::vector<std::pair<int, int>>& pairs) {
    plat::PrintWriter p;
    // One line per pair, CV then value in the next print zone: the pair (897, 2) gives a line with
    // 897 followed by 2.
    for (const auto& [cv, value] : pairs) p.item(cv).zone().item(value).line();
    return p.lines();
}

std::optional<std::vector<std::pair<int, int>>> SoundWin::read_scv(const QString& path) {
    plat::ItemReader r;
    // A file that cannot be opened counts as damaged, just as a bad item does.
    if (!r.open(path)) return std::nullopt;
    std::vector<double> numbers;
    while (!r.EndOfFile()) {
        double v = 0;
        // Reading stops at the first item that is not a finite number, and the whole file is then
        // rejected.
        if (!r.Input(v) || !std::isfinite(v)) return std::nullopt;  // an item that is no number
        numbers.push_back(v);
    }
    // An odd count means a CV without its value, which also rejects the whole file.
    if (numbers.size() % 2 != 0) return std::nullopt;
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        const double cv = numbers[i], value = numbers[i + 1];
        // A backup's -1 (an unreadable CV) and anything else no SUSI CV can take is skipped.
        if (cv != std::floor(cv) || value != std::floor(value)) continue;
        // Only CVs 897..1024 with values 0..255 survive, so a backup's -1 for an unreadable CV is
        // never written back.
        if (cv < kFirstCv || cv > kLastCv || value < 0 || value > 255) continue;
        pairs.emplace_back(static_cast<int>(cv), static_cast<int>(value));
    }
    return pairs;
}

void SoundWin::CVS_Save_But_Click() {
    TesterJob job(prg_);
    if (!job) return;
    const auto name = prg_.dialogs().ChooseSave(QStringLiteral("Alle Susi CV's speichern"), kScvFilter, ScvFile);
    // An empty name counts as a cancel, and ScvFile keeps its previous value.
    if (!name || name->isEmpty()) return;  // a cancel ends it, whatever the preset
    ScvFile = *name;
    // Checked after the name is taken, so the chosen file stays preset even when the module is
    // unknown and nothing is saved.
    if (SusiModulNr < 1 || SusiModulNr > 3) {
        prg_.MsgBox(QStringLiteral("Falsche Modul Nummer!") + CR + QStringLiteral("Modul Nr.:") + QString::number(SusiModulNr),
                    plat::vbOKCancel, kFehler);
        return;
    }
    // The frame is disabled while the CVs are read one by one, so that no other programming
    // control is used in between.
    ProgFrame->setEnabled(false);
    auto& upd = prg_.Update();
    upd.show_wait(1, kMorventa, QStringLiteral("Sichere CV's"));
    std::vector<std::pair<int, int>> pairs;
    // An unreadable CV is saved as -1, which read_scv drops on restore.
    pairs.emplace_back(kModulCv, read_susi_cv(kModulCv - 1));
    pairs.emplace_back(kBankCv, read_susi_cv(kBankCv - 1));
    // Module 3 starts at 900 + 40 * 2 = 980 and covers CVs 980..1019.
    const int first = 900 + 40 * (SusiModulNr - 1);
    for (int cv = first; cv < first + kModulCvs; ++cv) {
        pairs.emplace_back(cv, read_susi_cv(cv - 1));
    }
    // The old backup stays until the new one is whole.
    const bool written = plat::WriteLinesAtomic(ScvFile, scv_lines(pairs));
    ProgFrame->setEnabled(true);
    upd.show_wait(0, QString(), QString());
    // The frame and the wait window are restored before the failure box, so the box does not
    // appear over a disabled frame.
    if (!written)
        prg_.NotWrittenBox(ScvFile);
}

void SoundWin::CVS_Load_But_Click() {
    TesterJob job(prg_);
    if (!job) return;
    const auto name = prg_.dialogs().ChooseOpen(QStringLiteral("Susi CV's laden"), kScvFilter, ScvFile);
    if (!name || name->isEmpty()) return;  // a cancel ends it, whatever the preset
    ScvFile = *name;
    // The whole file is parsed and checked before the first write, so a damaged file sends nothing
    // at all.
    const auto pairs = read_scv(ScvFile);
    if (!pairs) {
        prg_.FileErrorBox(QStringLiteral("Falsches Dateiformat!"), ScvFile);
        return;
    }
    auto& upd = prg_.Update();
    upd.show_wait(1, kMorventa, QStringLiteral("Lade CV's"));
    ProgFrame->setEnabled(false);
    // Pairs are written in file order, so a backup's module CV 897 and bank CV 1021 are set before
    // the module's 40 CVs.
    for (const auto& [cv, value] : *pairs) {
        susi::write_cv(prg_, cv, value);
    }
    ProgFrame->setEnabled(true);
    upd.show_wait(0, QString(), QString());
}
