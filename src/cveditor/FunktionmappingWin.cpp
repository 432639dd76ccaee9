// The extended function-mapping window.
#include "cveditor/FunktionmappingWin.h"

#include "app/HelpContexts.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "app/Start.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "update/Decoder.h"

namespace {

using plat::Kind;

// Controls of row r take indexes r * count + element, so each page's functions and outputs form
// one contiguous run of their arrays.
constexpr int kRows = FunktionmappingWin::Rows;
constexpr int kFns = FunktionmappingWin::Functions;
constexpr int kOuts = FunktionmappingWin::Outputs;

// Entry +m of row r.
constexpr int entry(int r, int m) { return r * 16 + m; }
// The entry (relative to the row) holding function n's must-be-on bit; must-be-off is six further.
constexpr int onEntry(int n) { return (n + 3) / 8 + 1; }
// Function n's on bit lies in entry onEntry(n) and its off bit six entries further on. For
// example, function 12 gives (12 + 3) / 8 + 1 = 2, so its on bit is at +2 and its off bit at +8.
// Functions 0..4 land in +1 and +7, which they share with the direction and drive bits.
constexpr int kOffShift = 6;
// Entry +1 carrying the bit means forward or moving, +7 means backward or standing, and neither
// means either.
constexpr int kDirBit = 0x80;    // +1 forward, +7 backward
constexpr int kDriveBit = 0x40;  // +1 moving, +7 standing

// Frames and columns of a tab, in twips.
constexpr int kCol = 240;  // a function column
// Each page's frames start at 120 and end at 11160, inside the 11400-twip tab control.
constexpr int kFrameW = 11040;

// Where output bit k stands, in twips from the frame's left: line 0 holds the outputs, the SUSI pins, the
// delays and shunting; line 1 the alternative PWM, the cross bit and the SUSI functions.
struct OutPlace {
    // line selects row 0 or row 1 of Frame3, and left and width give the cell whose centre holds
    // the check box.
    int line, left, width;
};
constexpr OutPlace outPlace(int k) {
    // Example: k = 3 (A4) starts at 1560 + 3 * 540 = 3180.
    if (k <= 7) return {0, 1560 + k * 540, 540};                // A1..A8 after the two A0 columns
    if (k <= 9) return {0, 120 + (k - 8) * 720, 720};           // A0 vorne, A0 hinten
    if (k <= 11) return {0, 5880 + (k - 10) * 900, 900};        // SUSI clock and data
    if (k <= 14) return {0, 7680 + (k - 12) * 600, 600};        // ABV..ABV3
    if (k == 15) return {0, 9480, 1080};                        // Rangiergang
    // Bits 16..23 are the alternative PWM of A0..A7, and outputCaption numbers them A0..A7 in the
    // same way.
    if (k <= 23) return {1, 120 + (k - 16) * 540, 540};         // alternative PWM of A0..A7
    if (k == 24) return {1, 4440, 900};                         // CROSS-Bit
    // Bits from 25 on are sf22 upward, so k = 28 starts at 5460 + 3 * 600 = 7260.
    return {1, 5460 + (k - 25) * 600, 600};                     // sf22..sf28
}

// Bits 10, 11 and 28 get their captions from their own label arrays in addRow, which setCaptions
// fills by decoder type. The text this function gives them is never shown.
QString outputCaption(int k) {
    if (k <= 7) return QStringLiteral("A%1").arg(k + 1);
    switch (k) {
    case 8: return QStringLiteral("A0 vorne");
    case 9: return QStringLiteral("A0 hinten");
    case 12: return QStringLiteral("ABV");
    case 13: return QStringLiteral("ABV2");
    case 14: return QStringLiteral("ABV3");
    case 15: return QStringLiteral("Rangiergang");
    case 24: return QStringLiteral("CROSS-Bit");
    default: break;
    }
    if (k >= 16 && k <= 23) return QStringLiteral("A%1").arg(k - 16);
    return QStringLiteral("sf%1").arg(22 + k - 25);
}

// The controls of tab r.
void addRow(std::vector<plat::ControlRow>& v, int r) {
    // Page r holds row r: two function frames, the output frame, and the direction and drive
    // frames. Controls that appear once per row take index r, functions r * kFns + n, outputs r *
    // kOuts + k, and options 3 * r + j. buildPage, showRow and readRow find them by these indexes.
    const QString tab = QStringLiteral("SSTab1");
    v.push_back({.kind = Kind::Frame, .name = "Frame1", .index = r, .in = tab, .page = r,
                 .at = {120, 120, kFrameW, 780}, .caption = "Funktionen, die eingeschaltet sein müssen:"});
    v.push_back({.kind = Kind::Frame, .name = "Frame2", .index = r, .in = tab, .page = r,
                 .at = {120, 960, kFrameW, 780}, .caption = "Funktionen, die ausgeschaltet sein müssen:"});
    for (int n = 0; n < kFns; ++n) {
        const int i = r * kFns + n;
        const int x = 120 + n * kCol;
        const QString num = QString::number(n);
        // Frame1..Frame5 are arrays with one element per row, so each nested control names its
        // frame and sets inIndex to r.
        v.push_back({.kind = Kind::Label, .name = "LabelFon", .index = i, .in = "Frame1", .inIndex = r,
                     .at = {x - 30, 270, kCol, 225}, .caption = num, .font = {.size = 7}, .style = 2});
        v.push_back({.kind = Kind::CheckBox, .name = "Fon", .index = i, .in = "Frame1", .inIndex = r,
                     .at = {x + 15, 480, 210, 225}});
        v.push_back({.kind = Kind::Label, .name = "LabelFoff", .index = i, .in = "Frame2", .inIndex = r,
                     .at = {x - 30, 270, kCol, 225}, .caption = num, .font = {.size = 7}, .style = 2});
        v.push_back({.kind = Kind::CheckBox, .name = "Foff", .index = i, .in = "Frame2", .inIndex = r,
                     .at = {x + 15, 480, 210, 225}});
    }

    v.push_back({.kind = Kind::Frame, .name = "Frame3", .index = r, .in = tab, .page = r,
                 .at = {120, 1800, kFrameW, 1860}, .caption = "zu schaltende Ausgänge:"});
    const auto head = [&](const char* name, int line, int left, int width, const QString& caption) {
        v.push_back({.kind = Kind::Label, .name = name, .index = r, .in = "Frame3", .inIndex = r,
                     .at = {left, 240 + line * 780, width, 225}, .caption = caption, .font = {.bold = true}});
    };
    head("Label1", 0, 120, 5760, QStringLiteral("Ausgänge:") + QString(20, QLatin1Char(' ')));
    // This head starts without a caption; showCaptions sets it from captions_.
    head("FM_SUSILabel", 0, 5880, 1800, QString());
    head("Label3", 0, 7680, 2880, QStringLiteral("Anfahr-/Bremsverzögerung:"));
    head("Label4", 1, 120, 4320, QStringLiteral("alternative PWM für die Ausgänge:  "));
    head("Label5", 1, 5460, 4200, QStringLiteral("an die SUSI zu übergebende Funktionen:"));
    for (int k = 0; k < kOuts; ++k) {
        const OutPlace o = outPlace(k);
        const int y = 480 + o.line * 780;
        const plat::Place cap{o.left, y, o.width, 225};
        const auto captionRow = [&](const char* name, int index) {
            v.push_back({.kind = Kind::Label, .name = name, .index = index, .in = "Frame3", .inIndex = r, .at = cap,
                         .font = {.size = 7}, .style = 2});
        };
        // These three outputs take labels indexed by row alone, so their text can follow the
        // decoder type. LabelAusgang has no element at their r * kOuts + k indexes.
        if (k == 10) captionRow("FM_SUSICLKLabel", r);
        else if (k == 11) captionRow("FM_SUSIDATALabel", r);
        else if (k == 28) captionRow("FM_SF25_Label", r);
        else
            v.push_back({.kind = Kind::Label, .name = "LabelAusgang", .index = r * kOuts + k, .in = "Frame3",
                         .inIndex = r, .at = cap, .caption = outputCaption(k), .font = {.size = 7}, .style = 2});
        // The 210-twip box is centred under its caption at left + width / 2 - 105.
        v.push_back({.kind = Kind::CheckBox, .name = "Ausgang", .index = r * kOuts + k, .in = "Frame3", .inIndex = r,
                     .at = {o.left + o.width / 2 - 105, y + 240, 210, 225}});
    }

    v.push_back({.kind = Kind::Frame, .name = "Frame4", .index = r, .in = tab, .page = r,
                 .at = {120, 3780, 5400, 600}, .caption = "Fahrtrichtung:"});
    const char* dir[] = {"rückwärts", "vorwärts", "beliebig"};
    // The option index is the value RowValues.dir holds: 0 backward, 1 forward, 2 either.
    for (int j = 0; j < 3; ++j)
        v.push_back({.kind = Kind::OptionButton, .name = "FROpt", .index = 3 * r + j, .in = "Frame4", .inIndex = r,
                     .at = {240 + j * 1700, 270, 1600, 255}, .caption = dir[j]});
    v.push_back({.kind = Kind::Frame, .name = "Frame5", .index = r, .in = tab, .page = r,
                 .at = {5760, 3780, 5400, 600}, .caption = "Lok-Fahroption:"});
    const char* drive[] = {"beliebig", "fährt", "steht"};
    // The option index is RowValues.drive: 0 either, 1 moving, 2 standing.
    for (int j = 0; j < 3; ++j)
        v.push_back({.kind = Kind::OptionButton, .name = "FahrOpt", .index = 3 * r + j, .in = "Frame5", .inIndex = r,
                     .at = {240 + j * 1700, 270, 1600, 255}, .caption = drive[j]});
}

// The window's own controls: the tab control (its pages stay empty until shown) and CV159's boxes.
std::vector<plat::ControlRow> windowRows() {
    std::vector<plat::ControlRow> v;
    QString tabs;
    // There is one tab caption per row, joined by "|", for example "1|2|3" for three rows.
    for (int r = 1; r <= kRows; ++r) tabs += (r > 1 ? QStringLiteral("|") : QString()) + QString::number(r);
    v.push_back({.kind = Kind::TabControl, .name = "SSTab1", .at = {120, 120, 11400, 4860}, .caption = tabs});
    v.push_back({.kind = Kind::Frame, .name = "Frame7", .at = {120, 5100, 3960, 780},
                 .caption = "Funktionen an die SUSI übergeben:"});
    for (int j = 0; j <= 6; ++j) {
        // These sf22..sf28 labels join the LabelAusgang array at 1024 + j. That index must stay
        // above every r * kOuts + k the pages use.
        v.push_back({.kind = Kind::Label, .name = "LabelAusgang", .index = 1024 + j, .in = "Frame7",
                     .at = {120 + j * 540, 270, 540, 225}, .caption = QStringLiteral("sf%1").arg(22 + j),
                     .font = {.size = 7}, .style = 2});
        v.push_back({.kind = Kind::CheckBox, .name = "CV159_Bit_Chk", .index = j, .in = "Frame7",
                     .at = {120 + j * 540 + 165, 480, 210, 225}});
    }
    v.push_back({.kind = Kind::Label, .name = "Label6", .at = {4320, 5190, 7200, 600},
                 .caption = "Anstelle der Funktionen von der Zentrale, können die hier ausgewählten Mapping-Funktionen "
                            "sf22 - sf28 an die SUSI übergeben werden."});
    return v;
}

}  // namespace

