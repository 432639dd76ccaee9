#pragma once
// The DCC programming window: programs any DCC decoder on the programming track through its standard
// CVs and CV29 bits, single CVs, the user CV table and the manufacturer data CV 261 to 272. Every value
// lives in the module's CV image (DCC_Prog_Modul::CVWert); closing the window only hides it.
//
// Every transfer button checks all the boxes its transfer uses and sends nothing when one fails. Nothing
// the user did not give is written: an empty or "-" box or marked row leaves its CV out, and the closing
// status line names it. The table's handlers and file menus are in DCCProgTable.cpp; rows move only after
// an edit in progress has ended (end_edit). While a transfer runs, "Herstellungsdaten", the menus, the
// list box and the close box do nothing.
#include "platform/ControlTable.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Grid.h"

#include <memory>
#include <vector>

class Program;
class DCC_Prog_Modul;

class DCCProg : public plat::Form {
public:
    explicit DCCProg(Program& prg);
    ~DCCProg() override;

    // ---- standard CVs ----
    plat::ControlArray<plat::TextBox>* CVTxt = nullptr;  // index = CV 1..6
    plat::Label* CV7Lbl = nullptr;
    plat::Label* CV8Lbl = nullptr;
    plat::ControlArray<plat::CheckBox>* CV29Bit = nullptr;  // index = bit
    plat::CommandButton* DecRdCVBut = nullptr;
    plat::CommandButton* DecWrCVBut = nullptr;

    // ---- single CV ----
    plat::TextBox* CVAdrTxt = nullptr;
    plat::TextBox* CVValTxt = nullptr;
    plat::ControlArray<plat::CheckBox>* CVBit = nullptr;  // index = bit
    plat::CommandButton* RDCVBut = nullptr;
    plat::CommandButton* WRCVBut = nullptr;
    plat::ListBox* CVListe = nullptr;

    // ---- user CV table ----
    plat::Label* TabNameTxt = nullptr;
    plat::Grid* Tabelle = nullptr;
    plat::PictureBox* HakenPic = nullptr;  // the mark of a marked row
    plat::PictureBox* LeerPic = nullptr;   // the empty mark
    plat::CommandButton* DecRdUserList = nullptr;
    plat::CommandButton* DecWrUserList = nullptr;

    // ---- manufacturer data, abort, status ----
    plat::CommandButton* ReadRCData = nullptr;
    plat::Label* ReadRCDataLabel = nullptr;
    plat::CommandButton* Cancel = nullptr;
    plat::Label* DCCProgStat = nullptr;

    // Every control of the window, made from its table.
    plat::ControlTable controls;

    // ---- menus ----
    std::unique_ptr<plat::Menu> DateiMenu, NeuDecMenu, LoadMenu, SaveMenu, SaveAsMenu, DateiSep1, CVTabLoad,
        CVTabSave, DateiSep2, EndeMenu;
    std::unique_ptr<plat::Menu> OptMenu, SpeedTabMenu, OptSep, CVTabHeadMenu, CVTab_einf, CVTab_clr, CVTAB_Clrall;
    std::unique_ptr<plat::Menu> HilfeTopMenu, HilfeMenu;

    // ---- window state ----
    bool EchoSperre1 = false;  // the bit boxes write the value box
    bool EchoSperre2 = false;  // the value box writes the bit boxes
    // The user ticked or cleared a CV29 box since the boxes last showed the image: CV29 then has a value
    // even when it was never read.
    bool CV29Given = false;

    // ---- editing the table ----
    plat::Timer Timer_Tabelle;  // 200 ms: the edit cursor blinks while a value cell is edited
    QString EditBuf;            // the digits typed into the value cell being edited
    bool Editing = false;
    bool CursorPhase = false;
    int NewRowWait = 0;         // 1 while the new-row dialog is open
    // Rows a list file may add (a hostile file must not build a grid of millions of rows).
    static constexpr int MaxTableRows = 10000;

