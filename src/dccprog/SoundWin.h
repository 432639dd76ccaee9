#pragma once
// The SUSI sound window: identifies the maker's decoder that carries a SUSI sound module, reads and
// writes the module's CVs by module and bank, backs them up to and restores them from *.scv files,
// uploads sound files into the module and writes the decoder's CV block back on closing.
//
// Its first activation per opening is one tester job (identification with the CV and name blocks, module
// CV 897, bank CV 1021); SoundDatenGeladen is reset there, so a failed identification never writes an
// earlier image back. Read and write act only for CV 897..1024 (the SUSI module's CVs) and values 0..255; while
// typing, an address below 900 or past 1024 and a value past 255 are marked. A close runs the closing
// once: the CV block goes back (Decoder::write_cv_block; after a failure Decoder::close_anyway asks, and
// "Nein" keeps the window), then the main window comes back with power on and speed 0. Backups go through
// a temporary file; a restore reads the whole file before it sends. The upload (SoundUpload.cpp) is one
// tester job; choosing a sound file erases the macro table.
#include "platform/ControlTable.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/UpDown.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class Program;

class SoundWin : public plat::Form {
public:
    explicit SoundWin(Program& prg);
    ~SoundWin() override;

    // ---- frame "Lokdecoder:" ----
    plat::Frame* LokFrame = nullptr;
    plat::Label* BootVerLbl = nullptr;
    plat::Label* ArtNrLbl = nullptr;
    plat::Label* DatumLbl = nullptr;
    plat::Label* CV7_Label = nullptr;
    plat::Label* SerienrLbl = nullptr;
    plat::Label* LoknameLbl = nullptr;

    // ---- frame "SUSI - CV Programmierung: " ----
    plat::Frame* ProgFrame = nullptr;
    plat::ComboBox* SusiBankCombo = nullptr;
    plat::ControlArray<plat::OptionButton>* SusiNrOpt = nullptr;  // index 0..2 = module 1..3
    plat::CommandButton* CVS_Load_But = nullptr;
    plat::CommandButton* CVS_Save_But = nullptr;
    plat::TextBox* CVAdrTxt = nullptr;
    plat::UpDown* UpDownCVAdr = nullptr;
    plat::TextBox* CVValTxt = nullptr;
    plat::UpDown* UpDownCVVal = nullptr;
    plat::ControlArray<plat::CheckBox>* CV_Bit = nullptr;  // index = bit
    plat::CommandButton* ReadCvBut = nullptr;
    plat::CommandButton* WriteCvBut = nullptr;

    // ---- sound upload ----
    plat::CommandButton* SusiLoadSndBut = nullptr;
    plat::Label* SoundFileLbl = nullptr;
    plat::Label* SoundInfoLbl = nullptr;

    // Every control of the window, made from its table.
    plat::ControlTable controls;

    // ---- window state ----
    int SusiModulNr = 0;             // 0 none, 1..3
    bool SoundDatenGeladen = false;  // this opening's identification succeeded
    bool SoundWinBeendet = false;    // this opening's closing work is done
    bool SoundWinInit = false;       // false: the next activation is the first of an opening
    QString ScvFile;                 // last backup file, preset into both dialogs
    QString SoundFile;               // last sound file, preset into the upload's dialog

    static constexpr int kFirstCv = 897, kLastCv = 1024;
    static constexpr int kModulCv = 897, kBankCv = 1021, kProbeCv = 901;
    static constexpr int kModulCvs = 40;

    // index = CV number - 1; the value 0..255 or -1 when no attempt was confirmed.
    int read_susi_cv(int index);
    // 0: identified and both blocks read; else the failing code.
    int DecoderProgMode();

    // A restore file checked whole: the pairs in file order, or nothing when it is damaged.
    static std::optional<std::vector<std::pair<int, int>>> read_scv(const QString& path);
    // The backup lines of a module: CV 897, CV 1021, then the module's 40 CVs.
    static QStringList scv_lines(const std::vector<std::pair<int, int>>& pairs);

    // ---- handlers ----
    void Form_Activate() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;
    void Form_KeyUp(int& keyCode, int shift) override;
    void CV_Bit_Click(int index);
    void CVAdrTxt_Change();
    void CVValTxt_Change();
    void ReadCvBut_Click();
    void WriteCvBut_Click();
    void SusiNrOpt_Click(int index);
    void SusiBankCombo_Click();
    void SusiBankCombo_Change();
    void CVS_Save_But_Click();
    void CVS_Load_But_Click();
    void SusiLoadSndBut_Click();  // the sound upload (SoundUpload.cpp)

private:
    Program& prg_;
    bool bitsEcho_ = false;   // the bit boxes are being set from the value box
    bool valueEcho_ = false;  // the value box is being set from the bit boxes
    bool restoringModule_ = false;  // a refused module click is being undone
    bool restoringBank_ = false;    // a refused bank choice is being undone
    int bankInEffect_ = -1;         // the list entry last written to the module (-1: none)

    void build();
    void first_activation();
    // False when the user kept the window after a failed write-back.
    bool closing();
    void back_to_main();
    void show_identification();
    // The number of a box when it holds digits only within lo..hi.
    static bool box_number(const plat::TextBox& box, int lo, int hi, int& out);
    // The upload's steps once the file is chosen; false ends it early.
    void upload(const QString& file, long length);
    void show_sound_file(const QString& file, long length);  // "Sound File:" name and length
};
