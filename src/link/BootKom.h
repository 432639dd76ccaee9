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
    // The bootloader version the block writes take their path by (below 5, or 5 and above): the last one a
    // bootloader answered (read_boot_version) or the service panel set; empty counts as 0.
    std::optional<int> BootVersion;
    int bootVersion() const { return BootVersion.value_or(0); }
    // The one reading of the version for every caller that writes by it: the version command, then the probe.
    // Only an answered version is stored; without one the version stored before stays.
    enum class VersionRead {
        Answered,      // stored
        Unprobed,      // the bootloader answered the version command, its probe did not go through
        NoBootloader,  // answered 0: no bootloader listens (the decoder runs its application); nothing probed
        NoAnswer,      // no echo, no reply, or no port
    };
    VersionRead read_boot_version();
    // Every way into the bootloader (the search, the service panel's jump and reset) may reach another
    // bootloader: the version stored stays, but is no longer known to be the one of the bootloader in the tester.
    void bootloader_entered() { answeredSinceEntry_ = false; }
    // Whether the stored version was answered since the bootloader was last entered.
    bool version_answered_since_entry() const { return answeredSinceEntry_; }
    // A version the user sets (the service panel's "Schreibe Block 62"): no bootloader answered it.
    void set_boot_version_by_hand(int v) {
        BootVersion = v;
        answeredSinceEntry_ = false;
    }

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
    // The version for a caller that only shows it: 0 when a step failed. Nothing is stored.
    int BootVersion_lesen();
    // What an erase command (10, block) left: erased (answered 10), the block as it was (answered 0, a refusal),
    // or perhaps erased (any other answer, no answer, no echo, a port that went away). A message not sent is
    // reported here (LN_Fehler NotSent); the rest is the caller's to say.
    enum class Erased { Yes, No, Perhaps };
    struct EraseAnswer {
        Erased erased;
        bool sent;
        bool answered;  // sent, and its answer came
        bool done() const { return sent && erased == Erased::Yes; }
    };
    EraseAnswer erase_block(int block);
    // The same as one step of a sequence (Cmd_Schritt): an erase not done has shown its box (NotSent or NoAck).
    EraseAnswer erase_step(int block);
    // data: 512 plain bytes, elements 0..511; holds the keyed bytes afterwards.
    bool Block_schreiben(int blockNr, std::array<int, 512>& data);

private:
    Program& prg_;
    // The last exchange failed on a dead port that an earlier exchange of this attempt reported.
    bool deadPortSaid();
    // The probe that tells a version-5 behaviour from its answer; 0 when a step failed.
    int version_probe(int v);
    bool answeredSinceEntry_ = false;
};
