#include "dccprog/SoundWin.h"

#include "app/HelpContexts.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "app/Start.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "link/BootKom.h"
#include "link/SusiCv.h"
#include "link/TesterJob.h"
#include "platform/Colors.h"
#include "platform/TextFile.h"
#include "platform/VbText.h"
#include "update/Decoder.h"
#include "update/Update.h"

#include <QApplication>
#include <cmath>

namespace {

const QString kFehler = QStringLiteral("Fehler");
const QString kDateifehler = QStringLiteral("Dateifehler");
const QString kMorventa = QStringLiteral("Morventa 2");
const QString kScvFilter = QStringLiteral("SCV-File|*.scv");
const QChar CR(13);
constexpr int kErrorColor = plat::vbRed;
constexpr int kNormalColor = plat::vbWindowText;
constexpr int kMakerBrasselhof = 85, kMakerVelk = 162;

}  // namespace

SoundWin::SoundWin(Program& prg)
    : plat::Form(&prg.MainWin()),
      LokFrame(this, QStringLiteral("LokFrame"), QStringLiteral("Lokdecoder:")),
      BootVerCap(&LokFrame, QStringLiteral("BootVerCap"), QStringLiteral("Bootloader-Version:")),
      ArtNrCap(&LokFrame, QStringLiteral("ArtNrCap"), QStringLiteral("Artikelnummer:")),
      DatumCap(&LokFrame, QStringLiteral("DatumCap"), QStringLiteral("Produktionsdatum:")),
      CV7Cap(&LokFrame, QStringLiteral("CV7Cap"), QStringLiteral("Software-Version:")),
      SerienrCap(&LokFrame, QStringLiteral("SerienrCap"), QStringLiteral("Seriennummer:")),
      LoknameCap(&LokFrame, QStringLiteral("LoknameCap"), QStringLiteral("Lok-Name:")),
      BootVerLbl(&LokFrame, QStringLiteral("BootVerLbl")),
      ArtNrLbl(&LokFrame, QStringLiteral("ArtNrLbl")),
      DatumLbl(&LokFrame, QStringLiteral("DatumLbl")),
      CV7_Label(&LokFrame, QStringLiteral("CV7_Label")),
      SerienrLbl(&LokFrame, QStringLiteral("SerienrLbl")),
      LoknameLbl(&LokFrame, QStringLiteral("LoknameLbl")),
      ProgFrame(this, QStringLiteral("ProgFrame"), QStringLiteral("SUSI - CV Programmierung: ")),
      BankCap(&ProgFrame, QStringLiteral("BankCap"), QStringLiteral("Susi Speicherbank.:")),
      SusiBankCombo(&ProgFrame, QStringLiteral("SusiBankCombo"), plat::vbComboDropdownList),
      ModulCap(&ProgFrame, QStringLiteral("ModulCap"), QStringLiteral("Susi Modul Nr.:")),
      SusiNrOpt(&ProgFrame, QStringLiteral("SusiNrOpt")),
      SicherungCap(&ProgFrame, QStringLiteral("SicherungCap"), QStringLiteral("Daten-Sicherung aller CV's")),
      CVS_Load_But(&ProgFrame, QStringLiteral("CVS_Load_But"), QStringLiteral("CV's laden")),
      CVS_Save_But(&ProgFrame, QStringLiteral("CVS_Save_But"), QStringLiteral("CV's sichern")),
      CVAdrCap(&ProgFrame, QStringLiteral("CVAdrCap"), QStringLiteral("CV-Adr:")),
      CVAdrTxt(&ProgFrame, QStringLiteral("CVAdrTxt")),
      UpDownCVAdr(&ProgFrame, QStringLiteral("UpDownCVAdr"), nullptr, 0, 9999),
      CVValCap(&ProgFrame, QStringLiteral("CVValCap"), QStringLiteral("CV-Wert:")),
      CVValTxt(&ProgFrame, QStringLiteral("CVValTxt")),
      UpDownCVVal(&ProgFrame, QStringLiteral("UpDownCVVal"), nullptr, 0, 255),
      CVBitCap(&ProgFrame, QStringLiteral("CVBitCap"), QStringLiteral("Bit 7-0:")),
      CV_Bit(&ProgFrame, QStringLiteral("CV_Bit")),
      ReadCvBut(&ProgFrame, QStringLiteral("ReadCvBut"), QStringLiteral("Lesen")),
      WriteCvBut(&ProgFrame, QStringLiteral("WriteCvBut"), QStringLiteral("Schreiben")),
      SusiLoadSndBut(this, QStringLiteral("SusiLoadSndBut"), QStringLiteral("SUSI Sound laden")),
      SoundFileCap(this, QStringLiteral("SoundFileCap"), QStringLiteral("Sound File:")),
      SoundFileLbl(this, QStringLiteral("SoundFileLbl"), QStringLiteral("-")),
      SoundInfoLbl(this, QStringLiteral("SoundInfoLbl"), QStringLiteral("-")),
      prg_(prg) {
    setObjectName(QStringLiteral("SoundWin"));
    setCaption(QStringLiteral("Sound laden"));
    setKeyPreview(true);
    setHelpContextID(helpctx::Sound.context);

    LokFrame.Move(120, 120, 4560, 2760);
    int row = 0;
    for (auto [cap, value] : {std::pair{&BootVerCap, &BootVerLbl}, {&ArtNrCap, &ArtNrLbl}, {&DatumCap, &DatumLbl},
                              {&CV7Cap, &CV7_Label}, {&SerienrCap, &SerienrLbl}, {&LoknameCap, &LoknameLbl}}) {
        cap->Move(120, 360 + row * 390, 1860, 300);
        value->Move(2040, 360 + row * 390, 2400, 300);
        ++row;
    }

    ProgFrame.Move(4800, 120, 4680, 4920);
    BankCap.Move(120, 390, 1800, 300);
    SusiBankCombo.Move(2040, 330, 2160, 315);
    ModulCap.Move(120, 840, 1800, 300);
    const char* modules[] = {"1    =   CV 900 bis 939", "2    =   CV 940 bis 979", "3    =   CV 980 bis 1019"};
    for (int i = 0; i < 3; ++i) {
        auto& o = SusiNrOpt.Load(i);
        o.setCaption(QString::fromLatin1(modules[i]));
        o.Move(2040, 780 + i * 330, 2520, 300);
    }
    SicherungCap.Move(120, 1920, 3000, 300);
    CVS_Load_But.Move(120, 2250, 1500, 420);
    CVS_Save_But.Move(1740, 2250, 1500, 420);
    CVAdrCap.Move(120, 2970, 960, 300);
    CVAdrTxt.Move(1140, 2910, 900, 360);
    UpDownCVAdr.Move(2040, 2910, 255, 360);
    CVValCap.Move(120, 3450, 960, 300);
    CVValTxt.Move(1140, 3390, 900, 360);
    UpDownCVVal.Move(2040, 3390, 255, 360);
    CVBitCap.Move(120, 3930, 960, 300);
    for (int i = 0; i <= 7; ++i) {
        auto& c = CV_Bit.Load(i);
        c.Move(1140 + (7 - i) * 330, 3900, 300, 300);
        c.setToolTipText(QStringLiteral("Bit %1").arg(i));
    }
    ReadCvBut.Move(1140, 4350, 1320, 420);
    WriteCvBut.Move(2580, 4350, 1320, 420);

    SusiLoadSndBut.Move(120, 3060, 2400, 480);
    SoundFileCap.Move(120, 3720, 1080, 300);
    SoundFileLbl.Move(1260, 3720, 3420, 300);
    SoundInfoLbl.Move(120, 4140, 4560, 300);
    setClientSize(9600, 5160);

    // The spin controls step the boxes; their checks run on the boxes' own change.
    CVAdrTxt.setText(QStringLiteral("900"));
    CVValTxt.setText(QStringLiteral("0"));
    UpDownCVAdr.setBuddy(&CVAdrTxt);
    UpDownCVVal.setBuddy(&CVValTxt);
    CVAdrTxt.Change = [this] { CVAdrTxt_Change(); };
    CVValTxt.Change = [this] { CVValTxt_Change(); };
    CV_Bit.Click = [this](int i) { CV_Bit_Click(i); };
    ReadCvBut.Click = [this] { ReadCvBut_Click(); };
    WriteCvBut.Click = [this] { WriteCvBut_Click(); };
    SusiNrOpt.Click = [this](int i) { SusiNrOpt_Click(i); };
    SusiBankCombo.Click = [this] { SusiBankCombo_Click(); };
    SusiBankCombo.Change = [this] { SusiBankCombo_Change(); };
    CVS_Save_But.Click = [this] { CVS_Save_But_Click(); };
    CVS_Load_But.Click = [this] { CVS_Load_But_Click(); };
    SusiLoadSndBut.Click = [this] { SusiLoadSndBut_Click(); };
}

