#pragma once
// Shared by the Tester's implementation files only: framing helpers, the decoded message and the context
// an answer is sent in.
#include "Tester.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace sim {
namespace detail {

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr int LncvTester = 5820;

inline std::uint8_t checksum(const std::vector<std::uint8_t>& m, std::size_t n) {
    std::uint8_t c = 0xFF;
    for (std::size_t i = 0; i < n; ++i) c ^= m[i];
    return c;
}

inline std::vector<std::uint8_t> framed(std::vector<std::uint8_t> m) {
    m.push_back(checksum(m, m.size()));
    return m;
}

inline std::vector<std::uint8_t> longAck(std::uint8_t op, std::uint8_t reply) { return framed({0xB4, op, reply}); }

// Bit 7 of bytes first..first+6 into byte px; those bytes keep their low 7 bits.
inline void packBit7(std::vector<std::uint8_t>& m, std::size_t px, std::size_t first) {
    std::uint8_t bits = 0;
    for (std::size_t k = 0; k < 7; ++k) {
        if (m[first + k] & 0x80) bits |= std::uint8_t(1u << k);
        m[first + k] &= 0x7F;
    }
    m[px] = bits;
}

inline void unpackBit7(std::vector<std::uint8_t>& m, std::size_t px, std::size_t first) {
    for (std::size_t k = 0; k < 7; ++k)
        if (m[px] & (1u << k)) m[first + k] |= 0x80;
}

inline std::string hex(const std::vector<std::uint8_t>& b) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

inline std::string knobName(KnobKind k) {
    switch (k) {
    case KnobKind::LoseMessage: return "lose message";
    case KnobKind::DropEcho: return "drop echo";
    case KnobKind::AlterEcho: return "alter echo";
    case KnobKind::NoAnswer: return "no answer";
    case KnobKind::DelayEcho: return "delay echo";
    case KnobKind::DelayAnswer: return "delay answer";
    case KnobKind::ForcedReply: return "forced reply";
    case KnobKind::ProgStatus: return "programming status";
    case KnobKind::ReplyCode: return "reply code";
    case KnobKind::DataDropEcho: return "data: drop echo";
    case KnobKind::DataAlterEcho: return "data: alter echo";
    case KnobKind::DataDelayEcho: return "data: delay echo";
    case KnobKind::NoCloseAck: return "data: no closing acknowledge";
    case KnobKind::ExtraByte: return "extra byte";
    case KnobKind::AlterAnswer: return "alter answer";
    }
    return "?";
}

inline const Knob* find(const std::vector<Knob>& ks, KnobKind kind) {
    for (auto& k : ks)
        if (k.kind == kind) return &k;
    return nullptr;
}

inline std::string names(const std::vector<Knob>& ks, std::initializer_list<KnobKind> kinds) {
    std::string s;
    for (auto& k : ks)
        if (std::find(kinds.begin(), kinds.end(), k.kind) != kinds.end()) s += (s.empty() ? "" : ", ") + knobName(k.kind);
    return s;
}

inline bool isLoco(Family f) {
    return f == Family::LocoRequest || f == Family::LocoSpeed || f == Family::LocoDirf || f == Family::LocoSnd ||
           f == Family::LocoF9F12 || f == Family::LocoFx;
}

}  // namespace detail

// A decoded message.
struct Tester::Msg {
    Family family = Family::Unknown;
    bool checksumOk = true;
    std::vector<std::uint8_t> m;  // full bytes, bit 7 restored
    long a = 0, b = 0, c = 0, d = 0, e = 0;
    std::string text;
};

// What a message's answer depends on besides the message: its times and the knobs that fired for it.
struct Tester::Reply {
    double t = 0;  // the message's checksum byte fully in, on the line clock
    bool echoIntact = true;
    const std::vector<Knob>& knobs;
    const Knob* noAnswer = nullptr;
    const Knob* delayAnswer = nullptr;
    const Knob* forced = nullptr;
    const Knob* extra = nullptr;
};

}  // namespace sim
