// The seven pages of the CV editor as rows. Positions are twips within each row's container; the
// simple function-mapping grid keeps the decoder family's classic coordinates, the rest is laid out in
// columns of frames.
#include "cveditor/CVWinTable.h"

#include <array>

namespace cvpage {

using plat::Kind;

namespace {

// Gives from..to inclusive. When from is above to the list is empty, so a row built on it has no
// indexes and expand makes it one control with index -1.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

// "prefix" + n for n = from..to.
QStringList numbered(const QString& prefix, int from, int to) {
    // Both ends are included: numbered("F", 1, 4) gives F1, F2, F3, F4, the captions of CV13 bits
    // 0..3 on page 0.
    QStringList l;
    for (int n = from; n <= to; ++n) l << prefix + QString::number(n);
    return l;
}

// Entry n belongs to output n: entry 0 is Licht and 1..7 are A1..A7. Rows with byOutput 0 and the
// output headings of pages 4 and 5 rely on this order.
const QStringList kOutputs = {"Licht", "A1", "A2", "A3", "A4", "A5", "A6", "A7"};

// Uses from as mid's start and the inclusive count as its length: outputs(1, 7) skips Licht and
// gives A1..A7, the headings over CV113/CV114 bits 1..7 on page 3.
QStringList outputs(int from, int to) { return kOutputs.mid(from, to - from + 1); }

// The grid's rows CV33..CV46.
QStringList rowCaptions() {
    // Fourteen captions, one for each grid row: CV33 and CV34 are F0 forward and backward,
    // CV35..CV46 are F1..F12. expand gives caption i to row 33 + i.
    QStringList l = {"F0 vorwärts:", "F0 rückwärts:"};
    for (int f = 1; f <= 12; ++f) l << QStringLiteral("F%1:").arg(f);
    return l;
}

// Caption labels of CV text boxes: CVLbl(cv), one per box.
Row cvLabel(const QString& in, int cv, int left, int top, int width, const QString& caption) {
    // The label is 255 high against the box's 285. It is indexed by the CV, so a CV's label and
    // box share one index in their two arrays.
    return {.kind = Kind::Label, .name = "CVLbl", .indexes = {cv}, .in = in, .at = {left, top, width, 255},
            .captions = {caption}};
}
// No cv is given here: expand takes the CV from the index of a Text row, so CV_Txt(n) stands for
// CV n. Boxes whose text is computed (CV17, CV141) are written out by hand with Bind::Code
// instead.
Row cvBox(const QString& in, int cv, int left, int top, int width = 700) {
    return {.kind = Kind::TextBox, .name = "CV_Txt", .indexes = {cv}, .in = in, .at = {left, top, width, 285},
            .bind = Bind::Text};
}
// A column of CV text boxes with their caption labels, one row every `pitch` twips.
void cvColumn(std::vector<Row>& rows, const QString& in, const std::vector<std::pair<int, QString>>& cvs, int left,
              int top, int labelWidth, int pitch = 360, int boxWidth = 700) {
    // Worked: with left 120 and labelWidth 2880, as for CV1 on page 0, the box stands at 120 +
    // 2880 + 120 = 3120, and entry i sits i * pitch below top (CV47 at 1020 + 360 = 1380).
    for (std::size_t i = 0; i < cvs.size(); ++i) {
        const int y = top + static_cast<int>(i) * pitch;
        // The label goes 30 twips lower than its box's top, the same offset the hand-placed labels
        // beside combos use (CV148Lbl at 2490, its combo at 2460).
        rows.push_back(cvLabel(in, cvs[i].first, left, y + 30, labelWidth, cvs[i].second));
        rows.push_back(cvBox(in, cvs[i].first, left + labelWidth + 120, y, boxWidth));
    }
}
// Style defaults to 0. The grid's heading passes 1 and its column headings 2.
Row label(const QString& name, const QString& in, plat::Place at, const QString& caption, int style = 0) {
    return {.kind = Kind::Label, .name = name, .in = in, .at = at, .captions = {caption}, .style = style};
}
// A frame lies on page `page` of CVTab by default. Nested frames pass their parent frame as `in`
// and page -1, as the servo page does.
Row frame(const QString& name, int page, plat::Place at, const QString& caption, const QString& in = "CVTab") {
    return {.kind = Kind::Frame, .name = name, .in = in, .page = page, .at = at, .captions = {caption}};
}
// Every combo is a drop-down list: typing moves the selection to an entry, so none is left with free text
// or without a selection by typing.
Row combo(const QString& name, const QString& in, plat::Place at, int cv, int groups = 0) {
    // The cv names the CV the combo stands for. Several combos share one CV (107/108, 130, 182),
    // each showing a part of its bits.
    return {.kind = Kind::ComboBox, .name = name, .in = in, .at = at, .bind = Bind::Combo, .cv = cv,
            .groups = groups, .style = plat::vbComboDropdownList};
}
// One check box per output n in `outs` of a bit array of CV `cv`, in the output columns of a frame.
Row outputBits(const QString& name, const QString& in, int cv, std::vector<int> outs, int left0, int top, int pitch,
               int mask = 0) {
    // The first output is read before outs is moved into the row, so outs must hold at least one
    // entry. Output n sits at left0 + n * pitch when the outputs are consecutive: CV113 bits 1..7,
    // with left0 840 and pitch 660, start at 1500, under the A1 heading.
    const int first = outs.front();
    // byOutput 0 makes expand read each index as an output number. The box's groups become
    // outputGroups(index), narrowed to mask when mask is not 0, and the Bit bind without a bit
    // takes the index as its bit number.
    return {.kind = Kind::CheckBox, .name = name, .indexes = std::move(outs), .in = in,
            .at = {left0 + first * pitch, top, 255, 255}, .dx = pitch, .bind = Bind::Bit, .cv = cv,
            .groups = mask, .byOutput = 0};
}

// ---- page 0 "Adressen/Einst." ---------------------------------------------------------------------
void addressPage(std::vector<Row>& r) {
    r.push_back(frame("AdrFrame", 0, {120, 120, 5280, 2640}, "Adressen:"));
    // CV1's box lands at 3120, the same left as the hand-built long address box below it.
    cvColumn(r, "AdrFrame", {{1, "kurze Adresse (CV1):"}}, 120, 300, 2880);
    r.push_back(label("LangAdrLbl", "AdrFrame", {120, 690, 2880, 255}, "lange Adresse:"));
    // Code rather than Text: cv_to_cvwin writes (CV17 - 192) * 256 + CV18 when CV17 is at least
    // 192, else "-". For example, CV17 = 195 and CV18 = 10 give 3 * 256 + 10 = 778.
    r.push_back({.kind = Kind::TextBox, .name = "CV_Txt", .indexes = {17}, .in = "AdrFrame",
                 .at = {3120, 660, 700, 285}, .captions = {"-"}, .bind = Bind::Code, .cv = 17});
    // The CV29_Bit_Chk array is spread over pages 0 and 1 with one index per bit (5 here, 3 and 0
    // further down, 4 on page 1), so every bit is present exactly once.
    r.push_back({.kind = Kind::CheckBox, .name = "CV29_Bit_Chk", .indexes = {5}, .in = "AdrFrame",
                 .at = {3870, 675, 1380, 255}, .captions = {"benutzen"}, .bind = Bind::Bit, .cv = 29});
    // The boxes fall at 1020, 1380, 1740 and 2100.
    cvColumn(r, "AdrFrame", {{19, "Traktionsadresse (CV19):"}, {47, "CV47:"}, {48, "CV48:"}, {49, "CV49:"}}, 120, 1020,
             2880);
    // The two boxes at 1395 and 1755 stand beside CV47 and CV48, 15 below each box's top. They are
    // CV50 bits 0 and 1, and bits 2..7 of the same array sit in the Optionen frame.
    r.push_back({.kind = Kind::CheckBox, .name = "CV50_Bit_Chk", .indexes = {0, 1}, .in = "AdrFrame",
                 .at = {3870, 1395, 1380, 255}, .dy = 360, .captions = {"benutzen", "benutzen"}, .bind = Bind::Bit,
                 .cv = 50});
    // Boxes of the array that no step fills or collects: kept hidden.
    r.push_back({.kind = Kind::TextBox, .name = "CV_Txt", .indexes = {0, 7, 8, 9, 10, 12, 13, 14, 18, 20, 21, 22},
                 .in = "AdrFrame", .at = {0, 0, 700, 285}, .visible = false});

    r.push_back(frame("FahrstufenFrame", 0, {120, 2880, 5280, 660}, "Fahrstufenanzahl (DCC):"));
    // OptPair: fillBound hands options 0 and 1 to Formular::CVBit_zu_Opt with CV29 bit 1, so the
    // pair must keep exactly the indexes 0 and 1.
    r.push_back({.kind = Kind::OptionButton, .name = "CV29_Bit1_Opt", .indexes = {0, 1}, .in = "FahrstufenFrame",
                 .at = {120, 300, 2160, 255}, .dx = 2280, .captions = {"14 Fahrstufen", "28 Fahrstufen"},
                 .bind = Bind::OptPair, .cv = 29, .bit = 1});

    r.push_back(frame("DecSperreFrame", 0, {120, 3660, 5280, 1380}, "Decodersperre:"));
    // This box has no CV. cv_to_cvwin checks it unless CV15 and CV16 both hold 1, and in that case
    // it also disables those two boxes.
    r.push_back({.kind = Kind::CheckBox, .name = "DecSperreChk", .in = "DecSperreFrame", .at = {120, 300, 2000, 255},
                 .captions = {"benutzen"}, .bind = Bind::Code});
    // labelWidth 2040 puts the CV15 and CV16 boxes at 2280.
    cvColumn(r, "DecSperreFrame", {{15, "CV15:"}, {16, "CV16:"}}, 120, 630, 2040);

    r.push_back(frame("UeberwachungFrame", 0, {120, 5160, 5280, 1800}, "Decoderüberwachung:"));
    r.push_back(label("FehlerLbl", "UeberwachungFrame", {120, 300, 1000, 255}, "Fehler:"));
    // Three circles 330 apart stand for CV30 bits 0..2. cv_to_cvwin paints each grey, then red
    // where its bit is set: CV30 = 5 reddens the first and the third.
    r.push_back({.kind = Kind::Shape, .name = "CV30_Bit_Shape", .indexes = range(0, 2), .in = "UeberwachungFrame",
                 .at = {1200, 330, 195, 195}, .dy = 330, .bind = Bind::Code, .cv = 30, .style = plat::vbShapeCircle});
    r.push_back({.kind = Kind::Label, .name = "CV30_Lbl", .indexes = range(0, 2), .in = "UeberwachungFrame",
                 .at = {1500, 300, 3000, 255}, .dy = 330, .captions = {"Funktionsausgänge", "Motor", "Temperatur"}});
    // Bound as Code to CV30 yet not filled from it: every cv_to_cvwin leaves it unchecked.
    r.push_back({.kind = Kind::CheckBox, .name = "ErrClrChk", .in = "UeberwachungFrame", .at = {120, 1350, 1500, 255},
                 .captions = {"Err Clr"}, .bind = Bind::Code, .cv = 30});
    r.push_back({.kind = Kind::CommandButton, .name = "Fehler_löschen_But", .in = "UeberwachungFrame",
                 .at = {1800, 1290, 1400, 375}, .captions = {"löschen"}});

    r.push_back(frame("BetriebsartenFrame", 0, {5520, 120, 4800, 2040}, "Betriebsarten:"));
    // CV12 bits 0..5, 270 apart. fillLayout shows bit 5 by the type's flags and bit 1 by
    // DecFlagCV12Bit1.
    r.push_back({.kind = Kind::CheckBox, .name = "CV12_Bit_Chk", .indexes = range(0, 5), .in = "BetriebsartenFrame",
                 .at = {120, 300, 4500, 255}, .dy = 270,
                 .captions = {"Gleichspannung (DC)", "Wechselspannung (AC)", "DCC", "Motorola", "Selectrix", "MFX"},
                 .bind = Bind::Bit, .cv = 12});

    r.push_back(frame("RailComFrame", 0, {5520, 2280, 4800, 1500}, "RailCom:"));
    r.push_back({.kind = Kind::CheckBox, .name = "CV29_Bit_Chk", .indexes = {3}, .in = "RailComFrame",
                 .at = {120, 300, 4500, 255}, .captions = {"RailCom verwenden"}, .bind = Bind::Bit, .cv = 29});
    // Indexes are bit numbers, but placement follows list position: bits 0, 1 and 7 land at 570,
    // 840 and 1110, so a gap in the bits leaves no gap on the page.
    r.push_back({.kind = Kind::CheckBox, .name = "CV28_Bit_Chk", .indexes = {0, 1, 7}, .in = "RailComFrame",
                 .at = {120, 570, 4500, 255}, .dy = 270,
                 .captions = {"RailCom Kanal1", "RailCom Kanal2", "RailCom Plus"}, .bind = Bind::Bit, .cv = 28});

    r.push_back(frame("OptionenFrame", 0, {5520, 3900, 4800, 2880}, "Optionen:"));
    r.push_back({.kind = Kind::CheckBox, .name = "CV29_Bit_Chk", .indexes = {0}, .in = "OptionenFrame",
                 .at = {120, 300, 4500, 255}, .captions = {"Fahrtrichtung tauschen"}, .bind = Bind::Bit, .cv = 29});
    // Bits 2..7 at 570 + 270 i end at 1920, so the CV51 boxes start one step on, at 2190.
    // fillLayout hides bits 5..7 for types without DecFlag64k.
    r.push_back({.kind = Kind::CheckBox, .name = "CV50_Bit_Chk", .indexes = range(2, 7), .in = "OptionenFrame",
                 .at = {120, 570, 4500, 255}, .dy = 270,
                 .captions = {"Lichtanschlüsse tauschen", "PWM Fkt 24KHz (sonst 150Hz)", "SUSI als Ausgabe für Funktionen",
                              "SUSI als Eingang für Automatik ", "Aux8 Eingang (sonst Ausgang)",
                              "Quandrix eingeschaltet "},
                 .bind = Bind::Bit, .cv = 50});
    // CV51 bits 3 and 4 are here. Bits 0 and 2 are check boxes on the motor page, and bit 1 is the
    // option pair there.
    r.push_back({.kind = Kind::CheckBox, .name = "CV51_Bit_Chk", .indexes = {3, 4}, .in = "OptionenFrame",
                 .at = {120, 2190, 4500, 255}, .dy = 270,
                 .captions = {"Fahrstufe wieder herstellen", "Funktionen wieder herstellen"}, .bind = Bind::Bit,
                 .cv = 51});

    r.push_back(frame("Analogbetrieb_Frame", 0, {10440, 120, 4800, 2340}, "Analogbetrieb:"));
    // The pair stands for CV29 bit 2. fillLayout hides the whole frame for types without
    // DecFlagAnalog.
    r.push_back({.kind = Kind::OptionButton, .name = "CV29_Bit2_Opt", .indexes = {0, 1}, .in = "Analogbetrieb_Frame",
                 .at = {120, 300, 4500, 255}, .dy = 270, .captions = {"nur Digitalbetrieb", "automatische Analogerkennung"},
                 .bind = Bind::OptPair, .cv = 29, .bit = 2});
    r.push_back(label("AnalogFktLbl", "Analogbetrieb_Frame", {120, 930, 4500, 255}, "Funktionen im Analogbetrieb:"));
    // Functions in analog mode: CV14 bit 0 is F0 alone, CV13 bits give F1..F8 in two lines of
    // four, and CV14 bits 4..7 give F9..F12 in the third line, all stepping 900 from 1020.
    r.push_back({.kind = Kind::CheckBox, .name = "CV14_Bit_Chk", .indexes = {0}, .in = "Analogbetrieb_Frame",
                 .at = {120, 1230, 840, 255}, .captions = {"F0"}, .bind = Bind::Bit, .cv = 14});
    r.push_back({.kind = Kind::CheckBox, .name = "CV13_Bit_Chk", .indexes = range(0, 3), .in = "Analogbetrieb_Frame",
                 .at = {1020, 1230, 840, 255}, .dx = 900, .captions = numbered("F", 1, 4), .bind = Bind::Bit,
                 .cv = 13});
    r.push_back({.kind = Kind::CheckBox, .name = "CV13_Bit_Chk", .indexes = range(4, 7), .in = "Analogbetrieb_Frame",
                 .at = {1020, 1530, 840, 255}, .dx = 900, .captions = numbered("F", 5, 8), .bind = Bind::Bit,
                 .cv = 13});
    r.push_back({.kind = Kind::CheckBox, .name = "CV14_Bit_Chk", .indexes = range(4, 7), .in = "Analogbetrieb_Frame",
                 .at = {1020, 1830, 840, 255}, .dx = 900, .captions = numbered("F", 9, 12), .bind = Bind::Bit,
                 .cv = 14});
}

// ---- page 1 "Fahren/Bremsen" ----------------------------------------------------------------------
void drivingPage(std::vector<Row>& r) {
    r.push_back(frame("VerzoegerungFrame", 1, {120, 120, 5600, 3300}, "Anfahr-/Bremsverzögerung:"));
    // Six CVs at 300..2100 in steps of 360. The two combos below take 2460 and 2820, one step
    // further each.
    cvColumn(r, "VerzoegerungFrame",
             {{3, "Anfahrverzögerung (CV3):"}, {4, "Bremsverzögerung (CV4):"}, {144, "CV144:"}, {145, "CV145:"},
              {146, "CV146:"}, {147, "CV147:"}},
             120, 300, 3000);
    r.push_back(label("CV148Lbl", "VerzoegerungFrame", {120, 2490, 3000, 255}, "Funktion für Verzögerung 2:"));
    // The list holds "-" then F0..F28: CV148 = 5 selects position 6, F5, and any value above 28
    // selects "-".
    r.push_back(combo("CV148Combo", "VerzoegerungFrame", {3240, 2460, 1500, 315}, 148));
    r.push_back(label("CV149Lbl", "VerzoegerungFrame", {120, 2850, 3000, 255}, "Funktion für Verzögerung 3:"));
    r.push_back(combo("CV149Combo", "VerzoegerungFrame", {3240, 2820, 1500, 315}, 149));

    r.push_back(frame("GeschwindigkeitFrame", 1, {120, 3540, 5760, 2520}, "Geschwindigkeit:"));
    // Captions up to 34 characters.
    cvColumn(r, "GeschwindigkeitFrame",
             {{2, "Anfahrspannung (CV2, 0-63):"}, {5, "Höchstgeschwindigkeit (CV5, 0-63):"},
              {6, "Mittengeschwindigkeit (CV6, 0-63):"}, {66, "Trimmung vorwärts (CV66):"},
              {95, "Trimmung rückwärts (CV95):"}, {11, "Paket-Timeout (CV11):"}},
             120, 300, 3960);

    r.push_back(frame("HaltenFrame", 1, {6000, 120, 6000, 1860}, "automatisches Halten durch:"));
    r.push_back({.kind = Kind::CheckBox, .name = "CV27_Bit_Chk", .indexes = {0, 1, 4, 5}, .in = "HaltenFrame",
                 .at = {120, 300, 4900, 255}, .dy = 270,
                 .captions = {"ABC rechte Schiene positiver", "ABC linke Schiene positiver",
                              "DC mit entgegengesetzter Fahrtr.", "DC mit gleicher Fahrtrichtung"},
                 .bind = Bind::Bit, .cv = 27});
    r.push_back(label("HaltRichtungLbl", "HaltenFrame", {120, 1440, 1800, 255}, "Fahrtrichtung:"));
    // cv_to_cvwin disables both options when CV27 bits 0 and 1 are both set, as with CV27 = 3 or
    // 51.
    r.push_back({.kind = Kind::OptionButton, .name = "CV27_Bit7_Opt", .indexes = {0, 1}, .in = "HaltenFrame",
                 .at = {1980, 1410, 1440, 255}, .dx = 1560, .captions = {"vorwärts", "rückwärts"},
                 .bind = Bind::OptPair, .cv = 27, .bit = 7});

    r.push_back(frame("BremswegFrame", 1, {6000, 2100, 6000, 1920}, "konstanter Bremsweg:"));
    r.push_back({.kind = Kind::CheckBox, .name = "CV143_Bit_Chk", .indexes = range(0, 3), .in = "BremswegFrame",
                 .at = {120, 300, 4900, 255}, .dy = 270,
                 .captions = {"Fahrstufe 0", "ABC-Bremsen", "DC-Bremsen", "DCC-Bremsgenerator"}, .bind = Bind::Bit,
                 .cv = 143});
    r.push_back(cvLabel("BremswegFrame", 141, 120, 1500, 3240, "Bremsweg (CV141 + CV142):"));
    // Code rather than Text: the box shows CV141 + CV142 as one number (100 and 20 show 120), so
    // it does not stand for CV141 alone. cvLabel still gives it CVLbl(141).
    r.push_back({.kind = Kind::TextBox, .name = "CV_Txt", .indexes = {141}, .in = "BremswegFrame",
                 .at = {3480, 1470, 800, 285}, .bind = Bind::Code, .cv = 141});

    r.push_back(frame("DigitalbetriebFrame", 1, {6000, 4140, 6000, 900}, "Digitalbetrieb:"));
    r.push_back(label("KennlinieLbl", "DigitalbetriebFrame", {120, 390, 2760, 255}, "Geschwindigkeitskennlinie:"));
    r.push_back({.kind = Kind::CheckBox, .name = "CV29_Bit_Chk", .indexes = {4}, .in = "DigitalbetriebFrame",
                 .at = {2940, 390, 1380, 255}, .captions = {"benutzen"}, .bind = Bind::Bit, .cv = 29});
    r.push_back({.kind = Kind::CommandButton, .name = "FahrstKennlinieBut", .in = "DigitalbetriebFrame",
                 .at = {4440, 330, 1440, 375}, .captions = {"Kennlinie"}});
}

// ---- page 2 "Motor" -------------------------------------------------------------------------------
void motorPage(std::vector<Row>& r) {
    r.push_back(frame("MotorDigitalFrame", 2, {120, 120, 5000, 1320}, "Optionen Digitalbetrieb:"));
    r.push_back({.kind = Kind::CheckBox, .name = "CV51_Bit_Chk", .indexes = {0}, .in = "MotorDigitalFrame",
                 .at = {120, 300, 4700, 255}, .captions = {"Regelung ein/aus"}, .bind = Bind::Bit, .cv = 51});
    r.push_back({.kind = Kind::OptionButton, .name = "CV51_Bit1_Opt", .indexes = {0, 1}, .in = "MotorDigitalFrame",
                 .at = {120, 600, 2040, 255}, .dx = 2160, .captions = {"PID-Regler", "SX-Regler"},
                 .bind = Bind::OptPair, .cv = 51, .bit = 1});
    r.push_back({.kind = Kind::CheckBox, .name = "CV51_Bit_Chk", .indexes = {2}, .in = "MotorDigitalFrame",
                 .at = {120, 900, 4700, 255}, .captions = {"dynamische Wiederholrate"}, .bind = Bind::Bit, .cv = 51});

    r.push_back(frame("RegelFrame", 2, {120, 1560, 5000, 3480}, "Regelparameter:"));
    // Nine CVs at the tighter pitch of 345: CV63 starts at 300 + 8 * 345 = 3060 and ends at 3345,
    // inside the 3480-high frame.
    cvColumn(r, "RegelFrame",
             {{53, "CV53:"}, {54, "CV54:"}, {55, "CV55:"}, {56, "CV56:"}, {57, "CV57:"}, {58, "CV58:"}, {61, "CV61:"},
              {62, "CV62:"}, {63, "CV63:"}},
             120, 300, 2040, 345);

    r.push_back(frame("Analogbetrieb_Optionen_Frame", 2, {5300, 120, 6600, 2640}, "Optionen Analogbetrieb:"));
    // These are three options for the value of CV102 bits 0..1, not one option per bit, hence
    // Code. cv_to_cvwin selects option CV102 & 3 and leaves all three as they are when that value
    // is 3 (CV102 = 7).
    r.push_back({.kind = Kind::OptionButton, .name = "CV102_Bit01_Opt", .indexes = range(0, 2),
                 .in = "Analogbetrieb_Optionen_Frame", .at = {120, 300, 6300, 255}, .dy = 270,
                 .captions = {"max. Geschw.  keine Regelung", "Geschw. wie max. Trafospg. keine Regelung",
                              "min./ max. Trafospg. benutzen, Regelung ein"},
                 .bind = Bind::Code, .cv = 102});
    r.push_back({.kind = Kind::CheckBox, .name = "CV102_Bit_Chk", .indexes = {2}, .in = "Analogbetrieb_Optionen_Frame",
                 .at = {120, 1200, 4700, 255}, .captions = {"Regelung ein/aus"}, .bind = Bind::Bit, .cv = 102});
    // The pair stands for CV102 bit 3, laid out side by side like CV51's pair on the left.
    r.push_back({.kind = Kind::OptionButton, .name = "CV102_Bit3_Opt", .indexes = {0, 1},
                 .in = "Analogbetrieb_Optionen_Frame", .at = {120, 1500, 2040, 255}, .dx = 2160,
                 .captions = {"PID-Regler", "SX-Regler"}, .bind = Bind::OptPair, .cv = 102, .bit = 3});
    r.push_back({.kind = Kind::CheckBox, .name = "CV102_Bit_Chk", .indexes = {4}, .in = "Analogbetrieb_Optionen_Frame",
                 .at = {120, 1800, 4700, 255}, .captions = {"dynamische Wiederholrate"}, .bind = Bind::Bit,
                 .cv = 102});
    // CV97 and CV98 share one line: labels at 120 and 2400, each box 1080 to the right of its
    // label.
    r.push_back(cvLabel("Analogbetrieb_Optionen_Frame", 97, 120, 2190, 1000, "CV97:"));
    r.push_back(cvBox("Analogbetrieb_Optionen_Frame", 97, 1200, 2160));
    r.push_back(cvLabel("Analogbetrieb_Optionen_Frame", 98, 2400, 2190, 1000, "CV98:"));
    r.push_back(cvBox("Analogbetrieb_Optionen_Frame", 98, 3480, 2160));

    r.push_back(frame("MotorWeitereFrame", 2, {5300, 2880, 6600, 1740}, "weitere Einstellungen:"));
    cvColumn(r, "MotorWeitereFrame", {{103, "CV103:"}, {104, "CV104:"}, {105, "CV105:"}, {106, "CV106:"}}, 120, 300,
             2040, 345);
}

// ---- page 3 "Mapping" -----------------------------------------------------------------------------
void mappingPage(std::vector<Row>& r) {
    // Caption of column k: LV is column 0, the rightmost, and A7 is column 10, the leftmost, since
    // x falls by 360 per column.
    static const QStringList columns = {"LV", "LH", "A1", "A2", "A3", "A4", "RG", "ABV", "A5", "A6", "A7"};
    // Feature groups of the grid's columns 0..10.
    static const std::array<int, 11> columnGroups = {0, 0, 0, 0, Fm2, Fm2, 0, 0, Fm1 | Fm3, Fm1 | Fm3, Fm1 | Fm2};
    const QString g = "FctMapEinfachFrame";
    r.push_back(frame(g, 3, {120, 120, 5760, 5160}, "Function-Mapping einfach:"));
    r.push_back(label("AusgWahlLbl", g, {2160, 240, 3480, 255}, "untere oder obere 8 Ausgänge wählen", 1));
    // Each 360-wide heading is moved 83 left of its 195-wide box, which centres it: column 0's box
    // spans 4860..5055 and its heading 4777..5137, both centred near 4957.
    for (int k = 0; k <= 10; ++k)
        r.push_back({.kind = Kind::Label, .name = "SpaltenLbl", .indexes = {k}, .in = g,
                     .at = {4860 - 360 * k - 83, 540, 360, 255}, .captions = {columns[k]}, .style = 2,
                     .fontSize = 7.5});
    // The row labels share the boxes' top of 840 and their pitch of 300 and take the captions in
    // the order of rowCaptions.
    r.push_back({.kind = Kind::Label, .name = "ZeilenLbl", .indexes = range(33, 46), .in = g,
                 .at = {60, 840, 1170, 255}, .dy = 300, .captions = rowCaptions(), .fontSize = 7.5});
    // The markers first, so that the boxes stand in front of them.
    r.push_back({.kind = Kind::Shape, .name = "BitDefShape100", .indexes = range(0, 5), .in = g,
                 .at = {2280, 825, 2835, 285}, .dy = 300, .bind = Bind::Code, .cv = 100, .groups = Fm1});
    // The markers start 15 above the boxes (825 against 840) and are 285 high. BitDefShape101
    // starts at row 39; markRow takes shape row - 33 up to row 38 and row - 39 above it. Left 2280
    // covers columns 7..0, since column 7 starts at 2340 and column 0 ends at 5055. The upper
    // position 1200 covers columns 10..3.
    r.push_back({.kind = Kind::Shape, .name = "BitDefShape101", .indexes = range(0, 7), .in = g,
                 .at = {2280, 825 + 6 * 300, 2835, 285}, .dy = 300, .bind = Bind::Code, .cv = 101, .groups = Fm1});
    // There is one array per column, CV_Bit0_Chk..CV_Bit10_Chk, and bindPageControls keeps column
    // k's array as CV_BitChk[k]. Each array is indexed by the row's CV 33..46. They are Code
    // because fillMappingGrid fills a whole row through Formular::CVWert_zu_Bitzeile.
    for (int k = 10; k >= 0; --k)
        r.push_back({.kind = Kind::CheckBox, .name = QString("CV_Bit%1_Chk").arg(k), .indexes = range(33, 46), .in = g,
                     .at = {4860 - 360 * k, 840, 195, 255}, .dy = 300, .bind = Bind::Code, .bit = k,
                     .groups = columnGroups[k]});
    // These shift boxes are CV100 bits 0..5 for rows 33..38. A click runs shiftRow, which moves
    // the row's values three columns up or down and moves the marker with them.
    r.push_back({.kind = Kind::CheckBox, .name = "CV100_Bit_Chk", .indexes = range(0, 5), .in = g,
                 .at = {5340, 840, 195, 255}, .dy = 300, .bind = Bind::Bit, .cv = 100, .groups = Fm1});
    // CV101 bits 0..7 cover rows 39..46 and start at row 39's top, 840 + 6 * 300 = 2640.
    r.push_back({.kind = Kind::CheckBox, .name = "CV101_Bit_Chk", .indexes = range(0, 7), .in = g,
                 .at = {5340, 840 + 6 * 300, 195, 255}, .dy = 300, .bind = Bind::Bit, .cv = 101, .groups = Fm1});

    r.push_back(frame("MappingArtFrame", 3, {6060, 120, 4800, 1440}, "Art des Function-Mappings:"));
    // cv_to_cvwin selects option CV96 when it is 0 or 1 and clears the other. Any other value
    // leaves both as they were.
    r.push_back({.kind = Kind::OptionButton, .name = "CV96_opt", .indexes = {0, 1}, .in = "MappingArtFrame",
                 .at = {120, 300, 4500, 255}, .dy = 270,
                 .captions = {"einfaches Function Mapping", "erweitertes Function Mapping "}, .bind = Bind::Code,
                 .cv = 96});
    r.push_back({.kind = Kind::CommandButton, .name = "ErwFctMappBut", .in = "MappingArtFrame",
                 .at = {120, 900, 4500, 375}, .captions = {"erweitertes Function Mapping einstellen"}});

    const QString z = "ZugBelFrame";
    r.push_back(frame(z, 3, {6060, 1680, 6600, 1920}, ""));
    r.push_back(label("ZugBelLbl", z, {120, 240, 3720, 255}, "Zugseitige Beleuchtung abschaltbar:"));
    // Code to CV107: the fill checks it only when CV107 and CV108 are both non-zero. Otherwise it
    // zeroes both CVs in the image and disables the four combos.
    r.push_back({.kind = Kind::CheckBox, .name = "ZugseitigeBel_Chk", .in = z, .at = {3960, 240, 2400, 255},
                 .captions = {"Option benutzen"}, .bind = Bind::Code, .cv = 107});
    const std::pair<const char*, const char*> lights[] = {
        {"BelVorneCombo", "Ausgang für rote Beleuchtung vorne:"},
        {"BelHintenCombo", "Ausgang für rote Beleuchtung hinten:"},
        {"FktvorneCombo", "Funktion um die Beleuchtung vorne auszuschalten:"},
        {"FkthintenCombo", "Funktion um die Beleuchtung hinten auszuschalten:"},
    };
    // Each label takes its combo's name with Combo replaced by Lbl (BelVorneLbl). The lines step
    // 330 from 570, each label 30 below its combo's top.
    for (int i = 0; i < 4; ++i) {
        const int y = 570 + 330 * i;
        r.push_back(label(QString(lights[i].first).replace("Combo", "Lbl"), z, {120, y + 30, 4920, 255},
                          lights[i].second));
        // The vorne combos stand for CV107 and the hinten ones for CV108. The high nibble picks
        // the output and the low nibble the function: CV107 = 35 selects Ausg.2 (35 / 16 - 1 = 1)
        // and F3 ((35 & 15) - 1 = 2).
        r.push_back(combo(lights[i].first, z, {5160, y, 1320, 315}, i % 2 == 0 ? 107 : 108));
    }

    const QString a = "AusgOptFrame";
    r.push_back(frame(a, 3, {6060, 3720, 6600, 1260}, "Ausgangsoptionen:"));
    // LabelAusgang is one array across pages 3, 4 and 5, with indexes 21..27, 0..7 and 10..17, so
    // no two pages share an index.
    r.push_back({.kind = Kind::Label, .name = "LabelAusgang", .indexes = range(21, 27), .in = a,
                 .at = {1500, 240, 600, 255}, .dx = 660, .captions = outputs(1, 7)});
    r.push_back(label("CV113RowLbl", a, {120, 540, 1260, 255}, "CV113:"));
    // Only bits 1..7 exist: Licht has no box in CV113 or CV114, and cv_to_cvwin fills these two
    // arrays for bits 1..7 only.
    r.push_back(outputBits("CV113_Bit_Chk", a, 113, range(1, 7), 1500 - 660, 540, 660));
    r.push_back(label("CV114RowLbl", a, {120, 840, 1260, 255}, "CV114:"));
    r.push_back(outputBits("CV114_Bit_Chk", a, 114, range(1, 7), 1500 - 660, 840, 660));

    // fillServos shows this frame only for DecFlagG types and then uses CV191..194's value as the
    // list position: "-" for 0, Fn for n up to 44.
    r.push_back(frame("GDec_zusatzFkt_Frame", 3, {12840, 120, 2340, 1800}, "Zusatzfunktionen:"));
    for (int i = 0; i < 4; ++i) {
        const int cv = 191 + i;
        r.push_back(label(QString("CV%1Lbl").arg(cv), "GDec_zusatzFkt_Frame", {120, 330 + 360 * i, 720, 255},
                          QString("CV%1:").arg(cv)));
        // The combo names carry an underscore (CV191_Combo), the names under which
        // bindPageControls looks them up. The labels have none.
        r.push_back(combo(QString("CV%1_Combo").arg(cv), "GDec_zusatzFkt_Frame", {840, 300 + 360 * i, 1320, 315}, cv));
    }
}

// ---- page 4 "Effekte1" ----------------------------------------------------------------------------
void effects1Page(std::vector<Row>& r) {
    // Output columns: output n's boxes at 1680 + 800 n within the frames, its heading above them.
    constexpr int col0 = 1680, pitch = 800;
    // The headings sit on the tab itself at 120 + col0 = 1800, while the boxes sit at col0 within
    // frames that start at 120. So output n's heading and its boxes share the left 1800 + 800 n.
    r.push_back({.kind = Kind::Label, .name = "LabelAusgang", .indexes = range(0, 7), .in = "CVTab", .page = 4,
                 .at = {120 + col0, 120, 700, 255}, .dx = pitch, .captions = kOutputs});

    r.push_back(frame("BlinkFrame", 4, {120, 420, 8100, 1380}, "Blinkgenerator:"));
    r.push_back(label("CV109RowLbl", "BlinkFrame", {120, 300, 1440, 255}, "CV109:"));
    r.push_back(outputBits("CV109_Bit_Chk", "BlinkFrame", 109, range(0, 7), col0, 300, pitch));
    r.push_back(label("CV110RowLbl", "BlinkFrame", {120, 600, 1440, 255}, "CV110:"));
    r.push_back(outputBits("CV110_Bit_Chk", "BlinkFrame", 110, range(0, 7), col0, 600, pitch));
    // CV111 and CV112 share one line: CV111's box at col0 = 1680, CV112's label at 2880 and its
    // box at 3960.
    r.push_back(cvLabel("BlinkFrame", 111, 120, 960, 1440, "CV111:"));
    r.push_back(cvBox("BlinkFrame", 111, col0, 930));
    r.push_back(cvLabel("BlinkFrame", 112, col0 + 1200, 960, 1000, "CV112:"));
    r.push_back(cvBox("BlinkFrame", 112, col0 + 2280, 930));

    r.push_back(frame("KupplungFrame", 4, {120, 1920, 8100, 1080}, "elektrische Kupplung:"));
    r.push_back(label("CV129RowLbl", "KupplungFrame", {120, 300, 1440, 255}, "CV129:"));
    // CV129 has no bit 0. With first = 1 its first box lands at col0 + pitch = 2480, under A1
    // rather than under Licht.
    r.push_back(outputBits("CV129_Bit_Chk", "KupplungFrame", 129, range(1, 7), col0, 300, pitch));
    // CV138..140 are in one line, 2640 apart, with boxes at 1200, 3840 and 6480.
    for (int i = 0; i < 3; ++i) {
        r.push_back(cvLabel("KupplungFrame", 138 + i, 120 + 2640 * i, 690, 1000, QString("CV%1:").arg(138 + i)));
        r.push_back(cvBox("KupplungFrame", 138 + i, 1200 + 2640 * i, 660));
    }

    const QString p = "PwmFrame";
    r.push_back(frame(p, 4, {8340, 420, 6840, 3900}, "Helligkeit der Ausgänge:"));
    r.push_back(cvLabel(p, 115, 120, 330, 1560, "CV115 (0-4):"));
    r.push_back(cvBox(p, 115, 1800, 300));
    r.push_back(label("PwmHeadLbl", p, {120, 690, 3000, 255}, "Dimmwert (0-64):"));
    r.push_back(label("PwmVerlHeadLbl", p, {3360, 690, 3360, 255}, "alternativer Wert (0-64):"));
    // The output names run down the left, 285 apart like the boxes. byOutput 0 gives label n the
    // groups of output n.
    r.push_back({.kind = Kind::Label, .name = "FktPwmLabel", .indexes = range(0, 7), .in = p, .at = {120, 1020, 960, 255},
                 .dy = 285, .captions = kOutputs, .byOutput = 0});
    // byOutput 116 maps CV116..123 to outputs 0..7, so CV121's box gets outputGroups(5). Each
    // box's CV still comes from its index.
    r.push_back({.kind = Kind::TextBox, .name = "CV_Txt", .indexes = range(116, 123), .in = p,
                 .at = {1200, 990, 700, 285}, .dy = 285, .bind = Bind::Text, .byOutput = 116});
    r.push_back({.kind = Kind::Label, .name = "FktPwmVerlLabel", .indexes = range(0, 7), .in = p,
                 .at = {3360, 1020, 960, 255}, .dy = 285, .captions = kOutputs, .byOutput = 0});
    // CV150..157 hold the alternative values, mapped the same way to outputs 0..7 through byOutput
    // 150.
    r.push_back({.kind = Kind::TextBox, .name = "CV_Txt", .indexes = range(150, 157), .in = p,
                 .at = {4440, 990, 700, 285}, .dy = 285, .bind = Bind::Text, .byOutput = 150});

    r.push_back(frame("RangiertangoFrame", 4, {120, 4440, 4440, 1800}, "Rangiertango:"));
    // The fill checks this box when CV135 is not 0 and enables the CV135..137 boxes only then.
    r.push_back({.kind = Kind::CheckBox, .name = "Rangiertango_Chk", .in = "RangiertangoFrame",
                 .at = {120, 300, 4000, 255}, .captions = {"Option benutzen"}, .bind = Bind::Code, .cv = 135});
    cvColumn(r, "RangiertangoFrame",
             {{135, "Fahrstufe (1..255):"}, {136, "Anrückzeit im 100ms:"}, {137, "Abrückzeit in 100ms:"}}, 120, 630,
             2640);

    const QString s = "RauchFrame";
    r.push_back(frame(s, 4, {4680, 4440, 6840, 2880}, "Rauchsteuerung:"));
    r.push_back({.kind = Kind::CheckBox, .name = "Rauch_Chk", .in = s, .at = {120, 300, 4000, 255},
                 .captions = {"Option benutzen"}, .bind = Bind::Code, .cv = 130});
    r.push_back(label("AusgangRauchLbl", s, {120, 660, 4920, 255}, "Ausgang für den Rauchgenerator:"));
    // Both combos stand for CV130. CV130 = 35 selects Ausg.3 from the low nibble ((35 & 15) - 1 =
    // 2) and " 2s" from the high nibble (35 / 16 = 2). CV130 = 0 clears both and disables them.
    r.push_back(combo("AusgangRauchCombo", s, {5160, 630, 1320, 315}, 130));
    r.push_back(label("AnfahrRauchLbl", s, {120, 1020, 4920, 255}, "Anfahrverzögerung, wenn Rauchgen. eingeschaltet:"));
    r.push_back(combo("AnfahrRauchCombo", s, {5160, 990, 1320, 315}, 130));
    // labelWidth 4920 puts these boxes at 120 + 4920 + 120 = 5160, the left of the combos above.
    cvColumn(r, s,
             {{131, "Lastschwelle:"}, {132, "PWM Normalfahrt (0-63):"}, {133, "PWM Stand (0-63):"},
              {134, "Anfahrzeit in 100ms:"}},
             120, 1350, 4920, 360);

    // The button is placed in PwmFrame below the CV150..157 column, which ends at 990 + 7 * 285 +
    // 285 = 3270.
    r.push_back({.kind = Kind::CommandButton, .name = "ChgPWMBut", .in = p, .at = {120, 3390, 2400, 375},
                 .captions = {"Verlauf ändern"}});

    r.push_back(frame("EffekteWeitereFrame", 4, {11640, 4440, 3540, 2160}, "weitere Einstellungen:"));
    cvColumn(r, "EffekteWeitereFrame",
             {{124, "CV124:"}, {125, "CV125:"}, {126, "CV126:"}, {127, "CV127:"}, {128, "CV128 (0-63):"}}, 120, 300,
             1680);
}

// ---- page 5 "Effekte2" ----------------------------------------------------------------------------
void effects2Page(std::vector<Row>& r) {
    // The output columns here start at 2880 and step 1100, so the headings on the tab sit at 3000
    // + 1100 n.
    constexpr int col0 = 2880, pitch = 1100;
    r.push_back({.kind = Kind::Label, .name = "LabelAusgang", .indexes = range(10, 17), .in = "CVTab", .page = 5,
                 .at = {120 + col0, 120, 1000, 255}, .dx = pitch, .captions = kOutputs});

    const QString h = "HelligkeitFrame";
    r.push_back(frame(h, 5, {120, 420, 12000, 1680}, "Helligkeitssteuerung (z.B. amerikanische Lichteffekte):"));
    r.push_back(label("VerlaufRowLbl", h, {120, 330, 2640, 255}, "Verlauf:"));
    // CV170Combo..CV177Combo stand one under each output heading, each taking its output's groups.
    // The fill selects CV & 127 when it is below 9 and leaves bit 7 to the check box line below.
    for (int k = 0; k <= 7; ++k)
        r.push_back(combo(QString("CV%1Combo").arg(170 + k), h, {col0 + pitch * k, 300, 1020, 315}, 170 + k,
                          outputGroups(k)));
    r.push_back(label("CV17xRowLbl", h, {120, 690, 2640, 255}, "Bit 7 (CV170-CV177):"));
    // byOutput 0 with mask Fm2 | Fm3: output 7's box gets (Fm1 | Fm2) & (Fm2 | Fm3) = Fm2, output
    // 5's gets Fm3, and outputs 0..2 get none.
    r.push_back({.kind = Kind::CheckBox, .name = "CV17x_Bit7_Chk", .indexes = range(0, 7), .in = h,
                 .at = {col0, 690, 255, 255}, .dx = pitch, .bind = Bind::Code, .bit = 7, .groups = Fm2 | Fm3,
                 .byOutput = 0});
    r.push_back(label("CV179RowLbl", h, {120, 990, 2640, 255}, "CV179:"));
    r.push_back(outputBits("CV179_Bit_Chk", h, 179, range(0, 7), col0, 990, pitch));
    r.push_back(cvLabel(h, 178, 120, 1320, 2640, "CV178:"));
    r.push_back(cvBox(h, 178, col0, 1290));

    const QString f = "FeuerFrame";
    r.push_back(frame(f, 5, {120, 2220, 12000, 1440}, "Feuerbüchse:"));
    r.push_back(label("CV181RowLbl", f, {120, 300, 2640, 255}, "CV181:"));
    r.push_back(outputBits("CV181_Bit_Chk", f, 181, range(0, 7), col0, 300, pitch));
    r.push_back(label("FeuerLbl", f, {120, 660, 2640, 255}, "Rhythmus / Helligkeit:"));
    // Both combos stand for CV182. CV182 = 181 selects rhythm 5 (181 & 15) and brightness 3 ((181
    // / 16) & 7 = 11 & 7), and its bit 7 checks the box beside them.
    r.push_back(combo("FeuerRythCombo", f, {col0, 630, 1560, 315}, 182));
    r.push_back(combo("FeuerHellCombo", f, {col0 + 1680, 630, 1560, 315}, 182));
    // This is a single box, so its bit is given outright: expand would otherwise take the bit from
    // index -1.
    r.push_back({.kind = Kind::CheckBox, .name = "CV182_Bit7_Chk", .in = f, .at = {col0 + 3480, 660, 2400, 255},
                 .captions = {"immer Hell:"}, .bind = Bind::Bit, .cv = 182, .bit = 7});
    r.push_back(cvLabel(f, 180, 120, 1020, 2640, "CV180:"));
    r.push_back(cvBox(f, 180, col0, 990));

    // An effect's frame holds the CV whose bits map the outputs, plus its plain CV boxes with
    // their captions.
    struct Effect {
        const char* frame;
        const char* caption;
        int bitsCv;
        std::vector<std::pair<int, QString>> boxes;
    };
    const Effect effects[] = {
        {"EnergiesparFrame", "Energiesparlampe:", 183, {{184, "CV184 (0-63):"}, {185, "CV185:"}}},
        {"BlendenFrame", "Ein- und Ausblenden:", 186, {{187, "CV187:"}}},
        {"NeonFrame", "Neonröhre:", 188, {{189, "CV189:"}, {190, "CV190:"}}},
    };
    // Frames 1020 high are stacked every 1140 from 3780: 3780, 4920, 6060.
    int top = 3780;
    for (const Effect& e : effects) {
        r.push_back(frame(e.frame, 5, {120, top, 12000, 1020}, e.caption));
        r.push_back(label(QString("CV%1RowLbl").arg(e.bitsCv), e.frame, {120, 300, 2640, 255},
                          QString("CV%1:").arg(e.bitsCv)));
        r.push_back(outputBits(QString("CV%1_Bit_Chk").arg(e.bitsCv), e.frame, e.bitsCv, range(0, 7), col0, 300, pitch));
        for (std::size_t i = 0; i < e.boxes.size(); ++i) {
            // A second box goes 4400 further right. Each box stands col0 - 120 right of its label,
            // so the first box is at col0 = 2880, under Licht's column.
            const int x = 120 + static_cast<int>(i) * 4400;
            r.push_back(cvLabel(e.frame, e.boxes[i].first, x, 660, 2640, e.boxes[i].second));
            r.push_back(cvBox(e.frame, e.boxes[i].first, x + col0 - 120, 630));
        }
        top += 1140;
    }
}

// ---- page 6 "Servo" -------------------------------------------------------------------------------
void servoPage(std::vector<Row>& r) {
    const QString n = "ServoFrame_N_H0";
    r.push_back(frame(n, 6, {120, 120, 7200, 2160}, "Servosteuerung::"));
    // Bits stand for outputs here: bit 7 gets outputGroups(7) = Fm1 | Fm2, bit 6 gets Fm1 | Fm3,
    // and bit 0 gets none. cv_to_cvwin fills them in the same order 7, 6, 0.
    r.push_back({.kind = Kind::CheckBox, .name = "CV166_Bit_Chk", .indexes = {7, 6, 0}, .in = n,
                 .at = {120, 300, 4800, 255}, .dy = 270,
                 .captions = {"Servo an A7", "Servo an A6", "Servo-Option (CV166 Bit 0)"}, .bind = Bind::Bit, .cv = 166,
                 .byOutput = 0});
    r.push_back(label("Servo1FktLbl", n, {120, 1260, 2400, 255}, "Funktion Servo 1:"));
    // Outside G types CV167 and CV168 are the two servos' functions. fillServos selects the value
    // as a list position in F0..F28 and leaves no selection from 29 up.
    r.push_back(combo("Servo1FktCombo", n, {2640, 1230, 1320, 315}, 167));
    r.push_back(label("Servo2FktLbl", n, {120, 1620, 2400, 255}, "Funktion Servo 2:"));
    r.push_back(combo("Servo2FktCombo", n, {2640, 1590, 1320, 315}, 168));

    const QString g = "ServoFrame_G";
    // This frame has the same top-left as ServoFrame_N_H0, so the two overlap. fillServos shows
    // one of them by DecFlagG and fills only that frame's controls.
    r.push_back(frame(g, 6, {120, 120, 10080, 3720}, "Servosteuerung:"));
    r.back().visible = false;  // the fill shows one of the two servo frames
    const QString nfm = "GDec_ServoNFM_Frame";
    // Nested in ServoFrame_G with page -1, its position counts from that frame's corner.
    r.push_back(frame(nfm, -1, {120, 300, 9840, 780}, "Funktionen der Servos:", g));
    const char* gCombos[] = {"CV166_G_Combo", "CV167_G_Combo", "CV216_G_Combo", "CV217_G_Combo"};
    const int gCvs[] = {166, 167, 216, 217};
    // Servo s's label is at 120 + 2430 s and its combo 960 further right.
    for (int s = 0; s < 4; ++s) {
        r.push_back(label(QString("ServoG%1Lbl").arg(s + 1), nfm, {120 + 2430 * s, 360, 960, 255},
                          QString("Servo %1:").arg(s + 1)));
        r.push_back(combo(gCombos[s], nfm, {1080 + 2430 * s, 330, 1260, 315}, gCvs[s]));
    }
    const QString efm = "GDec_ServoerwFM_Frame";
    r.push_back(frame(efm, -1, {120, 1200, 9840, 2400}, "erweitertes Function Mapping :", g));
    r.back().visible = false;
    // The four tab captions are held in one string separated by '|'. The tab index s of each
    // option row below places it on page s.
    r.push_back({.kind = Kind::TabControl, .name = "SSTab1", .in = efm, .at = {120, 300, 9600, 1980},
                 .captions = {"Servo1|Servo2|Servo3|Servo4"}});
    // These are the same CVs fillServos reads: 168 and 169 for servos 1 and 2, 218 and 219 for
    // servos 3 and 4. On G types CV168 is thus servo 1's output rather than a function.
    const int servoCvs[] = {168, 169, 218, 219};
    for (int s = 0; s < 4; ++s) {
        QStringList captions;
        for (int j = 0; j < 32; ++j) captions << QStringLiteral("A%1").arg(j + 1);
        // Four lines of eight: the line is the low nibble (group of eight), the column the high nibble.
        r.push_back({.kind = Kind::OptionButton, .name = "S1_OutOpt", .indexes = range(32 * s, 32 * s + 31),
                     .in = "SSTab1", .page = s, .at = {120, 120, 1080, 255}, .dx = 1170, .dy = 330, .wrap = 8,
                     .captions = captions, .bind = Bind::Code, .cv = servoCvs[s]});
    }

    r.push_back(frame("ServoParamFrame", 6, {10440, 120, 4740, 2640}, "Servo-Parameter:"));
    // Six servo CVs at 300..2100, boxes at 2280.
    cvColumn(r, "ServoParamFrame",
             {{160, "CV160:"}, {161, "CV161:"}, {162, "CV162:"}, {163, "CV163:"}, {164, "CV164:"}, {165, "CV165:"}},
             120, 300, 2040);
    r.push_back(frame("ServoWeitereFrame", 6, {10440, 2880, 4740, 1500}, "weitere Einstellungen:"));
    cvColumn(r, "ServoWeitereFrame", {{200, "CV200:"}, {201, "CV201:"}, {202, "CV202:"}}, 120, 300, 2040);
}

// Pages 0..6 go in tab order. Where rows overlap, later rows stand in front of earlier ones, as
// the grid's markers need.
std::vector<Row> makeRows() {
    std::vector<Row> r;
    addressPage(r);
    drivingPage(r);
    motorPage(r);
    mappingPage(r);
    effects1Page(r);
    effects2Page(r);
    servoPage(r);
    return r;
}

}  // namespace

// Groups for outputs 0..7: Licht, A1 and A2 have none. Any other number gives 0. Grid columns
// 4..10 carry the same groups as outputs 3..7, since they head A3..A7 too.
int outputGroups(int output) {
    static const std::array<int, 8> groups = {0, 0, 0, Fm2, Fm2, Fm1 | Fm3, Fm1 | Fm3, Fm1 | Fm2};
    return output >= 0 && output < 8 ? groups[static_cast<std::size_t>(output)] : 0;
}

const std::vector<Row>& pageRows() {
    // The rows are built on the first call and kept for the program's lifetime. The function-local
    // static is initialised once even under concurrent first calls, and each call returns the same
    // vector.
    static const std::vector<Row> rows = makeRows();
    return rows;
}

// Each Row becomes one ControlRow per index, in row order, and a row without indexes becomes one
// control with index -1.
std::vector<plat::ControlRow> expand(const std::vector<Row>& rows) {
    std::vector<plat::ControlRow> out;
    for (const Row& row : rows) {
        const bool single = row.indexes.empty();
        const std::size_t count = single ? 1 : row.indexes.size();
        for (std::size_t i = 0; i < count; ++i) {
            const int index = single ? -1 : row.indexes[i];
            int groups = row.groups;
            // byOutput makes index - byOutput an output number. The row's groups then act as a
            // mask, or let all groups pass when they are 0: CV_Txt 121 on page 4 gets
            // outputGroups(121 - 116).
            if (row.byOutput >= 0) groups = outputGroups(index - row.byOutput) & (row.groups ? row.groups : AllGroups);
            int cv = row.cv, bit = row.bit;
            // Text rows without a CV take it from the index (CV_Txt 53 stands for CV53), and Bit
            // rows without a bit do the same (CV12_Bit_Chk 3 is bit 3). A single control has index
            // -1, so such rows must set cv or bit themselves.
            if (row.bind == Bind::Text && cv < 0) cv = index;
            if (row.bind == Bind::Bit && bit < 0) bit = index;
            plat::ControlRow c;
            c.kind = row.kind;
            c.name = row.name;
            c.index = index;
            c.in = row.in;
            c.inIndex = row.inIndex;
            c.page = row.page;
            const int n = static_cast<int>(i);
            // With wrap, control i goes to column i % wrap and line i / wrap. Without it both are
            // i, so a row sets only dx or only dy to form a line or a column.
            const int x = row.wrap > 0 ? n % row.wrap : n, y = row.wrap > 0 ? n / row.wrap : n;
            c.at = {row.at.left + x * row.dx, row.at.top + y * row.dy, row.at.width, row.at.height};
            // Captions go by position, not by index. Controls past the end of the list get an
            // empty caption, as with SSTab1's one caption string.
            c.caption = i < static_cast<std::size_t>(row.captions.size()) ? row.captions[static_cast<int>(i)] : QString();
            c.style = row.style;
            c.font.size = row.fontSize;
            c.visible = row.visible;
            c.enabled = row.enabled;
            c.cv = cv;
            c.bit = bit;
            // The groups fill the bits below 4 and the bind starts at bit 4, so the two stay apart
            // only while every group flag is below 16.
            c.role = groups | (static_cast<int>(row.bind) << 4);
            out.push_back(std::move(c));
        }
    }
    return out;
}

}  // namespace cvpage