// The window is a child form of the CV editor, so the editor stays its owner.
FunktionmappingWin::FunktionmappingWin(Program& prg) : plat::Form(&prg.CVWin()), prg_(prg) {
    setObjectName(QStringLiteral("FunktionmappingWin"));
    setCaption(QStringLiteral("Funktionmapping"));
    setKeyPreview(true);
    setHelpContextID(helpctx::FktMapping.context);
    // All outputs start visible. showAusgangGroup changes this, and buildPage applies it to each
    // page it makes.
    outVisible_.fill(true);
    buildControls();
}

FunktionmappingWin::~FunktionmappingWin() = default;

void FunktionmappingWin::buildControls() {
    // Only the window's own controls are made here. The arrays taken below also receive each
    // page's elements as buildPage adds them.
    table_.build(windowRows());
    SSTab1 = table_.get<plat::TabControl>("SSTab1");
    fon_.array_ = &table_.array<plat::CheckBox>("Fon");
    foff_.array_ = &table_.array<plat::CheckBox>("Foff");
    ausgang_.array_ = &table_.array<plat::CheckBox>("Ausgang");
    frOpt_.array_ = &table_.array<plat::OptionButton>("FROpt");
    fahrOpt_.array_ = &table_.array<plat::OptionButton>("FahrOpt");
    susiLabel_.array_ = &table_.array<plat::Label>("FM_SUSILabel");
    susiClkLabel_.array_ = &table_.array<plat::Label>("FM_SUSICLKLabel");
    susiDataLabel_.array_ = &table_.array<plat::Label>("FM_SUSIDATALabel");
    sf25Label_.array_ = &table_.array<plat::Label>("FM_SF25_Label");
    labelAusgang_.array_ = &table_.array<plat::Label>("LabelAusgang");
    CV159_Bit_Chk = &table_.array<plat::CheckBox>("CV159_Bit_Chk");
    // Pages are built lazily when their tab is first clicked, and built_ keeps a page from being
    // built twice.
    SSTab1->Click = [this](int) { buildPage(SSTab1->Tab()); };
    buildPage(SSTab1->Tab());
    setClientSize(11640, 6000);
}