    // ---- the table, as the module and the transfers use it ----
    static constexpr int TableCols = 12;
    static constexpr int TableWidthPx = 467;
    int tableRows() const;
    QString tableText(int row, int col) const;
    void setTableText(int row, int col, const QString& text);
    // The value cell of a row in red (a value the decoder cannot take) or in the normal colour.
    void setTableValueColor(int row, bool error);
    // A row takes part in the table transfers when its column 1 is exactly one blank.
    bool row_marked(int row) const;
    // Column widths, heads and alignments; run on every activation.
    void layout_table();
    // Inserts the row of a CV, or replaces it, keeping the rows in ascending CV order.
    void NewRow(int cv, const QString& text);
    // Deletes a row; 0 or less (or past the last row) does nothing.
    void ClrRow(int row);
    // The value cell in edit was just shown again from the image: the edit goes on from that value.
    void edit_from_shown_value(int row);
    // The window's files: CVWert and the list path in a *.CV file; the table and its name in a *.LST
    // file. A save writes to `path`; false when it could not (a box has said so, the old file stays).
    bool save_cv(const QString& path);
    // False when the file could not be read or is no *.CV file (a box has said so).
    bool load_cv();
    void load_cvtab();
    bool save_cvtab(const QString& path);

    // ---- procedures and handlers ----
    // Checks one input box: red and the four single/standard transfer buttons off when it is not "-",
    // empty or digits only, or its number is above max.
    void check_val(plat::TextBox& box, double max);

    void Form_Activate() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_KeyUp(int& keyCode, int shift) override;

    void CVTxt_Change(int index);
    void CVAdrTxt_Change();
    void CVValTxt_Change();
    void CV29Bit_Click(int index);
    void CVBit_Click(int index);
    void CVListe_Click();
    void CVListe_Scroll();
    void RDCVBut_Click();
    void WRCVBut_Click();
    void DecRdCVBut_Click();
    void DecWrCVBut_Click();
    void DecRdUserList_Click();
    void DecWrUserList_Click();
    void ReadRCData_Click();
    void Cancel_Click();
    void NeuDecMenu_Click();
    void EndeMenu_Click();
    void HilfeMenu_Click();
    void LoadMenu_Click();
    void SaveMenu_Click();
    void SaveAsMenu_Click();
    void CVTabLoad_Click();
    void CVTabSave_Click();
    void SpeedTabMenu_Click();
    void CVTab_einf_Click();
    void CVTab_clr_Click();
    void CVTAB_Clrall_Click();

    void Tabelle_MouseDown(int button, int shift, float x, float y);
    void Tabelle_KeyDown(int& keyCode, int shift);
    void Tabelle_KeyPress(int& keyAscii);
    void Tabelle_KeyUp(int& keyCode, int shift);
    void Tabelle_EnterCell();
    void Tabelle_LeaveCell();
    void Timer_Tabelle_Timer();

    // The largest number of marked rows one table transfer can take (list positions 0..1000).
    static constexpr int MaxUserRows = 1001;

private:
    DCC_Prog_Modul& mod();
    // A tester job of the program is running: nothing may start another or change the CV image.
    bool jobRunning() const;
    // The single-CV transfer: read (false) or write (true) of CVAdrTxt.
    void single_cv(bool write);
    // Fills list 2 from the marked rows; false (nothing changed) when a row refuses the transfer. A
    // write's rows without a value ("-") stay in the list and are named in `leaveOut`.
    bool fill_user_list(bool write, std::vector<int>& leaveOut);
    // Rows are added or removed: the grid's own moves of the current cell start no edit.
    bool restructuring_ = false;
    void setRowCount(int rows);
    void setMark(int row, bool marked);
    void markAll(bool marked);
    // Leaves edit mode as leaving the cell does (before rows move under it).
    void end_edit();
    // "DCC Programmierung - Datei: name", or the plain caption without a file.
    void fileCaption(const QString& path);
    // Writes a file through the one writer; a failure keeps the old file and says so.
    bool writeOrSay(const QString& path, const QStringList& lines);
    void build();
    void buildTable();
    void buildMenus();
    Program& prg_;
};
