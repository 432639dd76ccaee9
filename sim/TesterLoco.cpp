// Loco slots and the loco data format.
#include "TesterDetail.h"

namespace sim {

using namespace detail;

// Only slots 1 to 119 exist here; any other number reads as a default Slot, and setSlot ignores
// it.
Slot Tester::slot(int n) const { return n >= 1 && n <= 119 ? slots_[n] : Slot{}; }

void Tester::setSlot(int n, const Slot& s) {
    if (n >= 1 && n <= 119) slots_[n] = s;
}

// A linear search over used slots; 0 means no slot holds the address, since slot 0 is never handed
// out.
int Tester::slotOf(int address) const {
    for (int i = 1; i <= 119; ++i)
        if (slots_[i].used && slots_[i].address == address) return i;
    return 0;
}

// An address with no stored format reads as {0, 0}.
std::pair<int, int> Tester::locoDataFormat(int address) const {
    auto it = locoFormat_.find(address);
    return it == locoFormat_.end() ? std::pair<int, int>{0, 0} : it->second;
}

void Tester::setLocoDataFormat(int address, int f1, int f2) { locoFormat_[address] = {f1, f2}; }

void Tester::onLoco(const Msg& msg, const Reply& r) {
    auto a = answerLoco(msg, r.t);
    if (!a.empty()) answer(r, a, "slot answer");
}

void Tester::onLocoFormat(const Msg& msg, const Reply& r) {
    const Knob* code = find(r.knobs, KnobKind::ReplyCode);
    const int address = int(msg.a);
    // A write stores both format bytes and acknowledges with the knob's code, or 0x7F without one;
    // the knob's name goes along only when a knob is set.
    if (msg.family == Family::LocoFormatWrite) {
        locoFormat_[address] = {int(msg.b), int(msg.c)};
        event(r.t, "loco data format stored");
        answer(r, longAck(0x6D, code ? std::uint8_t(code->arg) : 0x7F), "acknowledge", code ? knobName(code->kind) : "");
    } else if (code) {
        answer(r, longAck(0x6D, std::uint8_t(code->arg)), "acknowledge", knobName(code->kind));
    } else {
        const auto f = locoDataFormat(address);
        // Bytes 7 and 8 echo m[7] and m[8] of the request unchanged, then come the two stored
        // format values.
        std::vector<std::uint8_t> a = {0xED, 0x0F, 0x01, 0x49, 0x42, 0x0D, 0, msg.m[7], msg.m[8],
                                       std::uint8_t(f.first), std::uint8_t(f.second), 0, 0, 0};
        packBit7(a, 6, 7);
        answer(r, framed(a), "loco data format reply");
    }
}

std::vector<std::uint8_t> Tester::answerLoco(const Msg& msg, double t) {
    if (msg.family == Family::LocoRequest) {
        const int address = int(msg.a);
        // The address's own slot is reused; otherwise the first unused slot counting up from 1 is
        // taken.
        int s = slotOf(address);
        if (!s)
            for (int i = 1; i <= 119 && !s; ++i)
                if (!slots_[i].used) s = i;
        if (!s) {
            event(t, "no free slot: no answer");
            return {};
        }
        // A newly given slot is reset before it is marked used, so speed and functions of its last
        // owner do not show up.
        if (!slots_[s].used) {
            slots_[s] = Slot{};
            slots_[s].used = true;
            slots_[s].address = address;
            event(t, "slot " + std::to_string(s) + " given to address " + std::to_string(address));
        }
        const Slot& sl = slots_[s];
        // The address is split into 7-bit halves, the low one in byte 4 and the high one in byte
        // 9; for example address 300 gives 44 and 2.
        std::vector<std::uint8_t> a = {0xE7, 0x0E, std::uint8_t(s), 0, std::uint8_t(address & 0x7F), sl.speed, sl.dirf,
                                       0,    0,    std::uint8_t((address >> 7) & 0x7F), sl.snd, 0, 0};
        return framed(a);
    }
    // Every other family names a slot number in msg.a, not a loco address, and changes state
    // without answering.
    const int s = int(msg.a);
    if (s < 1 || s > 119) {
        event(t, "slot out of range: ignored");
        return {};
    }
    // Writes land in the slot whether it is used or not.
    Slot& sl = slots_[s];
    const auto v = std::uint8_t(msg.b);
    switch (msg.family) {
    case Family::LocoSpeed: sl.speed = v; break;
    case Family::LocoDirf: sl.dirf = v; break;
    case Family::LocoSnd: sl.snd = v; break;
    case Family::LocoF9F12: sl.f9f12 = v; break;
    // msg.c picks function group 5, 8 or 9; any other value leaves the slot unchanged.
    case Family::LocoFx:
        if (msg.c == 5)
            sl.group5 = v;
        else if (msg.c == 8)
            sl.group8 = v;
        else if (msg.c == 9)
            sl.group9 = v;
        else
            event(t, "unknown function group: ignored");
        break;
    default: break;
    }
    return {};
}

}  // namespace sim
