// The service panel: its layout, the flash image and update-file maker, and the compare functions.
// The tester commands are in MainWinServicePanelBoot.cpp.
#include "update/MainWinServicePanel.h"

#include "app/HelpContexts.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "link/TesterJob.h"
#include "platform/BoxMark.h"
#include "platform/TextFile.h"
#include "platform/VbText.h"
#include "update/Decoder.h"
#include "update/FlashLayout.h"
#include "update/FlashMaker.h"
#include "update/Update.h"

#include <QDate>
#include <QDir>

#include <vector>

namespace {

using plat::ControlRow;
using plat::Kind;

// The panel frame's control name, and the default parent of the button helper; buildServicePanel
// looks the frame up by the same string.
const QString kPanel = QStringLiteral("ServicePanelFrame");

// Columns and rows of the panel, in twips inside its frame.
constexpr int kRow = 390, kTop = 240, kH = 360;
// Rows lie 390 twips apart from 240 down: row(0) = 240, row(3) = 240 + 3 × 390 = 1410. A control
// 360 high leaves 30 twips between rows.
constexpr int row(int r) { return kTop + r * kRow; }

std::vector<ControlRow> panelRows(const QRect& area) {
    // Buttons go into the panel frame unless `in` names another; those in IduFrame take their rows
    // inside that frame, so row(0) there is 240 below the frame's top.
    const auto button = [](const char* name, const char* caption, int left, int r, int width, const QString& in = kPanel) {
        return ControlRow{.kind = Kind::CommandButton, .name = name, .in = in, .at = {left, row(r), width, kH},
                          .caption = QString::fromUtf8(caption)};
    };
    // Options sit at a fixed top of 300 inside their own frame, one row high; only left and width
    // vary.
    const auto option = [](const char* name, int index, const char* caption, const char* in, int left, int width) {
        return ControlRow{.kind = Kind::OptionButton, .name = name, .index = index, .in = in,
                          .at = {left, 300, width, 300}, .caption = QString::fromUtf8(caption)};
    };
    // Labels are moved 60 twips down from the given top: a label at row(0) = 240 lands at 300.
    const auto label = [](const char* name, const char* caption, const QString& in, int left, int top, int width) {
        return ControlRow{.kind = Kind::Label, .name = name, .in = in, .at = {left, top + 60, width, 255},
                          .caption = QString::fromUtf8(caption)};
    };
    // Columns c3, c4 and c5 are 2160 apart, so buttons of width w = 2040 leave 120 between them.
    constexpr int c1 = 120, c2 = 2040, c3 = 6300, c4 = 8460, c5 = 10620, c6 = 12780, w = 2040;
    // The frame fills all of `area`; the list box takes what is left right of c6 less a 120
    // margin, and reaches from row(1) to 30 above row(5).
    return {
        {.kind = Kind::Frame, .name = kPanel, .at = {area.x(), area.y(), area.width(), area.height()}},
        button("ClrBufBut", "Lösche Buffer", c1, 0, 1800),
        {.kind = Kind::Frame, .name = "FlashFrame", .in = kPanel, .at = {c1, row(1) - 60, 1800, 720}, .caption = "Flash"},
        option("FlashOpt", 0, "32K", "FlashFrame", 120, 780),
        option("FlashOpt", 1, "64K", "FlashFrame", 960, 780),
        button("CompCVBut", "Compare CV", c1, 3, 1800),
        button("CompFileBut", "Compare Readfile", c1, 4, 1800),

        {.kind = Kind::Frame, .name = "IduFrame", .in = kPanel, .at = {c2, 60, 4140, 1200}, .caption = "IDU File:"},
        label("IduMainLbl", "Main:", "IduFrame", 120, 300, 600),
        button("LoadHexFile", "Make IDU - File", 720, 0, 1620, "IduFrame"),
        button("LoadIduFileBut", "Load IDU - File", 2400, 0, 1620, "IduFrame"),
        label("IduBootLbl", "Boot:", "IduFrame", 120, 300 + kRow + 30, 600),
        {.kind = Kind::CommandButton, .name = "MakeBootIduCmd", .in = "IduFrame", .at = {720, row(1) + 30, 1620, kH},
         .caption = "Make IDU - File"},
        {.kind = Kind::Frame, .name = "BoosterFrame", .in = kPanel, .at = {c2, row(3) - 60, 4140, 780},
         .caption = "Ausgabe Programmer:"},
        option("OPModOpt", 0, "DCC", "BoosterFrame", 120, 900),
        option("OPModOpt", 1, "TX57 normal", "BoosterFrame", 1080, 1560),
        option("OPModOpt", 2, "TX57 inv", "BoosterFrame", 2760, 1260),

        button("JumpBootBut", "Jump to Bootloader", c3, 0, w),
        button("Reset_But", "Reset", c3, 1, w),
        button("ACK_But", "Erzeuge  ACK", c3, 2, w),
        button("VerBut", "Version Bootloader", c3, 3, w),
        button("WriteCvTx57But", "Enter Bootloader", c3, 4, w),
        button("TestBut", "Teste Übertragung", c4, 0, w),
        button("ChkSumBut", "Checksumme", c4, 1, w),
        button("Command1", "Schreibe Block 62", c4, 2, w),
        button("WriteBlkBut", "Schreibe Block", c4, 3, w),
        button("PrgBut", "Programmieren", c5, 0, w),
        button("Prog_boot_but", "Prog. Bootloader 64K", c5, 1, w),
        button("ReadAllBut", "Lese alle Blöcke", c5, 2, w),
        button("ReadBlkBut", "Lese Block", c5, 3, w),
        button("ClrBlckBut", "Lösche Block", c5, 4, w),

        label("BlNrLbl", "BlockNr.:", kPanel, c6, row(0), 960),
        {.kind = Kind::TextBox, .name = "BlNrTxt", .in = kPanel, .at = {c6 + 1020, row(0), 720, kH}, .caption = "0"},
        label("BlNrHintLbl", "500 = alle", kPanel, c6 + 1860, row(0), 1320),
        {.kind = Kind::ListBox, .name = "List", .in = kPanel, .at = {c6, row(1), area.width() - c6 - 120, row(5) - row(1) - 30}},
    };
}

}  // namespace

