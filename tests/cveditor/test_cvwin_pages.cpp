// The CV editor's seven pages: every named control on its page and in its frame, a layout in which
// nothing is cut or overlaps, and pictures of the pages for looking at them.
#include "support/Input.h"
#include "support/ProgramFixture.h"

#include "app/Program.h"
#include "cveditor/CVWin.h"
#include "cveditor/CVWinTable.h"
#include "cveditor/Formular.h"

#include <QApplication>

namespace {

// Fixture for the page tests. It reaches the program's CV window through prg(), and control()
// looks up any control under that window by its objectName.
class CVWinPages : public testsupport::ProgramTest {
public:
    CVWin& win() { return prg().CVWin(); }
    // findChild searches every descendant and returns the first match, or nullptr when no control
    // has that name. Callers check for nullptr before using the result.
    plat::Control* control(const QString& objectName) {
        return win().findChild<plat::Control*>(objectName);
    }
    // Caption of the nearest frame around w, or "" when it stands on a page directly.
    static QString frameOf(QWidget* w) {
        // The walk stops at the first plat::Frame ancestor, so a control in nested frames reports
        // the innermost one. A frame with an empty caption is reported by its objectName instead.
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (auto* f = dynamic_cast<plat::Frame*>(p)) return f->Caption().isEmpty() ? f->objectName() : f->Caption();
        return QString();
    }
};

// One expected placement of a named control, read by the first test.
struct Place {
    const char* name;  // objectName, "Name(i)" for an element
    int page;
    // A nullptr here skips the frame check entirely. An empty string instead requires that no
    // frame lies between the control and its page.
    const char* frame;  // caption (or name of a captionless frame); "" on the page itself
    // A nullptr skips the caption check. Otherwise the caption must match exactly, trailing spaces
    // included, as in "SUSI als Eingang für Automatik ".
    const char* caption = nullptr;
};

// From the lists of the pages' controls, step by step.
const Place kPlaces[] = {
    {"CV12_Bit_Chk(0)", 0, "Betriebsarten:", "Gleichspannung (DC)"},
    {"CV12_Bit_Chk(5)", 0, "Betriebsarten:", "MFX"},
    {"CV100_Bit_Chk(0)", 3, "Function-Mapping einfach:"},
    {"CV143_Bit_Chk(3)", 1, "konstanter Bremsweg:", "DCC-Bremsgenerator"},
    {"CV14_Bit_Chk(4)", 0, "Analogbetrieb:"},
    {"CV14_Bit_Chk(0)", 0, "Analogbetrieb:"},
    {"CV27_Bit_Chk(0)", 1, "automatisches Halten durch:", "ABC rechte Schiene positiver"},
    {"CV27_Bit_Chk(5)", 1, "automatisches Halten durch:", "DC mit gleicher Fahrtrichtung"},
    {"CV27_Bit7_Opt(0)", 1, "automatisches Halten durch:", "vorwärts"},
    {"CV27_Bit7_Opt(1)", 1, "automatisches Halten durch:", "rückwärts"},
    {"CV113_Bit_Chk(1)", 3, nullptr},
    {"CV114_Bit_Chk(7)", 3, nullptr},
    {"CV129_Bit_Chk(1)", 4, "elektrische Kupplung:"},
    {"CV13_Bit_Chk(7)", 0, "Analogbetrieb:"},
    {"CV50_Bit_Chk(0)", 0, "Adressen:", "benutzen"},
    {"CV50_Bit_Chk(1)", 0, "Adressen:", "benutzen"},
    {"CV50_Bit_Chk(2)", 0, "Optionen:", "Lichtanschlüsse tauschen"},
    {"CV50_Bit_Chk(5)", 0, "Optionen:", "SUSI als Eingang für Automatik "},
    {"CV50_Bit_Chk(7)", 0, "Optionen:", "Quandrix eingeschaltet "},
    {"CV109_Bit_Chk(0)", 4, "Blinkgenerator:"},
    {"CV110_Bit_Chk(7)", 4, "Blinkgenerator:"},
    {"CV179_Bit_Chk(0)", 5, "Helligkeitssteuerung (z.B. amerikanische Lichteffekte):"},
    {"CV181_Bit_Chk(0)", 5, "Feuerbüchse:"},
    {"CV183_Bit_Chk(0)", 5, "Energiesparlampe:"},
    {"CV188_Bit_Chk(0)", 5, "Neonröhre:"},
    {"CV186_Bit_Chk(0)", 5, "Ein- und Ausblenden:"},
    {"CV28_Bit_Chk(7)", 0, "RailCom:", "RailCom Plus"},
    {"CV29_Bit_Chk(0)", 0, "Optionen:", "Fahrtrichtung tauschen"},
    {"CV29_Bit1_Opt(1)", 0, "Fahrstufenanzahl (DCC):", "28 Fahrstufen"},
    {"CV29_Bit2_Opt(1)", 0, "Analogbetrieb:", "automatische Analogerkennung"},
    {"CV29_Bit_Chk(3)", 0, "RailCom:", "RailCom verwenden"},
    {"CV29_Bit_Chk(4)", 1, "Digitalbetrieb:", "benutzen"},
    {"CV29_Bit_Chk(5)", 0, "Adressen:", "benutzen"},
    {"CV51_Bit_Chk(0)", 2, "Optionen Digitalbetrieb:", "Regelung ein/aus"},
    {"CV51_Bit1_Opt(1)", 2, "Optionen Digitalbetrieb:", "SX-Regler"},
    {"CV51_Bit_Chk(2)", 2, "Optionen Digitalbetrieb:", "dynamische Wiederholrate"},
    {"CV51_Bit_Chk(3)", 0, "Optionen:", "Fahrstufe wieder herstellen"},
    {"CV51_Bit_Chk(4)", 0, "Optionen:", "Funktionen wieder herstellen"},
    {"CV102_Bit01_Opt(0)", 2, "Optionen Analogbetrieb:", "max. Geschw.  keine Regelung"},
    {"CV102_Bit01_Opt(2)", 2, "Optionen Analogbetrieb:", "min./ max. Trafospg. benutzen, Regelung ein"},
    {"CV102_Bit_Chk(2)", 2, "Optionen Analogbetrieb:", "Regelung ein/aus"},
    {"CV102_Bit3_Opt(0)", 2, "Optionen Analogbetrieb:", "PID-Regler"},
    {"CV102_Bit_Chk(4)", 2, "Optionen Analogbetrieb:", "dynamische Wiederholrate"},
    {"CV166_Bit_Chk(7)", 6, "Servosteuerung::"},
    {"CV166_Bit_Chk(0)", 6, "Servosteuerung::"},
    {"CV_Txt(17)", 0, "Adressen:"},
    {"DecSperreChk", 0, "Decodersperre:", "benutzen"},
    {"CV30_Bit_Shape(2)", 0, "Decoderüberwachung:"},
    {"ErrClrChk", 0, "Decoderüberwachung:", "Err Clr"},
    {"Fehler_löschen_But", 0, "Decoderüberwachung:", "löschen"},
    {"CV148Combo", 1, "Anfahr-/Bremsverzögerung:"},
    {"CV149Combo", 1, "Anfahr-/Bremsverzögerung:"},
    {"ZugseitigeBel_Chk", 3, nullptr, "Option benutzen"},
    {"BelVorneCombo", 3, nullptr},
    {"FkthintenCombo", 3, nullptr},
    {"Rangiertango_Chk", 4, "Rangiertango:", "Option benutzen"},
    {"CV_Txt(137)", 4, "Rangiertango:"},
    {"Rauch_Chk", 4, "Rauchsteuerung:", "Option benutzen"},
    {"AusgangRauchCombo", 4, "Rauchsteuerung:"},
    {"AnfahrRauchCombo", 4, "Rauchsteuerung:"},
    {"CV_Txt(134)", 4, "Rauchsteuerung:"},
    {"CV182_Bit7_Chk", 5, "Feuerbüchse:", "immer Hell:"},
    {"FeuerRythCombo", 5, "Feuerbüchse:"},
    {"FeuerHellCombo", 5, "Feuerbüchse:"},
    {"CV170Combo", 5, "Helligkeitssteuerung (z.B. amerikanische Lichteffekte):"},
    {"CV177Combo", 5, "Helligkeitssteuerung (z.B. amerikanische Lichteffekte):"},
    {"CV17x_Bit7_Chk(7)", 5, "Helligkeitssteuerung (z.B. amerikanische Lichteffekte):"},
    {"CV_Bit0_Chk(33)", 3, "Function-Mapping einfach:"},
    {"CV_Bit10_Chk(46)", 3, "Function-Mapping einfach:"},
    {"CV101_Bit_Chk(7)", 3, "Function-Mapping einfach:"},
    {"BitDefShape100(5)", 3, "Function-Mapping einfach:"},
    {"BitDefShape101(0)", 3, "Function-Mapping einfach:"},
    {"CV96_opt(0)", 3, "Art des Function-Mappings:", "einfaches Function Mapping"},
    {"CV96_opt(1)", 3, "Art des Function-Mappings:", "erweitertes Function Mapping "},
    {"ErwFctMappBut", 3, nullptr, "erweitertes Function Mapping einstellen"},
    {"CV_Txt(141)", 1, "konstanter Bremsweg:"},
    {"CV191_Combo", 3, nullptr},
    {"Servo1FktCombo", 6, "Servosteuerung::"},
    {"Servo2FktCombo", 6, "Servosteuerung::"},
    {"CV166_G_Combo", 6, nullptr},
    {"CV217_G_Combo", 6, nullptr},
    {"S1_OutOpt(0)", 6, nullptr},
    {"S1_OutOpt(127)", 6, nullptr},
    {"GDec_ServoerwFM_Frame", 6, nullptr, "erweitertes Function Mapping :"},
    {"FahrstKennlinieBut", 1, nullptr, "Kennlinie"},
    {"ChgPWMBut", 4, nullptr, "Verlauf ändern"},
    {"FktPwmLabel(7)", 4, nullptr},
    {"FktPwmVerlLabel(0)", 4, nullptr},
};

// Tries the five captioned plat types in order and returns an empty string for any other control.
// The layout test then treats that empty caption as "no width check".
QString captionOf(plat::Control* c) {
    if (auto* x = dynamic_cast<plat::CheckBox*>(c)) return x->Caption();
    if (auto* x = dynamic_cast<plat::OptionButton*>(c)) return x->Caption();
    if (auto* x = dynamic_cast<plat::CommandButton*>(c)) return x->Caption();
    if (auto* x = dynamic_cast<plat::Frame*>(c)) return x->Caption();
    if (auto* x = dynamic_cast<plat::Label*>(c)) return x->Caption();
    return QString();
}

// Walks kPlaces first, then spot-checks the servo tabs, the frame nesting, the 11-by-14 bit grid
// and the visibility of the CV text boxes.
TEST_F(CVWinPages, EveryNamedControlStandsOnItsPageInItsFrame) {
    for (const Place& p : kPlaces) {
        // Tags every failure inside this iteration with the control's name, so a wrong page or
        // frame can be traced to its kPlaces entry.
        SCOPED_TRACE(p.name);
        plat::Control* c = control(QString::fromUtf8(p.name));
        // ASSERT_NE ends the whole test at the first missing control, so entries after it go
        // unchecked until that name exists.
        ASSERT_NE(c, nullptr);
        // Page indices run from 0 to 6 in CVTab's order; the second test also walks all seven.
        EXPECT_EQ(win().CVTab->pageOf(c), p.page);
        if (p.frame) {
            EXPECT_EQ(frameOf(c), QString::fromUtf8(p.frame));
        }
        if (p.caption) {
            EXPECT_EQ(captionOf(c), QString::fromUtf8(p.caption));
        }
    }
    // The servo options: 32 on each tab of the servo frame's own tab control.
    for (int i : {0, 31, 32, 95, 127}) EXPECT_EQ(win().SSTab1->pageOf(&win().S1_OutOpt->at(i)), i / 32) << i;
    // Tab indices start at 0 while the captions count from 1, so index 3 is "Servo4".
    EXPECT_EQ(win().SSTab1->TabCaption(3), "Servo4");
    // The servo tab control sits in the captioned frame, and the next line checks which frame
    // encloses that one in turn.
    EXPECT_EQ(frameOf(win().SSTab1), "erweitertes Function Mapping :");
    EXPECT_EQ(frameOf(win().GDec_ServoerwFM_Frame), "Servosteuerung:");
    EXPECT_EQ(win().ServoFrame_G->objectName(), "ServoFrame_G");
    EXPECT_EQ(win().ServoFrame_N_H0->objectName(), "ServoFrame_N_H0");
    EXPECT_EQ(win().FctMapEinfachFrame->Caption(), "Function-Mapping einfach:");
    EXPECT_NE(control("LabelAusgang(0)"), nullptr);
    EXPECT_NE(control("AusgWahlLbl"), nullptr);
    EXPECT_EQ(captionOf(control("AusgWahlLbl")), "untere oder obere 8 Ausgänge wählen");
    for (const char* frame : {"Analogbetrieb_Optionen_Frame", "Analogbetrieb_Frame", "GDec_zusatzFkt_Frame",
                              "GDec_ServoNFM_Frame"})
        EXPECT_NE(control(frame), nullptr) << frame;
    // Every combination of bit k (0..10) and row (33..46) must exist, 154 checkboxes in all, named
    // CV_Bit<k>_Chk(<row>).
    for (int k = 0; k <= 10; ++k)
        for (int row = 33; row <= 46; ++row)
            EXPECT_NE(control(QString("CV_Bit%1_Chk(%2)").arg(k).arg(row)), nullptr) << k << " " << row;

    // Every CV box the window has; those no step fills are there but hidden.
    const QList<int> shown = {1,   2,   3,   4,   5,   6,   11,  15,  16,  17,  19,  47,  48,  49,  53,  54,  55,
                              56,  57,  58,  61,  62,  63,  66,  95,  97,  98,  103, 104, 105, 106, 111, 112, 115,
                              116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 131, 132, 133, 134,
                              135, 136, 137, 138, 139, 140, 141, 144, 145, 146, 147, 150, 151, 152, 153, 154, 155,
                              156, 157, 160, 161, 162, 163, 164, 165, 178, 180, 184, 185, 187, 189, 190, 200, 201, 202};
    // An ASSERT here stops at the first absent box. Only then are the visibility checks of the
    // later boxes skipped.
    for (int cv : shown) {
        plat::Control* c = control(QString("CV_Txt(%1)").arg(cv));
        ASSERT_NE(c, nullptr) << cv;
        EXPECT_TRUE(c->Visible()) << cv;
    }
    // These boxes must exist but stay hidden; CV_Txt(0) is included.
    for (int cv : {0, 7, 8, 9, 10, 12, 13, 14, 18, 20, 21, 22}) {
        plat::Control* c = control(QString("CV_Txt(%1)").arg(cv));
        ASSERT_NE(c, nullptr) << cv;
        EXPECT_FALSE(c->Visible()) << cv;
    }
    // CV_Txt(17) is in the shown list and in kPlaces on page 0; its text is "-" when no decoder
    // has been read.
    EXPECT_EQ(win().CV_Txt(17).Text(), "-");
}

// Inside its container and clear of its visible siblings: nothing on the pages is cut off or covered.
TEST_F(CVWinPages, NothingIsCutOffOrOverlaps) {
    // Set before Show(), so that showing the window does not start a decoder read.
    prg().Formular().CVWinGeladen = true;  // shown without reading a decoder
    win().Show();
    // Lets the show and layout events run, so that the geometries read below are the laid-out
    // ones.
    QApplication::processEvents();
    auto& table = win().controls();
    // Pages are laid out while they show: each page, and each servo tab, in turn.
    for (int page = 0; page < 7; ++page) {
        for (int servo = 0; servo < 4; ++servo) {
            win().CVTab->setTab(page);
            win().SSTab1->setTab(servo);
            QApplication::processEvents();
            for (const auto& e : table.entries()) {
                plat::Control* c = e.control;
                if (!c || win().CVTab->pageOf(c) != page) continue;
                // A control outside the servo tab control has a negative sp and is checked under
                // every servo tab. A control on a servo tab is checked only while its own tab
                // shows.
                if (const int sp = win().SSTab1->pageOf(c); sp >= 0 && sp != servo) continue;
                // isVisible() also reflects hidden ancestors, so controls on pages that are not
                // showing drop out here. Line entries are skipped in both the containment and the
                // caption checks.
                if (!c->isVisible() || e.row.kind == plat::Kind::Line) continue;
                QWidget* parent = c->parentWidget();
                SCOPED_TRACE(c->objectName().toStdString());
                // The parent's rect() and the child's geometry() share the parent's coordinates,
                // so the control must lie wholly inside its parent. For example, x=10 with width
                // 200 fails in a 205-pixel-wide parent.
                EXPECT_TRUE(parent->rect().contains(c->geometry()))
                    << "in " << parent->objectName().toStdString() << " " << c->geometry().x() << ","
                    << c->geometry().y() << " " << c->geometry().width() << "x" << c->geometry().height();
                // Its caption whole on one line.
                const QString caption = captionOf(c);
                QWidget* inner = c->innerWidget();
                // Frames, controls without an inner widget and controls with an empty caption skip
                // the width check.
                if (caption.isEmpty() || !inner || e.row.kind == plat::Kind::Frame) continue;
                // A label needs the pixel advance of its caption text. Other controls need the
                // inner widget's sizeHint width, which for Qt widgets includes their own indicator
                // and padding.
                const int need = e.row.kind == plat::Kind::Label
                                     ? inner->fontMetrics().horizontalAdvance(caption)
                                     : inner->sizeHint().width();
                EXPECT_LE(need, c->width()) << caption.toStdString();
            }
        }
    }
    // Compares every pair of entries once, after the page loop has finished. The overlap check
    // needs no particular tab to be showing.
    for (const auto& a : table.entries()) {
        for (const auto& b : table.entries()) {
            plat::Control *x = a.control, *y = b.control;
            // Ordering the pointers with x < y visits each unordered pair once and skips
            // self-pairs. Only siblings are compared, since only they share one coordinate system.
            if (!x || !y || x >= y || x->parentWidget() != y->parentWidget()) continue;
            // Uses the plat Visible() flag rather than Qt's isVisible(), which the page loop used.
            if (!x->Visible() || !y->Visible()) continue;
            // Markers stand behind their row on purpose; the two servo frames take turns.
            if (a.row.kind == plat::Kind::Shape || b.row.kind == plat::Kind::Shape) continue;
            // Pairs in which both names start with "ServoFrame_", or both with "GDec_Servo", may
            // occupy the same place.
            if (a.row.name.startsWith("ServoFrame_") && b.row.name.startsWith("ServoFrame_")) continue;
            if (a.row.name.startsWith("GDec_Servo") && b.row.name.startsWith("GDec_Servo")) continue;
            EXPECT_FALSE(x->geometry().intersects(y->geometry()))
                << x->objectName().toStdString() << " and " << y->objectName().toStdString();
        }
    }
    // Screenshots are taken only when KORVALIN_SHOT_DIR is set and not empty. The overlap checks
    // above run regardless.
    if (const QString dir = qEnvironmentVariable("KORVALIN_SHOT_DIR"); !dir.isEmpty())
        for (int page = 0; page < 7; ++page) {
            win().CVTab->setTab(page);
            QApplication::processEvents();
            // Writes one picture per page, cvwin-page0.png to cvwin-page6.png, into that
            // directory. Each is taken after setTab and processEvents, so it shows the laid-out
            // page.
            win().grab().save(QString("%1/cvwin-page%2.png").arg(dir).arg(page));
        }
}

}  // namespace
