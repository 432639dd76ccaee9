/*
 * Assembles the main window from its parts in a fixed order, then places the socket display and
 * sets the client size. It connects the link's status, direction and function hooks, and the
 * serial port's failure hook, to this window; the destructor clears them again. A status message
 * of kind 0 shows a short circuit or overheating on the Stop button, and kind 1 colours the
 * sockets from a bit mask. A close request always goes through ende and is then cancelled.
 */
#include "app/MainWin.h"

#include "app/MainWinLayout.h"
#include "app/Program.h"
#include "link/LocoNet.h"

namespace {

constexpr int kRed = 255;
constexpr int kWhite = 0xFFFFFF;
constexpr int kShortCircuit = 0x20;
constexpr int kOverheating = 0x08;

// The sockets from left to right: mask bit and label.
struct Socket {
    int bit;
    const char* label;
};
// Listed in display order from left to right; each entry is keyed by its mask bit, so
// DecPlug->at(bit) finds its shape, and bit 4 has no socket.
constexpr Socket kSockets[] = {{6, "Klemmen"}, {1, "PluX"}, {5, "MTC21"}, {2, "Next18S"}, {0, "Next18"}, {3, "NEM652"}};

}  // namespace

MainWin::MainWin(Program& prg)
    : MainWinThrottle(prg, *this),
      MainWinProg(prg, *this),
      MainWinService(prg, *this),
      MainWinSusi(prg, *this),
      MainWinServicePanel(prg, *this),
      MainWinMenus(prg, *this),
      prg_(prg) {
    setObjectName("MainWin");
    setCaption(QStringLiteral("Korvalin - Brasselhof"));
    // With key preview on, the form gets key events before its controls, which lets Form_KeyDown
    // and Form_KeyUp drive the throttle.
    setKeyPreview(true);
    buildMenus(*this, QRect());
    buildThrottle(*this, mainlayout::Throttle);
    buildProg(*this, mainlayout::Prog);
    buildService(*this, mainlayout::Service);
    buildMenuButtons(*this, mainlayout::MenuButtons);
    buildProgService(*this, mainlayout::ProgService);
    buildSusi(*this, mainlayout::SusiTests);
    buildSockets(mainlayout::Sockets);
    buildServicePanel(*this, mainlayout::ServicePanel);

    setClientSize(mainlayout::ClientWidth, mainlayout::ClientHeight);

    // The displays of the link (its receive path is the link's own).
    auto& ln = prg_.LocoNet();
    ln.onStatus = [this](int t, int v) { Statusmeldung_anzeigen(t, v); };
    ln.Richtung_anzeigen = [this](int d) { Richtung_anzeigen(d); };
    ln.Funktionen_anzeigen = [this](int dirf, int snd) { Funktionen_anzeigen(dirf, snd); };
    // A port that fails under the program (tester unplugged or ended) is shown as "OpenCom" shows one.
    if (prg_.hasSerial()) prg_.serial().onPortFailed = [this] { showPortFailed(); };
    ln.onPortReopened = [this](bool open) { showPortState(open); };
}

MainWin::~MainWin() {
    // The link outlives the window: its hooks must not reach it any more.
    auto& ln = prg_.LocoNet();
    ln.onStatus = nullptr;
    ln.Richtung_anzeigen = nullptr;
    ln.Funktionen_anzeigen = nullptr;
    ln.onPortReopened = nullptr;
    if (prg_.hasSerial()) prg_.serial().onPortFailed = nullptr;
}

void MainWin::buildSockets(const QRect& area) {
    DecStecker = new plat::Frame(this, "DecStecker", QStringLiteral("Decoder Fassungen (außer NEM651 u. Gleis):"));
    DecStecker->Move(area.x(), area.y(), area.width(), area.height());
    DecPlug = std::make_unique<plat::ControlArray<plat::Shape>>(DecStecker, "DecPlug");
    Label15 = std::make_unique<plat::ControlArray<plat::Label>>(DecStecker, "Label15");
    // The width less 240 is split into one column per socket; for example a width of 6240 gives
    // 1000 each, starting at 120.
    const int step = (area.width() - 240) / static_cast<int>(std::size(kSockets));
    int left = 120;
    for (const auto& s : kSockets) {
        auto& lbl = Label15->Load(s.bit, QString::fromLatin1(s.label));
        lbl.setAlignment(2);
        lbl.Move(left, 360, step - 60, 300);
        auto& plug = DecPlug->Load(s.bit, plat::vbShapeRectangle);
        plug.setFillStyle(plat::vbFSSolid);
        plug.setFillColor(kWhite);
        // The 600-wide plug is centred over its label's width of step-60; with a step of 1000 it
        // sits 170 in from the column's left.
        plug.Move(left + (step - 60 - 600) / 2, 720, 600, 300);
        left += step;
    }
}

void MainWin::Statusmeldung_anzeigen(int t, int v) {
    if (t == 0) {
        // Kind-0 codes other than 0x20 and 0x08 return at once, and nothing here resets the
        // caption or colour.
        if (v == kShortCircuit) StopGoBut->setCaption(QStringLiteral("KURZSCHLUSS"));
        else if (v == kOverheating) StopGoBut->setCaption(QStringLiteral("ÜBERHITZUNG"));
        else return;
        StopGoCntrl->setBackColor(kRed);
    } else if (t == 1) {
        // Each socket turns red when its bit is set in v and white otherwise; for example v = 0x22
        // reddens PluX (bit 1) and MTC21 (bit 5).
        for (const auto& s : kSockets) DecPlug->at(s.bit).setFillColor((v >> s.bit) & 1 ? kRed : kWhite);
    }
}

void MainWin::Form_KeyDown(int& keyCode, int shift) { throttleKeyDown(keyCode, shift); }

void MainWin::Form_KeyUp(int& keyCode, int shift) { throttleKeyUp(keyCode, shift); }

// unloadMode is ignored, so every kind of close request takes the same path.
void MainWin::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)unloadMode;
    ende();
    // ende came back: a tester job is still running, so the window stays.
    cancel = 1;
}
