// The tester's framing: bytes into messages, the echo, and the messages that concern the tester itself
// (switches, version and identification queries); every other message goes to its device area.
#include "TesterDetail.h"

#include <algorithm>

namespace sim {

using namespace detail;

void Tester::receive(std::uint8_t byte, double readAt) {
    // The inbound line clock: every byte takes one byte time on the wire, so bytes the program wrote in one
    // go arrive one after another, and nothing the tester does for a byte starts before it has arrived.
    const double t = pacing_ ? std::max(readAt, rxFree_) + ByteTime : readAt;
    // The arrival is kept so that the next byte waits for this one. For example, two bytes read at
    // the same readAt arrive at readAt+ByteTime and readAt+2·ByteTime.
    rxFree_ = t;
    readAt_ = readAt;
    // The clock is moved to this byte's arrival before the byte is handled.
    advance(t);
    // With the line lost, a byte is only logged and is neither parsed nor echoed.
    if (lineLost_) {
        LogEntry e;
        e.time = t;
        e.read = readAt;
        e.kind = LogKind::Received;
        e.bytes = {byte};
        e.text = "ignored (line lost)";
        logEntry(std::move(e));
        return;
    }
    // While a data phase is open, every byte is data and is never parsed as a message.
    if (phase_.open)
        dataByte(byte, t);
    else
        parseByte(byte, t);
    flushIdleStatus();
}

void Tester::dropPartial(const char* why) {
    LogEntry e;
    e.time = now_;
    e.kind = LogKind::Received;
    // After the move, rx_ is cleared explicitly so that framing restarts from an empty, known
    // state.
    e.bytes = std::move(rx_);
    e.text = why;
    e.family = Family::Unknown;
    e.checksumOk = false;
    rx_.clear();
    rxLen_ = 0;
    logEntry(std::move(e));
}

void Tester::parseByte(std::uint8_t b, double t) {
    // A byte with bit 7 set always starts a new message. Its range gives the length: 0x80 to 0x9F
    // gives 2, 0xA0 to 0xBF gives 4, 0xC0 to 0xDF gives 6, and 0xE0 or above takes the length from
    // the next byte.
    if (b >= 0x80) {
        if (!rx_.empty()) {
            // now_ is advanced so that the drop is not logged earlier than the byte that caused
            // it.
            now_ = std::max(now_, t);
            dropPartial("incomplete");
        }
        rx_ = {b};
        rxLast_ = t;
        rxLen_ = b < 0xA0 ? 2 : b < 0xC0 ? 4 : b < 0xE0 ? 6 : 0;
        return;
    }
    // A byte below 0x80 with no opcode before it is logged as stray and otherwise ignored.
    if (rx_.empty()) {
        LogEntry e;
        e.time = t;
        e.kind = LogKind::Received;
        e.bytes = {b};
        e.read = readAt_;
        e.text = "stray";
        e.checksumOk = false;
        logEntry(std::move(e));
        return;
    }
    rx_.push_back(b);
    rxLast_ = t;
    // For variable-length messages the second byte is the length. For example, 0xE4 then 0x0B
    // expects 11 bytes.
    if (rxLen_ == 0) {
        // A length below 3 cannot hold opcode, length and checksum.
        if (b < 3) {
            dropPartial("incomplete (bad length)");
            return;
        }
        rxLen_ = b;
    }
    // A message is handed on only after its last byte, the checksum, has arrived.
    if (rx_.size() == rxLen_) {
        auto m = std::move(rx_);
        rx_.clear();
        rxLen_ = 0;
        message(std::move(m), t);
    }
}

void Tester::decode(const std::vector<std::uint8_t>& raw, Msg& out) const {
    auto& m = out.m;
    m = raw;
    const std::size_t n = m.size();
    // The checksum starts at 0xFF and XORs every byte but the last. A bad checksum is flagged, but
    // decoding still proceeds.
    out.checksumOk = checksum(m, n - 1) == m[n - 1];
    char buf[160];
    const std::uint8_t op = m[0];
    auto is = [&](std::initializer_list<std::uint8_t> head) {
        // A message matches a head only if it is at least one byte longer than the head.
        if (n < head.size() + 1) return false;
        return std::equal(head.begin(), head.end(), m.begin());
    };
    if (op == 0xE5 && is({0xE5, 0x07, 0x01, 0x49, 0x42})) {
        const int x = m[5];
        static const char* what[] = {"track off", "track on", nullptr, "mode 0", "mode 1", "mode 2", "stop/go"};
        // Codes 0x40 to 0x46 index the table, so 0x44 is "mode 1". 0x42 has no entry and stays
        // unknown.
        if (x >= 0x40 && x <= 0x46 && what[x - 0x40]) {
            out.family = Family::Switch;
            out.a = x;
            out.text = std::string("switch ") + what[x - 0x40];
        }
    } else if (op == 0xED && n == 31 && is({0xED, 0x1F, 0x01, 0x49, 0x42}) && (m[6] == 0x72 || m[6] == 0x71)) {
        const bool write = m[6] == 0x71;
        out.family = write ? Family::ProgWrite : Family::ProgRead;
        // The CV number takes bit 7 from bit 1 of byte 5 and 256 times byte 8. For example, byte 7
        // = 5, byte 5 = 0x02 and byte 8 = 1 give 389.
        out.a = m[7] + 128 * ((m[5] >> 1) & 1) + 256 * m[8];
        out.b = write ? m[9] + 128 * ((m[5] >> 3) & 1) : 0;
        out.c = m[16];
        if (write)
            std::snprintf(buf, sizeof buf, "programming write CV%ld = %ld b16 0x%02lX", out.a, out.b, out.c);
        else
            std::snprintf(buf, sizeof buf, "programming read CV%ld", out.a);
        out.text = buf;
    } else if (op == 0xED && n == 15 && is({0xED, 0x0F, 0x01, 0x49, 0x42})) {
        const int code = m[5];
        if (code == 0x06 || code == 0x07) {
            out.family = code == 0x06 ? Family::VersionQuery : Family::IdentQuery;
            out.text = code == 0x06 ? "version query" : "identification query";
        } else if (code == 0x0D || code == 0x0C) {
            // Byte 6 carries bit 7 of bytes 7 to 13, and it is restored before the fields are
            // read.
            unpackBit7(m, 6, 7);
            out.family = code == 0x0D ? Family::LocoFormatRead : Family::LocoFormatWrite;
            out.a = m[7] + 256 * m[8];
            out.b = m[9];
            out.c = m[10];
            if (code == 0x0D)
                std::snprintf(buf, sizeof buf, "loco data format read address %ld", out.a);
            else
                std::snprintf(buf, sizeof buf, "loco data format write address %ld = %ld, %ld", out.a, out.b, out.c);
            out.text = buf;
        }
    } else if (op == 0xED && n == 15 && is({0xED, 0x0F, 0x01, 0x05, 0x00}) && (m[5] == 0x20 || m[5] == 0x21)) {
        unpackBit7(m, 6, 7);
        out.family = Family::Lncv;
        out.a = m[7] + 256 * m[8];
        out.b = m[9] + 256 * m[10];
        out.c = m[11] + 256 * m[12];
        // d distinguishes start (0x80), end (0x40) and read (0) from other requests. e keeps the
        // subcode, 0x20 for write and 0x21 otherwise.
        out.d = m[13];
        out.e = m[5];
        if (m[5] == 0x20)
            std::snprintf(buf, sizeof buf, "LNCV write article %ld LNCV %ld = %ld", out.a, out.b, out.c);
        else
            std::snprintf(buf, sizeof buf, "LNCV %s article %ld LNCV %ld",
                          out.d == 0x80 ? "start" : out.d == 0x40 ? "end" : out.d == 0 ? "read" : "request", out.a,
                          out.b);
        out.text = buf;
    } else if (op == 0xE4 && n == 11 && m[1] == 0x0B) {
        // Bit 7 of bytes 3 to 9 is restored from byte 2 before the type is read.
        unpackBit7(m, 2, 3);
        const int type = m[3];
        if (type == 1) {
            out.family = Family::Command;
            out.a = m[4];
            out.b = m[5];
            std::snprintf(buf, sizeof buf, "TX_Kommando (%ld, %ld)", out.a, out.b);
        } else if (type == 2) {
            out.family = Family::Announcement;
            out.a = m[4];
            // The count is little-endian across bytes 6 to 9, so 00 02 00 00 gives 512.
            out.b = long(std::uint32_t(m[6]) | std::uint32_t(m[7]) << 8 | std::uint32_t(m[8]) << 16 |
                         std::uint32_t(m[9]) << 24);
            std::snprintf(buf, sizeof buf, "announcement (%ld, %ld)", out.a, out.b);
        } else if (type == 3 && m[4] == 0x0B) {
            out.family = Family::BlockRead;
            out.a = m[5];
            std::snprintf(buf, sizeof buf, "block read %ld", out.a);
        } else if (type == 4 && m[4] == 0x13) {
            out.family = Family::AckPoll;
            out.a = m[6] + 256 * m[7];
            std::snprintf(buf, sizeof buf, "ack poll n = %ld", out.a);
        }
        // Unrecognised types keep the default text and become "unknown" below.
        if (out.family != Family::Unknown) out.text = buf;
    } else if (op == 0xBF && n == 4) {
        out.family = Family::LocoRequest;
        // The address is a 14-bit value built from two 7-bit bytes.
        out.a = m[1] * 128 + m[2];
        std::snprintf(buf, sizeof buf, "loco request address %ld", out.a);
        out.text = buf;
    } else if (op >= 0xA0 && op <= 0xA3 && n == 4) {
        // Opcodes 0xA0 to 0xA3 index both tables in the same order.
        static const Family fam[] = {Family::LocoSpeed, Family::LocoDirf, Family::LocoSnd, Family::LocoF9F12};
        static const char* what[] = {"speed", "dirf", "snd", "F9-F12"};
        out.family = fam[op - 0xA0];
        out.a = m[1];
        out.b = m[2];
        std::snprintf(buf, sizeof buf, "loco slot %ld %s 0x%02lX", out.a, what[op - 0xA0], out.b);
        out.text = buf;
    } else if (op == 0xD4 && n == 6 && m[1] == 0x20) {
        out.family = Family::LocoFx;
        out.a = m[2];
        out.b = m[4];
        out.c = m[3];
        std::snprintf(buf, sizeof buf, "loco slot %ld group %ld bits 0x%02lX", out.a, out.c, out.b);
        out.text = buf;
    }
    if (out.family == Family::Unknown) out.text = "unknown";
    if (!out.checksumOk) out.text += " (wrong checksum)";
}

void Tester::message(std::vector<std::uint8_t> raw, double t) {
    Msg msg;
    decode(raw, msg);
    if (!msg.checksumOk) ++wrongChecksums_;
    // Fields that do not apply are passed as -1, so knobs and hooks keyed on them do not match.
    const int cmd = msg.family == Family::Command || msg.family == Family::Announcement ? int(msg.a) : -1;
    const int par = msg.family == Family::Command ? int(msg.b) : -1;
    const int cvn = msg.family == Family::ProgRead || msg.family == Family::ProgWrite ? int(msg.a) : -1;
    auto knobs = fire(msg.family, cmd, par, cvn, false);

    LogEntry rx;
    rx.time = t;
    rx.read = readAt_;
    rx.kind = LogKind::Received;
    rx.bytes = raw;
    rx.text = msg.text;
    rx.family = msg.family;
    rx.checksumOk = msg.checksumOk;
    rx.a = msg.a, rx.b = msg.b, rx.c = msg.c, rx.d = msg.d, rx.e = msg.e;
    // A lost message is logged with its knob name and nothing else happens: no echo, no hooks and
    // no answer.
    if (find(knobs, KnobKind::LoseMessage)) {
        rx.knob = knobName(KnobKind::LoseMessage);
        logEntry(std::move(rx));
        return;
    }
    // Only these two kinds are named on the received entry. The others are named on the entries
    // for the echo or the answer they change.
    rx.knob = names(knobs, {KnobKind::ProgStatus, KnobKind::ReplyCode});
    // The entry is copied into the log because rx is passed to the hooks afterwards.
    logEntry(rx);

    // Echo: the whole message, once its checksum byte is in (t: its arrival on the line clock).
    double echoAt = t;
    bool echoIntact = true;
    if (const Knob* k = find(knobs, KnobKind::DelayEcho)) echoAt += std::max(0.0, k->delay);
    // A dropped echo marks the echo as not intact, which stops an announcement from opening its
    // data phase.
    if (find(knobs, KnobKind::DropEcho)) {
        echoIntact = false;
        event(t, "echo dropped [knob: drop echo]");
    } else {
        auto echo = raw;
        std::string kn = names(knobs, {KnobKind::DelayEcho});
        // Flipping one of the last two bytes still counts as intact. For an 11-byte message, arg 8
        // breaks the echo (10 < 11) but arg 9 does not.
        if (const Knob* k = find(knobs, KnobKind::AlterEcho); k && k->arg >= 0 && std::size_t(k->arg) < echo.size()) {
            echo[std::size_t(k->arg)] ^= k->flip;
            // The program compares bytes 0 to len-1, all but the last data byte and the checksum.
            if (std::size_t(k->arg) + 2 < echo.size()) echoIntact = false;
            kn = kn.empty() ? knobName(KnobKind::AlterEcho) : kn + ", " + knobName(KnobKind::AlterEcho);
        }
        enqueue(echo, echoAt, "echo", kn);
    }

    // Hooks run before the tester acts.
    if (!hooks_.empty()) {
        // Hooks count matching messages even when the checksum is wrong or the family is unknown,
        // because they run before that check. The calls are gathered first and run after the loop.
        std::vector<std::function<void(const LogEntry&)>> calls;
        for (auto& [id, h] : hooks_) {
            if (!matches(h.sel, msg.family, cmd, par, cvn)) continue;
            ++h.seen;
            // An nth of 0 or below is treated as 1. With every set, a hook fires on every match
            // from the nth onwards.
            const int nth = std::max(1, h.sel.nth);
            if (h.seen == nth || (h.sel.every && h.seen > nth)) calls.push_back(h.fn);
        }
        for (auto& f : calls) f(rx);
    }

    // A message that fails here is echoed and logged but never answered.
    if (!msg.checksumOk || msg.family == Family::Unknown) return;

    // Reply refers to knobs by reference, so it is valid only during this call. Handlers that need
    // the knobs later copy them.
    const Reply reply{t,
                      echoIntact,
                      knobs,
                      find(knobs, KnobKind::NoAnswer),
                      find(knobs, KnobKind::DelayAnswer),
                      find(knobs, KnobKind::ForcedReply),
                      find(knobs, KnobKind::ExtraByte)};
    switch (msg.family) {
    case Family::Switch: onSwitch(msg, reply); break;
    case Family::ProgRead:
    case Family::ProgWrite: onProgramming(msg, reply); break;
    case Family::LocoRequest:
    case Family::LocoSpeed:
    case Family::LocoDirf:
    case Family::LocoSnd:
    case Family::LocoF9F12:
    case Family::LocoFx: onLoco(msg, reply); break;
    case Family::VersionQuery:
    case Family::IdentQuery: onTesterQuery(msg, reply); break;
    case Family::LocoFormatRead:
    case Family::LocoFormatWrite: onLocoFormat(msg, reply); break;
    case Family::Lncv: onLncv(msg, reply); break;
    case Family::Command: onCommand(msg, reply); break;
    case Family::Announcement: onAnnouncement(msg, reply); break;
    case Family::BlockRead: onBlockRead(msg, reply); break;
    case Family::AckPoll: onAckPoll(msg, reply); break;
    default: break;
    }
}

// Every answer passes through here, so no-answer, delay, alteration and the extra byte apply
// uniformly.
void Tester::answer(const Reply& r, const std::vector<std::uint8_t>& bytes, const std::string& what, std::string kn) {
    if (r.noAnswer) {
        event(r.t, what + " withheld [knob: no answer]");
        return;
    }
    // Without a delay knob the answer waits only for the line to be free. With one, the delay
    // counts from the later of line-free and arrival.
    double at = lineFree_;
    if (r.delayAnswer) {
        at = std::max(at, r.t) + std::max(0.0, r.delayAnswer->delay);
        kn = kn.empty() ? knobName(KnobKind::DelayAnswer) : kn + ", " + knobName(KnobKind::DelayAnswer);
    }
    // Only a copy is altered, and its checksum is not recomputed. An arg outside the answer leaves
    // it intact.
    if (const Knob* k = find(r.knobs, KnobKind::AlterAnswer); k && k->arg >= 0 && std::size_t(k->arg) < bytes.size()) {
        auto garbled = bytes;
        garbled[std::size_t(k->arg)] ^= k->flip;
        kn = kn.empty() ? knobName(KnobKind::AlterAnswer) : kn + ", " + knobName(KnobKind::AlterAnswer);
        enqueue(garbled, at, what, kn);
    } else {
        enqueue(bytes, at, what, kn);
    }
    // The extra byte is queued at lineFree_ as read after the answer has been queued.
    if (r.extra) enqueue({std::uint8_t(r.extra->arg)}, lineFree_, "extra byte", knobName(KnobKind::ExtraByte));
}

void Tester::replyAck(const Reply& r, int value, const std::string& what) {
    std::string kn;
    // A forced reply replaces the computed value.
    if (r.forced) {
        value = r.forced->arg;
        kn = knobName(KnobKind::ForcedReply);
    }
    // The label shows only the low byte that is sent, so 300 appears as 44.
    answer(r, longAck(0x64, std::uint8_t(value)), what + " " + std::to_string(value & 0xFF), kn);
}

// ---------------------------------------------------------------------------------------------
// the tester's own messages

void Tester::onSwitch(const Msg& msg, const Reply& r) {
    // Switch messages are only echoed here, never answered.
    const double t = r.t;
    const int x = int(msg.a);
    if (x == 0x40 || x == 0x41) {
        const bool on = x == 0x41;
        // Repeating the current track state does nothing, while an actual change also resets the
        // decoder.
        if (on != track_) {
            track_ = on;
            event(t, on ? "track on" : "track off");
            reset();
        }
    } else if (x >= 0x43 && x <= 0x45) {
        // Codes 0x43 to 0x45 select modes 0 to 2, and the remaining code 0x46 toggles stop/go.
        mode_ = x - 0x43;
        event(t, "mode " + std::to_string(mode_));
    } else {
        ++stopGo_;
        event(t, "stop/go toggled");
    }
}

void Tester::onTesterQuery(const Msg& msg, const Reply& r) {
    // Byte 5 echoes the query code. With the checksum from framed the answer is 14 bytes, which
    // matches its length byte 0x0E.
    std::vector<std::uint8_t> a = {0xE7, 0x0E, 0x01, 0x49, 0x42, msg.m[5], 0, 0, 0, 0, 0, 0, 0};
    if (msg.family == Family::VersionQuery) {
        // The two version bytes are stored in reverse order of version_.
        a[7] = version_[1];
        a[8] = version_[0];
    } else {
        // The identification fills from byte 7 onward. It fits only if ident_ holds at most six
        // bytes.
        std::copy(ident_.begin(), ident_.end(), a.begin() + 7);
    }
    answer(r, framed(a), "query answer");
}

}  // namespace sim
