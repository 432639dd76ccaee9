#pragma once
// Module Start: the program's start-up road (configuration file, serial port, global tables, decoder
// list, track power), the global tables, the shared track-power switch and the configuration file.
//
// Internet_Einstellung stays empty until the file gave it a value in this run. Every failure on the
// start-up road (a port that will not open, a write to a closed port, a bad file) takes the failure path:
// box, COM port dialog, retry.
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>

class Program;

class Start {
public:
    // The constant tables are there from the start, so windows filled before start-up ran see them.
    explicit Start(Program& prg) : prg_(prg) { Init_CVTxtFlag(); }

    // The start-up road's own failure (a send to a port that is not open): the road is left for the
    // failure path. The road catches nothing else.
    struct RoadFailed : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // ---- module-level values ----
    QString HelpPfad;  // the program folder's help folder, with a trailing "/"
    QString ExeName;   // the executable's file name without extension
    // The internet option; empty until the configuration file or the menu gave it a value in this run.
    std::optional<bool> Internet_Einstellung;
    int SpeedScale = 256;
    std::array<int, 51> FktBitMaske{};      // F0 .. F44 used
    std::array<int, 513> CVTxtFlag{};       // index = CV number; 1 or 0 (empty)
    std::array<QString, 9> PWMKommentar{};  // 0 .. 7 used
    std::array<int, 16> IduKey{};
    bool VersionHinweisAus = false;
    bool DccProgInit = true;  // the DCC window still has to run its one-time initialisation
    // The COM port dialog has opened a port (whoever shows the dialog clears it and waits for it).
    bool ComPort_gesetzt = false;
    // The caption start-up gives the menu entry IntMenu (kept here as well, for code that asks Start).
    QString IntMenuCaption;

    // ---- procedures ----
    void Main();
    void Init_Variablen();
    void Init_FktBitMaske();
    void Init_CVTxtFlag();
    // "on": programming-track state ("GO", red); "off": driving state ("STOP", green); other texts
    // do nothing. Failed sends are reported through LN_Fehler(BootKom::NotSent).
    void set_power(const QString& Mode);

    // ---- the configuration file Conf/Korvalin.cfg ----
    QString configPath() const;
    // Both values. False when the file is missing or unreadable, a value is missing or the second is
    // no Boolean. portText is the first value's text as it stands in the file.
    bool read_config(QString& portText, bool& internet) const;
    // The first value's text only (the COM port dialog shows it).
    bool read_config_port(QString& portText) const;
    // Rewrites the file: line 1 the port number in plain decimal as given (3.5 stays 3.5), line 2 the
    // internet option (#TRUE#/#FALSE#, an empty line when it has no value). False when it cannot be
    // written; the old file then stays as it was.
    bool write_config(double port, std::optional<bool> internet) const;
    // The COM port dialog's number (as typed) with the internet option into the file. When the file
    // cannot be written the number still holds for this run: the start-up road takes it in place of
    // the file's, so a read-only installation gets past the dialog. False then.
    bool store_port(const QString& portText);

    // The port number a text stands for: leading-number parse, halves to the even neighbour. False
    // when it does not fit a 16-bit integer.
    static bool port_number(const QString& text, int& port);
    // Closes the port when it is open (a number can only be set on a closed port), sets the number
    // and opens it. False when the port refuses the number or cannot be opened. The main window's
    // service area shows the port's state, and the number once it opened.
    bool open_port(int port);

private:
    // One pass of the start-up road; false when it failed anywhere.
    bool startRoad();
    void failurePath();
    // The main window's controls that start-up sets (the module's only writes to a window's layout).
    void showIntMenuCaption();
    void showPower(bool on);

    Program& prg_;
    bool onRoad_ = false;  // inside a pass of the start-up road
    std::optional<QString> unsavedPort_;  // the dialog's port number that the file could not take
};
