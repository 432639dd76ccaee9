#include "link/BootKom.h"

#include "app/Program.h"
#include "link/LocoNet.h"
#include "link/ProjectKeys.h"
#include "link/TesterJob.h"
#include "platform/VbText.h"

BootKom::BootKom(Program& prg) : prg_(prg) {}

namespace {

const QString kFehler = QStringLiteral("Fehler");

bool step(Program& prg, int command, int parameter, int required, int& reply) {
    return prg.BootKom().Cmd_Schritt(command, parameter, required, reply);
}

bool step(Program& prg, int command, int parameter, int required) {
    return prg.BootKom().Cmd_Schritt(command, parameter, required);
}

}  // namespace

bool BootKom::Cmd_Schritt(int command, int parameter, int required, int& reply) {
    if (!prg_.LocoNet().TX_Cmd(command, parameter, reply)) {
        LN_Fehler(NotSent);
        return false;
    }
    if (reply != required) {
        LN_Fehler(NoAck);
        return false;
    }
    return true;
}

bool BootKom::Cmd_Schritt(int command, int parameter, int required) {
    int reply = 0;
    return Cmd_Schritt(command, parameter, required, reply);
}

void BootKom::Warte(double seconds) {
    auto& pump = prg_.pump();
    const double start = pump.now();
    // Sleeps until events or the end, not in 10 ms steps: a wait that only passes time costs no processor.
    while (pump.now() - start <= seconds) pump.pumpUntil(start + seconds);
}

bool BootKom::deadPortSaid() {
    if (!prg_.hasSerial() || !prg_.serial().closedByFailure()) return false;
    return prg_.Jobs().deadPortSaid(prg_.LocoNet().exchanges());
}

void BootKom::LN_Fehler(LinkError code) {
    if (code != NoSoundFile && deadPortSaid()) return;
    switch (code) {
    case NotSent:
        prg_.MsgBox(QStringLiteral("LocoNet Cmd wurde nicht übertragen!"), plat::vbCritical, kFehler);
        ++LN_Fehlerzaehler;
        if (LN_Fehlerzaehler > 5) {
            prg_.MsgBox(QStringLiteral("Zu viele LocoNet Fehler!") + QChar(13) +
                            QStringLiteral("Bitte überprüfen Sie den RuvuvidUvarud und die Stromversorgung."),
                        plat::vbCritical, QStringLiteral("Programm-Abbruch"));
            prg_.End();
        }
        break;
    case NoAck: prg_.MsgBox(QStringLiteral("Kein Ack erhalten!"), plat::vbCritical, kFehler); break;
    case NoSoundFile: prg_.MsgBox(QStringLiteral("Soundfile nicht vorhanden"), plat::vbCritical, kFehler); break;
    case DataFault:
        prg_.MsgBox(QStringLiteral("Fehler bei der Übertragung der Daten zum Decoder"), plat::vbCritical, kFehler);
        break;
    default: break;
    }
}

void BootKom::Prog_Fehler(int status) {
    if (deadPortSaid()) return;
    QString text;
    switch (status) {
    case 2: text = QStringLiteral("keine Antwort"); break;
    case 3: text = QStringLiteral("Kurzschluss Prog.Gleis"); break;
    case 4: text = QStringLiteral("keine Lok"); break;
    default: break;
    }
    prg_.MsgBox(text, plat::vbCritical, QStringLiteral("Fehler beim Programmieren"));
}

std::optional<int> BootKom::SUSI_Cmd(int a, int b, int c) {
    if (!step(prg_, 9, 9, 9) || !step(prg_, 1, 3, 1)) return std::nullopt;
    const std::array<int, 3> data = {c, b, a};  // sent last element first
    int reply = 0;
    if (!prg_.LocoNet().TX_SendDat(8, data, 3, reply)) {
        LN_Fehler(NotSent);
        return std::nullopt;
    }
    return reply;
}

void BootKom::SUSI_Daten_senden(int a, int b, int& reply) {
    if (!step(prg_, 9, 9, 9, reply) || !step(prg_, 1, 2, 1, reply)) return;
    const std::array<int, 2> data = {b, a};
    if (!prg_.LocoNet().TX_SendDat(8, data, 2, reply)) LN_Fehler(NotSent);
}

void BootKom::SUSI_Takt_setzen(int low, int high) {
    if (step(prg_, 9, 9, 9) && step(prg_, 1, low, 1) && step(prg_, 2, high, 2)) step(prg_, 18, 0, 18);
}