void FunktionmappingWin::buildPage(int r) {
    if (r < 0 || r >= kRows || built_[r]) return;
    built_[r] = true;
    std::vector<plat::ControlRow> rows;
    addRow(rows, r);
    // Made on a hidden page, the controls are shown once with it, not one by one.
    QWidget* page = SSTab1->page(r);
    // Hiding a visible page while its controls are built shows the controls once, together with
    // the page, rather than one by one.
    const bool shown = page->isVisible();
    if (shown) page->hide();
    table_.build(rows);
    // Each row gets its own group for each frame, so choosing one row's direction leaves the other
    // rows and the drive options untouched.
    for (int j = 0; j < 3; ++j) {
        frOpt_.array_->at(3 * r + j).setGroup(&frGroups_[r]);
        fahrOpt_.array_->at(3 * r + j).setGroup(&fahrGroups_[r]);
    }
    // A page built after a group was hidden takes the visibility remembered in outVisible_.
    for (int k = 0; k < kOuts; ++k)
        if (!outVisible_[k]) ausgang_.array_->at(r * kOuts + k).setVisible(false);
    showCaptions(r);
    // showRow fills the new controls from rows_, which FktMapping_anzeigen may have set before the
    // page existed.
    showRow(r);
    if (shown) page->show();
}