SoundWin::~SoundWin() {
    // A focused control must lose its focus while it is whole.
    QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus)) focus->clearFocus();
}

// ---- SUSI CVs -----------------------------------------------------------------------------------------

int SoundWin::read_susi_cv(int index) { return susi::read_cv(prg_, index + 1); }

bool SoundWin::box_number(const plat::TextBox& box, int lo, int hi, int& out) {
    return plat::DecimalIn(box.Text(), lo, hi, out);
}

void SoundWin::CVAdrTxt_Change() {
    if (!plat::AllDigits(CVAdrTxt.Text())) {
        CVAdrTxt.setForeColor(kErrorColor);
        CVAdrTxt.setText(QStringLiteral("--"));
        return;
    }
    const double n = plat::Val(CVAdrTxt.Text());
    CVAdrTxt.setForeColor(n < 900 || n > kLastCv ? kErrorColor : kNormalColor);
}

void SoundWin::CVValTxt_Change() {
    if (valueEcho_) return;  // set from the bit boxes: they already agree
    if (!plat::AllDigits(CVValTxt.Text())) {
        CVValTxt.setForeColor(kErrorColor);
        CVValTxt.setText(QStringLiteral("--"));
        return;
    }
    const double n = plat::Val(CVValTxt.Text());
    const bool bad = n > 255;
    CVValTxt.setForeColor(bad ? kErrorColor : kNormalColor);
    const int v = bad ? 0 : static_cast<int>(n);
    bitsEcho_ = true;
    for (int i = 0; i <= 7; ++i) CV_Bit(i).setValue((v >> i) & 1);
    bitsEcho_ = false;
}

