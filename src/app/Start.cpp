/*
 * Runs the start-up road and keeps the module's shared tables and configuration file. Main shows
 * the main window disabled and repeats startRoad, with an error box and the COM port dialog
 * between passes. A pass reads the port from the file, or from the dialog's unsaved number, and
 * opens the port. It then fills the tables and switches track power on. While onRoad_ is set,
 * set_power throws RoadFailed on a closed port, and the pass turns that into false.
 */
#include "app/Start.h"

#include "app/MainWin.h"
#include "app/Program.h"
#include "link/BootKom.h"
#include "link/ComPortWin.h"
#include "link/LocoNet.h"
#include "link/TesterJob.h"
#include "link/ProjectKeys.h"
#include "platform/TextFile.h"
#include "platform/VbText.h"
#include "platform/WindowWaits.h"
#include "update/Decoder.h"

#include <QScopedValueRollback>

#include <cstdint>
#include <stdexcept>

namespace {

// Program::path turns the backslash into a slash and folds the case of "Conf".
const QString kConfigFile = QStringLiteral("Conf\\Korvalin.cfg");
const QString kPortError = QStringLiteral("ComPort konnte nicht geöffnet werden!");
const QString kIntOn = QStringLiteral("Internet - ist eingeschaltet");
const QString kIntOff = QStringLiteral("Internet - aktivieren");
constexpr int kPowerOnColor = 255;     // programming-track state: red
constexpr int kPowerOffColor = 65280;  // driving state: green

// CVs with a raw-value box of their own in the CV editor: single numbers and ranges.
struct CvRange {
    int from, to;
};
// Each pair is inclusive at both ends: {1, 6} flags CVs 1 to 6, and {11, 11} flags only CV 11.
// Every value must stay below 513, the size of CVTxtFlag.
constexpr CvRange kCvTxtRanges[] = {
    {1, 6},     {11, 11},   {15, 16},   {19, 19},   {47, 49},   {53, 58},   {61, 63},   {66, 66},
    {95, 95},   {97, 98},   {103, 106}, {111, 112}, {115, 128}, {131, 140}, {144, 147}, {150, 157},
    {160, 165}, {178, 178}, {180, 180}, {184, 185}, {187, 187}, {189, 190}, {200, 202},
};

}  // namespace

// ---- start-up -----------------------------------------------------------------------------------

void Start::Main() {
    // The trailing slash lets callers append a file name directly, as frmHelp does with
    // "index.html".
    HelpPfad = prg_.path(QStringLiteral("help")) + QLatin1Char('/');
    ExeName = prg_.exeName();

    auto& mw = prg_.MainWin();
    mw.Show();
    mw.setEnabled(false);  // the receive event still runs during the waits below

    while (!startRoad()) failurePath();

    // This line is reached only once a pass has returned true.
    mw.setEnabled(true);
    mw.activate();
}

bool Start::startRoad() {
    // The rollback sets onRoad_ for this pass and restores it on every exit, whether by return or
    // by exception. Later set_power calls outside the road therefore report failures through
    // LN_Fehler instead of throwing.
    QScopedValueRollback<bool> road(onRoad_, true);
    try {
        // Each pass starts from a cleared block count and a cleared flash-size display.
        prg_.Decoder().BlockAnzahl = 0;
        prg_.MainWin().clear_flash_size();

        QString portText;
        bool internet = false;
        // A readable file sets the internet option and the port text. A bad file fails the pass
        // unless an unsaved dialog port exists, and that unsaved port overrides the file's port in
        // either case. Example: the file is missing and the dialog's "3" could not be written, so
        // the pass goes on with "3" and the option unchanged.
        if (read_config(portText, internet)) Internet_Einstellung = internet;
        else if (!unsavedPort_) return false;
        if (unsavedPort_) portText = *unsavedPort_;

        // An option that never got a value reads as off.
        IntMenuCaption = Internet_Einstellung.value_or(false) ? kIntOn : kIntOff;
        showIntMenuCaption();

        int n = 0;
        if (!port_number(portText, n)) return false;
        // The configured number, also when its port does not open now: "OpenCom" tries it again.
        prg_.MainWin().showPortNumber(n);
        if (!open_port(n)) return false;

        // The tables are filled only after the port opened, and power is switched last. If
        // set_power then throws, the next pass runs Init_Variablen again.
        Init_Variablen();
        set_power(QStringLiteral("on"));
        return true;
    } catch (const RoadFailed&) {
        // This ends the pass like any other failure, so Main runs failurePath and tries again.
        return false;
    }
}

void Start::failurePath() {
    prg_.MsgBox(kPortError, plat::vbOKOnly | plat::vbCritical, QStringLiteral("Fehler"));
    // The flag is cleared each time, so a value left set by an earlier dialog cannot end this wait
    // at once.
    ComPort_gesetzt = false;
    // Closing the dialog other than by OK ends the program, so this wait always ends.
    plat::ShowAndWait(prg_.pump(), prg_.ComPortWin(), ComPort_gesetzt);
}

// ---- global tables --------------------------------------------------------------------------------

