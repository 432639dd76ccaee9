#pragma once
// The main window's service panel, below its normally visible part: the flash image and the update-file
// maker, single bootloader commands, block read, programming and erase, and the compare functions.
// Developer tools: nothing asks for confirmation; every control that talks to the tester is a tester job.
//
// Its controls are one plat::ControlTable in ServicePanelFrame, below the window's opening size (the user
// enlarges the window to reach it). MainWinServicePanel.cpp holds the layout, the HEX and update-file
// handlers and the compare functions; MainWinServicePanelBoot.cpp the tester commands. The handlers that
// change the image or the block count are tester jobs too, so no transfer sees its image change under
// it. "Schreibe Block" draws its values from prg.random(), which tests seed.
#include "app/MainWinPart.h"
#include "link/BlockArray.h"
#include "platform/ControlTable.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "update/CompareFiles.h"

#include <QRect>
#include <QString>

#include <array>
#include <memory>

class MainWinServicePanel : public MainWinPart {
public:
    MainWinServicePanel(Program& prg, ::MainWin& win);
    virtual ~MainWinServicePanel();
    // Creates the panel's controls on the main window inside `area` (twips).
    void buildServicePanel(plat::Form& form, const QRect& area);

    plat::Frame* ServicePanelFrame = nullptr;
    plat::CommandButton* ClrBufBut = nullptr;
    plat::ControlArray<plat::OptionButton>* FlashOpt = nullptr;  // 0 "32K", 1 "64K"
    plat::CommandButton* LoadHexFile = nullptr;
    plat::CommandButton* MakeBootIduCmd = nullptr;
    plat::CommandButton* CompCVBut = nullptr;
    plat::CommandButton* CompFileBut = nullptr;
    plat::ControlArray<plat::OptionButton>* OPModOpt = nullptr;  // 0 "DCC", 1 "TX57 normal", 2 "TX57 inv"
    plat::CommandButton* JumpBootBut = nullptr;
    plat::CommandButton* Reset_But = nullptr;
    plat::CommandButton* ACK_But = nullptr;
    plat::CommandButton* VerBut = nullptr;
    plat::CommandButton* WriteCvTx57But = nullptr;
    plat::CommandButton* TestBut = nullptr;
    plat::CommandButton* ChkSumBut = nullptr;
    plat::CommandButton* Command1 = nullptr;
    plat::CommandButton* WriteBlkBut = nullptr;
    plat::CommandButton* PrgBut = nullptr;
    plat::CommandButton* Prog_boot_but = nullptr;
    plat::CommandButton* ReadAllBut = nullptr;
    plat::CommandButton* ReadBlkBut = nullptr;
    plat::CommandButton* ClrBlckBut = nullptr;
    plat::TextBox* BlNrTxt = nullptr;
    plat::ListBox* List = nullptr;

    // Test values of the last "Schreibe Block", listed beside a block read back by "Lese Block".
    std::array<double, 521> TestBlock{};
    // Values by CV number from the CV listings read so far.
    comparefiles::CvValues CVTextWerte{};
    // The last flash read-out and its difference to the flash image.
    std::array<int, 65537> ReadFileImage{};
    std::array<int, 65537> DiffImage{};

    // ---- flash image and update files ----
    void ClrBufBut_Click();
    void FlashOpt_Click(int index);
    void LoadHexFile_Click();
    void MakeBootIduCmd_Click();
    // True only when a HEX file was read to its end into the image.
    bool load_boot_hex();
    // Start-up: no flash size chosen.
    void clear_flash_size();

    // ---- bootloader commands ----
    void JumpBootBut_Click();
    void Reset_But_Click();
    void ACK_But_Click();
    void VerBut_Click();
    void TestBut_Click();
    void ChkSumBut_Click();
    void WriteCvTx57But_Click();
    void Command1_Click();
    void WriteBlkBut_Click();

    // ---- block read, programming and erase ----
    void OPModOpt_Click(int index);
    void PrgBut_Click();
    void Prog_boot_but_Click();
    // Reads one block into buffer (entry k + 1 = block byte k); false after its error box.
    bool read_block(int block, BlockArray& buffer);
    void ReadAllBut_Click();
    void ReadBlkBut_Click();
    void ClrBlckBut_Click();

    // ---- compare functions ----
    void CompCVBut_Click();
    void CompFileBut_Click();

    // Where the panel's text dumps go: $KORVALIN_DUMP_DIR, else the system's temporary folder.
    static QString dump_dir();
    // The block number of BlNrTxt: a whole number 0..255 (or 500 where `all` allows it); the box is
    // marked when it holds none.
    bool block_number(int& n, bool all);

private:
    enum class HexUse { App, Boot, BootOnly };
    // The common start of the three HEX operations; true when the image holds a whole file.
    bool loadHex(HexUse use, QString& hexPath);
    void makeIdu(HexUse use);
    double elapsed() const;

    std::unique_ptr<plat::ControlTable> table_;
    QString lastFile_;  // the file chosen last in the panel's dialogs (the preset of the next one)
    double start_ = 0;
};
