// The command channel, data phases, block reads, the ack poll and the bootloader behind them.
#include "TesterDetail.h"

#include "link/ProjectKeys.h"

#include <algorithm>

namespace sim {

using namespace detail;

// Only 32 or 64 are accepted, and any other value leaves the flash as it was. Reassigning fills
// the whole flash with 0xFF, so 64 gives 65536 erased bytes and drops the previous contents.
void Tester::setFlashSize(int kb) {
    if (kb == 32 || kb == 64) dec_->flash.assign(std::size_t(kb) * 1024, 0xFF);
}

// The image must be exactly 32768 or 65536 bytes. It replaces the flash whole, and the flash size
// follows the image.
bool Tester::setFlash(const std::vector<std::uint8_t>& image) {
    if (image.size() != 32768 && image.size() != 65536) return false;
    dec_->flash = image;
    return true;
}

// Blocks are 512 bytes, so block 3 is bytes 1536 to 2047. An index outside the flash yields an
// empty vector rather than a short one.
std::vector<std::uint8_t> Tester::block(int b) const {
    if (b < 0 || b >= flashBlocks()) return {};
    return {dec_->flash.begin() + b * 512, dec_->flash.begin() + (b + 1) * 512};
}

// The bytes are stored as given, with no key applied, unlike the bootloader's write command. Both
// a wrong length and a wrong index are refused without touching the flash.
bool Tester::setBlock(int b, const std::vector<std::uint8_t>& bytes) {
    if (b < 0 || b >= flashBlocks() || bytes.size() != 512) return false;
    std::copy(bytes.begin(), bytes.end(), dec_->flash.begin() + b * 512);
    return true;
}

// Parses a header of five tilde-delimited fields, then a block-count text ending in "###", then
// keyed data. The data goes into a copy of the flash, so every failure path leaves the flash
// unchanged.
bool Tester::loadUpdateFile(const std::vector<std::uint8_t>& file, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    std::size_t pos = 0;
    std::string fields[6];
    int index = 1;
    bool open = false;
    // Each closing tilde moves to the next field. Non-tilde bytes are appended to the current
    // field whether or not a pair is open, so "~A~~B~" gives fields[1] "A" and fields[2] "B".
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
    // The terminator only counts once at least four characters are in. A file that ends first
    // fails without changing anything.
    for (;;) {
        if (pos >= file.size()) return fail("block count incomplete");
        text += char(file[pos++]);
        if (text.size() >= 4 && text.ends_with("###")) break;
    }
    long count = 0;
    // Digits are read from the fourth character up to the first non-digit, so "abc42###" gives 42.
    // The loop also stops once count reaches 100000, which keeps the value from growing further.
    for (std::size_t i = 3; i < text.size() && text[i] >= '0' && text[i] <= '9' && count < 100000; ++i)
        count = count * 10 + (text[i] - '0');
    auto image = dec_->flash;
    // Addresses beyond the image size are skipped silently. Each stored byte is XORed with IduKey
    // at its address modulo 16.
    auto put = [&](std::size_t addr, std::uint8_t byte) {
        if (addr < image.size()) image[addr] = byte ^ keys::IduKey[addr % 16];
    };
    if (fields[1] == "Morventa2UpdateFile") {
        // A full image must carry exactly cvBlockNumber() blocks. It must also leave at least one
        // byte after the data.
        if (count != cvBlockNumber()) return fail("block count does not fit the flash");
        const std::size_t n = std::size_t(count) * 512;
        if (file.size() - pos < n + 1) return fail("data incomplete");
        for (std::size_t a = 0; a < n; ++a) put(a, file[pos + a]);
    } else {
        // The partial form writes 1025 bytes at count*512 and 513 bytes at 64000. The bound allows
        // count up to 126 (126*512+1025 = 65537), and 127 fails.
        if (count < 0 || count * 512 + 1025 > 65537) return fail("block count out of range");
        if (file.size() - pos < 1025 + 513) return fail("data incomplete");
        for (std::size_t i = 0; i < 1025; ++i) put(std::size_t(count) * 512 + i, file[pos + i]);
        // With a 32 KiB flash, put discards all of these writes because address 64000 lies outside
        // the image.
        for (std::size_t i = 0; i < 513; ++i) put(64000 + i, file[pos + 1025 + i]);
    }
    // The flash is committed only after every check has passed.
    dec_->flash = std::move(image);
    return true;
}

// An erased block 0, all 0xFF, counts as no application. The forceAppInvalid flag overrides the
// contents.
bool Tester::applicationValid() const {
    if (dec_->forceAppInvalid || dec_->flash.size() < 512) return false;
    return std::any_of(dec_->flash.begin(), dec_->flash.begin() + 512, [](std::uint8_t b) { return b != 0xFF; });
}

bool Tester::bootloaderReachable() const {
    if (!decoderPresent() || !dec_->bootActive || neverReachable_) return false;
    // In mode 0 the polarity and the sync count are not consulted.
    if (mode_ == 0) return true;
    // The current mode's bit must be set in the decoder's polarity. For example, mode 2 with
    // polarity 1 gives 2&1 = 0, so the bootloader is unreachable.
    if ((dec_->polarity & mode_) == 0) return false;
    // A positive reachFromSync_ also requires that many sync commands (command 9, parameter 9, in
    // mode 1 or 2), as counted in command().
    return reachFromSync_ <= 0 || syncCount_ >= reachFromSync_;
}

void Tester::reset() {
    if (!onTrack_) return;  // nothing to power up
    const bool was = dec_->bootActive;
    // After a reset the bootloader is active exactly when applicationValid() is false. A pending
    // close and a half-filled buffer are discarded.
    dec_->bootActive = !applicationValid();
    dec_->closePending = false;
    dec_->buffer.clear();
    event(now_, "decoder " + dec_->name + " reset");
    // The enter/leave event is logged only when the state actually changed.
    if (dec_->bootActive != was) event(now_, dec_->bootActive ? "bootloader entered" : "bootloader left");
}

// syncCount_ and stopGo_ are not cleared here. When the decoder is off track, the final reset()
// does nothing.
void Tester::restart() {
    event(now_, "tester restarted");
    mode_ = 0;
    track_ = false;
    txParam_ = 0;
    reset();
}

// The result of command() becomes the long acknowledge. A forced-reply knob can still replace it
// inside replyAck.
void Tester::onCommand(const Msg& msg, const Reply& r) { replyAck(r, command(int(msg.a), int(msg.b), r.t), "reply"); }

void Tester::onAnnouncement(const Msg& msg, const Reply& r) {
    const double t = r.t;
    // Without an intact echo no phase opens, so the following bytes are parsed as ordinary
    // messages.
    if (!r.echoIntact) {
        event(t, "no data phase: echo dropped or altered");
        return;
    }
    // An announcement with a byte count of zero opens no phase.
    if (msg.b == 0) return;
    phase_ = Phase{};
    phase_.open = true;
    phase_.number = ++phaseCount_;
    phase_.dc = int(msg.a);
    phase_.count = std::uint32_t(msg.b);
    // The phase's clock starts at the later of the message's arrival and the moment the line is
    // free.
    phase_.last = std::max(t, lineFree_);
    // Data-phase knobs fire once per phase, keyed on the announced data command. Each one then
    // applies at the byte index given by its arg.
    phase_.knobs = fire(Family::DataPhase, phase_.dc, -1, -1, true);
    // Message-level reply knobs on the announcement shape the phase's acknowledge.
    for (auto& k : r.knobs)
        if (k.kind == KnobKind::ForcedReply || k.kind == KnobKind::NoCloseAck || k.kind == KnobKind::ExtraByte ||
            k.kind == KnobKind::AlterAnswer)
            phase_.knobs.push_back(k);
    event(t, "data phase " + std::to_string(phase_.number) + " opened", phase_.number, phase_.dc, long(phase_.count));
}

void Tester::onBlockRead(const Msg& msg, const Reply& r) {
    const double t = r.t;
    const int b = int(msg.a);
    // A block read outside the flash or while the bootloader is unreachable gets no answer at all,
    // not even an acknowledge.
    if (!bootloaderReachable() || b >= flashBlocks()) {
        event(t, "block read not answered: " +
                     std::string(bootloaderReachable() ? "block outside the flash" : "bootloader not reachable"));
        return;
    }
    auto data = block(b);
    // The key byte is chosen by the low two bits of the block index, so block 5 uses BlockKey[1].
    for (auto& x : data) x ^= keys::BlockKey[b & 3];
    // A no-answer knob suppresses the data and the acknowledge together.
    if (r.noAnswer) {
        event(t, "block data withheld [knob: no answer]");
        return;
    }
    double at = lineFree_;
    // A delay is counted from the later of line-free and message arrival, so it is never shorter
    // than the plain case.
    if (r.delayAnswer) at = std::max(at, r.t) + std::max(0.0, r.delayAnswer->delay);
    enqueue(data, at, "block data " + std::to_string(b), r.delayAnswer ? knobName(r.delayAnswer->kind) : "");
    // The acknowledge is 11 unless forced. It is queued at lineFree_ as read after the data has
    // been queued.
    int reply = 11;
    if (r.forced) reply = r.forced->arg;
    enqueue(longAck(0x64, std::uint8_t(reply)), lineFree_, "acknowledge " + std::to_string(reply & 0xFF),
            r.forced ? knobName(r.forced->kind) : "");
    if (r.extra) enqueue({std::uint8_t(r.extra->arg)}, lineFree_, "extra byte", knobName(KnobKind::ExtraByte));
}

void Tester::onAckPoll(const Msg&, const Reply& r) {
    poll_ = Poll{};
    poll_.active = true;
    poll_.start = std::max(lineFree_, r.t);
    // The window length is the low 16 bits of txParam_ times 0.0025. For example, txParam_ with
    // low bits 400 gives a window of 1.0. txParam_ is set byte by byte through commands 1 to 4.
    poll_.end = poll_.start + double(txParam_ & 0xFFFF) * 0.0025;
    // The message's knobs are copied, because Reply only refers to a vector owned by message().
    // finishPoll consumes them later.
    poll_.knobs = r.knobs;
}

int Tester::command(int c, int p, double t) {
    // The sync is counted before reachability is evaluated, so the sync that meets reachFromSync_
    // already makes this command reachable.
    if (c == 9 && p == 9 && (mode_ == 1 || mode_ == 2)) ++syncCount_;
    const bool reach = bootloaderReachable();
    const bool inFlash = p >= 0 && p < flashBlocks();
    switch (c) {
    case 1:
    case 2:
    case 3:
    case 4: {
        // Commands 1 to 4 each set one byte of txParam_. For example, c=3 with p=0x12 puts 0x12 in
        // bits 16 to 23 and replies 3.
        const int shift = 8 * (c - 1);
        txParam_ = (txParam_ & ~(0xFFu << shift)) | (std::uint32_t(p & 0xFF) << shift);
        return c;
    }
    // Only parameter 0 is accepted. The SUSI clock takes the low 16 bits assembled by commands 1
    // and 2.
    case 18:
        if (p != 0) return 0;
        susiClock_ = std::uint16_t(txParam_ & 0xFFFF);
        return 18;
    case 9:
        if (reach) {
            // 0xAA while a write is pending closes it and replies 1. Otherwise the parameter is
            // echoed back.
            if (p == 0xAA && dec_->closePending) {
                dec_->closePending = false;
                event(t, "block write closed");
                return 1;
            }
            return p;
        }
        // When unreachable, the parameter is still echoed in mode 0 but answered with 0 in the
        // other modes.
        return mode_ == 0 ? p : 0;
    // Erasing a block sets all its 512 bytes to 0xFF.
    case 10:
        if (!reach || !inFlash) return 0;
        std::fill(dec_->flash.begin() + p * 512, dec_->flash.begin() + (p + 1) * 512, 0xFF);
        event(t, "block " + std::to_string(p) + " erased");
        return 10;
    case 6: {
        // A write needs exactly 512 buffered bytes, which only a dc 5 data phase of that length
        // supplies.
        if (!reach || !inFlash || dec_->buffer.size() != 512) return 0;
        const std::uint8_t k = keys::BlockKey[p & 3];
        // Buffer byte 0 lands at the block's last byte, and every byte is XORed with the block's
        // key.
        for (int i = 0; i < 512; ++i) dec_->flash[p * 512 + 511 - i] = dec_->buffer[std::size_t(i)] ^ k;
        dec_->buffer.clear();
        event(t, "block " + std::to_string(p) + " written", p);
        // With behaves5 set, the reply is the block number and the write stays open until command
        // 9 with 0xAA.
        if (dec_->behaves5) {
            dec_->closePending = true;
            return p;
        }
        return 6;
    }
    case 16: {
        if (!reach || !inFlash) return 0;
        std::uint8_t even = 0, odd = 0;
        // The check covers blocks 0 through p together, so p=0 spans 512 bytes. The XOR of even
        // offsets is compared with txParam_'s low byte and the XOR of odd offsets with its top
        // byte.
        for (int a = 0; a < (p + 1) * 512; a += 2) {
            even ^= dec_->flash[a];
            odd ^= dec_->flash[a + 1];
        }
        return even == (txParam_ & 0xFF) && odd == ((txParam_ >> 24) & 0xFF) ? 255 : 0;
    }
    case 17: return reach && p == 0 ? dec_->bootVersion & 0xFF : 0;
    // The reset can only act when onTrack_ is set.
    case 15:
        if (p != 0 || !decoderPresent()) return 0;
        reset();
        return 15;
    // 85 is the only accepted parameter. The bootloader is entered even when the application is
    // valid.
    case 20:
        if (p != 85 || !decoderPresent()) return 0;
        if (!dec_->bootActive) event(t, "bootloader entered");
        dec_->bootActive = true;
        return 20;
    default: return 0;
    }
}

void Tester::finishPoll(double at, std::uint8_t reply) {
    // The knobs are taken and the poll cleared before anything else, so a withheld reply still
    // ends the poll.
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
    // A forced reply replaces the value, and its name is joined to any delay name.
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
    // The index is taken before the push, so the first byte of a phase is index 0.
    const std::size_t index = phase_.bytes.size();
    phase_.bytes.push_back(b);
    phase_.last = t;
    LogEntry e;
    e.time = t;
    e.read = readAt_;
    e.kind = LogKind::DataByte;
    e.bytes = {b};
    e.a = phase_.number;
    e.b = long(index);
    e.c = b;
    e.text = "data byte " + std::to_string(index) + " of phase " + std::to_string(phase_.number);
    logEntry(std::move(e));

    // A knob applies only when its arg equals this byte's index. The first matching knob decides,
    // because each branch returns.
    for (auto& k : phase_.knobs) {
        if (k.arg < 0 || std::size_t(k.arg) != index) continue;
        // A dropped echo ends the phase early, and no closing acknowledge is sent.
        if (k.kind == KnobKind::DataDropEcho) {
            event(t, "data echo dropped [knob: data: drop echo]");
            closePhase(t, true, "data phase ended at a dropped echo");
            return;
        }
        // The altered echo is still sent before the phase ends early.
        if (k.kind == KnobKind::DataAlterEcho) {
            enqueue({std::uint8_t(b ^ k.flip)}, t, "data echo", knobName(k.kind));
            closePhase(t, true, "data phase ended at an altered echo");
            return;
        }
        if (k.kind == KnobKind::DataDelayEcho) {
            enqueue({b}, t + std::max(0.0, k.delay), "data echo", knobName(k.kind));
            // A delay of 1.0 or more ends the phase early. Shorter delays let the phase run on and
            // close normally after its last byte.
            if (k.delay >= 1.0) {
                closePhase(t, true, "data phase ended at a delayed echo");
                return;
            }
            if (phase_.bytes.size() >= phase_.count) closePhase(t, false, {});
            return;
        }
    }
    enqueue({b}, t, "data echo");  // t: its arrival on the line clock
    // The phase closes on its count-th byte, so with count 512 it closes at index 511.
    if (phase_.bytes.size() >= phase_.count) closePhase(t, false, {});
}

void Tester::closePhase(double t, bool early, const std::string& why) {
    // An early end sends no acknowledge and runs phaseReply not at all, so no buffer is filled.
    if (early) {
        phase_.open = false;
        event(t, why);
        phase_.knobs.clear();
        return;
    }
    // The reply is computed before the knobs are checked, so a withheld acknowledge still fills
    // the buffer.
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
    auto ack = longAck(0x64, std::uint8_t(r));
    // The long acknowledge is 4 bytes, so only an arg from 0 to 3 alters it.
    if (const Knob* k = find(knobs, KnobKind::AlterAnswer); k && k->arg >= 0 && std::size_t(k->arg) < ack.size()) {
        ack[std::size_t(k->arg)] ^= k->flip;  // its checksum left as it was
        kn = kn.empty() ? knobName(k->kind) : kn + ", " + knobName(k->kind);
    }
    enqueue(ack, lineFree_, "acknowledge " + std::to_string(r & 0xFF), kn);
    if (const Knob* k = find(knobs, KnobKind::ExtraByte))
        enqueue({std::uint8_t(k->arg)}, lineFree_, "extra byte", knobName(k->kind));
}

int Tester::phaseReply(double t) {
    const auto& d = phase_.bytes;
    // The reply is the XOR of all data bytes when behaves5 is set, or 5 otherwise. It is 0 when
    // the bootloader is unreachable.
    if (phase_.dc == 5) {
        if (!bootloaderReachable()) return 0;
        std::uint8_t x = 0;
        for (auto b : d) x ^= b;
        // Only a phase of exactly 512 bytes replaces the write buffer. Other lengths leave the
        // buffer as it was.
        if (d.size() == 512) {
            dec_->buffer = d;
            event(t, "data buffer filled");
        }
        return dec_->behaves5 ? x : 5;
    }
    // Any other data command is answered with 0.
    if (phase_.dc == 8) return susiTransfer(t);
    return 0;
}

}  // namespace sim