void BootKom::Warte_auf_Ack(double seconds, int& reply) {
    const int w = plat::RoundHalfEven(seconds * 1000.0 / 2.5);  // the tester's wait in units of 2.5 ms
    const int low = w & 0xFF;
    const int high = (w / 256) & 0xFF;
    if (!step(prg_, 9, 9, 9, reply) || !step(prg_, 1, low, 1, reply) || !step(prg_, 2, high, 2, reply)) return;
    const int n = plat::RoundHalfEven((seconds + 1.0) * 1000.0 / 200.0);  // our poll, in units of 200 ms
    if (!prg_.LocoNet().TX_AckAbfrage(n, reply)) LN_Fehler(NotSent);
}

int BootKom::BootVersion_lesen() {
    int v = 0;
    if (!prg_.LocoNet().TX_Cmd(17, 0, v)) LN_Fehler(NotSent);
    // No answer at all leaves no version to report; 0 is what a failed read means to the callers.
    if (v < 0) v = 0;
    return version_probe(v);
}

BootKom::VersionRead BootKom::read_boot_version() {
    int v = 0;
    if (!prg_.LocoNet().TX_Cmd(17, 0, v)) {
        LN_Fehler(NotSent);
        return VersionRead::NoAnswer;
    }
    if (v < 0) return VersionRead::NoAnswer;
    // 0 comes from a tester whose decoder runs its application; probing that would only fail with boxes.
    if (v == 0) return VersionRead::NoBootloader;
    const int version = version_probe(v);
    if (version <= 0) return VersionRead::Unprobed;
    BootVersion = version;
    answeredSinceEntry_ = true;
    return VersionRead::Answered;
}

BootKom::EraseAnswer BootKom::erase_block(int block) {
    auto& ln = prg_.LocoNet();
    int reply = 0;
    const bool sent = ln.TX_Cmd(10, block, reply);
    if (!sent) LN_Fehler(NotSent);
    // The answer 10 says the block is erased even after a garbled echo.
    if (ln.answerArrived() && reply == 10) return {Erased::Yes, sent, sent};
    // Only a refusal says the block was left; an answer that did not come says nothing of what the decoder did.
    const bool answered = sent && ln.answerArrived();
    return {answered && reply == 0 ? Erased::No : Erased::Perhaps, sent, answered};
}

BootKom::EraseAnswer BootKom::erase_step(int block) {
    const EraseAnswer erase = erase_block(block);
    if (erase.sent && !erase.done()) LN_Fehler(NoAck);
    return erase;
}

int BootKom::version_probe(int v) {
    // Probe: a bootloader from version 5 on answers the ten bytes with their XOR sum, not with 5.
    if (!step(prg_, 9, 9, 9)) return 0;
    const int key = keys::BlockKey[1];
    std::array<int, 10> probe{};
    for (int i = 0; i < 10; ++i) probe[static_cast<std::size_t>(i)] = (i + 1) ^ key;
    if (!step(prg_, 1, 10, 1)) return 0;
    int reply = 0;
    if (!prg_.LocoNet().TX_SendDat(5, probe, 10, reply)) {
        LN_Fehler(NotSent);
        return 0;
    }
    const int p = reply == 5 ? 0 : 5;
    if (v == 4 && p == 5) return 5;
    return v;
}

bool BootKom::Block_schreiben(int blockNr, std::array<int, 512>& data) {
    const int k = keys::BlockKey[static_cast<std::size_t>(blockNr & 3)];
    int s = 0;
    for (int& d : data) {
        s ^= d;
        d ^= k;
    }
    if (!step(prg_, 1, 0, 1) || !step(prg_, 2, 2, 2) || !step(prg_, 3, 0, 3) || !step(prg_, 4, 0, 4)) return false;

    auto& ln = prg_.LocoNet();
    int reply = 0;
    if (bootVersion() < 5) {
        if (!ln.TX_SendDat(5, data, 512, reply)) {
            LN_Fehler(NotSent);
            return false;
        }
        if (reply != 5) {
            LN_Fehler(NoAck);
            return false;
        }
        return step(prg_, 6, blockNr, 6);
    }

    // From version 5 on the bootloader confirms with the data's XOR sum and the block number; any
    // mismatch means the block in flash is not the one sent.
    const auto confirm = [&](bool sent, int required) {
        if (!sent) {
            LN_Fehler(NotSent);
            return false;
        }
        if (reply != required) {
            LN_Fehler(DataFault);
            return false;
        }
        return true;
    };
    if (!confirm(ln.TX_SendDat(5, data, 512, reply), s)) return false;
    if (!confirm(ln.TX_Cmd(6, blockNr, reply), blockNr)) return false;
    return confirm(ln.TX_Cmd(9, 0xAA, reply), 1);
}