void SoundWin::CV_Bit_Click(int index) {
    (void)index;
    if (bitsEcho_) return;  // set from the value box: "256" stays as it is
    int v = 0;
    for (int i = 0; i <= 7; ++i)
        if (CV_Bit(i).Value() == plat::vbChecked) v += 1 << i;
    valueEcho_ = true;
    CVValTxt.setText(QString::number(v));
    CVValTxt.setForeColor(kNormalColor);
    valueEcho_ = false;
}

void SoundWin::ReadCvBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int cv = 0;
    if (!box_number(CVAdrTxt, kFirstCv, kLastCv, cv)) return;
    const int value = read_susi_cv(cv - 1);
    CVValTxt.setText(value < 0 ? QStringLiteral("Err") : QString::number(value));
}

void SoundWin::WriteCvBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int cv = 0, value = 0;
    if (!box_number(CVAdrTxt, kFirstCv, kLastCv, cv) || !box_number(CVValTxt, 0, 255, value)) return;
    susi::write_cv(prg_, cv, value);
}

// ---- module and bank ----------------------------------------------------------------------------------

void SoundWin::SusiNrOpt_Click(int index) {
    SusiModulNr = 0;
    if (!SoundWinInit) return;
    TesterJob job(prg_);
    if (!job) return;
    if (index >= 0 && index <= 2) {
        SusiModulNr = index + 1;
        CVAdrTxt.setText(QString::number(900 + 40 * index));
    }
    if (SusiModulNr != 0) {
        susi::write_cv(prg_, kModulCv, SusiModulNr);
    } else {
        prg_.MsgBox(QStringLiteral("Falsche Modul Nummer!") + CR + QStringLiteral("Modul Nr.:") + QString::number(SusiModulNr),
                    plat::vbOKCancel, kFehler);
    }
}

void SoundWin::SusiBankCombo_Click() {
    if (!SoundWinInit) return;
    TesterJob job(prg_);
    if (!job) return;
    const int bank = SusiBankCombo.ListIndex();
    if (bank >= 0 && bank <= 5) {
        susi::write_cv(prg_, kBankCv, bank);
    } else {
        prg_.MsgBox(QStringLiteral("Falsche Bank Nummer!") + CR + QStringLiteral("Bank Nr.:") + QString::number(bank),
                    plat::vbOKCancel, kFehler);
    }
}

