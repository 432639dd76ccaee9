#pragma once
// The CV editor window: opens on an identified decoder of the maker, reads its CV, loco-name and
// function-mapping blocks through the bootloader, shows type, name, serial number, production date
// and versions, writes the blocks back on closing or on command, and runs the firmware update.
#include "link/LocoNet.h"
#include "platform/ControlTable.h"
#include "platform/Controls.h"
#include "platform/Form.h"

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
    // Every control of the window, by name; the pages' controls are added by their own code.
    plat::ControlTable& controls() { return table_; }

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
    // Fills the editor's controls from a CV image (element n = CV n).
    void cv_to_cvwin(const BlockArray& image);
    // Collects the editor's controls into a CV image.
    void cvwin_to_cv(BlockArray& image);
    // True when a box holds a bad value; sets FehlerCVs and CVFehler.
    bool check_cv_err();
    // The page the editor shows (0..6).
    int currentPage() const;
    void showPage(int page);

    // The editor hidden and the main window with its frames given back (also the rescue's ending).
    void back_to_main();

    // ---- texts of the header, from a CV image ----
    // "Brasselhof  12345", "Velk  1023" or "" by the manufacturer CV8.
    static QString Typtext(const BlockArray& cv);
    // CV268..CV265 as eight upper-case hex digits.
    static QString serial_text(const BlockArray& cv);
    // 1.1.2000 plus CV272..CV269 seconds, "dd.MM.yyyy HH:mm:ss", the date alone at midnight; "" when
    // the four CVs are not bytes.
    static QString production_date_text(const BlockArray& cv);
    // The loco name of a name block: entries 5..20 up to the first 0.
    static QString name_from_block(const BlockArray& lokName);
    // Puts a loco name into entries 5..20 of a name block: at most 16 characters, trailing blanks as 0,
    // characters outside Windows-1252 as "?".
    static void build_name_block(const QString& name, BlockArray& lokName);

    // The warning before an update, line by line.
    static QString update_warning();

private:
    void buildControls();
    void buildMenus();

    // Reads identification and blocks; false (Beendet set) after the failure boxes and the rescue.
    bool read_decoder();
    void show_read_data();
    // Collects and writes the CV block, the name block when edited and the mapping block when applied.
    // False at the first block that did not reach the decoder.
    bool write_back();
    // The last step of every close: power on, throttle at 0.
    void after_close();
    // Shows the value-check error box when bad values are marked; true then.
    bool refuse_bad_values();
    // Wires the value checks, interlocks and combo handlers to the pages' controls.
    void wireChecks();
    // The check boxes and option pairs the page table binds to one bit of a CV.
    void collect_plain_bits(BlockArray& cv);

    // The pages' controls by name.
    plat::TextBox& CV_Txt(int cv) { return table_.array<plat::TextBox>(QStringLiteral("CV_Txt"))(cv); }
    plat::CheckBox* checkBox(const QString& name) const { return table_.get<plat::CheckBox>(name); }
    plat::ComboBox* combo(const QString& name) const { return table_.get<plat::ComboBox>(name); }
    template <class T>
    plat::ControlArray<T>& arr(const QString& name) { return table_.array<T>(name); }

    Program& prg_;
    plat::ControlTable table_{this};
};
