#pragma once
// The CV editor window: opens on an identified decoder of the maker, reads its CV, loco-name and
// function-mapping blocks through the bootloader, shows type, name, serial number, production date
// and versions, writes the blocks back on closing or on command, and runs the firmware update.
//
// Files: CVWin.cpp builds the window (a plat::ControlTable; the pages add their rows to it) and holds the
// handlers without traffic; CVWinDecoder.cpp the read, the close with its write-back and the write
// command; CVWinUpdate.cpp the firmware update; CVWinFill.cpp, CVWinCollect.cpp and CVWinChecks.cpp the
// image into the controls, back, and the value checks; CVWinFiles.cpp the *.cv files. Formular holds the
// blocks and flags that other windows share.
// The read, write-back, close and update each hold the tester job for their whole run. Close, write and
// save run the value check first and write nothing while a value is bad. A failed block write is never
// taken for written: no data block is written after one that failed, but the CV block is written again
// last when entering the bootloader again during the name or mapping block set its CV254..CV256, even
// after a failure there. The close asks Decoder::close_anyway, naming every block the decoder now holds
// empty (Decoder::block_empty). The editor is the main window's child (plat::ShowChild); back_to_main
// only hides it, and every close and the rescue end through it.
#include "link/BlockArray.h"
#include "platform/ControlTable.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "update/Decoder.h"

#include <QString>

#include <array>
#include <memory>

class Program;

class CVWin : public plat::Form {
public:
    explicit CVWin(Program& prg);
    ~CVWin() override;

    // ---- controls (made by the window's control table) ----
    plat::TabControl* CVTab = nullptr;  // pages 0 "Adressen/Einst." to 6 "Servo"
    plat::TextBox* Loknametxt = nullptr;
    plat::TextBox* KomTxt = nullptr;
    plat::Label* Label6 = nullptr;  // "Software-Ver:"; a click switches the article-number check of the update
    plat::Label* CV7_Label = nullptr;
    plat::Label* SerienrLbl = nullptr;
    plat::Label* DatumLbl = nullptr;
    plat::Label* BootVerLbl = nullptr;
    plat::CommandButton* ErwFctMappBut = nullptr;
    plat::CommandButton* FahrstKennlinieBut = nullptr;
    plat::CommandButton* ChgPWMBut = nullptr;
    // Every control of the window, by name and index; the pages' rows are in CVWinTable.h.
    plat::ControlTable& controls() { return table_; }
    // A control of the table: element `index` of an array, or the single control (index -1). An unknown
    // one is a programming error and gives an inert stand-in.
    template <class T>
    T& ctl(const QString& name, int index = -1) {
        if (index < 0) return *table_.get<T>(name);
        return table_.array<T>(name).at(index);
    }