// ---- fill and apply -----------------------------------------------------------------------------------------

void FunktionmappingWin::setCaptions() {
    const auto& d = prg_.Decoder();
    if (d.DecFlagG) {
        // With DecFlagG the SUSI head is blank, and bits 10, 11 and 28 read A9, A10 and sf25/A11.
        captions_ = {QString(), QStringLiteral("A9"), QStringLiteral("A10"), QStringLiteral("sf25/A11")};
    } else {
        captions_ = {QStringLiteral("SUSI Stecker:") + QString(13, QLatin1Char(' ')),
                     d.DecFlagSusi ? QStringLiteral("CLK(A4)") : QStringLiteral("SUSI CLK"),
                     d.DecFlagSusi ? QStringLiteral("DATA(A3)") : QStringLiteral("SUSI DATA"), QStringLiteral("sf25")};
    }
    // Unbuilt pages get these captions from showCaptions when buildPage makes them.
    for (int r = 0; r < kRows; ++r)
        if (built_[r]) showCaptions(r);
}

void FunktionmappingWin::showCaptions(int r) {
    susiLabel_.array_->at(r).setCaption(captions_[0]);
    susiClkLabel_.array_->at(r).setCaption(captions_[1]);
    susiDataLabel_.array_->at(r).setCaption(captions_[2]);
    sf25Label_.array_->at(r).setCaption(captions_[3]);
}

