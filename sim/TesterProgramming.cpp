// The programming track: CV memory as the track sees it, and the programming answers.
#include "TesterDetail.h"

namespace sim {

using namespace detail;

// CVs 1 to 256 lie directly in the current 512-byte block, and 257 to 512 are paged by the bytes
// of CV31 and CV32. CVs 513 to 1024 are in highCvs, and anything else gives null. For example,
// block 2 and CV 5 give flash[1028].
std::uint8_t* Tester::cvCell(int n) {
    const int base = cvBlockNumber() * 512;
    if (n >= 1 && n <= 256) return &dec_->flash[base + n - 1];
    if (n >= 257 && n <= 512) {
        const int p31 = dec_->flash[base + 30], p32 = dec_->flash[base + 31];
        // Page 0/255 maps CVs 257 to 512 onto the block's own second half.
        if (p31 == 0 && p32 == 255) return &dec_->flash[base + n - 1];
        auto it = dec_->pages.find({p31, p32});
        // Any other page is created zero-filled on first access, so even a read through answerProg
        // can add a page.
        if (it == dec_->pages.end())
            it = dec_->pages.emplace(std::pair{p31, p32}, std::array<std::uint8_t, 256>{}).first;
        return &it->second[n - 257];
    }
    if (n >= 513 && n <= 1024) return &dec_->highCvs[n - 513];
    return nullptr;
}

// Unlike cvCell this never creates a page: a page not yet made reads as 0. Numbers outside 1 to
// 1024 give -1.
int Tester::cv(int n) const {
    if (n < 1 || n > 1024) return -1;
    const int base = cvBlockNumber() * 512;
    if (n >= 257 && n <= 512) {
        const int p31 = dec_->flash[base + 30], p32 = dec_->flash[base + 31];
        if (!(p31 == 0 && p32 == 255)) {
            auto it = dec_->pages.find({p31, p32});
            return it == dec_->pages.end() ? 0 : it->second[n - 257];
        }
    }
    if (n >= 513) return dec_->highCvs[n - 513];
    return dec_->flash[base + n - 1];
}

bool Tester::setCv(int n, std::uint8_t v) {
    std::uint8_t* c = cvCell(n);
    if (!c) return false;
    *c = v;
    return true;
}

// Indexes the raw block from 0 to 511 and bypasses the paging.
void Tester::setCvBlockByte(int index, std::uint8_t v) {
    if (index >= 0 && index < 512) dec_->flash[cvBlockNumber() * 512 + index] = v;
}

void Tester::onProgramming(const Msg& msg, const Reply& r) {
    auto a = answerProg(msg, r.knobs, r.t);
    // a[4] is the status byte that answerProg put into the reply.
    const std::uint8_t st = a[4];
    answer(r, a, "programming answer status " + std::to_string(st), names(r.knobs, {KnobKind::ProgStatus}));
    // Only a successful write of 170 to CV 800, with c == 0x0F and a decoder present, enters the
    // bootloader; the event is logged only on the first entry.
    if (msg.family == Family::ProgWrite && st == 0 && msg.a == 800 && msg.b == 170 && msg.c == 0x0F &&
        decoderPresent()) {
        const bool was = dec_->bootActive;
        dec_->bootActive = true;
        if (!was) event(r.t, "bootloader entered");
    }
}

std::vector<std::uint8_t> Tester::answerProg(const Msg& msg, const std::vector<Knob>& knobs, double t) {
    const bool write = msg.family == Family::ProgWrite;
    const int n = int(msg.a);
    int status = 0;
    // Order of precedence: a ProgStatus knob, then no decoder (4), then an invalid application
    // (2), then a CV out of range (2).
    if (const Knob* k = find(knobs, KnobKind::ProgStatus))
        status = k->arg;
    else if (!decoderPresent())
        status = 4;
    else if (!applicationValid())
        status = 2;
    else if (!cvCell(n))
        status = 2;
    int value = write ? int(msg.b) : 0;
    // Only status 0 touches memory; otherwise a write echoes its value and a read answers 0.
    if (status == 0) {
        std::uint8_t* c = cvCell(n);
        if (write) {
            *c = std::uint8_t(value);
            event(t, "CV" + std::to_string(n) + " stored = " + std::to_string(value));
        } else {
            value = *c;
        }
    }
    // The value's bit 7 goes as 0x02 in byte 8 and its low seven bits go in byte 10; for example
    // 200 gives 0x02 and 72.
    std::vector<std::uint8_t> a = {0xE7, 0x0E, 0x7C, 0x00, std::uint8_t(status), 0, 0, 0,
                                   std::uint8_t(value & 0x80 ? 0x02 : 0x00), 0, std::uint8_t(value & 0x7F), 0, 0};
    return framed(a);
}

}  // namespace sim
