/*
 * Turns SUSI CV numbers and sound uploads into tester traffic. CV reads and writes go out as
 * three-byte service instructions through BootKom::SUSI_Cmd, and a reply counts only when it
 * equals kConfirmed. The upload steps use BootKom's commands and waits. The last two steps hand
 * their data to LocoNet's data channel on kSoundData.
 */
#include "link/SusiCv.h"

#include "app/Program.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"

#include <array>

namespace susi {

namespace {
constexpr int kWriteByte = 0x7C, kVerifyBit = 0x78, kVerifyByte = 0x74;
constexpr int kBitIsOne = 0xE8;

// A missing reply counts as unconfirmed, the same as any reply other than 255.
bool confirmed(const std::optional<int>& reply) { return reply && *reply == kConfirmed; }
}  // namespace

int read_cv(Program& prg, int cv, const std::function<void()>& beforeAttempt) {
    if (cv < kFirstCv || cv > kLastCv) return -1;
    auto& bk = prg.BootKom();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (beforeAttempt) beforeAttempt();
        int value = 0;
        // Each bit is set only when its verify-bit instruction is confirmed, so an unanswered one
        // reads as 0; the verify byte then rejects the wrong value and the attempt repeats.
        // Example: cv 300 gives index bytes 0x79 and 43 (hi 1, lo 43), and bit 3 is asked with
        // third byte 0xEB.
        for (int bit = 0; bit <= 7; ++bit)
            if (confirmed(bk.SUSI_Cmd(kVerifyBit + hi(cv), lo(cv), kBitIsOne + bit))) value += 1 << bit;
        if (confirmed(bk.SUSI_Cmd(kVerifyByte + hi(cv), lo(cv), value))) return value;
    }
    return -1;
}

bool write_cv(Program& prg, int cv, int value) {
    if (cv < kFirstCv || cv > kLastCv || value < 0 || value > 255) return false;
    (void)prg.BootKom().SUSI_Cmd(kWriteByte + hi(cv), lo(cv), value);
    return true;
}

void start_sound_programming(Program& prg) {
    auto& bk = prg.BootKom();
    int reply = 0;
    for (int i = 0; i < 3; ++i) {
        bk.SUSI_Daten_senden(0xA5, 0xA5, reply);
        bk.Warte(0.2);
    }
    bk.Warte(2.0);
}

void send_sound_length(Program& prg, long length) {
    auto& bk = prg.BootKom();
    int reply = 0;
    for (int i = 0; i < 3; ++i) {
        // The length goes low byte first: 0x012345 sends A1 with 0x45, A2 with 0x23 and A3 with
        // 0x01.
        bk.SUSI_Daten_senden(0xA1 + i, static_cast<int>((length >> (8 * i)) & 255), reply);
        bk.Warte(0.2);
    }
}

bool open_sound_data(Program& prg, long length) {
    auto& bk = prg.BootKom();
    // The same 24-bit length, split low byte first for steps 1 to 3 at the end.
    const int l0 = static_cast<int>(length & 255), l1 = static_cast<int>((length / 256) & 255),
              l2 = static_cast<int>((length / 65536) & 255);
    if (!bk.Cmd_Schritt(9, 9, 9) || !bk.Cmd_Schritt(1, 1, 1)) return false;
    const std::array<int, 1> start = {0xA4};
    int reply = 0;
    // The start byte 0xA4 goes out as a one-byte data transfer. Of all the steps here, it is the
    // only one whose failure this function reports itself.
    if (!prg.LocoNet().TX_SendDat(kSoundData, start, 1, reply)) {
        bk.LN_Fehler(BootKom::NotSent);
        return false;
    }
    // && stops at the first step that fails, and no later step is sent.
    return bk.Cmd_Schritt(9, 9, 9) && bk.Cmd_Schritt(1, l0, 1) && bk.Cmd_Schritt(2, l1, 2) &&
           bk.Cmd_Schritt(3, l2, 3);
}

QString send_sound_data(Program& prg, const QString& file, long length) {
    int reply = 0;
    const QString result = prg.LocoNet().TX57SendDat(kSoundData, file, length, reply);
    if (result != LocoNet::TX57_OK) return result;
    // Even a completed transfer fails when the tester's reply from its closing acknowledge is not
    // kConfirmed.
    return reply == kConfirmed ? QString() : QString::fromUtf8(kSoundRefused);
}

}  // namespace susi
