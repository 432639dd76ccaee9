// The tester's core: profiles, knobs and hooks, the output queue, the model's timers and the log.
#include "TesterDetail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace sim {

using namespace detail;

namespace {

// The names used by commands and logs; lookups go through this table in order.
const std::pair<const char*, Profile> profiles[] = {
    {"default", Profile::Default}, {"32k", Profile::Flash32},        {"boot3", Profile::Boot3},
    {"boot4", Profile::Boot4},     {"boot4as5", Profile::Boot4As5}, {"nodrive", Profile::NoDrive},
    {"large", Profile::LargeScale}};

}  // namespace

// Exact, case-sensitive match; out is left untouched when there is none.
bool profileByName(const std::string& name, Profile& out) {
    for (auto& [n, p] : profiles)
        if (name == n) {
            out = p;
            return true;
        }
    return false;
}

std::string profileNames() {
    std::string s;
    for (auto& [n, p] : profiles) s += (s.empty() ? "" : ", ") + std::string(n);
    return s;
}

std::string serialText(std::uint32_t serial) {
    char hexDigits[16];
    // For example, serial 1234 gives "serial 1234 (000004D2)".
    std::snprintf(hexDigits, sizeof hexDigits, "%08X", unsigned(serial));
    return "serial " + std::to_string(serial) + " (" + hexDigits + ")";
}

const char* profileName(Profile p) {
    for (auto& [n, q] : profiles)
        if (p == q) return n;
    // "?" for any profile missing from the table.
    return "?";
}

std::string toText(const LogEntry& e) {
    // The four labels are chosen by the entry kind's numeric value.
    static const char* dir[] = {"RX  ", "DATA", "TX  ", "    "};
    char t[32];
    std::snprintf(t, sizeof t, "%.6f", e.time);
    std::string s = std::string(t) + " " + dir[static_cast<int>(e.kind)];
    if (!e.bytes.empty()) s += " " + hex(e.bytes);
    s += "  " + e.text;
    if (!e.knob.empty()) s += " [knob: " + e.knob + "]";
    // Beside the line clock's time, what really happened: a run shows the tester's own lateness.
    if (e.kind == LogKind::Sent && e.written >= 0) {
        std::snprintf(t, sizeof t, "%.6f", e.written);
        // Lateness is in whole microseconds: time 1.000000 and written 1.000180 show "late 180
        // us".
        s += std::string("  (written ") + t + ", late " + std::to_string(std::lround((e.written - e.time) * 1e6)) + " us)";
    } else if ((e.kind == LogKind::Received || e.kind == LogKind::DataByte) && e.read >= 0 && e.read != e.time) {
        std::snprintf(t, sizeof t, "%.6f", e.read);
        s += std::string("  (read ") + t + ")";
    }
    return s;
}

Tester::Tester() : Tester(Profile::Default) {}

Tester::Tester(Profile p) {
    event(0, "simulator start");
    // The first decoder is always "A"; its serial is whatever DecoderMemory starts with, since
    // this path does not assign one.
    DecoderMemory& first = decoders_["A"];
    first.name = "A";
    first.profile = p;
    makeImage(first);
    resetModules();
    putOn(first, "on the track");
}

Tester::~Tester() = default;

// ---------------------------------------------------------------------------------------------
// profiles and decoder state