MainWinServicePanel::MainWinServicePanel(Program& prg, ::MainWin& win) : MainWinPart(prg, win) {}
MainWinServicePanel::~MainWinServicePanel() = default;

void MainWinServicePanel::buildServicePanel(plat::Form& form, const QRect& area) {
    // Everything below looks controls up by name in this table, so it must be built before any get
    // or array call.
    table_ = std::make_unique<plat::ControlTable>(&form);
    auto rows = panelRows(area);
    // F1 anywhere in the panel opens its page.
    for (auto& r : rows) r.help = helpctx::ServicePanel.context;
    table_->build(rows);
    auto& t = *table_;
    const auto button = [&t](const char* name) { return t.get<plat::CommandButton>(QString::fromLatin1(name)); };
    ServicePanelFrame = t.get<plat::Frame>(kPanel);
    ClrBufBut = button("ClrBufBut");
    // One name, several controls: FlashOpt holds indexes 0 and 1, OPModOpt 0 to 2, and their Click
    // hands over the index.
    FlashOpt = &t.array<plat::OptionButton>(QStringLiteral("FlashOpt"));
    LoadHexFile = button("LoadHexFile");
    MakeBootIduCmd = button("MakeBootIduCmd");
    CompCVBut = button("CompCVBut");
    CompFileBut = button("CompFileBut");
    OPModOpt = &t.array<plat::OptionButton>(QStringLiteral("OPModOpt"));
    JumpBootBut = button("JumpBootBut");
    Reset_But = button("Reset_But");
    ACK_But = button("ACK_But");
    VerBut = button("VerBut");
    WriteCvTx57But = button("WriteCvTx57But");
    TestBut = button("TestBut");
    ChkSumBut = button("ChkSumBut");
    Command1 = button("Command1");
    WriteBlkBut = button("WriteBlkBut");
    PrgBut = button("PrgBut");
    Prog_boot_but = button("Prog_boot_but");
    ReadAllBut = button("ReadAllBut");
    ReadBlkBut = button("ReadBlkBut");
    ClrBlckBut = button("ClrBlckBut");
    BlNrTxt = t.get<plat::TextBox>(QStringLiteral("BlNrTxt"));
    // block_number marks this box when its text is no block number.
    plat::unmarkOnChange(*BlNrTxt);
    List = t.get<plat::ListBox>(QStringLiteral("List"));

    // "Load IDU - File" stands in this panel; its handler belongs to the menus' part.
    auto& mw = win();
    // The button is kept on the main window, not the panel, and its click goes to the main
    // window's handler.
    mw.LoadIduFileBut = button("LoadIduFileBut");
    mw.LoadIduFileBut->Click = [&mw] { mw.LoadIduFileBut_Click(); };

    ClrBufBut->Click = [this] { ClrBufBut_Click(); };
    FlashOpt->Click = [this](int i) { FlashOpt_Click(i); };
    LoadHexFile->Click = [this] { LoadHexFile_Click(); };
    MakeBootIduCmd->Click = [this] { MakeBootIduCmd_Click(); };
    CompCVBut->Click = [this] { CompCVBut_Click(); };
    CompFileBut->Click = [this] { CompFileBut_Click(); };
    OPModOpt->Click = [this](int i) { OPModOpt_Click(i); };
    JumpBootBut->Click = [this] { JumpBootBut_Click(); };
    Reset_But->Click = [this] { Reset_But_Click(); };
    ACK_But->Click = [this] { ACK_But_Click(); };
    VerBut->Click = [this] { VerBut_Click(); };
    WriteCvTx57But->Click = [this] { WriteCvTx57But_Click(); };
    TestBut->Click = [this] { TestBut_Click(); };
    ChkSumBut->Click = [this] { ChkSumBut_Click(); };
    Command1->Click = [this] { Command1_Click(); };
    WriteBlkBut->Click = [this] { WriteBlkBut_Click(); };
    PrgBut->Click = [this] { PrgBut_Click(); };
    Prog_boot_but->Click = [this] { Prog_boot_but_Click(); };
    ReadAllBut->Click = [this] { ReadAllBut_Click(); };
    ReadBlkBut->Click = [this] { ReadBlkBut_Click(); };
    ClrBlckBut->Click = [this] { ClrBlckBut_Click(); };
}

