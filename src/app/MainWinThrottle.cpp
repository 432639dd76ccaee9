#include "app/MainWinThrottle.h"

#include "app/MainWin.h"
#include "app/Program.h"
#include "app/Start.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "link/TesterJob.h"
#include "platform/BoxMark.h"
#include "platform/VbText.h"


#include <cstdint>

namespace {

constexpr int kFunctions = 29;           // F0 .. F28
constexpr int kDirOn = 0x80FFFF;         // direction display: the current direction
constexpr int kDirOff = 0xC0C0C0;
constexpr int kPowerOffColor = 65280;    // driving state (green), as start-up leaves it

// Throttle key codes (Windows virtual keys, German layout).
constexpr int kKeyDirection = 226;  // "<" / ">" left of Y
constexpr int kKeyAddress = 219;    // "?" right of 0

}  // namespace

MainWinThrottle::MainWinThrottle(Program& prg, ::MainWin& win) : MainWinPart(prg, win) {}

MainWinThrottle::~MainWinThrottle() = default;

void MainWinThrottle::throttlePower(const QString& mode) { prg_.Start().set_power(mode); }

void MainWinThrottle::power_on_and_stop() {
    throttlePower(QStringLiteral("on"));
    if (SpeedSlider) SpeedSlider->setValue(127);
}

void MainWinThrottle::buildThrottle(plat::Form& form, const QRect& area) {
    FahrpultFrame = new plat::Frame(&form, "FahrpultFrame", "Fahrpult:");
    FahrpultFrame->Move(area.x(), area.y(), area.width(), area.height());
    // First: set_power and the status display paint these two.
    StopGoBut = new plat::CommandButton(FahrpultFrame, "StopGoBut", "STOP");
    // Wide enough for its longest caption, "ÜBERHITZUNG".
    StopGoBut->Move(240, 360, 1500, 480);
    StopGoBut->Click = [this] { StopGoBut_Click(); };
    StopGoCntrl = new plat::Shape(FahrpultFrame, "StopGoCntrl", plat::vbShapeCircle);
    StopGoCntrl->setFillStyle(plat::vbFSSolid);
    StopGoCntrl->setFillColor(kPowerOffColor);
    StopGoCntrl->Move(1860, 420, 360, 360);

    LadrLbl = new plat::Label(FahrpultFrame, "LadrLbl", "Lok-Adr:");
    LadrLbl->Move(2580, 450, 840, 300);
    LadrTxt = new plat::TextBox(FahrpultFrame, "LadrTxt");
    LadrTxt->Move(3420, 390, 960, 360);
    LadrTxt->setText("-");
    LadrTxt->LostFocus = [this] { LadrTxt_LostFocus(); };
    plat::unmarkOnChange(*LadrTxt);  // the loco data format buttons mark a box without a loco address
    SearchAdrBut = new plat::CommandButton(FahrpultFrame, "SearchAdrBut", "?");
    SearchAdrBut->Move(4440, 390, 420, 360);
    SearchAdrBut->Click = [this] { SearchAdrBut_Click(); };
    AdrLbl = new plat::Label(FahrpultFrame, "AdrLbl", "lese Adresse!");
    AdrLbl->Move(4980, 450, 1560, 300);
    AdrLbl->setForeColor(plat::vbRed);
    AdrLbl->setVisible(false);

    SpeedSlider = new plat::VScrollBar(FahrpultFrame, "SpeedSlider");
    SpeedSlider->setMin(0);
    SpeedSlider->setMax(127);
    SpeedSlider->setSmallChange(1);
    SpeedSlider->setLargeChange(10);
    SpeedSlider->setValue(127);  // speed 0 at the bottom
    SpeedSlider->Move(360, 1080, 360, 4320);
    SpeedSlider->Change = [this] { SpeedSlider_Change(); };
    SpeedLbl = new plat::Label(FahrpultFrame, "SpeedLbl", "Speed:");
    SpeedLbl->Move(960, 1080, 900, 300);
    SpeedTxt = new plat::TextBox(FahrpultFrame, "SpeedTxt");
    SpeedTxt->Move(960, 1380, 900, 360);
    SpeedTxt->setText("0");
    SpeedTxt->Change = [this] { SpeedTxt_Change(); };

    DirBut = std::make_unique<plat::ControlArray<plat::CommandButton>>(FahrpultFrame, "DirBut");
    DirCntrl = std::make_unique<plat::ControlArray<plat::Shape>>(FahrpultFrame, "DirCntrl");
    // "<" (direction 1) on the left, ">" (direction 0) on the right.
    const struct {
        int index;
        const char* caption;
        int left;
    } dirs[] = {{1, "<", 960}, {0, ">", 1440}};
    for (const auto& d : dirs) {
        auto& b = DirBut->Load(d.index, QString::fromLatin1(d.caption));
        b.Move(d.left, 2040, 420, 420);
        auto& s = DirCntrl->Load(d.index, plat::vbShapeRectangle);
        s.setBackStyle(1);
        s.setBackColor(d.index == 0 ? kDirOn : kDirOff);
        s.Move(d.left, 2520, 420, 180);
    }
    DirBut->Click = [this](int i) { DirBut_Click(i); };

    // F0..F28 in four columns of eight.
    FXChk = std::make_unique<plat::ControlArray<plat::CheckBox>>(FahrpultFrame, "FXChk");
    for (int i = 0; i < kFunctions; ++i) {
        auto& c = FXChk->Load(i, QStringLiteral("F%1").arg(i));
        c.Move(2280 + (i / 8) * 1320, 1080 + (i % 8) * 480, 1200, 360);
    }
    FXChk->Click = [this](int i) { FXChk_Click(i); };

    // The loco request's answer is shown here; MainWin may wire its own displays over these.
    auto& ln = prg_.LocoNet();
    if (!ln.Richtung_anzeigen) ln.Richtung_anzeigen = [this](int d) { Richtung_anzeigen(d); };
    if (!ln.Funktionen_anzeigen) ln.Funktionen_anzeigen = [this](int dirf, int snd) { Funktionen_anzeigen(dirf, snd); };
}