void Tester::makeImage(DecoderMemory& d) {
    const Profile p = d.profile;
    const bool small = p == Profile::Flash32;
    // 32 KB for the Flash32 profile and 64 KB for every other, erased to 0xFF.
    d.flash.assign(small ? 32768 : 65536, 0xFF);
    const int cvb = cvBlockOf(d.flash.size());
    // Application: a deterministic pattern, never all 255 in block 0.
    for (int a = 0; a < cvb * 512; ++a) d.flash[a] = std::uint8_t((a * 37 + (a >> 9) * 11 + 1) & 0xFF);
    std::uint8_t* cvs = &d.flash[cvb * 512];
    std::fill(cvs, cvs + 512, 0);
    // CVs count from 1, so CV 1 is at offset 0 of the CV block.
    auto setCvb = [&](int n, std::uint8_t v) { cvs[n - 1] = v; };
    setCvb(1, 3);
    setCvb(2, 1);
    setCvb(3, 2);
    setCvb(4, 2);
    setCvb(5, 48);  // within what the CV editor accepts, so its image passes unchanged
    setCvb(7, 12);
    setCvb(8, 162);
    setCvb(17, 196);  // long address 1234 (CV17 below 192 cannot come back from the editor)
    setCvb(18, 210);
    setCvb(29, 6);
    // The type's identification: the shipped list's no-drive and large-scale records end in 31 and 41.
    setCvb(261, small ? 21 : p == Profile::NoDrive ? 31 : p == Profile::LargeScale ? 41 : 11);
    if (p == Profile::LargeScale) {
        // Servo functions and outputs, and an extra function, as the editor shows and collects them unchanged.
        setCvb(166, 3);
        setCvb(167, 4);
        setCvb(216, 5);
        setCvb(217, 6);
        setCvb(168, 0x23);  // servo 1: output group 3, output 2 in it
        setCvb(169, 0x70);  // servo 2: group 0, output 7
        setCvb(191, 5);
    }
    setCvb(262, 22);
    setCvb(263, 33);
    setCvb(264, 44);
    const std::uint8_t made[] = {0x80, 0x3C, 0x2B, 0x2D};  // production time, seconds since 1.1.2000
    for (int i = 0; i < 4; ++i) {
        // The serial is stored little-endian in CV 265 to 268: serial 0x000004D2 puts 0xD2 in CV
        // 265 and 0x04 in CV 266.
        setCvb(265 + i, std::uint8_t(d.serial >> (8 * i)));
        setCvb(269 + i, made[i]);
    }
    // The block after the CVs is cleared and holds the loco name from offset 4; the next block is
    // zeroed, and the one after it counts 0 to 63 repeatedly.
    std::uint8_t* name = &d.flash[(cvb + 1) * 512];
    std::fill(name, name + 512, 0);
    const char lok[] = "Testlok 1";
    std::copy(lok, lok + sizeof lok - 1, name + 4);
    std::fill(&d.flash[(cvb + 2) * 512], &d.flash[(cvb + 3) * 512], 0);
    for (int i = 0; i < 512; ++i) d.flash[(cvb + 3) * 512 + i] = std::uint8_t(i % 64);
    // Only the 64 KB image has block 121 zeroed.
    if (!small) std::fill(&d.flash[121 * 512], &d.flash[122 * 512], 0);
    // Boot blocks 62 to 63 in the small image and 123 to 125 in the large one get their own
    // pattern.
    const int bootFirst = small ? 62 : 123, bootEnd = small ? 64 : 126;
    for (int a = bootFirst * 512; a < bootEnd * 512; ++a) d.flash[a] = std::uint8_t((a * 13 + 5) & 0xFF);

    switch (p) {
    case Profile::Boot3: d.bootVersion = 3, d.behaves5 = false; break;
    case Profile::Boot4: d.bootVersion = 4, d.behaves5 = false; break;
    case Profile::Boot4As5: d.bootVersion = 4, d.behaves5 = true; break;
    // Every profile not named here gets boot version 5 with version-5 behaviour.
    default: d.bootVersion = 5, d.behaves5 = true; break;
    }
    // Besides the image, the decoder's run-time state starts fresh: pages, high CVs, buffer and
    // boot flags.
    d.forceAppInvalid = false;
    d.polarity = 3;
    d.pages.clear();
    d.highCvs.fill(0);
    d.bootActive = false;
    d.closePending = false;
    d.buffer.clear();
}

std::uint32_t Tester::serialIn(const DecoderMemory& d) {
    // Offsets 264 to 267 of the CV block hold CV 265 to 268, since CV n sits at offset n-1; an
    // image too small for them reads as 0.
    const std::size_t at = std::size_t(cvBlockOf(d.flash.size())) * 512 + 264;
    if (d.flash.size() < at + 4) return 0;
    std::uint32_t s = 0;
    // Reading from the highest byte down matches the little-endian order makeImage writes.
    for (int i = 3; i >= 0; --i) s = s << 8 | d.flash[at + std::size_t(i)];
    return s;
}

void Tester::loadProfile(Profile p) {
    dec_->profile = p;
    // makeImage reads d.serial, so the decoder keeps its serial under the new profile.
    makeImage(*dec_);
    contact_ = true;
    resetModules();
    reset();
}