void SoundWin::SusiBankCombo_Change() { prg_.MainWin().check_listindex(SusiBankCombo); }

// ---- opening ------------------------------------------------------------------------------------------

void SoundWin::Form_Activate() {
    if (SoundWinInit) return;
    TesterJob job(prg_);
    if (!job) return;
    first_activation();
}

void SoundWin::first_activation() {
    SoundWinInit = true;
    SoundWinBeendet = false;
    // A failed identification must never let an earlier decoder's image be written back.
    SoundDatenGeladen = false;
    if (DecoderProgMode() != 0) {
        back_to_main();
        return;
    }
    SusiBankCombo.Clear();
    for (const char* bank : {"Normal CV's", "Bank A", "Bank B", "Bank C", "Bank D", "Bank E"})
        SusiBankCombo.AddItem(QString::fromLatin1(bank));
    for (int i = 0; i <= 2; ++i) SusiNrOpt(i).setValue(false);

    SusiModulNr = read_susi_cv(kModulCv - 1);
    if (SusiModulNr >= 1 && SusiModulNr <= 3) SusiNrOpt(SusiModulNr - 1).setValue(true);
    const int bank = read_susi_cv(kBankCv - 1);
    if (bank >= 0 && bank <= 5) SusiBankCombo.setListIndex(bank);
}

int SoundWin::DecoderProgMode() {
    auto& f = prg_.Formular();
    auto& dec = prg_.Decoder();
    auto& upd = prg_.Update();
    upd.show_wait(1, kMorventa, QStringLiteral("Lade Daten"));
    prg_.Start().set_power(QStringLiteral("on"));
    int result = 0;
    dec.find_decoder_type(result);
    if (result == 0) dec.read_boot_block(f.CVImage, dec.CVBlockNr[1], result);
    if (result == 0) dec.read_boot_block(f.LokName, dec.CVBlockNr[2], result);
    if (result != 0) {
        upd.show_wait(0, QString(), QString());
        prg_.Start().set_power(QStringLiteral("on"));
        prg_.MsgBox(QStringLiteral("CV's konnten nicht gelesen werden!"), plat::vbCritical, kFehler);
        return result;
    }
    upd.show_wait(0, QString(), QString());
    show_identification();
    SoundDatenGeladen = true;
    return 0;
}

void SoundWin::show_identification() {
    auto& f = prg_.Formular();
    const BlockArray& cv = f.CVImage;
    QString art;
    if (cv[8] == kMakerBrasselhof)
        art = QStringLiteral("Brasselhof  ") + QString::number(cv[264] * 10000 + cv[263] * 100 + cv[262]);
    else if (cv[8] == kMakerVelk)
        art = QStringLiteral("Velk  ") + QString::number(cv[261] * 1000 + cv[262] * 10 + cv[263] / 10);
    ArtNrLbl.setCaption(art);
    LoknameLbl.setCaption(CVWin::name_from_block(f.LokName));
    f.LoknameGeaendert = false;
    SerienrLbl.setCaption(CVWin::serial_text(cv));
    DatumLbl.setCaption(CVWin::production_date_text(cv));
    CV7_Label.setCaption(QString::number(cv[7]));
    auto& bk = prg_.BootKom();
    bk.BootVersion = bk.BootVersion_lesen();
    BootVerLbl.setCaption(QString::number(bk.bootVersion()));
}

// ---- closing ------------------------------------------------------------------------------------------

void SoundWin::back_to_main() {
    setEnabled(true);
    Hide();
    auto& main = prg_.MainWin();
    main.setEnabled(true);
    main.buttons(QStringLiteral("on"));
    if (main.ProgMenü) main.ProgMenü->setEnabled(true);
    if (main.OptMenu) main.OptMenu->setEnabled(true);
    main.activate();
}

void SoundWin::closing() {
    TesterJob job(prg_);
    if (!job) return;
    if (!SoundWinBeendet) {
        if (SoundDatenGeladen) {
            auto& f = prg_.Formular();
            f.CVImage[254] = f.CVImage[255] = f.CVImage[256] = 255;
            int result = 0;
            prg_.Decoder().write_boot_block(f.CVImage, prg_.Decoder().CVBlockNr[1], result);
        }
        back_to_main();
    }
    SoundWinBeendet = true;
    prg_.Start().set_power(QStringLiteral("on"));
    auto& main = prg_.MainWin();
    if (main.SpeedSlider) main.SpeedSlider->setValue(127);
}

