#include "Tester.h"

#include "link/ProjectKeys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr int LncvTester = 5820;

std::uint8_t checksum(const std::vector<std::uint8_t>& m, std::size_t n) {
    std::uint8_t c = 0xFF;
    for (std::size_t i = 0; i < n; ++i) c ^= m[i];
    return c;
}

std::vector<std::uint8_t> framed(std::vector<std::uint8_t> m) {
    m.push_back(checksum(m, m.size()));
    return m;
}

std::vector<std::uint8_t> longAck(std::uint8_t op, std::uint8_t reply) { return framed({0xB4, op, reply}); }

// Bit 7 of bytes first..first+6 into byte px; those bytes keep their low 7 bits.
void packBit7(std::vector<std::uint8_t>& m, std::size_t px, std::size_t first) {
    std::uint8_t bits = 0;
    for (std::size_t k = 0; k < 7; ++k) {
        if (m[first + k] & 0x80) bits |= std::uint8_t(1u << k);
        m[first + k] &= 0x7F;
    }
    m[px] = bits;
}

void unpackBit7(std::vector<std::uint8_t>& m, std::size_t px, std::size_t first) {
    for (std::size_t k = 0; k < 7; ++k)
        if (m[px] & (1u << k)) m[first + k] |= 0x80;
}

std::string hex(const std::vector<std::uint8_t>& b) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

std::string knobName(KnobKind k) {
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
    }
    return "?";
}

const Knob* find(const std::vector<Knob>& ks, KnobKind kind) {
    for (auto& k : ks)
        if (k.kind == kind) return &k;
    return nullptr;
}

std::string names(const std::vector<Knob>& ks, std::initializer_list<KnobKind> kinds) {
    std::string s;
    for (auto& k : ks)
        if (std::find(kinds.begin(), kinds.end(), k.kind) != kinds.end()) s += (s.empty() ? "" : ", ") + knobName(k.kind);
    return s;
}

bool isLoco(Family f) {
    return f == Family::LocoRequest || f == Family::LocoSpeed || f == Family::LocoDirf || f == Family::LocoSnd ||
           f == Family::LocoF9F12 || f == Family::LocoFx;
}

}  // namespace

bool profileByName(const std::string& name, Profile& out) {
    static const std::pair<const char*, Profile> table[] = {{"default", Profile::Default}, {"32k", Profile::Flash32},
                                                            {"boot3", Profile::Boot3},     {"boot4", Profile::Boot4},
                                                            {"boot4as5", Profile::Boot4As5}};
    for (auto& [n, p] : table)
        if (name == n) {
            out = p;
            return true;
        }
    return false;
}

std::string toText(const LogEntry& e) {
    static const char* dir[] = {"RX  ", "DATA", "TX  ", "    "};
    char t[32];
    std::snprintf(t, sizeof t, "%.6f", e.time);
    std::string s = std::string(t) + " " + dir[static_cast<int>(e.kind)];
    if (!e.bytes.empty()) s += " " + hex(e.bytes);
    s += "  " + e.text;
    if (!e.knob.empty()) s += " [knob: " + e.knob + "]";
    return s;
}

// A decoded message.
struct Tester::Msg {
    Family family = Family::Unknown;
    bool checksumOk = true;
    std::vector<std::uint8_t> m;  // full bytes, bit 7 restored
    long a = 0, b = 0, c = 0, d = 0, e = 0;
    std::string text;
};

Tester::Tester() : Tester(Profile::Default) {}

Tester::Tester(Profile p) {
    event(0, "simulator start");
    loadProfile(p);
}

Tester::~Tester() = default;

// ---------------------------------------------------------------------------------------------
// profiles and decoder state

void Tester::loadProfile(Profile p) {
    const bool small = p == Profile::Flash32;
    flash_.assign(small ? 32768 : 65536, 0xFF);
    const int cvb = small ? 57 : 117;
    // Application: a deterministic pattern, never all 255 in block 0.
    for (int a = 0; a < cvb * 512; ++a) flash_[a] = std::uint8_t((a * 37 + (a >> 9) * 11 + 1) & 0xFF);
    std::uint8_t* cvs = &flash_[cvb * 512];
    std::fill(cvs, cvs + 512, 0);
    auto setCvb = [&](int n, std::uint8_t v) { cvs[n - 1] = v; };
    setCvb(1, 3);
    setCvb(2, 1);
    setCvb(3, 2);
    setCvb(4, 2);
    setCvb(5, 255);
    setCvb(7, 12);
    setCvb(8, 162);
    setCvb(29, 6);
    setCvb(261, small ? 21 : 11);
    setCvb(262, 22);
    setCvb(263, 33);
    setCvb(264, 44);
    const std::uint8_t serial[] = {0x21, 0x43, 0x65, 0x07};
    const std::uint8_t made[] = {0x80, 0x3C, 0x2B, 0x2D};  // production time, seconds since 1.1.2000
    for (int i = 0; i < 4; ++i) {
        setCvb(265 + i, serial[i]);
        setCvb(269 + i, made[i]);
    }
    std::uint8_t* name = &flash_[(cvb + 1) * 512];
    std::fill(name, name + 512, 0);
    const char lok[] = "Testlok 1";
    std::copy(lok, lok + sizeof lok - 1, name + 4);
    std::fill(&flash_[(cvb + 2) * 512], &flash_[(cvb + 3) * 512], 0);
    for (int i = 0; i < 512; ++i) flash_[(cvb + 3) * 512 + i] = std::uint8_t(i % 64);
    if (!small) std::fill(&flash_[121 * 512], &flash_[122 * 512], 0);
    const int bootFirst = small ? 62 : 123, bootEnd = small ? 64 : 126;
    for (int a = bootFirst * 512; a < bootEnd * 512; ++a) flash_[a] = std::uint8_t((a * 13 + 5) & 0xFF);

    switch (p) {
    case Profile::Boot3: bootVersion_ = 3, behaves5_ = false; break;
    case Profile::Boot4: bootVersion_ = 4, behaves5_ = false; break;
    case Profile::Boot4As5: bootVersion_ = 4, behaves5_ = true; break;
    default: bootVersion_ = 5, behaves5_ = true; break;
    }
    decoderPresent_ = true;
    forceAppInvalid_ = false;
    polarity_ = 3;
    pages_.clear();
    highCvs_.fill(0);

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
    bootActive_ = false;
    reset();
}