// Brings the SUSI and sound state and the LNCV table back to their starting values; only the
// tester's own entry is set again, with 1 in its first value.
void Tester::resetModules() {
    susiPresent_ = true;
    susiModule_ = 1;
    susiBank_ = 0;
    for (auto& bank : susiCvs_) bank.fill(0);
    susiUnreadable_.clear();
    susiProgMode_ = susiErased_ = susiSoundNext_ = false;
    susiLen_.fill(0);
    sound_.clear();
    susiPackets_.clear();
    ackPending_ = false;

    lncv_.clear();
    lncv_[LncvTester].values[0] = 1;
}

// ---------------------------------------------------------------------------------------------
// the decoder bank

void Tester::putOn(DecoderMemory& d, const std::string& how) {
    // The previous decoder is logged as taken off only when a different one was on the track.
    if (onTrack_ && dec_ != &d) event(now_, "decoder " + dec_->name + " taken off the track");
    dec_ = &d;
    onTrack_ = true;
    contact_ = true;
    event(now_, "decoder " + d.name + " (" + profileName(d.profile) + ", " + serialText(serialIn(d)) + ") " + how);
    // Every decoder put on the track starts with reset().
    reset();
}

bool Tester::addDecoder(const std::string& name, Profile p, std::optional<std::uint32_t> serial, std::string* error) {
    // The name must be one word: not empty and without a space, tab or newline.
    if (name.empty() || name.find_first_of(" \t\n") != std::string::npos) {
        if (error) *error = "a decoder's name is one word";
        return false;
    }
    if (decoders_.count(name)) {
        if (error) *error = "decoder " + name + " exists";
        return false;
    }
    // The search starts at FirstSerial plus the bank's size and moves up until no decoder uses the
    // number; for example, with two decoders it tries FirstSerial+2, then FirstSerial+3.
    std::uint32_t own = FirstSerial + std::uint32_t(decoders_.size());
    for (bool taken = true; !serial && taken; ++own) {
        taken = false;
        for (auto& [n, d] : decoders_) taken = taken || d.serial == own;
        if (!taken) serial = own;
    }
    DecoderMemory& d = decoders_[name];
    d.name = name;
    d.profile = p;
    d.serial = *serial;
    makeImage(d);
    putOn(d, "put on the track");
    return true;
}

bool Tester::takeDecoderOff() {
    // dec_ still points at the decoder taken off; only onTrack_ changes.
    if (!onTrack_) return false;
    event(now_, "decoder " + dec_->name + " taken off the track");
    onTrack_ = false;
    return true;
}

bool Tester::putDecoderBack(const std::string& name, std::string* error) {
    auto it = decoders_.find(name);
    if (it == decoders_.end()) {
        if (error) *error = "no decoder " + name;
        return false;
    }
    // A decoder already on the track cannot be put back.
    if (onTrack_ && dec_ == &it->second) {
        if (error) *error = "decoder " + name + " is on the track";
        return false;
    }
    putOn(it->second, "put back on the track");
    return true;
}

std::vector<DecoderInfo> Tester::decoders() const {
    std::vector<DecoderInfo> out;
    // Each entry is marked on the track only when it is dec_ and onTrack_ is set.
    for (auto& [n, d] : decoders_) out.push_back({n, d.profile, serialIn(d), onTrack_ && dec_ == &d});
    return out;
}

// Null for an unknown name.
const std::vector<std::uint8_t>* Tester::flashOf(const std::string& name) const {
    auto it = decoders_.find(name);
    return it == decoders_.end() ? nullptr : &it->second.flash;
}

void Tester::setMode(int m) {
    // Values outside 0 to 2 are ignored.
    if (m >= 0 && m <= 2) mode_ = m;
}

// ---------------------------------------------------------------------------------------------
// knobs, hooks, status

int Tester::addKnob(const Knob& k) {
    // Knobs and hooks draw ids from the same counter, so an id names at most one of them.
    const int id = nextId_++;
    knobs_[id] = KnobState{k, 0};
    return id;
}

void Tester::clearKnob(int id) { knobs_.erase(id); }
void Tester::clearKnobs() { knobs_.clear(); }

void Tester::setLineLost(bool l) {
    lineLost_ = l;
    if (l) {
        // Moving and then clearing leaves out_ empty. Each dropped chunk still passes through
        // written() with -1, which records no write time but still advances lastWritten_ and calls
        // onWritten.
        auto dropped = std::move(out_);
        out_.clear();
        for (auto& o : dropped)
            if (o.entry) written(o.entry, -1);
    }
    event(now_, l ? "line lost" : "line restored");
}

