/*
 * Builds the byte messages the tests send to a sim::Tester, and a fixture that hands them over one
 * byte at a time on a clock the test moves by hand. Every builder ends in frame, which appends a
 * check byte. channel and packed15 first move bit 7 of their payload bytes into a flag byte, and
 * the named builders only fill fixed layouts through them. All fixture helpers deliver at the
 * shared `now`, and only after() advances it. answer relies on the tester echoing each message
 * before it answers.
 */
#pragma once
// Helpers for the simulated tester's tests: message builders (as the program frames them) and a fixture
// that feeds bytes on a hand-driven clock.
#include "sim/Tester.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

// The check byte starts at 0xFF and takes in every byte by XOR, so the XOR over a whole framed
// message is 0xFF. For {0xB4, 0x64, 0x05}: 0xFF^0xB4 = 0x4B, ^0x64 = 0x2F, ^0x05 = 0x2A, and 0x2A
// is appended.
inline Bytes frame(Bytes m) {
    std::uint8_t c = 0xFF;
    for (auto b : m) c ^= b;
    m.push_back(c);
    return m;
}

// E4 0B PX type b4..b9 with bit 7 of bytes 3..9 packed into PX.
inline Bytes channel(int type, int b4, int b5, int b6, int b7, int b8, int b9) {
    Bytes m = {0xE4, 0x0B, 0, std::uint8_t(type), std::uint8_t(b4), std::uint8_t(b5), std::uint8_t(b6),
               std::uint8_t(b7), std::uint8_t(b8), std::uint8_t(b9)};
    // Bit k of byte 2 holds bit 7 of byte 3+k, which is then cleared; a b4 of 0x90 sets bit 1 of
    // byte 2 and leaves 0x10.
    for (int k = 0; k < 7; ++k)
        if (m[3 + k] & 0x80) m[2] |= std::uint8_t(1 << k), m[3 + k] &= 0x7F;
    return frame(m);
}
inline Bytes cmd(int c, int p) { return channel(1, c, p, 0, 0, 0, 0); }
// The count goes little-endian into b6..b9, so 512 gives 0x00, 0x02, 0x00, 0x00.
inline Bytes announce(int dc, std::uint32_t n) {
    return channel(2, dc, 0, n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, n >> 24);
}
inline Bytes blockRead(int b) { return channel(3, 0x0B, b, 0x00, 0x02, 0, 0); }
inline Bytes ackPoll(int n) { return channel(4, 0x13, 0, n & 0xFF, (n >> 8) & 0xFF, 0, 0); }

inline Bytes prog(int cv, int value, bool write, bool mode1) {
    Bytes m(30, 0);
    const Bytes head = {0xED, 0x1F, 0x01, 0x49, 0x42};
    std::copy(head.begin(), head.end(), m.begin());
    // Byte 5 collects bit 7 of the CV and, for a write only, bit 7 of the value. Bytes 7 and 9
    // keep the low seven bits, and byte 8 gets CV bits 8 to 14. CV 200 := 133 gives byte 5 = 0x71
    // + 2 + 8 = 0x7B, byte 7 = 0x48 and byte 9 = 0x05.
    m[5] = std::uint8_t(0x71 + 2 * ((cv >> 7) & 1) + (write ? 8 * ((value >> 7) & 1) : 0));
    m[6] = write ? 0x71 : 0x72;
    m[7] = cv & 0x7F;
    m[8] = (cv / 256) & 0x7F;
    m[9] = write ? value & 0x7F : 0;
    m[10] = 0x70;
    m[15] = 0x10;
    m[16] = write && mode1 ? 0x0F : 0;
    return frame(m);
}
inline Bytes progRead(int cv) { return prog(cv, 0, false, false); }
inline Bytes progWrite(int cv, int v, bool mode1 = false) { return prog(cv, v, true, mode1); }
inline Bytes progAnswer(int status, int value) {
    return frame({0xE7, 0x0E, 0x7C, 0x00, std::uint8_t(status), 0, 0, 0, std::uint8_t(value & 0x80 ? 2 : 0), 0,
                  std::uint8_t(value & 0x7F), 0, 0});
}