int MainWinThrottle::fxValue(int i) const { return FXChk->at(i).Value() == plat::vbChecked ? 1 : 0; }

void MainWinThrottle::sendSpeed(int speed) {
    TesterJob job(prg_);
    if (!job) return;
    if (!prg_.LocoNet().Lok_Speed_senden(Lok_Slot, speed)) prg_.BootKom().LN_Fehler(BootKom::NotSent);
}

bool MainWinThrottle::throttleReadCv(int cv, int& value, int& status) {
    return prg_.LocoNet().read_cv_tx(cv, value, status);
}

// ---- loco address -----------------------------------------------------------------------------------

void MainWinThrottle::LadrTxt_LostFocus() {
    TesterJob job(prg_);
    if (!job) return;
    // Checked after rounding: "0.4" or "9999.6" would otherwise request loco 0 or 10000.
    std::int16_t a = 0;
    if (!plat::CIntChecked(plat::Val(LadrTxt->Text()), a)) return;
    if (a < 1 || a > 9999) return;
    // The answer's display sets the function boxes: their group messages belong to this job.
    if (!prg_.LocoNet().Lok_Slot_anfordern(Lok_Slot, a)) prg_.BootKom().LN_Fehler(BootKom::NotSent);
}

void MainWinThrottle::SearchAdrBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& mw = win();
    auto& bk = prg_.BootKom();
    mw.buttons("off");
    AdrLbl->setVisible(true);
    throttlePower("on");

    auto read = [&](int cv, int& value, int& status) {
        if (!throttleReadCv(cv, value, status)) bk.LN_Fehler(BootKom::NotSent);
        return status == 0;
    };
    auto failed = [&](int status) {
        mw.buttons("on");
        bk.Prog_Fehler(status);
        AdrLbl->setVisible(false);
        throttlePower("off");
    };

    int status = 0, cv29 = 0;
    if (!read(29, cv29, status)) return failed(status);
    int address = 0;
    if ((cv29 & 32) == 0) {
        int cv1 = 0;
        if (!read(1, cv1, status)) return failed(status);
        address = cv1;
    } else {
        int cv17 = 0, cv18 = 0;
        if (!read(17, cv17, status)) return failed(status);
        if (!read(18, cv18, status)) return failed(status);
        address = (cv17 - 192) * 256 + cv18;
    }

    mw.buttons("on");
    LadrTxt->setText(QString::number(address));
    // Leaving the address box requests the loco for the new address.
    LadrTxt->SetFocus();
    bk.Warte(0.1);
    SpeedSlider->SetFocus();
    bk.Warte(0.1);
    AdrLbl->setVisible(false);
    throttlePower("off");
}

// ---- speed ------------------------------------------------------------------------------------------

void MainWinThrottle::SpeedSlider_Change() {
    Lok_Speed = 127 - SpeedSlider->Value();
    SpeedTxt->setText(QString::number(Lok_Speed));
    sendSpeed(Lok_Speed);
}

void MainWinThrottle::SpeedTxt_Change() {
    std::int16_t v = 0;
    if (!plat::CIntChecked(plat::Val(SpeedTxt->Text()), v)) return;
    Lok_Speed = v;
    if (Lok_Speed < 0 || Lok_Speed > 127) return;
    SpeedSlider->setValue(127 - Lok_Speed);
    sendSpeed(Lok_Speed);
}

// ---- direction and functions ------------------------------------------------------------------------

void MainWinThrottle::DirBut_Click(int index) {
    TesterJob job(prg_);
    if (!job) return;
    sendSpeed(1);  // speed step 1 is the emergency stop
    sendSpeed(1);
    prg_.BootKom().Warte(0.1);
    sendSpeed(0);
    Richtung_anzeigen(index);
    Lok_Speed = 0;
    SpeedSlider->setValue(127);
    SpeedTxt->setText("0");
    FXChk_Click(0);  // direction with F0..F4
}