int Tester::addHook(const Selector& sel, std::function<void(const LogEntry&)> fn) {
    const int id = nextId_++;
    hooks_[id] = HookState{sel, std::move(fn), 0};
    return id;
}

void Tester::clearHook(int id) { hooks_.erase(id); }

bool Tester::matches(const Selector& s, Family f, int command, int parameter, int cv) {
    // Programming, Loco and Query select groups of families, any other family must match exactly,
    // and a field below 0 matches anything: a Programming selector with cv 29 takes reads and
    // writes of CV 29.
    switch (s.family) {
    case Family::Any: break;
    case Family::Programming:
        if (f != Family::ProgRead && f != Family::ProgWrite) return false;
        break;
    case Family::Loco:
        if (!isLoco(f)) return false;
        break;
    case Family::Query:
        if (f != Family::VersionQuery && f != Family::IdentQuery && f != Family::LocoFormatRead &&
            f != Family::LocoFormatWrite)
            return false;
        break;
    default:
        if (s.family != f) return false;
    }
    if (s.command >= 0 && s.command != command) return false;
    if (s.parameter >= 0 && s.parameter != parameter) return false;
    if (s.cv >= 0 && s.cv != cv) return false;
    return true;
}

std::vector<Knob> Tester::fire(Family f, int command, int parameter, int cv, bool dataPhase) {
    std::vector<Knob> out;
    for (auto it = knobs_.begin(); it != knobs_.end();) {
        auto& ks = it->second;
        // Data-phase knobs are looked at only for data-phase bytes, and all others only outside
        // them.
        const bool forPhase = ks.k.sel.family == Family::DataPhase;
        if (forPhase != dataPhase || !matches(ks.k.sel, f, command, parameter, cv)) {
            ++it;
            continue;
        }
        ++ks.seen;
        // seen counts matches; an nth of 0 or less acts as 1. With nth 3 a knob fires on the third
        // match and is removed, and with every set it also fires on every later match.
        const int nth = std::max(1, ks.k.sel.nth);
        if (ks.seen == nth || (ks.k.sel.every && ks.seen > nth)) {
            out.push_back(ks.k);
            if (!ks.k.sel.every) {
                it = knobs_.erase(it);
                continue;
            }
        }
        ++it;
    }
    return out;
}

void Tester::sendStatus(std::uint8_t t, std::uint8_t v) {
    // Queued, and sent at once only if the tester is idle; otherwise advance() sends it when it
    // is.
    idleStatus_.push_back({t, v});
    flushIdleStatus();
}

void Tester::sendStatusAt(std::uint64_t position, std::uint8_t t, std::uint8_t v) {
    // Held until enqueue has sent position bytes, then slipped in ahead of the next byte.
    statusAt_.push_back({position, t, v});
}

// Idle means no partial message, no open data phase and no active poll.
bool Tester::idle() const { return rx_.empty() && !phase_.open && !poll_.active; }

void Tester::flushIdleStatus() {
    if (idleStatus_.empty() || !idle()) return;
    auto pending = std::move(idleStatus_);
    idleStatus_.clear();
    // Each waiting status goes out at now_ as its own framed message.
    for (auto [t, v] : pending) enqueue(framed({0xE5, 0x07, 0x09, 0x01, t, v}), now_, "status message");
}

// ---------------------------------------------------------------------------------------------
// output queue and log

void Tester::logEntry(LogEntry e) {
    // logSeq_ is the 1-based number of the newest entry; enqueue stamps queued bytes with
    // logSeq_+1 just before adding an entry.
    ++logSeq_;
    log_.push_back(std::move(e));
    if (onLog) onLog(log_.back());
    trimLog();
}

void Tester::setLogLimit(std::size_t entries) {
    logLimit_ = entries;
    trimLog();
}

void Tester::trimLog() {
    // Entry number s sits at log_[s - logBase_ - 1]: with limit 3, five entries and logBase_ 0,
    // two are dropped, logBase_ becomes 2 and entry 3 moves to index 0.
    if (log_.size() <= logLimit_) return;
    const std::size_t drop = log_.size() - logLimit_;
    for (std::size_t i = 0; i < drop; ++i) {
        const std::uint64_t seq = logBase_ + 1 + i;
        // Sent entries whose bytes have not been written yet are kept aside, so written() can
        // still find them.
        if (log_[i].kind == LogKind::Sent && seq > lastWritten_) unwritten_.emplace(seq, std::move(log_[i]));
    }
    log_.erase(log_.begin(), log_.begin() + std::ptrdiff_t(drop));
    logBase_ += drop;
}