// 15-byte message with bit 7 of bytes 7..13 packed into byte 6.
inline Bytes packed15(Bytes m) {
    // Inputs are padded with zeros or cut to 14 bytes, and byte 6 is overwritten, so callers pass
    // 0 there; the framed result is 15 bytes.
    m.resize(14, 0);
    m[6] = 0;
    for (int k = 0; k < 7; ++k)
        if (m[7 + k] & 0x80) m[6] |= std::uint8_t(1 << k), m[7 + k] &= 0x7F;
    return frame(m);
}
// Article, number and value go little-endian into bytes 7..12, and any of these bytes above 0x7F
// loses its bit 7 to byte 6.
inline Bytes lncv(int op, int article, int nr, int value, int flags) {
    return packed15({0xED, 0x0F, 0x01, 0x05, 0x00, std::uint8_t(op), 0, std::uint8_t(article & 0xFF),
                     std::uint8_t(article >> 8), std::uint8_t(nr & 0xFF), std::uint8_t(nr >> 8),
                     std::uint8_t(value & 0xFF), std::uint8_t(value >> 8), std::uint8_t(flags)});
}
inline Bytes locoFormat(int code, int address, int f1 = 0, int f2 = 0) {
    return packed15({0xED, 0x0F, 0x01, 0x49, 0x42, std::uint8_t(code), 0, std::uint8_t(address & 0xFF),
                     std::uint8_t((address & 0x3F00) >> 8), std::uint8_t(f1), std::uint8_t(f2), 0, 0, 0});
}
inline Bytes query(int code) { return frame({0xED, 0x0F, 0x01, 0x49, 0x42, std::uint8_t(code), 0, 0, 0, 0, 0, 0, 0, 0}); }
inline Bytes sw(int xx) { return frame({0xE5, 0x07, 0x01, 0x49, 0x42, std::uint8_t(xx)}); }
inline Bytes ack(int r) { return frame({0xB4, 0x64, std::uint8_t(r)}); }
inline Bytes ack6D(int r) { return frame({0xB4, 0x6D, std::uint8_t(r)}); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class TesterTest : public ::testing::Test {
public:
    sim::Tester t;
    // Every helper delivers at this time, so any delay a test checks is counted from 100.0.
    double now = 100.0;

    void feed(const Bytes& bytes) {
        for (auto b : bytes) t.receive(b, now);
    }
    // Sends a message and returns everything due right away (echo and answer).
    Bytes send(const Bytes& m) {
        feed(m);
        return t.takeDue(now);
    }
    // The answer only: what follows the (intact) echo.
    Bytes answer(const Bytes& m) {
        Bytes out = send(m);
        EXPECT_GE(out.size(), m.size());
        // When fewer bytes came back than were sent, the failure is recorded and nothing is
        // returned, so the slice below never runs past the end.
        if (out.size() < m.size()) return {};
        EXPECT_EQ(Bytes(out.begin(), out.begin() + long(m.size())), m) << "echo";
        return Bytes(out.begin() + long(m.size()), out.end());
    }
    int reply(int c, int p) {
        Bytes a = answer(cmd(c, p));
        // A 4-byte answer is read as an acknowledge built like ack(r), whose byte 2 is r; any
        // other size gives -1.
        return a.size() == 4 ? a[2] : -1;
    }
    Bytes after(double seconds) {
        now += seconds;
        return t.takeDue(now);
    }
    // A whole data phase: announcement, then the bytes in transfer order. Returns what came after the
    // announcement's echo.
    Bytes phase(int dc, const Bytes& data) {
        Bytes a = answer(announce(dc, std::uint32_t(data.size())));
        EXPECT_TRUE(a.empty());
        Bytes out;
        // Each data byte is delivered and drained on its own, so the echoes and the final
        // acknowledge come back in order.
        for (auto b : data) {
            t.receive(b, now);
            auto d = t.takeDue(now);
            out.insert(out.end(), d.begin(), d.end());
        }
        return out;
    }
    // Data-phase reply: checks echo of every byte and exactly one acknowledge.
    int phaseReply(int dc, const Bytes& data) {
        Bytes out = phase(dc, data);
        Bytes expectEcho = data;
        // The output must be every data byte echoed plus one 4-byte acknowledge, whose r byte sits
        // at data.size() + 2.
        if (out.size() != data.size() + 4) {
            ADD_FAILURE() << "expected echoes and one acknowledge, got " << out.size() << " bytes";
            return -1;
        }
        EXPECT_EQ(Bytes(out.begin(), out.begin() + long(data.size())), expectEcho);
        return out[data.size() + 2];
    }
    const sim::LogEntry* lastReceived() const {
        for (auto it = t.log().rbegin(); it != t.log().rend(); ++it)
            if (it->kind == sim::LogKind::Received) return &*it;
        return nullptr;
    }
    void enterBootloader(int mode = 0) {
        t.setBootloaderActive(true);
        t.setMode(mode);
    }
};

}  // namespace simtest