void FunktionmappingWin::showRow(int r) {
    const RowValues& v = rows_[r];
    for (int n = 0; n < kFns; ++n) {
        fon_.array_->at(r * kFns + n).setValue(v.on[n] ? 1 : 0);
        foff_.array_->at(r * kFns + n).setValue(v.off[n] ? 1 : 0);
    }
    for (int k = 0; k < kOuts; ++k) ausgang_.array_->at(r * kOuts + k).setValue(v.out[k] ? 1 : 0);
    for (int j = 0; j < 3; ++j) {
        frOpt_.array_->at(3 * r + j).setValue(v.dir == j);
        fahrOpt_.array_->at(3 * r + j).setValue(v.drive == j);
    }
}

void FunktionmappingWin::readRow(int r) {
    RowValues& v = rows_[r];
    for (int n = 0; n < kFns; ++n) {
        v.on[n] = fon_.array_->at(r * kFns + n).Value() == plat::vbChecked;
        v.off[n] = foff_.array_->at(r * kFns + n).Value() == plat::vbChecked;
    }
    for (int k = 0; k < kOuts; ++k) v.out[k] = ausgang_.array_->at(r * kOuts + k).Value() == plat::vbChecked;
    // Scanning from 2 down to 0 lets the lowest selected index win. When no option is selected, -1
    // remains, and FktMapping_uebernehmen then sets no bit for it.
    v.dir = v.drive = -1;
    for (int j = 2; j >= 0; --j) {
        if (frOpt_.array_->at(3 * r + j).Value()) v.dir = j;
        if (fahrOpt_.array_->at(3 * r + j).Value()) v.drive = j;
    }
}

// Decodes every row into rows_, built or not, and refreshes only the built pages. mask[n] is the
// bit of function n within its entry.
void FunktionmappingWin::FktMapping_anzeigen(const BlockArray& block, int cv159) {
    const auto& mask = prg_.Start().FktBitMaske;
    setCaptions();
    for (int j = 0; j <= 6; ++j) CV159_Bit_Chk->at(j).setValue((cv159 >> j) & 1);
    for (int r = 0; r < kRows; ++r) {
        RowValues& v = rows_[r];
        for (int n = 0; n < kFns; ++n) {
            const int m = mask[n];
            v.on[n] = (block[entry(r, onEntry(n))] & m) != 0;
            v.off[n] = (block[entry(r, onEntry(n) + kOffShift)] & m) != 0;
        }
        // Output bits run from entry +13, eight to a byte. For example, bit k = 19 is bit 3 of
        // entry +15.
        for (int k = 0; k < kOuts; ++k) v.out[k] = ((block[entry(r, 13 + k / 8)] >> (k % 8)) & 1) != 0;
        const int plus1 = block[entry(r, 1)], plus7 = block[entry(r, 7)];
        // A block from elsewhere may hold both bits: the must-be-on entry wins.
        v.dir = (plus1 & kDirBit) ? 1 : (plus7 & kDirBit) ? 0 : 2;
        // For example, +7 carrying 0x40 and +1 not carrying it gives drive 2 (standing).
        v.drive = (plus1 & kDriveBit) ? 1 : (plus7 & kDriveBit) ? 2 : 0;
        if (built_[r]) showRow(r);
    }
}