void Tester::written(std::uint64_t seq, double t) {
    // lastWritten_ only grows; it tells trimLog which sent entries are already finished.
    lastWritten_ = std::max(lastWritten_, seq);
    LogEntry* e = nullptr;
    std::optional<LogEntry> apart;
    if (seq > logBase_ && seq - logBase_ <= log_.size()) {
        e = &log_[std::size_t(seq - logBase_ - 1)];
    } else if (auto it = unwritten_.find(seq); it != unwritten_.end()) {
        // An entry found here is taken out, so each set-aside entry is reported once.
        apart = std::move(it->second);
        unwritten_.erase(it);
        e = &*apart;
    }
    if (!e) return;  // cleared meanwhile
    // A negative time, used for dropped bytes, leaves the write time unset.
    if (t >= 0) e->written = t;
    if (onWritten) onWritten(*e);
}

void Tester::event(double t, const std::string& text, long a, long b, long c) {
    LogEntry e;
    e.time = t;
    e.kind = LogKind::Event;
    e.text = text;
    e.a = a, e.b = b, e.c = c;
    logEntry(std::move(e));
}

void Tester::enqueue(const std::vector<std::uint8_t>& bytes, double earliest, const std::string& what,
                     const std::string& knob) {
    // Nothing is queued while the line is lost, and empty input queues nothing.
    if (lineLost_ || bytes.empty()) return;
    std::vector<std::uint8_t> chunk;
    double chunkTime = 0;
    auto flushChunk = [&]() {
        if (chunk.empty()) return;
        LogEntry e;
        e.time = chunkTime;
        e.kind = LogKind::Sent;
        e.bytes = std::move(chunk);
        e.text = what;
        e.knob = knob;
        // The chunk's bytes are the last ones pushed, so this index is its first byte, which
        // carries the number of the entry about to be logged.
        out_[out_.size() - e.bytes.size()].entry = logSeq_ + 1;
        logEntry(std::move(e));
        chunk.clear();
    };
    auto push = [&](std::uint8_t b) {
        // With pacing each byte is due ByteTime after the later of earliest and the previous byte:
        // earliest 1.0 with the line free at 0.5 makes the bytes due at 1.0+ByteTime,
        // 1.0+2·ByteTime and so on.
        const double start = std::max(earliest, lineFree_);
        const double due = start + (pacing_ ? ByteTime : 0.0);
        lineFree_ = due;
        out_.push_back({b, due, 0});
        ++outCount_;
        return due;
    };
    for (std::uint8_t b : bytes) {
        // Before each byte, every scheduled status whose position has been reached is sent: the
        // chunk so far is logged, the status gets its own entry, and the byte starts a new chunk.
        // A status at position 0 comes before the first byte.
        for (std::size_t i = 0; i < statusAt_.size();) {
            if (statusAt_[i].pos > outCount_) {
                ++i;
                continue;
            }
            flushChunk();
            const auto s = framed({0xE5, 0x07, 0x09, 0x01, statusAt_[i].t, statusAt_[i].v});
            // After the erase, i already points at the next scheduled status.
            statusAt_.erase(statusAt_.begin() + long(i));
            double t0 = 0;
            for (std::size_t k = 0; k < s.size(); ++k) {
                const double d = push(s[k]);
                if (k == 0) t0 = d;
            }
            LogEntry e;
            e.time = t0;
            e.kind = LogKind::Sent;
            e.bytes = s;
            e.text = "status message";
            out_[out_.size() - s.size()].entry = logSeq_ + 1;
            logEntry(std::move(e));
        }
        const double d = push(b);
        if (chunk.empty()) chunkTime = d;
        chunk.push_back(b);
    }
    flushChunk();
}

std::vector<std::uint8_t> Tester::takeDue(double t) {
    // Timers up to t run first, since they may queue bytes that are already due.
    advance(t);
    std::vector<std::uint8_t> out;
    while (!out_.empty() && out_.front().due <= t) {
        const Out o = out_.front();
        out_.pop_front();
        out.push_back(o.b);
        // The first byte of a chunk marks its log entry as written at t.
        if (o.entry) written(o.entry, t);
    }
    return out;
}