QString MainWinServicePanel::dump_dir() {
    // Unset or empty, the variable gives way to the system's temporary folder.
    QString dir = qEnvironmentVariable("KORVALIN_DUMP_DIR");
    if (dir.isEmpty()) dir = QDir::tempPath();
    // Creates the folder and any missing parents; the result is not checked here.
    QDir().mkpath(dir);
    return dir;
}

bool MainWinServicePanel::block_number(int& n, bool all) {
    const QString text = BlNrTxt->Text();
    int v = 0;
    // Three digits at most: "0500" does not say "every block".
    const bool ok = plat::WholeNumberIn(text, plat::Digits::Decimal, 0, all ? 500 : 255, v, 3) && (v <= 255 || v == 500);
    plat::markBox(*BlNrTxt, !ok);
    if (ok) n = v;
    return ok;
}

// Time since start_, which the timed handlers set just before their transfer begins.
double MainWinServicePanel::elapsed() const { return prg_.pump().now() - start_; }

// ---- flash image and update files ----------------------------------------------------------------

void MainWinServicePanel::clear_flash_size() {
    // Clears both options, so neither flash size shows as chosen.
    for (int i : FlashOpt->indexes()) FlashOpt->at(i).setValue(false);
}

void MainWinServicePanel::ClrBufBut_Click() {
    // A running transfer reads the image: it is not changed under it.
    TesterJob job(prg_);
    if (!job) return;
    // Erases as many blocks as the block count last chosen by FlashOpt_Click.
    flashmaker::erase_blocks(prg_.Update().FlashImage, prg_.Decoder().BlockAnzahl);
}

void MainWinServicePanel::FlashOpt_Click(int index) {
    TesterJob job(prg_);
    if (!job) return;
    const int blocks = flashmaker::blocks_for_option(index);
    // blocks_for_option gives 0 for an index it does not know; block count and text then stay as
    // they were.
    if (blocks == 0) return;
    prg_.Decoder().BlockAnzahl = blocks;
    win().AusgTxt->setText(flashmaker::block_count_text(blocks));
}

bool MainWinServicePanel::loadHex(HexUse use, QString& hexPath) {
    const int blocks = prg_.Decoder().BlockAnzahl;
    // A block count that flashlayout::of_blocks does not know stops here, before any dialog opens.
    if (!flashlayout::of_blocks(blocks)) {
        prg_.MsgBox(QStringLiteral("Blockanzahl falsch!"), plat::vbOKOnly,
                    QStringLiteral("Blockanzahl auf 32k oder 64k einstellen!"));
        return false;
    }
    // lastFile_ presets this dialog and is shared with the compare dialogs, so each of them opens
    // at the file chosen last in any of them.
    const auto chosen = prg_.dialogs().ChooseOpen(QStringLiteral("Load HexFile"), QStringLiteral("HexFile |*.HEX"), lastFile_);
    if (!chosen) return false;  // a cancel touches nothing
    hexPath = *chosen;
    // Kept and shown even when the load below fails.
    lastFile_ = hexPath;
    auto& mw = win();
    mw.HexFileTxt->setText(hexPath);
    // All or nothing: a file that does not read to its end leaves the image as it was, silently.
    if (flashmaker::load_hex_file(hexPath, prg_.Update().FlashImage) != flashmaker::HexRead::Loaded) return false;
    // App and Boot loads show the same text; only BootOnly, from load_boot_hex, shows the boot
    // text.
    mw.AusgTxt->setText(use == HexUse::BootOnly ? QStringLiteral("Boot-Hex - File geladen")
                                                : QStringLiteral("Hex - File geladen"));
    return true;
}