void Start::Init_Variablen() {
    // This procedure can run on more than one pass, so each step overwrites its values rather than
    // adding to them.
    SpeedScale = 256;
    Init_FktBitMaske();
    Init_CVTxtFlag();
    for (int i = 0; i <= 7; ++i) PWMKommentar[i] = QStringLiteral("-");
    for (std::size_t i = 0; i < IduKey.size(); ++i) IduKey[i] = keys::IduKey[i];

    // With the option on, the decoder files are refreshed. When it is off or has no value, the
    // stored version list is loaded instead.
    if (Internet_Einstellung.value_or(false)) prg_.Decoder().update_decoder_files();
    else prg_.Decoder().load_decoder_ver();

    VersionHinweisAus = true;
    DccProgInit = true;
}

void Start::Init_FktBitMaske() {
    FktBitMaske[0] = 16;
    // Worked values: index 0 takes 16, and indices 1 to 4 take 1, 2, 4 and 8. From index 5 the bit
    // repeats every eight: 5 takes 1, 12 takes 128, 13 takes 1, and 44 takes 1 << (39 % 8) = 128.
    // Indices 45 to 50 stay 0.
    for (int n = 1; n <= 4; ++n) FktBitMaske[n] = 1 << (n - 1);
    for (int n = 5; n <= 44; ++n) FktBitMaske[n] = 1 << ((n - 5) % 8);
}

void Start::Init_CVTxtFlag() {
    // The constructor and every call to Init_Variablen both run this, so the table is cleared
    // first. Index 0 and every CV outside the ranges stay 0.
    CVTxtFlag.fill(0);
    for (const auto& r : kCvTxtRanges)
        for (int cv = r.from; cv <= r.to; ++cv) CVTxtFlag[cv] = 1;
}

void Start::showIntMenuCaption() {
    auto& mw = prg_.MainWin();
    // When the main window has no IntMenu, the text is kept only in IntMenuCaption.
    if (mw.IntMenu) mw.IntMenu->setCaption(IntMenuCaption);
}

// ---- track power ------------------------------------------------------------------------------------

void Start::showPower(bool on) {
    auto& mw = prg_.MainWin();
    // Precondition: StopGoBut and StopGoCntrl exist on the main window.
    mw.StopGoBut->setCaption(on ? QStringLiteral("GO") : QStringLiteral("STOP"));
    mw.StopGoCntrl->setFillColor(on ? kPowerOnColor : kPowerOffColor);
}

void Start::set_power(const QString& Mode) {
    TesterJob job(prg_);
    // Without the tester job token nothing happens, not even the display. The token's scope covers
    // both sends.
    if (!job) return;
    int track = 0;
    if (Mode == QLatin1String("on")) {
        showPower(true);
        track = 1;
    } else if (Mode == QLatin1String("off")) {
        showPower(false);
    } else {
        // Any other mode returns before any display change or send.
        return;
    }
    auto& ln = prg_.LocoNet();
    auto send = [&](auto&& command) {
        // During start-up a closed port is a failure of the road, not an error box; the port may
        // also go away while the first command waits.
        if (onRoad_ && !prg_.serial().portOpen()) throw RoadFailed("serial port not open");
        // Outside the road, a closed port is not checked here, and a command that returns false is
        // reported through LN_Fehler.
        if (!command()) prg_.BootKom().LN_Fehler(BootKom::NotSent);
    };
    // Mode 0 is sent first, then the track state: 1 for "on", 0 for "off".
    send([&] { return ln.Modus_Schalten(0); });
    send([&] { return ln.Gleis_Schalten(track); });
}

// ---- configuration file ----------------------------------------------------------------------------

QString Start::configPath() const { return prg_.path(kConfigFile); }

bool Start::read_config(QString& portText, bool& internet) const {
    plat::ItemReader in;
    // The values are read into locals and copied out only after both reads succeed, so any failure
    // leaves both outputs untouched.
    if (!in.open(configPath())) return false;
    QString port;
    bool inet = false;
    if (!in.Input(port)) return false;
    if (!in.Input(inet)) return false;
    portText = port;
    internet = inet;
    return true;
}

bool Start::read_config_port(QString& portText) const {
    plat::ItemReader in;
    if (!in.open(configPath())) return false;
    // Only the first item is read. This can therefore succeed on a file that read_config rejects.
    return in.Input(portText);
}

bool Start::write_config(double port, std::optional<bool> internet) const {
    plat::RecordWriter w;
    w.item(port).line();
    // An option without a value writes an empty item, which keeps the two-line layout.
    if (internet) w.item(*internet).line();
    else w.emptyItem().line();
    return plat::WriteLinesAtomic(configPath(), w.lines());
}

bool Start::store_port(const QString& portText) {
    // On failure the text is kept verbatim in unsavedPort_. startRoad then uses it in place of the
    // file's port until a later write succeeds.
    const bool saved = write_config(plat::Val(portText), Internet_Einstellung);
    if (saved) unsavedPort_.reset();
    else unsavedPort_ = portText;
    return saved;
}

bool Start::port_number(const QString& text, int& port) {
    std::int16_t n = 0;
    // Example: "2.5" gives 2 and "3.5" gives 4. The output port is written only when the value
    // fits.
    if (!plat::CIntChecked(plat::Val(text), n)) return false;
    port = n;
    return true;
}

bool Start::open_port(int port) {
    auto& serial = prg_.serial();
    if (serial.portOpen()) serial.setPortOpen(false);
    // setPortOpen(true) is not tried when setCommPort refuses the number. On failure only the
    // state display changes, so the number startRoad showed stays visible.
    const bool open = serial.setCommPort(port) && serial.setPortOpen(true);
    auto& mw = prg_.MainWin();
    if (open) mw.showPortNumber(port);
    mw.showPortState(open);
    return open;
}