void Tester::setMode(int m) {
    if (m >= 0 && m <= 2) mode_ = m;
}

Slot Tester::slot(int n) const { return n >= 1 && n <= 119 ? slots_[n] : Slot{}; }

void Tester::setSlot(int n, const Slot& s) {
    if (n >= 1 && n <= 119) slots_[n] = s;
}

int Tester::slotOf(int address) const {
    for (int i = 1; i <= 119; ++i)
        if (slots_[i].used && slots_[i].address == address) return i;
    return 0;
}

std::pair<int, int> Tester::locoDataFormat(int address) const {
    auto it = locoFormat_.find(address);
    return it == locoFormat_.end() ? std::pair<int, int>{0, 0} : it->second;
}

void Tester::setLocoDataFormat(int address, int f1, int f2) { locoFormat_[address] = {f1, f2}; }

void Tester::setFlashSize(int kb) {
    if (kb == 32 || kb == 64) flash_.assign(std::size_t(kb) * 1024, 0xFF);
}

bool Tester::setFlash(const std::vector<std::uint8_t>& image) {
    if (image.size() != 32768 && image.size() != 65536) return false;
    flash_ = image;
    return true;
}

std::vector<std::uint8_t> Tester::block(int b) const {
    if (b < 0 || b >= flashBlocks()) return {};
    return {flash_.begin() + b * 512, flash_.begin() + (b + 1) * 512};
}

bool Tester::setBlock(int b, const std::vector<std::uint8_t>& bytes) {
    if (b < 0 || b >= flashBlocks() || bytes.size() != 512) return false;
    std::copy(bytes.begin(), bytes.end(), flash_.begin() + b * 512);
    return true;
}

bool Tester::loadUpdateFile(const std::vector<std::uint8_t>& file, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    std::size_t pos = 0;
    std::string fields[6];
    int index = 1;
    bool open = false;
    while (index <= 5) {
        if (pos >= file.size()) return fail("header incomplete");
        const char c = char(file[pos++]);
        if (c == '~') {
            open = !open;
            if (!open) ++index;
        } else {
            fields[index] += c;
        }
    }
    std::string text;
    for (;;) {
        if (pos >= file.size()) return fail("block count incomplete");
        text += char(file[pos++]);
        if (text.size() >= 4 && text.ends_with("###")) break;
    }
    long count = 0;
    for (std::size_t i = 3; i < text.size() && text[i] >= '0' && text[i] <= '9' && count < 100000; ++i)
        count = count * 10 + (text[i] - '0');
    auto image = flash_;
    auto put = [&](std::size_t addr, std::uint8_t byte) {
        if (addr < image.size()) image[addr] = byte ^ keys::IduKey[addr % 16];
    };
    if (fields[1] == "Morventa2UpdateFile") {
        const long expected = flashBlocks() == 128 ? 117 : 57;
        if (count != expected) return fail("block count does not fit the flash");
        const std::size_t n = std::size_t(count) * 512;
        if (file.size() - pos < n + 1) return fail("data incomplete");
        for (std::size_t a = 0; a < n; ++a) put(a, file[pos + a]);
    } else {
        if (count < 0 || count * 512 + 1025 > 65537) return fail("block count out of range");
        if (file.size() - pos < 1025 + 513) return fail("data incomplete");
        for (std::size_t i = 0; i < 1025; ++i) put(std::size_t(count) * 512 + i, file[pos + i]);
        for (std::size_t i = 0; i < 513; ++i) put(64000 + i, file[pos + 1025 + i]);
    }
    flash_ = std::move(image);
    return true;
}

bool Tester::applicationValid() const {
    if (forceAppInvalid_ || flash_.size() < 512) return false;
    return std::any_of(flash_.begin(), flash_.begin() + 512, [](std::uint8_t b) { return b != 0xFF; });
}

bool Tester::bootloaderReachable() const {
    if (!decoderPresent_ || !bootActive_ || neverReachable_) return false;
    if (mode_ == 0) return true;
    if ((polarity_ & mode_) == 0) return false;
    return reachFromSync_ <= 0 || syncCount_ >= reachFromSync_;
}

void Tester::reset() {
    const bool was = bootActive_;
    bootActive_ = !applicationValid();
    closePending_ = false;
    buffer_.clear();
    event(now_, "decoder reset");
    if (bootActive_ != was) event(now_, bootActive_ ? "bootloader entered" : "bootloader left");
}