void MainWinServicePanel::makeIdu(HexUse use) {
    // The job lasts through the dialog, the load and the write, so nothing else uses the tester or
    // the image meanwhile.
    TesterJob job(prg_);
    if (!job) return;
    QString hexPath;
    if (!loadHex(use, hexPath)) return;
    const auto& image = prg_.Update().FlashImage;
    const int blocks = prg_.Decoder().BlockAnzahl;
    // Today's date is handed to both makers, which put it into the file's bytes.
    const QDate today = QDate::currentDate();
    // makeIdu is called only with App or Boot, so BootOnly never reaches this choice.
    const QByteArray bytes = use == HexUse::App ? flashmaker::app_idu_bytes(image, blocks, today, hexPath)
                                                : flashmaker::boot_idu_bytes(image, blocks, today, hexPath);
    // A file that cannot be written ends silently; an old update file stays whole.
    flashmaker::write_idu_file(hexPath, bytes);
}

void MainWinServicePanel::LoadHexFile_Click() { makeIdu(HexUse::App); }

void MainWinServicePanel::MakeBootIduCmd_Click() { makeIdu(HexUse::Boot); }

// Loads into the flash image and makes no update file; the path is not needed.
bool MainWinServicePanel::load_boot_hex() {
    QString hexPath;
    return loadHex(HexUse::BootOnly, hexPath);
}

// ---- compare functions ---------------------------------------------------------------------------

void MainWinServicePanel::CompCVBut_Click() {
    // Only a check, not a TesterJob: the compare touches no tester, only files and arrays.
    if (prg_.Jobs().running()) return;  // its dialog would open inside a running job's wait
    const auto chosen = prg_.dialogs().ChooseOpen(QStringLiteral("Load ReadFile"), QStringLiteral("TextFile |*.txt"), lastFile_);
    if (!chosen) return;
    lastFile_ = *chosen;
    win().HexFileTxt->setText(*chosen);
    QStringList lines;
    if (!plat::ReadLines(*chosen, lines)) return;
    // Compared against ReadFileImage, which holds the read-out last loaded by "Compare Readfile",
    // or zeros before any.
    comparefiles::read_cv_listing(lines, CVTextWerte);
    // Whether the dump was written is not checked; nothing is shown either way.
    plat::WriteLinesAtomic(dump_dir() + QStringLiteral("/debug_cv.txt"),
                           comparefiles::compare_cv_lines(CVTextWerte, ReadFileImage));
}

void MainWinServicePanel::CompFileBut_Click() {
    if (prg_.Jobs().running()) return;  // its dialog would open inside a running job's wait
    const auto chosen = prg_.dialogs().ChooseOpen(QStringLiteral("Load ReadFile"), QStringLiteral("TextFile |*.txt"), lastFile_);
    if (!chosen) return;
    lastFile_ = *chosen;
    auto& mw = win();
    mw.HexFileTxt->setText(*chosen);
    QStringList lines;
    if (!plat::ReadLines(*chosen, lines)) return;
    // Overwrites ReadFileImage, which "Compare CV" also reads afterwards.
    comparefiles::read_readout(lines, ReadFileImage);
    mw.AusgTxt->setText(QStringLiteral("Readout - File geladen"));
    const QString dir = dump_dir();
    plat::ReplaceFileAtomic(dir + QStringLiteral("/debug_buffer2.txt"), comparefiles::hex_dump(ReadFileImage));
    // DiffImage is rebuilt from the current flash image and this read-out each time.
    comparefiles::diff_image(prg_.Update().FlashImage, ReadFileImage, DiffImage);
    plat::ReplaceFileAtomic(dir + QStringLiteral("/debug_comp.txt"), comparefiles::hex_dump(DiffImage));
}
