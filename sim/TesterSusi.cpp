// The SUSI sound module: its CVs, instructions and the sound upload.
#include "TesterDetail.h"

namespace sim {

using namespace detail;

// The SUSI module holds only CV 897, CV 1021 and CVs 900 to 1019.
bool Tester::susiHeld(int cv) const { return cv == 897 || cv == 1021 || (cv >= 900 && cv <= 1019); }

std::uint8_t* Tester::susiCell(int cv) {
    if (cv == 897) return &susiModule_;
    if (cv == 1021) return &susiBank_;
    // The bank is taken modulo 6, so the index stays inside the six banks.
    if (cv >= 900 && cv <= 1019) return &susiCvs_[susiBank_ % 6][cv - 900];
    return nullptr;
}

int Tester::susiCv(int cv) const { return susiCvInBank(susiBank_, cv); }

// CVs 897 and 1021 do not depend on the bank; a bank outside 0 to 5 reads as -1.
int Tester::susiCvInBank(int bank, int cv) const {
    if (cv == 897) return susiModule_;
    if (cv == 1021) return susiBank_;
    if (cv >= 900 && cv <= 1019 && bank >= 0 && bank <= 5) return susiCvs_[bank][cv - 900];
    return -1;
}

bool Tester::setSusiCv(int cv, std::uint8_t v) { return setSusiCvInBank(susiBank_, cv, v); }

bool Tester::setSusiCvInBank(int bank, int cv, std::uint8_t v) {
    if (cv == 897) {
        susiModule_ = v;
        return true;
    }
    if (cv == 1021) {
        // A bank above 5 is refused and the current bank is kept.
        if (v > 5) return false;
        susiBank_ = v;
        return true;
    }
    if (cv >= 900 && cv <= 1019 && bank >= 0 && bank <= 5) {
        susiCvs_[bank][cv - 900] = v;
        return true;
    }
    return false;
}

void Tester::setSusiUnreadable(int cv, bool unreadable) {
    if (unreadable)
        susiUnreadable_.insert(cv);
    else
        susiUnreadable_.erase(cv);
}

// A negative due time clears a pending acknowledge.
void Tester::setSusiAckDue(double due) {
    ackPending_ = due >= 0;
    ackDue_ = due;
}

// Answers 255 for an accepted transfer and 0 otherwise, judged on the bytes in phase_.bytes.
int Tester::susiTransfer(double t) {
    if (!decoderPresent() || !susiPresent_) return 0;
    const auto& d = phase_.bytes;
    // After an A4 packet the next transfer is the sound image. It is always stored, but it
    // succeeds only in programming mode, after an erase and at exactly susiLength() bytes.
    // Programming mode always ends here; the erased flag is cleared only on success.
    if (susiSoundNext_) {
        susiSoundNext_ = false;
        const bool ok = susiProgMode_ && susiErased_ && d.size() == susiLength();
        sound_ = d;
        susiProgMode_ = false;
        if (ok) susiErased_ = false;
        event(t, "sound stored (" + std::to_string(d.size()) + " bytes)");
        return ok ? 255 : 0;
    }
    // Every 2-byte packet is recorded in susiPackets_ and answered 255, whatever it holds.
    switch (d.size()) {
    case 3: return susiInstruction(d[0], d[1], d[2], t);
    case 2:
        susiPackets_.push_back(d);
        // A5 A5 enters programming mode; A0 A0 in that mode erases and schedules an acknowledge
        // after eraseTime_. A1 to A3 store the length bytes into susiLen_[0] to [2].
        if (d[0] == 0xA5 && d[1] == 0xA5) {
            susiProgMode_ = true;
            event(t, "SUSI programming mode");
        } else if (d[0] == 0xA0 && d[1] == 0xA0 && susiProgMode_) {
            susiErased_ = true;
            ackPending_ = true;
            ackDue_ = t + eraseTime_;
            event(t, "SUSI sound erased");
        } else if (d[0] >= 0xA1 && d[0] <= 0xA3) {
            susiLen_[d[0] - 0xA1] = d[1];
        }
        return 255;
    case 1:
        if (d[0] == 0xA4) susiSoundNext_ = true;
        return 255;
    default: return 0;
    }
}

int Tester::susiInstruction(std::uint8_t a, std::uint8_t b, std::uint8_t c, double t) {
    // The first byte must be 0111 KKVV: KK is the kind and VV the high bits of the CV. For example
    // 0x7F 0x84 gives kind 3 and CV 3*256+132+1 = 901.
    if ((a & 0xF0) != 0x70) return 0;
    const int kk = (a >> 2) & 3;
    const int cvn = (a & 3) * 256 + b + 1;
    // Kind 0, CVs the module does not hold and CVs marked unreadable all answer 0.
    if (kk == 0 || !susiHeld(cvn) || susiUnreadable_.count(cvn)) return 0;
    std::uint8_t* cell = susiCell(cvn);
    auto store = [&](std::uint8_t v) {
        // Bank CV 1021 refuses values above 5 here too, matching setSusiCvInBank.
        if (cvn == 1021 && v > 5) return 0;
        *cell = v;
        event(t, "SUSI CV" + std::to_string(cvn) + " stored = " + std::to_string(v));
        return 255;
    };
    switch (kk) {
    case 3: return store(c);
    // Kind 1 verifies the whole byte.
    case 1: return *cell == c ? 255 : 0;
    default: {
        // Kind 2 is a bit operation, and c must be 111x xxxx. Bit 4 chooses write or verify, bit 3
        // is the bit value and bits 0 to 2 are its position; for example 0xFB writes bit 3 to 1.
        if ((c & 0xE0) != 0xE0) return 0;
        const int bit = c & 7, d = (c >> 3) & 1;
        if (c & 0x10) return store(std::uint8_t(d ? *cell | (1u << bit) : *cell & ~(1u << bit)));
        return ((*cell >> bit) & 1) == d ? 255 : 0;
    }
    }
}

}  // namespace sim
