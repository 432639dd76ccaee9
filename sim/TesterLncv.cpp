// LNCV modules.
#include "TesterDetail.h"

namespace sim {

using namespace detail;

// A module that already exists keeps its values; only LNCV 0 is seeded with 1, and only when it is
// absent, so calling this again never resets it.
void Tester::addLncvModule(int article) {
    auto& m = lncv_[article];
    if (!m.values.count(0)) m.values[0] = 1;
}

void Tester::removeLncvModule(int article) { lncv_.erase(article); }

// Gives -1 both for an unknown article and for a number the module does not hold, so the two cases
// look the same to a caller.
int Tester::lncv(int article, int number) const {
    auto it = lncv_.find(article);
    if (it == lncv_.end()) return -1;
    auto v = it->second.values.find(number);
    return v == it->second.values.end() ? -1 : v->second;
}

// Through operator[] this creates the module when it is missing, and such a module gets no seeded
// LNCV 0, unlike one made by addLncvModule.
void Tester::setLncv(int article, int number, std::uint16_t value) { lncv_[article].values[number] = value; }

bool Tester::lncvProgramming(int article) const {
    auto it = lncv_.find(article);
    return it != lncv_.end() && it->second.programming;
}

void Tester::onLncv(const Msg& msg, const Reply& r) {
    auto a = answerLncv(msg, r.knobs, r.t);
    // An empty answer sends nothing; the label depends only on whether the first byte is 0xB4.
    if (!a.empty()) answer(r, a, a[0] == 0xB4 ? "acknowledge" : "LNCV reply", names(r.knobs, {KnobKind::ReplyCode}));
}

std::vector<std::uint8_t> Tester::answerLncv(const Msg& msg, const std::vector<Knob>& knobs, double t) {
    const int article = int(msg.a), number = int(msg.b);
    auto it = lncv_.find(article);
    // An unknown article gets no answer at all, not an error acknowledge.
    if (it == lncv_.end()) {
        event(t, "no LNCV module " + std::to_string(article) + ": no answer");
        return {};
    }
    LncvModule& mod = it->second;
    const Knob* code = find(knobs, KnobKind::ReplyCode);
    // e == 0x20 marks a write. It stores even a number the module never held, and acknowledges
    // with the ReplyCode knob's arg, or 0x7F without one.
    if (msg.e == 0x20) {
        mod.values[number] = std::uint16_t(msg.c);
        event(t, "LNCV " + std::to_string(number) + " of " + std::to_string(article) + " stored = " +
                     std::to_string(msg.c));
        return longAck(0x6D, code ? std::uint8_t(code->arg) : 0x7F);
    }
    int lncvNr = number;
    // d == 0x40 ends programming mode and sends nothing back.
    if (msg.d == 0x40) {
        mod.programming = false;
        return {};
    }
    // d == 0x80 starts programming mode, and the reply then carries LNCV 0 instead of the
    // requested number.
    if (msg.d == 0x80) {
        mod.programming = true;
        lncvNr = 0;
    } else if (msg.d != 0) {
        event(t, "LNCV request with unknown flags: no answer");
        return {};
    }
    // A ReplyCode knob replaces any read reply with an acknowledge carrying its code.
    if (code) return longAck(0x6D, std::uint8_t(code->arg));
    auto v = mod.values.find(lncvNr);
    // A number the module does not hold is answered with acknowledge code 0x01.
    if (v == mod.values.end()) return longAck(0x6D, 0x01);
    // Article, LNCV number and value go low byte first; for example article 6300 (0x189C) gives
    // 0x9C then 0x18. Index 6 starts at zero and is filled by packBit7 below.
    std::vector<std::uint8_t> a = {0xED,
                                   0x0F,
                                   0x01,
                                   0x05,
                                   0x00,
                                   0x21,
                                   0,
                                   std::uint8_t(article & 0xFF),
                                   std::uint8_t((article >> 8) & 0xFF),
                                   std::uint8_t(lncvNr & 0xFF),
                                   std::uint8_t((lncvNr >> 8) & 0xFF),
                                   std::uint8_t(v->second & 0xFF),
                                   std::uint8_t(v->second >> 8),
                                   0};
    packBit7(a, 6, 7);
    return framed(a);
}

}  // namespace sim