std::uint8_t* Tester::cvCell(int n) {
    const int base = cvBlockNumber() * 512;
    if (n >= 1 && n <= 256) return &flash_[base + n - 1];
    if (n >= 257 && n <= 512) {
        const int p31 = flash_[base + 30], p32 = flash_[base + 31];
        if (p31 == 0 && p32 == 255) return &flash_[base + n - 1];
        auto it = pages_.find({p31, p32});
        if (it == pages_.end()) it = pages_.emplace(std::pair{p31, p32}, std::array<std::uint8_t, 256>{}).first;
        return &it->second[n - 257];
    }
    if (n >= 513 && n <= 1024) return &highCvs_[n - 513];
    return nullptr;
}

int Tester::cv(int n) const {
    if (n < 1 || n > 1024) return -1;
    const int base = cvBlockNumber() * 512;
    if (n >= 257 && n <= 512) {
        const int p31 = flash_[base + 30], p32 = flash_[base + 31];
        if (!(p31 == 0 && p32 == 255)) {
            auto it = pages_.find({p31, p32});
            return it == pages_.end() ? 0 : it->second[n - 257];
        }
    }
    if (n >= 513) return highCvs_[n - 513];
    return flash_[base + n - 1];
}

bool Tester::setCv(int n, std::uint8_t v) {
    std::uint8_t* c = cvCell(n);
    if (!c) return false;
    *c = v;
    return true;
}

void Tester::setCvBlockByte(int index, std::uint8_t v) {
    if (index >= 0 && index < 512) flash_[cvBlockNumber() * 512 + index] = v;
}

// ---------------------------------------------------------------------------------------------
// SUSI and LNCV state

bool Tester::susiHeld(int cv) const { return cv == 897 || cv == 1021 || (cv >= 900 && cv <= 1019); }

std::uint8_t* Tester::susiCell(int cv) {
    if (cv == 897) return &susiModule_;
    if (cv == 1021) return &susiBank_;
    if (cv >= 900 && cv <= 1019) return &susiCvs_[susiBank_ % 6][cv - 900];
    return nullptr;
}

int Tester::susiCv(int cv) const { return susiCvInBank(susiBank_, cv); }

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

void Tester::setSusiAckDue(double due) {
    ackPending_ = due >= 0;
    ackDue_ = due;
}

void Tester::addLncvModule(int article) {
    auto& m = lncv_[article];
    if (!m.values.count(0)) m.values[0] = 1;
}

void Tester::removeLncvModule(int article) { lncv_.erase(article); }

int Tester::lncv(int article, int number) const {
    auto it = lncv_.find(article);
    if (it == lncv_.end()) return -1;
    auto v = it->second.values.find(number);
    return v == it->second.values.end() ? -1 : v->second;
}

void Tester::setLncv(int article, int number, std::uint16_t value) { lncv_[article].values[number] = value; }

bool Tester::lncvProgramming(int article) const {
    auto it = lncv_.find(article);
    return it != lncv_.end() && it->second.programming;
}

// ---------------------------------------------------------------------------------------------
// knobs, hooks, status

int Tester::addKnob(const Knob& k) {
    const int id = nextId_++;
    knobs_[id] = KnobState{k, 0};
    return id;
}

void Tester::clearKnob(int id) { knobs_.erase(id); }
void Tester::clearKnobs() { knobs_.clear(); }

void Tester::setLineLost(bool l) {
    lineLost_ = l;
    if (l) out_.clear();
    event(now_, l ? "line lost" : "line restored");
}

int Tester::addHook(const Selector& sel, std::function<void(const LogEntry&)> fn) {
    const int id = nextId_++;
    hooks_[id] = HookState{sel, std::move(fn), 0};
    return id;
}

void Tester::clearHook(int id) { hooks_.erase(id); }

bool Tester::matches(const Selector& s, Family f, int command, int parameter, int cv) {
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
        const bool forPhase = ks.k.sel.family == Family::DataPhase;
        if (forPhase != dataPhase || !matches(ks.k.sel, f, command, parameter, cv)) {
            ++it;
            continue;
        }
        ++ks.seen;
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
    idleStatus_.push_back({t, v});
    flushIdleStatus();
}

void Tester::sendStatusAt(std::uint64_t position, std::uint8_t t, std::uint8_t v) {
    statusAt_.push_back({position, t, v});
}

bool Tester::idle() const { return rx_.empty() && !phase_.open && !poll_.active; }

void Tester::flushIdleStatus() {
    if (idleStatus_.empty() || !idle()) return;
    auto pending = std::move(idleStatus_);
    idleStatus_.clear();
    for (auto [t, v] : pending) enqueue(framed({0xE5, 0x07, 0x09, 0x01, t, v}), now_, "status message");
}

// ---------------------------------------------------------------------------------------------
// output queue and log

void Tester::logEntry(LogEntry e) {
    log_.push_back(std::move(e));
    if (onLog) onLog(log_.back());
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
        logEntry(std::move(e));
        chunk.clear();
    };
    auto push = [&](std::uint8_t b) {
        const double start = std::max(earliest, lineFree_);
        const double due = start + (pacing_ ? ByteTime : 0.0);
        lineFree_ = due;
        out_.push_back({b, due});
        ++outCount_;
        return due;
    };
    for (std::uint8_t b : bytes) {
        for (std::size_t i = 0; i < statusAt_.size();) {
            if (statusAt_[i].pos > outCount_) {
                ++i;
                continue;
            }
            flushChunk();
            const auto s = framed({0xE5, 0x07, 0x09, 0x01, statusAt_[i].t, statusAt_[i].v});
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
            logEntry(std::move(e));
        }
        const double d = push(b);
        if (chunk.empty()) chunkTime = d;
        chunk.push_back(b);
    }
    flushChunk();
}

