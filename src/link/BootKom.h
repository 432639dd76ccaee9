#pragma once
// Transfer sequences shared by the windows, the wait procedure and the two shared error boxes.
#include <QString>
#include <array>
#include <optional>

class Program;

class BootKom {
public:
    explicit BootKom(Program& prg);

    int LN_Fehlerzaehler = 0;
    // Bootloader version as last stored; empty counts as 0.
    std::optional<int> BootVersion;
    int bootVersion() const { return BootVersion.value_or(0); }

    // One command exchange (c, p) -> r: false after LN_Fehler(NotSent) when it was not sent, LN_Fehler(NoAck) when
    // the reply is not the required one.
    bool Cmd_Schritt(int command, int parameter, int required, int& reply);
    bool Cmd_Schritt(int command, int parameter, int required);

    void Warte(double seconds);
    // The link's error boxes, by the code LN_Fehler takes. NotSent counts towards the program's end after
    // too many. A port that failed under the program and could not be opened again costs one failure per
    // attempt (TesterJobs::deadPortSaid): the attempt's later failures on it show no box and count nothing,
    // a programming-track box included. Failures on a live line each show their box and count.
    enum LinkError : int {
        NotSent = 0,      // "LocoNet Cmd wurde nicht übertragen!"
        NoAck = 1,        // "Kein Ack erhalten!"
        NoSoundFile = 2,  // "Soundfile nicht vorhanden"
        DataFault = 3,    // "Fehler bei der Übertragung der Daten zum Decoder"
    };
    void LN_Fehler(LinkError code);
    void Prog_Fehler(int status);
    std::optional<int> SUSI_Cmd(int a, int b, int c);
    void SUSI_Daten_senden(int a, int b, int& reply);
    void SUSI_Takt_setzen(int low, int high);
    void Warte_auf_Ack(double seconds, int& reply);
    int BootVersion_lesen();
    // The same read for a caller that stores the version: none when the version command got no answer or
    // 0 (no bootloader listens; then nothing is probed) or the probe failed.
    std::optional<int> answered_boot_version();
    // data: 512 plain bytes, elements 0..511; holds the keyed bytes afterwards.
    bool Block_schreiben(int blockNr, std::array<int, 512>& data);

private:
    Program& prg_;
    // The last exchange failed on a dead port that an earlier exchange of this attempt reported.
    bool deadPortSaid();
    // The probe that tells a version-5 behaviour from its answer; 0 when a step failed.
    int version_probe(int v);
};