    // ---- the pages' controls most code reaches by name ----
    plat::TextBox& CV_Txt(int cv) { return CV_TxtArray()(cv); }
    plat::ControlArray<plat::TextBox>& CV_TxtArray() { return table_.array<plat::TextBox>(QStringLiteral("CV_Txt")); }
    std::array<plat::ControlArray<plat::CheckBox>*, 11> CV_BitChk{};  // CV_Bit0_Chk..CV_Bit10_Chk, index = CV 33..46
    plat::ControlArray<plat::CheckBox>* CV100_Bit_Chk = nullptr;   // shift boxes of rows 33..38
    plat::ControlArray<plat::CheckBox>* CV101_Bit_Chk = nullptr;   // shift boxes of rows 39..46
    plat::ControlArray<plat::Shape>* BitDefShape100 = nullptr;
    plat::ControlArray<plat::Shape>* BitDefShape101 = nullptr;
    plat::ControlArray<plat::Shape>* CV30_Bit_Shape = nullptr;
    plat::ControlArray<plat::CheckBox>* CV17x_Bit7_Chk = nullptr;
    plat::ControlArray<plat::OptionButton>* CV96_opt = nullptr;
    plat::ControlArray<plat::OptionButton>* CV102_Bit01_Opt = nullptr;
    plat::ControlArray<plat::OptionButton>* S1_OutOpt = nullptr;   // 32 x (servo - 1) + output
    plat::CheckBox* DecSperreChk = nullptr;
    plat::CheckBox* ZugseitigeBel_Chk = nullptr;
    plat::CheckBox* Rangiertango_Chk = nullptr;
    plat::CheckBox* Rauch_Chk = nullptr;
    plat::CheckBox* ErrClrChk = nullptr;
    plat::CheckBox* CV182_Bit7_Chk = nullptr;
    plat::CommandButton* Fehler_löschen_But = nullptr;
    plat::ComboBox *CV148Combo = nullptr, *CV149Combo = nullptr;
    plat::ComboBox *BelVorneCombo = nullptr, *BelHintenCombo = nullptr, *FktvorneCombo = nullptr,
                   *FkthintenCombo = nullptr;
    plat::ComboBox *AusgangRauchCombo = nullptr, *AnfahrRauchCombo = nullptr;
    plat::ComboBox *FeuerRythCombo = nullptr, *FeuerHellCombo = nullptr;
    std::array<plat::ComboBox*, 8> CV17xCombo{};  // CV170Combo..CV177Combo
    std::array<plat::ComboBox*, 4> CV19xCombo{};  // CV191_Combo..CV194_Combo
    plat::ComboBox *Servo1FktCombo = nullptr, *Servo2FktCombo = nullptr;
    plat::ComboBox *CV166_G_Combo = nullptr, *CV167_G_Combo = nullptr, *CV216_G_Combo = nullptr,
                   *CV217_G_Combo = nullptr;
    plat::Frame *Analogbetrieb_Optionen_Frame = nullptr, *Analogbetrieb_Frame = nullptr;
    plat::Frame *GDec_zusatzFkt_Frame = nullptr, *ServoFrame_N_H0 = nullptr, *ServoFrame_G = nullptr;
    plat::Frame *GDec_ServoNFM_Frame = nullptr, *GDec_ServoerwFM_Frame = nullptr, *FctMapEinfachFrame = nullptr;
    plat::TabControl* SSTab1 = nullptr;

    // ---- menus ----
    std::unique_ptr<plat::Menu> DateiMenu, OeffnenMenu, SpeichernMenu, BeendenMenu;
    std::unique_ptr<plat::Menu> DecMenu, AusDecMenu, ZumDecMenu;
    std::unique_ptr<plat::Menu> IntMenu, Bearbeiten;
    std::unique_ptr<plat::Menu> UpdMenu, Upd_ausf_Menu;
    std::unique_ptr<plat::Menu> HiMenu, HilfeMenu;

    // ---- window state ----
    bool Beendet = false;      // the editor has been closed, or a failed read asks for the close
    bool DatenGeladen = false; // the blocks were read successfully
    bool CVFehler = false;     // the last value check found bad values
    std::array<int, 257> CVErr{};  // 1: the box of that CV holds a bad value
    QString FehlerCVs;             // the marked CVs, "1, 17"

    // ---- handlers ----
    void Form_Activate() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;
    void Form_KeyUp(int& keyCode, int shift) override;
    void AusDecMenu_Click();
    void BeendenMenu_Click();
    void ZumDecMenu_Click();
    void OeffnenMenu_Click();
    void SpeichernMenu_Click();
    void ErwFctMappBut_Click();
    void FahrstKennlinieBut_Click();
    void ChgPWMBut_Click();
    void Bearbeiten_Click();
    void HilfeMenu_Click();
    void Loknametxt_Change();
    void Upd_ausf_Menu_Click();
    void Label6_Click();
    void CV100_Bit_Chk_Click(int index);
    void CV101_Bit_Chk_Click(int index);
    void CV96_opt_Click(int index);