double Tester::nextEvent() const {
    // The earliest of: the next byte, the 1 s timeouts of a partial message and of an open data
    // phase, the end of a poll or its acknowledge, and now_ when idle statuses can go.
    double next = inf;
    if (!out_.empty()) next = out_.front().due;
    if (!rx_.empty()) next = std::min(next, rxLast_ + 1.0);
    if (phase_.open) next = std::min(next, phase_.last + 1.0);
    if (poll_.active) {
        double p = poll_.end;
        if (decoderPresent() && susiPresent_ && ackPending_ && ackDue_ <= poll_.end)
            p = std::max(ackDue_, poll_.start);
        next = std::min(next, p);
    }
    if (!idleStatus_.empty() && idle()) next = std::min(next, now_);
    return next;
}

void Tester::advance(double t) {
    // Expiries are handled one at a time in time order up to t, since each may start new timers. A
    // tie goes to the lower number, because only a strictly earlier time replaces best.
    for (;;) {
        double best = inf;
        int which = 0;
        if (!rx_.empty() && rxLast_ + 1.0 < best) best = rxLast_ + 1.0, which = 1;
        if (phase_.open && phase_.last + 1.0 < best) best = phase_.last + 1.0, which = 2;
        if (poll_.active) {
            const bool ack = decoderPresent() && susiPresent_ && ackPending_ && ackDue_ <= poll_.end;
            const double p = ack ? std::max(ackDue_, poll_.start) : poll_.end;
            if (p < best) best = p, which = ack ? 3 : 4;
        }
        if (which == 0 || best > t) break;
        // now_ never goes back.
        now_ = std::max(now_, best);
        switch (which) {
        case 1: dropPartial("incomplete (1 s without a byte)"); break;
        case 2: closePhase(best, true, "data phase ended: 1 s without a byte"); break;
        case 3:
            ackPending_ = false;
            // An acknowledge due within the poll ends it with 255; a poll that runs out ends with
            // 19.
            finishPoll(best, 255);
            break;
        case 4: finishPoll(best, 19); break;
        }
        flushIdleStatus();
    }
    now_ = std::max(now_, t);
    flushIdleStatus();
}

// ---------------------------------------------------------------------------------------------
// log filters

std::vector<LogEntry> Tester::received(Family f) const {
    // Only received entries with a good checksum, with families grouped as in matches().
    std::vector<LogEntry> out;
    for (auto& e : log_)
        if (e.kind == LogKind::Received && e.checksumOk && matches(Selector{f}, e.family, -1, -1, -1))
            out.push_back(e);
    return out;
}

std::vector<std::pair<int, int>> Tester::channelCommands() const {
    std::vector<std::pair<int, int>> out;
    // The first two numbers logged with each command entry.
    for (auto& e : received(Family::Command)) out.push_back({int(e.a), int(e.b)});
    return out;
}

std::vector<DataPhaseRecord> Tester::dataPhases() const {
    std::vector<DataPhaseRecord> out;
    std::map<long, std::size_t> byNumber;
    for (auto& e : log_) {
        // Bytes are grouped by the phase number stored in each entry; bytes whose opening event
        // has been trimmed from the log are left out.
        if (e.kind == LogKind::Event && e.text.starts_with("data phase ") && e.text.ends_with(" opened")) {
            byNumber[e.a] = out.size();
            out.push_back({int(e.b), std::uint32_t(e.c), {}});
        } else if (e.kind == LogKind::DataByte) {
            auto it = byNumber.find(e.a);
            if (it != byNumber.end()) out[it->second].bytes.push_back(std::uint8_t(e.c));
        }
    }
    return out;
}

std::vector<ProgAccess> Tester::progAccesses() const {
    std::vector<ProgAccess> out;
    for (auto& e : received(Family::Programming))
        out.push_back({int(e.a), int(e.b), e.family == Family::ProgWrite, int(e.c)});
    return out;
}

std::vector<int> Tester::blockWrites() const {
    std::vector<int> out;
    for (auto& e : log_)
        if (e.kind == LogKind::Event && e.text.starts_with("block ") && e.text.ends_with(" written"))
            out.push_back(int(e.a));
    return out;
}

int Tester::blockWriteCount(int b) const {
    // How many times the log shows block b as written.
    const auto w = blockWrites();
    return int(std::count(w.begin(), w.end(), b));
}

std::vector<LogEntry> Tester::locoMessages() const { return received(Family::Loco); }

}  // namespace sim