void FunktionmappingWin::FktMapping_uebernehmen(BlockArray& block, int& cv159) {
    const auto& mask = prg_.Start().FktBitMaske;
    // The whole block is rebuilt from rows_, so any byte that no row field sets is written as 0.
    block.fill(0);
    cv159 = 0;
    // Check box j becomes bit j of CV159, that is sf22 + j.
    for (int j = 0; j <= 6; ++j) cv159 += (CV159_Bit_Chk->at(j).Value() == plat::vbChecked ? 1 : 0) << j;
    for (int r = 0; r < kRows; ++r) {
        if (built_[r]) readRow(r);  // the user's edits are in the controls
        // Rows whose page was never built keep the values decoded by FktMapping_anzeigen and pass
        // through unchanged.
        const RowValues& v = rows_[r];
        for (int n = 0; n < kFns; ++n) {
            if (v.on[n]) block[entry(r, onEntry(n))] |= mask[n];
            if (v.off[n]) block[entry(r, onEntry(n) + kOffShift)] |= mask[n];
        }
        for (int k = 0; k < kOuts; ++k)
            if (v.out[k]) block[entry(r, 13 + k / 8)] |= 1 << (k % 8);
        // A dir of 2 or -1, or a drive of 0 or -1, sets no bit, which reads back as either.
        if (v.dir == 1) block[entry(r, 1)] |= kDirBit;
        if (v.dir == 0) block[entry(r, 7)] |= kDirBit;
        if (v.drive == 1) block[entry(r, 1)] |= kDriveBit;
        if (v.drive == 2) block[entry(r, 7)] |= kDriveBit;
    }
}

void FunktionmappingWin::showAusgangGroup(int group, bool visible) {
    // Output bits by group: A5..A8 with the alternative PWM of A5..A7; A3, A4, A7, A8 with that of A3,
    // A4, A7; A5, A6, A8 with that of A5, A6.
    static const std::vector<int> bits[] = {{4, 5, 6, 7, 21, 22, 23}, {2, 3, 6, 7, 19, 20, 23}, {4, 5, 7, 21, 22}};
    // A group outside 1..3 changes nothing.
    if (group < 1 || group > 3) return;
    for (const int k : bits[group - 1]) {
        // outVisible_ keeps the state for pages built later.
        outVisible_[k] = visible;
        for (int r = 0; r < kRows; ++r)
            if (built_[r]) ausgang_.array_->at(r * kOuts + k).setVisible(visible);
    }
}

// ---- opening and closing ----------------------------------------------------------------------------------

void FunktionmappingWin::Form_Activate() {
    auto& f = prg_.Formular();
    // Clearing Beendet lets the next close write the mapping back again.
    Beendet = false;
    // The block is decoded once per opening, because only beenden clears FktMapGeladen.
    // Reactivating the window therefore keeps the edits shown in it.
    if (!f.FktMapGeladen) {
        FktMapping_anzeigen(f.CVImageHigh, f.CVImage[159]);
        f.FktMapGeladen = true;
    }
    f.show_feature_groups();
}

void FunktionmappingWin::beenden() {
    // QueryUnload and Unload both call beenden, and Beendet makes the second call do nothing, so
    // the block is written back once.
    if (Beendet) return;
    auto& f = prg_.Formular();
    // Writes the controls into the editor's mapping block and CV159. It marks the block as changed
    // so that write-backs send it, and clears FktMapGeladen so the next opening decodes the block
    // again.
    FktMapping_uebernehmen(f.CVImageHigh, f.CVImage[159]);
    f.FktMapGeaendert = true;
    f.FktMapGeladen = false;
    Beendet = true;
    Hide();  // gives the CV editor back, enabled and with the focus
}

void FunktionmappingWin::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)cancel;
    (void)unloadMode;
    beenden();
}

void FunktionmappingWin::Form_Unload(int& cancel) {
    (void)cancel;
    beenden();
}

void FunktionmappingWin::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    // F1 reaches this handler before the focused control because KeyPreview is set in the
    // constructor.
    prg_.MainWin().help_f1(*this, keyCode);
}