    // ---- the simple function-mapping grid (rows = CV 33..46, columns 0..10) ----
    // Ticks move three columns up (lower eight to upper eight) or down; columns leaving the eight are cleared.
    void shiftup(int Zeile);
    void shiftdown(int Zeile);
    plat::CheckBox& gridBox(int row, int column) { return CV_BitChk[static_cast<std::size_t>(column)]->at(row); }
    // Shows the feature group (cvpage::Fm1, Fm2, Fm3) or hides it: Visible of every control of the group.
    void showFeatureGroup(int group, bool visible);

    // ---- value checks and interlocks ----
    // The value check of box CV_Txt(Index): red and marked in CVErr when bad, black and cleared when not.
    void CV_Txt_Change(int Index);
    // The error display grey again and "Err Clr" ticked, so the next write clears the decoder's errors.
    void Fehler_löschen_But_Click();
    void CV27_Bit_Chk_Click(int Index);
    void CV50_Bit_Chk_Click(int Index);
    void DecSperreChk_Click();
    void Rangiertango_Chk_Click();
    void Rauch_Chk_Click();
    void ZugseitigeBel_Chk_Click();
    // The combo boxes that keep a selected entry while the user types into them.
    static const QStringList& checkedCombos();

    // ---- the pages and the image ----
    // Fills the editor's controls from a CV image (element n = CV n) and lays the window out for the
    // identified decoder type. Changes the image only where CV107 or CV108 is 0 (both become 0).
    void cv_to_cvwin(BlockArray& image);
    // Collects the editor's controls into a CV image.
    void cvwin_to_cv(BlockArray& image);
    // True when a box holds a bad value; sets FehlerCVs and CVFehler.
    bool check_cv_err();
    // The page the editor shows (0..6).
    int currentPage() const;
    void showPage(int page);

    // The editor hidden, which gives the main window and its frames back (MainWin::show_cv_editor); also
    // the rescue's ending.
    void back_to_main();

    // ---- the name block (the header texts are decoderinfo's) ----
    // Puts a loco name into entries 5..20 of a name block: at most 16 characters, trailing blanks as 0,
    // characters outside Windows-1252 as "?".
    static void build_name_block(const QString& name, BlockArray& lokName);

    // The warning before an update, line by line.
    static QString update_warning();

private:
    void buildControls();
    void buildMenus();
    void bindPageControls();
    // Sets a CV box's text; when it is unchanged the value check runs all the same.
    void setCvText(int cv, const QString& text);
    // The plain bindings of the page table: control `name`(index) from its row's CV and bit.
    void fillBound(const BlockArray& cv, const QString& name, int index);
    void fillCombos(BlockArray& cv);
    void fillMappingGrid(const BlockArray& cv);
    void fillServos(const BlockArray& cv);
    void fillLayout();
    // Shift-box change of grid row `row`: marker, column enables, then the ticks move.
    void shiftRow(int row, bool upper);
    void markRow(int row, bool upper);

    // Reads identification and blocks; false (Beendet set) after the failure boxes and the rescue (or the
    // offer of a kept CV block). A CV block read empty, or of another decoder, while the
    // editor holds data keeps the editor and its values: false with Beendet unset.
    bool read_decoder();
    void show_read_data();
    // After a failed read the header names no decoder: no other decoder's name, versions, serial number or date.
    void clear_header();
    // Collects and writes the CV block, the name block when edited and the mapping block when applied,
    // stopping at the first block that did not reach the decoder; on failure it names every one of the
    // editor's blocks the decoder now lacks.
    struct WriteBack {
        bool failed = false;         // a block did not reach the decoder
        Decoder::EmptyBlocks empty;  // then: the editor's blocks the decoder now holds none of
    };
    WriteBack write_back();
    // The last step of every close: power on, throttle at 0.
    void after_close();
    // Shows the value-check error box when bad values are marked; true then.
    bool refuse_bad_values();
    // Wires the value checks, interlocks and combo handlers to the pages' controls.
    void wireChecks();
    // The check boxes and option pairs the page table binds to one bit of a CV.
    void collect_plain_bits(BlockArray& cv);

    Program& prg_;
    plat::ControlTable table_{this};
    std::array<plat::OptionGroup, 4> servoGroups_;  // S1_OutOpt, one group per servo
};