void SoundWin::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)unloadMode;
    if (prg_.Jobs().refuseClose(cancel)) return;
    closing();  // one close request runs the closing once
}

void SoundWin::Form_Unload(int& cancel) { (void)prg_.Jobs().refuseClose(cancel); }

void SoundWin::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    prg_.MainWin().help_f1(*this, keyCode);
}

// ---- backup and restore -------------------------------------------------------------------------------

QStringList SoundWin::scv_lines(const std::vector<std::pair<int, int>>& pairs) {
    plat::PrintWriter p;
    for (const auto& [cv, value] : pairs) p.item(cv).zone().item(value).line();
    return p.lines();
}

std::optional<std::vector<std::pair<int, int>>> SoundWin::read_scv(const QString& path) {
    plat::ItemReader r;
    if (!r.open(path)) return std::nullopt;
    std::vector<double> numbers;
    while (!r.EndOfFile()) {
        double v = 0;
        if (!r.Input(v) || !std::isfinite(v)) return std::nullopt;  // an item that is no number
        numbers.push_back(v);
    }
    if (numbers.size() % 2 != 0) return std::nullopt;
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        const double cv = numbers[i], value = numbers[i + 1];
        // A backup's -1 (an unreadable CV) and anything else no SUSI CV can take is skipped.
        if (cv != std::floor(cv) || value != std::floor(value)) continue;
        if (cv < kFirstCv || cv > kLastCv || value < 0 || value > 255) continue;
        pairs.emplace_back(static_cast<int>(cv), static_cast<int>(value));
    }
    return pairs;
}

void SoundWin::CVS_Save_But_Click() {
    TesterJob job(prg_);
    if (!job) return;
    const auto name = prg_.dialogs().ChooseSave(QStringLiteral("Alle Susi CV's speichern"), kScvFilter, ScvFile);
    if (!name || name->isEmpty()) return;  // a cancel ends it, whatever the preset
    ScvFile = *name;
    if (SusiModulNr < 1 || SusiModulNr > 3) {
        prg_.MsgBox(QStringLiteral("Falsche Modul Nummer!") + CR + QStringLiteral("Modul Nr.:") + QString::number(SusiModulNr),
                    plat::vbOKCancel, kFehler);
        return;
    }
    ProgFrame.setEnabled(false);
    auto& upd = prg_.Update();
    upd.show_wait(1, kMorventa, QStringLiteral("Sichere CV's"));
    std::vector<std::pair<int, int>> pairs;
    pairs.emplace_back(kModulCv, read_susi_cv(kModulCv - 1));
    pairs.emplace_back(kBankCv, read_susi_cv(kBankCv - 1));
    const int first = 900 + 40 * (SusiModulNr - 1);
    for (int cv = first; cv < first + kModulCvs; ++cv) {
        pairs.emplace_back(cv, read_susi_cv(cv - 1));
    }
    // The old backup stays until the new one is whole.
    const bool written = plat::WriteLinesAtomic(ScvFile, scv_lines(pairs));
    ProgFrame.setEnabled(true);
    upd.show_wait(0, QString(), QString());
    if (!written)
        prg_.MsgBox(QStringLiteral("Datei konnte nicht geschrieben werden!"), plat::vbCritical, kDateifehler);
}

void SoundWin::CVS_Load_But_Click() {
    TesterJob job(prg_);
    if (!job) return;
    const auto name = prg_.dialogs().ChooseOpen(QStringLiteral("Susi CV's laden"), kScvFilter, ScvFile);
    if (!name || name->isEmpty()) return;  // a cancel ends it, whatever the preset
    ScvFile = *name;
    const auto pairs = read_scv(ScvFile);
    if (!pairs) {
        prg_.MsgBox(QStringLiteral("Falsches Dateiformat!"), plat::vbCritical, kDateifehler);
        return;
    }
    auto& upd = prg_.Update();
    upd.show_wait(1, kMorventa, QStringLiteral("Lade CV's"));
    ProgFrame.setEnabled(false);
    for (const auto& [cv, value] : *pairs) {
        susi::write_cv(prg_, cv, value);
    }
    ProgFrame.setEnabled(true);
    upd.show_wait(0, QString(), QString());
}
