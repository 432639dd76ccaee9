#include "link/SusiCv.h"

#include "app/Program.h"
#include "link/BootKom.h"

namespace susi {

namespace {
constexpr int kWriteByte = 0x7C, kVerifyBit = 0x78, kVerifyByte = 0x74;
constexpr int kBitIsOne = 0xE8;

bool confirmed(const std::optional<int>& reply) { return reply && *reply == kConfirmed; }
}  // namespace

int read_cv(Program& prg, int cv, const std::function<void()>& beforeAttempt) {
    if (cv < kFirstCv || cv > kLastCv) return -1;
    auto& bk = prg.BootKom();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (beforeAttempt) beforeAttempt();
        int value = 0;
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

}  // namespace susi