void MainWinThrottle::FXChk_Click(int index) {
    TesterJob job(prg_);
    if (!job) return;
    auto& ln = prg_.LocoNet();
    bool ok = true;
    {
        if (index >= 0 && index <= 4) {
            ok = ln.Lok_DirF_senden(Lok_Slot, ln.Lok_Richtung, fxValue(0), fxValue(1), fxValue(2), fxValue(3), fxValue(4));
        } else if (index <= 8) {
            ok = ln.Lok_Snd_senden(Lok_Slot, fxValue(5), fxValue(6), fxValue(7), fxValue(8));
        } else if (index <= 12) {
            ok = ln.Lok_F9F12_senden(Lok_Slot, fxValue(9), fxValue(10), fxValue(11), fxValue(12));
        } else if (index <= 19) {
            int bits = 0;
            for (int i = 13; i <= 19; ++i) bits += fxValue(i) << (i - 13);
            ok = ln.Lok_FX_senden(Lok_Slot, 8, bits);
        } else if (index == 20 || index == 28) {
            // F12 travels in its own group and again here with F20 and F28.
            ok = ln.Lok_FX_senden(Lok_Slot, 5, fxValue(12) * 16 + fxValue(20) * 32 + fxValue(28) * 64);
        } else if (index <= 27) {
            int bits = 0;
            for (int i = 21; i <= 27; ++i) bits += fxValue(i) << (i - 21);
            ok = ln.Lok_FX_senden(Lok_Slot, 9, bits);
        }
    }
    if (!ok) prg_.BootKom().LN_Fehler(BootKom::NotSent);
}

void MainWinThrottle::Richtung_anzeigen(int direction) {
    const bool back = direction != 0;
    DirCntrl->at(1).setBackColor(back ? kDirOn : kDirOff);
    DirCntrl->at(0).setBackColor(back ? kDirOff : kDirOn);
    prg_.LocoNet().Lok_Richtung = back ? 1 : 0;
}

void MainWinThrottle::Funktionen_anzeigen(int dirf, int snd) {
    // Runs after the loco request's exchange has ended, inside its job: the boxes' group messages go out.
    FXChk->at(0).setValue((dirf >> 4) & 1);
    for (int i = 1; i <= 4; ++i) FXChk->at(i).setValue((dirf >> (i - 1)) & 1);
    for (int i = 5; i <= 8; ++i) FXChk->at(i).setValue((snd >> (i - 5)) & 1);
}

// ---- stop/go ----------------------------------------------------------------------------------------

void MainWinThrottle::StopGoBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    if (StopGoBut->Caption() == QLatin1String("STOP")) {
        throttlePower("on");
        return;
    }
    throttlePower("off");
    if (!prg_.LocoNet().StopGo_senden()) prg_.BootKom().LN_Fehler(BootKom::NotSent);
}

// ---- keyboard throttle ------------------------------------------------------------------------------

void MainWinThrottle::throttleKeyDown(int& keyCode, int shift) {
    (void)keyCode, (void)shift;
    if (textBoxHasFocus()) keyInText = true;
}

// One rule for every text box of the window, later ones included: what is typed into a box is text.
bool MainWinThrottle::textBoxHasFocus() { return dynamic_cast<plat::TextBox*>(win().ActiveControl()) != nullptr; }

void MainWinThrottle::throttleKeyUp(int& keyCode, int shift) {
    (void)shift;
    // A key that went down or comes up in a text box is text (a modifier released first, or keys typed
    // over each other, must not turn the last release into a throttle key); F1 still asks for help.
    const bool text = keyInText || textBoxHasFocus();
    keyInText = false;
    if (text) {
        if (keyCode == plat::vbKeyF1) win().help_f1(win(), keyCode);
        return;
    }
    TesterJob job(prg_);
    if (!job) return;
    const int k = keyCode;
    if (k == kKeyDirection) {
        auto& ln = prg_.LocoNet();
        ln.Lok_Richtung = ln.Lok_Richtung == 0 ? 1 : 0;
        DirBut_Click(ln.Lok_Richtung);
        return;
    }
    if (k == kKeyAddress) SearchAdrBut_Click();
    if ((k >= 48 && k <= 57) || (k >= 96 && k <= 105)) {
        auto& box = FXChk->at(k >= 96 ? k - 96 : k - 48);
        box.setValue(box.Value() == 0 ? 1 : 0);  // its click handler sends the group
    }
    {
        auto& mw = win();
        mw.help_f1(mw, k);  // the main window's controls carry no context: the page opens at "#top"
    }
    if (k == plat::vbKeyAdd || k == plat::vbKeyOemPlus) {
        if (Lok_Speed < 128) {
            Lok_Speed += 5;
            if (Lok_Speed > 127) Lok_Speed = 127;
        }
        if (Lok_Speed >= 0 && Lok_Speed <= 127) {
            SpeedSlider->setValue(127 - Lok_Speed);
            sendSpeed(Lok_Speed);
        }
    }
    if (k == plat::vbKeySubtract || k == plat::vbKeyOemMinus) {
        if (Lok_Speed > 0) {
            Lok_Speed -= 5;
            if (Lok_Speed < 0) Lok_Speed = 0;
        }
        if (Lok_Speed < 0 || Lok_Speed >= 128) return;
        SpeedSlider->setValue(127 - Lok_Speed);
        sendSpeed(Lok_Speed);
    }
}