std::vector<std::uint8_t> Tester::takeDue(double t) {
    advance(t);
    std::vector<std::uint8_t> out;
    while (!out_.empty() && out_.front().due <= t) {
        out.push_back(out_.front().b);
        out_.pop_front();
    }
    return out;
}

double Tester::nextEvent() const {
    double next = inf;
    if (!out_.empty()) next = out_.front().due;
    if (!rx_.empty()) next = std::min(next, rxLast_ + 1.0);
    if (phase_.open) next = std::min(next, phase_.last + 1.0);
    if (poll_.active) {
        double p = poll_.end;
        if (decoderPresent_ && susiPresent_ && ackPending_ && ackDue_ <= poll_.end)
            p = std::max(ackDue_, poll_.start);
        next = std::min(next, p);
    }
    if (!idleStatus_.empty() && idle()) next = std::min(next, now_);
    return next;
}

void Tester::advance(double t) {
    for (;;) {
        double best = inf;
        int which = 0;
        if (!rx_.empty() && rxLast_ + 1.0 < best) best = rxLast_ + 1.0, which = 1;
        if (phase_.open && phase_.last + 1.0 < best) best = phase_.last + 1.0, which = 2;
        if (poll_.active) {
            const bool ack = decoderPresent_ && susiPresent_ && ackPending_ && ackDue_ <= poll_.end;
            const double p = ack ? std::max(ackDue_, poll_.start) : poll_.end;
            if (p < best) best = p, which = ack ? 3 : 4;
        }
        if (which == 0 || best > t) break;
        now_ = std::max(now_, best);
        switch (which) {
        case 1: dropPartial("incomplete (1 s without a byte)"); break;
        case 2: closePhase(best, true, "data phase ended: 1 s without a byte"); break;
        case 3:
            ackPending_ = false;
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
// receiving

void Tester::receive(std::uint8_t byte, double t) {
    advance(t);
    if (lineLost_) {
        LogEntry e;
        e.time = t;
        e.kind = LogKind::Received;
        e.bytes = {byte};
        e.text = "ignored (line lost)";
        logEntry(std::move(e));
        return;
    }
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
    e.bytes = std::move(rx_);
    e.text = why;
    e.family = Family::Unknown;
    e.checksumOk = false;
    rx_.clear();
    rxLen_ = 0;
    logEntry(std::move(e));
}

void Tester::parseByte(std::uint8_t b, double t) {
    if (b >= 0x80) {
        if (!rx_.empty()) {
            now_ = std::max(now_, t);
            dropPartial("incomplete");
        }
        rx_ = {b};
        rxLast_ = t;
        rxLen_ = b < 0xA0 ? 2 : b < 0xC0 ? 4 : b < 0xE0 ? 6 : 0;
        return;
    }
    if (rx_.empty()) {
        LogEntry e;
        e.time = t;
        e.kind = LogKind::Received;
        e.bytes = {b};
        e.text = "stray";
        e.checksumOk = false;
        logEntry(std::move(e));
        return;
    }
    rx_.push_back(b);
    rxLast_ = t;
    if (rxLen_ == 0) {
        // A length below 3 cannot hold opcode, length and checksum.
        if (b < 3) {
            dropPartial("incomplete (bad length)");
            return;
        }
        rxLen_ = b;
    }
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
    out.checksumOk = checksum(m, n - 1) == m[n - 1];
    char buf[160];
    const std::uint8_t op = m[0];
    auto is = [&](std::initializer_list<std::uint8_t> head) {
        if (n < head.size() + 1) return false;
        return std::equal(head.begin(), head.end(), m.begin());
    };
    if (op == 0xE5 && is({0xE5, 0x07, 0x01, 0x49, 0x42})) {
        const int x = m[5];
        static const char* what[] = {"track off", "track on", nullptr, "mode 0", "mode 1", "mode 2", "stop/go"};
        if (x >= 0x40 && x <= 0x46 && what[x - 0x40]) {
            out.family = Family::Switch;
            out.a = x;
            out.text = std::string("switch ") + what[x - 0x40];
        }
    } else if (op == 0xED && n == 31 && is({0xED, 0x1F, 0x01, 0x49, 0x42}) && (m[6] == 0x72 || m[6] == 0x71)) {
        const bool write = m[6] == 0x71;
        out.family = write ? Family::ProgWrite : Family::ProgRead;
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
        if (out.family != Family::Unknown) out.text = buf;
    } else if (op == 0xBF && n == 4) {
        out.family = Family::LocoRequest;
        out.a = m[1] * 128 + m[2];
        std::snprintf(buf, sizeof buf, "loco request address %ld", out.a);
        out.text = buf;
    } else if (op >= 0xA0 && op <= 0xA3 && n == 4) {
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
    const int cmd = msg.family == Family::Command || msg.family == Family::Announcement ? int(msg.a) : -1;
    const int par = msg.family == Family::Command ? int(msg.b) : -1;
    const int cvn = msg.family == Family::ProgRead || msg.family == Family::ProgWrite ? int(msg.a) : -1;
    auto knobs = fire(msg.family, cmd, par, cvn, false);

    LogEntry rx;
    rx.time = t;
    rx.kind = LogKind::Received;
    rx.bytes = raw;
    rx.text = msg.text;
    rx.family = msg.family;
    rx.checksumOk = msg.checksumOk;
    rx.a = msg.a, rx.b = msg.b, rx.c = msg.c, rx.d = msg.d, rx.e = msg.e;
    if (find(knobs, KnobKind::LoseMessage)) {
        rx.knob = knobName(KnobKind::LoseMessage);
        logEntry(std::move(rx));
        return;
    }
    rx.knob = names(knobs, {KnobKind::ProgStatus, KnobKind::ReplyCode});
    logEntry(rx);

    // Echo: the whole message, once its checksum byte is in.
    const double arrived = t + (pacing_ ? ByteTime : 0.0);
    double echoAt = arrived;
    bool echoIntact = true;
    if (const Knob* k = find(knobs, KnobKind::DelayEcho)) echoAt += std::max(0.0, k->delay);
    if (find(knobs, KnobKind::DropEcho)) {
        echoIntact = false;
        event(t, "echo dropped [knob: drop echo]");
    } else {
        auto echo = raw;
        std::string kn = names(knobs, {KnobKind::DelayEcho});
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
        std::vector<std::function<void(const LogEntry&)>> calls;
        for (auto& [id, h] : hooks_) {
            if (!matches(h.sel, msg.family, cmd, par, cvn)) continue;
            ++h.seen;
            const int nth = std::max(1, h.sel.nth);
            if (h.seen == nth || (h.sel.every && h.seen > nth)) calls.push_back(h.fn);
        }
        for (auto& f : calls) f(rx);
    }

    if (!msg.checksumOk || msg.family == Family::Unknown) return;

    const bool noAnswer = find(knobs, KnobKind::NoAnswer) != nullptr;
    const Knob* delayAnswer = find(knobs, KnobKind::DelayAnswer);
    const Knob* forced = find(knobs, KnobKind::ForcedReply);
    const Knob* extra = find(knobs, KnobKind::ExtraByte);
    auto answer = [&](std::vector<std::uint8_t> bytes, const std::string& what, std::string kn = {}) {
        if (noAnswer) {
            event(t, what + " withheld [knob: no answer]");
            return;
        }
        double at = lineFree_;
        if (delayAnswer) {
            at = std::max(at, arrived) + std::max(0.0, delayAnswer->delay);
            kn = kn.empty() ? knobName(KnobKind::DelayAnswer) : kn + ", " + knobName(KnobKind::DelayAnswer);
        }
        enqueue(bytes, at, what, kn);
        if (extra) enqueue({std::uint8_t(extra->arg)}, lineFree_, "extra byte", knobName(KnobKind::ExtraByte));
    };
    auto replyAck = [&](int r, const std::string& what) {
        std::string kn;
        if (forced) {
            r = forced->arg;
            kn = knobName(KnobKind::ForcedReply);
        }
        answer(longAck(0x64, std::uint8_t(r)), what + " " + std::to_string(r & 0xFF), kn);
    };

    auto& m = msg.m;
    switch (msg.family) {
    case Family::Switch: {
        const int x = int(msg.a);
        if (x == 0x40 || x == 0x41) {
            const bool on = x == 0x41;
            if (on != track_) {
                track_ = on;
                event(t, on ? "track on" : "track off");
                reset();
            }
        } else if (x >= 0x43 && x <= 0x45) {
            mode_ = x - 0x43;
            event(t, "mode " + std::to_string(mode_));
        } else {
            ++stopGo_;
            event(t, "stop/go toggled");
        }
        break;
    }
    case Family::ProgRead:
    case Family::ProgWrite: {
        auto a = answerProg(msg, knobs, t);
        const std::uint8_t st = a[4];
        answer(a, "programming answer status " + std::to_string(st), names(knobs, {KnobKind::ProgStatus}));
        if (msg.family == Family::ProgWrite && st == 0 && msg.a == 800 && msg.b == 170 && msg.c == 0x0F &&
            decoderPresent_) {
            const bool was = bootActive_;
            bootActive_ = true;
            if (!was) event(t, "bootloader entered");
        }
        break;
    }
    case Family::LocoRequest:
    case Family::LocoSpeed:
    case Family::LocoDirf:
    case Family::LocoSnd:
    case Family::LocoF9F12:
    case Family::LocoFx: {
        auto a = answerLoco(msg, t);
        if (!a.empty()) answer(a, "slot answer");
        break;
    }
    case Family::VersionQuery:
    case Family::IdentQuery: {
        std::vector<std::uint8_t> a = {0xE7, 0x0E, 0x01, 0x49, 0x42, m[5], 0, 0, 0, 0, 0, 0, 0};
        if (msg.family == Family::VersionQuery) {
            a[7] = version_[1];
            a[8] = version_[0];
        } else {
            std::copy(ident_.begin(), ident_.end(), a.begin() + 7);
        }
        answer(framed(a), "query answer");
        break;
    }
    case Family::LocoFormatRead:
    case Family::LocoFormatWrite: {
        const Knob* code = find(knobs, KnobKind::ReplyCode);
        const int address = int(msg.a);
        if (msg.family == Family::LocoFormatWrite) {
            locoFormat_[address] = {int(msg.b), int(msg.c)};
            event(t, "loco data format stored");
            answer(longAck(0x6D, code ? std::uint8_t(code->arg) : 0x7F), "acknowledge", code ? knobName(code->kind) : "");
        } else if (code) {
            answer(longAck(0x6D, std::uint8_t(code->arg)), "acknowledge", knobName(code->kind));
        } else {
            const auto f = locoDataFormat(address);
            std::vector<std::uint8_t> a = {0xED, 0x0F, 0x01, 0x49, 0x42, 0x0D, 0, m[7], m[8],
                                           std::uint8_t(f.first), std::uint8_t(f.second), 0, 0, 0};
            packBit7(a, 6, 7);
            answer(framed(a), "loco data format reply");
        }
        break;
    }
    case Family::Lncv: {
        auto a = answerLncv(msg, knobs, t);
        if (!a.empty()) answer(a, a[0] == 0xB4 ? "acknowledge" : "LNCV reply", names(knobs, {KnobKind::ReplyCode}));
        break;
    }
    case Family::Command: {
        const int r = command(int(msg.a), int(msg.b), t);
        replyAck(r, "reply");
        break;
    }
    case Family::Announcement: {
        if (!echoIntact) {
            event(t, "no data phase: echo dropped or altered");
            break;
        }
        if (msg.b == 0) break;
        phase_ = Phase{};
        phase_.open = true;
        phase_.number = ++phaseCount_;
        phase_.dc = int(msg.a);
        phase_.count = std::uint32_t(msg.b);
        phase_.last = std::max(t, lineFree_);
        phase_.knobs = fire(Family::DataPhase, phase_.dc, -1, -1, true);
        // Message-level reply knobs on the announcement shape the phase's acknowledge.
        for (auto& k : knobs)
            if (k.kind == KnobKind::ForcedReply || k.kind == KnobKind::NoCloseAck || k.kind == KnobKind::ExtraByte)
                phase_.knobs.push_back(k);
        event(t, "data phase " + std::to_string(phase_.number) + " opened", phase_.number, phase_.dc, long(phase_.count));
        break;
    }
    case Family::BlockRead: {
        const int b = int(msg.a);
        if (!bootloaderReachable() || b >= flashBlocks()) {
            event(t, "block read not answered: " +
                         std::string(bootloaderReachable() ? "block outside the flash" : "bootloader not reachable"));
            break;
        }
        auto data = block(b);
        for (auto& x : data) x ^= keys::BlockKey[b & 3];
        if (noAnswer) {
            event(t, "block data withheld [knob: no answer]");
            break;
        }
        double at = lineFree_;
        if (delayAnswer) at = std::max(at, arrived) + std::max(0.0, delayAnswer->delay);
        enqueue(data, at, "block data " + std::to_string(b), delayAnswer ? knobName(delayAnswer->kind) : "");
        int r = 11;
        if (forced) r = forced->arg;
        enqueue(longAck(0x64, std::uint8_t(r)), lineFree_, "acknowledge " + std::to_string(r & 0xFF),
                forced ? knobName(forced->kind) : "");
        if (extra) enqueue({std::uint8_t(extra->arg)}, lineFree_, "extra byte", knobName(KnobKind::ExtraByte));
        break;
    }
    case Family::AckPoll: {
        poll_ = Poll{};
        poll_.active = true;
        poll_.start = std::max(lineFree_, arrived);
        poll_.end = poll_.start + double(txParam_ & 0xFFFF) * 0.0025;
        poll_.knobs = knobs;
        break;
    }
    default: break;
    }
}

std::vector<std::uint8_t> Tester::answerProg(const Msg& msg, const std::vector<Knob>& knobs, double t) {
    const bool write = msg.family == Family::ProgWrite;
    const int n = int(msg.a);
    int status = 0;
    if (const Knob* k = find(knobs, KnobKind::ProgStatus))
        status = k->arg;
    else if (!decoderPresent_)
        status = 4;
    else if (!applicationValid())
        status = 2;
    else if (!cvCell(n))
        status = 2;
    int value = write ? int(msg.b) : 0;
    if (status == 0) {
        std::uint8_t* c = cvCell(n);
        if (write) {
            *c = std::uint8_t(value);
            event(t, "CV" + std::to_string(n) + " stored = " + std::to_string(value));
        } else {
            value = *c;
        }
    }
    std::vector<std::uint8_t> a = {0xE7, 0x0E, 0x7C, 0x00, std::uint8_t(status), 0, 0, 0,
                                   std::uint8_t(value & 0x80 ? 0x02 : 0x00), 0, std::uint8_t(value & 0x7F), 0, 0};
    return framed(a);
}

std::vector<std::uint8_t> Tester::answerLoco(const Msg& msg, double t) {
    if (msg.family == Family::LocoRequest) {
        const int address = int(msg.a);
        int s = slotOf(address);
        if (!s)
            for (int i = 1; i <= 119 && !s; ++i)
                if (!slots_[i].used) s = i;
        if (!s) {
            event(t, "no free slot: no answer");
            return {};
        }
        if (!slots_[s].used) {
            slots_[s] = Slot{};
            slots_[s].used = true;
            slots_[s].address = address;
            event(t, "slot " + std::to_string(s) + " given to address " + std::to_string(address));
        }
        const Slot& sl = slots_[s];
        std::vector<std::uint8_t> a = {0xE7, 0x0E, std::uint8_t(s), 0, std::uint8_t(address & 0x7F), sl.speed, sl.dirf,
                                       0,    0,    std::uint8_t((address >> 7) & 0x7F), sl.snd, 0, 0};
        return framed(a);
    }
    const int s = int(msg.a);
    if (s < 1 || s > 119) {
        event(t, "slot out of range: ignored");
        return {};
    }
    Slot& sl = slots_[s];
    const auto v = std::uint8_t(msg.b);
    switch (msg.family) {
    case Family::LocoSpeed: sl.speed = v; break;
    case Family::LocoDirf: sl.dirf = v; break;
    case Family::LocoSnd: sl.snd = v; break;
    case Family::LocoF9F12: sl.f9f12 = v; break;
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

std::vector<std::uint8_t> Tester::answerLncv(const Msg& msg, const std::vector<Knob>& knobs, double t) {
    const int article = int(msg.a), number = int(msg.b);
    auto it = lncv_.find(article);
    if (it == lncv_.end()) {
        event(t, "no LNCV module " + std::to_string(article) + ": no answer");
        return {};
    }
    LncvModule& mod = it->second;
    const Knob* code = find(knobs, KnobKind::ReplyCode);
    if (msg.e == 0x20) {
        mod.values[number] = std::uint16_t(msg.c);
        event(t, "LNCV " + std::to_string(number) + " of " + std::to_string(article) + " stored = " +
                     std::to_string(msg.c));
        return longAck(0x6D, code ? std::uint8_t(code->arg) : 0x7F);
    }
    int lncvNr = number;
    if (msg.d == 0x40) {
        mod.programming = false;
        return {};
    }
    if (msg.d == 0x80) {
        mod.programming = true;
        lncvNr = 0;
    } else if (msg.d != 0) {
        event(t, "LNCV request with unknown flags: no answer");
        return {};
    }
    if (code) return longAck(0x6D, std::uint8_t(code->arg));
    auto v = mod.values.find(lncvNr);
    if (v == mod.values.end()) return longAck(0x6D, 0x01);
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

// ---------------------------------------------------------------------------------------------
// channel commands

int Tester::command(int c, int p, double t) {
    if (c == 9 && p == 9 && (mode_ == 1 || mode_ == 2)) ++syncCount_;
    const bool reach = bootloaderReachable();
    const bool inFlash = p >= 0 && p < flashBlocks();
    switch (c) {
    case 1:
    case 2:
    case 3:
    case 4: {
        const int shift = 8 * (c - 1);
        txParam_ = (txParam_ & ~(0xFFu << shift)) | (std::uint32_t(p & 0xFF) << shift);
        return c;
    }
    case 18:
        if (p != 0) return 0;
        susiClock_ = std::uint16_t(txParam_ & 0xFFFF);
        return 18;
    case 9:
        if (reach) {
            if (p == 0xAA && closePending_) {
                closePending_ = false;
                event(t, "block write closed");
                return 1;
            }
            return p;
        }
        return mode_ == 0 ? p : 0;
    case 10:
        if (!reach || !inFlash) return 0;
        std::fill(flash_.begin() + p * 512, flash_.begin() + (p + 1) * 512, 0xFF);
        event(t, "block " + std::to_string(p) + " erased");
        return 10;
    case 6: {
        if (!reach || !inFlash || buffer_.size() != 512) return 0;
        const std::uint8_t k = keys::BlockKey[p & 3];
        for (int i = 0; i < 512; ++i) flash_[p * 512 + 511 - i] = buffer_[std::size_t(i)] ^ k;
        buffer_.clear();
        event(t, "block " + std::to_string(p) + " written", p);
        if (behaves5_) {
            closePending_ = true;
            return p;
        }
        return 6;
    }
    case 16: {
        if (!reach || !inFlash) return 0;
        std::uint8_t even = 0, odd = 0;
        for (int a = 0; a < (p + 1) * 512; a += 2) {
            even ^= flash_[a];
            odd ^= flash_[a + 1];
        }
        return even == (txParam_ & 0xFF) && odd == ((txParam_ >> 24) & 0xFF) ? 255 : 0;
    }
    case 17: return reach && p == 0 ? bootVersion_ & 0xFF : 0;
    case 15:
        if (p != 0 || !decoderPresent_) return 0;
        reset();
        return 15;
    case 20:
        if (p != 85 || !decoderPresent_) return 0;
        if (!bootActive_) event(t, "bootloader entered");
        bootActive_ = true;
        return 20;
    default: return 0;
    }
}

void Tester::finishPoll(double at, std::uint8_t reply) {
    auto knobs = std::move(poll_.knobs);
    poll_ = Poll{};
    if (find(knobs, KnobKind::NoAnswer)) {
        event(at, "ack poll reply withheld [knob: no answer]");
        return;
    }
    std::string kn;
    if (const Knob* k = find(knobs, KnobKind::DelayAnswer)) {
        at += std::max(0.0, k->delay);
        kn = knobName(k->kind);
    }
    if (const Knob* k = find(knobs, KnobKind::ForcedReply)) {
        reply = std::uint8_t(k->arg);
        kn = kn.empty() ? knobName(k->kind) : kn + ", " + knobName(k->kind);
    }
    enqueue(longAck(0x64, reply), at, "ack poll reply " + std::to_string(reply), kn);
    if (const Knob* k = find(knobs, KnobKind::ExtraByte))
        enqueue({std::uint8_t(k->arg)}, lineFree_, "extra byte", knobName(k->kind));
}

// ---------------------------------------------------------------------------------------------
// data phase

void Tester::dataByte(std::uint8_t b, double t) {
    const std::size_t index = phase_.bytes.size();
    phase_.bytes.push_back(b);
    phase_.last = t;
    LogEntry e;
    e.time = t;
    e.kind = LogKind::DataByte;
    e.bytes = {b};
    e.a = phase_.number;
    e.b = long(index);
    e.c = b;
    e.text = "data byte " + std::to_string(index) + " of phase " + std::to_string(phase_.number);
    logEntry(std::move(e));

    const double arrived = t + (pacing_ ? ByteTime : 0.0);
    for (auto& k : phase_.knobs) {
        if (k.arg < 0 || std::size_t(k.arg) != index) continue;
        if (k.kind == KnobKind::DataDropEcho) {
            event(t, "data echo dropped [knob: data: drop echo]");
            closePhase(t, true, "data phase ended at a dropped echo");
            return;
        }
        if (k.kind == KnobKind::DataAlterEcho) {
            enqueue({std::uint8_t(b ^ k.flip)}, arrived, "data echo", knobName(k.kind));
            closePhase(t, true, "data phase ended at an altered echo");
            return;
        }
        if (k.kind == KnobKind::DataDelayEcho) {
            enqueue({b}, arrived + std::max(0.0, k.delay), "data echo", knobName(k.kind));
            if (k.delay >= 1.0) {
                closePhase(t, true, "data phase ended at a delayed echo");
                return;
            }
            if (phase_.bytes.size() >= phase_.count) closePhase(t, false, {});
            return;
        }
    }
    enqueue({b}, arrived, "data echo");
    if (phase_.bytes.size() >= phase_.count) closePhase(t, false, {});
}

void Tester::closePhase(double t, bool early, const std::string& why) {
    if (early) {
        phase_.open = false;
        event(t, why);
        phase_.knobs.clear();
        return;
    }
    int r = phaseReply(t);
    auto knobs = std::move(phase_.knobs);
    phase_.open = false;
    if (find(knobs, KnobKind::NoCloseAck)) {
        event(t, "closing acknowledge withheld [knob: data: no closing acknowledge]");
        return;
    }
    std::string kn;
    if (const Knob* k = find(knobs, KnobKind::ForcedReply)) {
        r = k->arg;
        kn = knobName(k->kind);
    }
    enqueue(longAck(0x64, std::uint8_t(r)), lineFree_, "acknowledge " + std::to_string(r & 0xFF), kn);
    if (const Knob* k = find(knobs, KnobKind::ExtraByte))
        enqueue({std::uint8_t(k->arg)}, lineFree_, "extra byte", knobName(k->kind));
}

int Tester::phaseReply(double t) {
    const auto& d = phase_.bytes;
    if (phase_.dc == 5) {
        if (!bootloaderReachable()) return 0;
        std::uint8_t x = 0;
        for (auto b : d) x ^= b;
        if (d.size() == 512) {
            buffer_ = d;
            event(t, "data buffer filled");
        }
        return behaves5_ ? x : 5;
    }
    if (phase_.dc == 8) return susiTransfer(t);
    return 0;
}

int Tester::susiTransfer(double t) {
    if (!decoderPresent_ || !susiPresent_) return 0;
    const auto& d = phase_.bytes;
    if (susiSoundNext_) {
        susiSoundNext_ = false;
        const bool ok = susiProgMode_ && susiErased_ && d.size() == susiLength();
        sound_ = d;
        susiProgMode_ = false;
        if (ok) susiErased_ = false;
        event(t, "sound stored (" + std::to_string(d.size()) + " bytes)");
        return ok ? 255 : 0;
    }
    switch (d.size()) {
    case 3: return susiInstruction(d[0], d[1], d[2], t);
    case 2:
        susiPackets_.push_back(d);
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
    if ((a & 0xF0) != 0x70) return 0;
    const int kk = (a >> 2) & 3;
    const int cvn = (a & 3) * 256 + b + 1;
    if (kk == 0 || !susiHeld(cvn) || susiUnreadable_.count(cvn)) return 0;
    std::uint8_t* cell = susiCell(cvn);
    auto store = [&](std::uint8_t v) {
        if (cvn == 1021 && v > 5) return 0;
        *cell = v;
        event(t, "SUSI CV" + std::to_string(cvn) + " stored = " + std::to_string(v));
        return 255;
    };
    switch (kk) {
    case 3: return store(c);
    case 1: return *cell == c ? 255 : 0;
    default: {
        if ((c & 0xE0) != 0xE0) return 0;
        const int bit = c & 7, d = (c >> 3) & 1;
        if (c & 0x10) return store(std::uint8_t(d ? *cell | (1u << bit) : *cell & ~(1u << bit)));
        return ((*cell >> bit) & 1) == d ? 255 : 0;
    }
    }
}

// ---------------------------------------------------------------------------------------------
// log filters

std::vector<LogEntry> Tester::received(Family f) const {
    std::vector<LogEntry> out;
    for (auto& e : log_)
        if (e.kind == LogKind::Received && e.checksumOk && matches(Selector{f}, e.family, -1, -1, -1))
            out.push_back(e);
    return out;
}

std::vector<std::pair<int, int>> Tester::channelCommands() const {
    std::vector<std::pair<int, int>> out;
    for (auto& e : received(Family::Command)) out.push_back({int(e.a), int(e.b)});
    return out;
}

std::vector<DataPhaseRecord> Tester::dataPhases() const {
    std::vector<DataPhaseRecord> out;
    std::map<long, std::size_t> byNumber;
    for (auto& e : log_) {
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
    const auto w = blockWrites();
    return int(std::count(w.begin(), w.end(), b));
}

std::vector<LogEntry> Tester::locoMessages() const { return received(Family::Loco); }

}  // namespace sim
