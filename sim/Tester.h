#pragma once
// The simulated decoder tester: one device model driven by a clock it is given.
// Received bytes go in with their arrival time; the bytes the tester sends come out with the time they are due.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// One byte on the wire: 10 bits at 115200 baud.
inline constexpr double ByteTime = 10.0 / 115200.0;

// Message families, as selectors and in the log. The three group values (Programming, Loco, Query)
// only select; log entries always carry a concrete family.
enum class Family {
    Any,
    Programming, ProgRead, ProgWrite,
    Loco, LocoRequest, LocoSpeed, LocoDirf, LocoSnd, LocoF9F12, LocoFx,
    Query, VersionQuery, IdentQuery, LocoFormatRead, LocoFormatWrite,
    Switch, Lncv, Command, Announcement, BlockRead, AckPoll,
    DataPhase,   // a whole data phase, selected by its data command
    Unknown,     // framed, but not a message the tester knows (or a wrong checksum)
};

// Which occurrences a knob or hook acts on.
struct Selector {
    Family family = Family::Any;
    int command = -1;    // Command: channel command; Announcement and DataPhase: data command
    int parameter = -1;  // Command: its parameter
    int cv = -1;         // Programming: CV number as sent
    int nth = 1;         // the n-th matching occurrence from when the knob was set (1 = the next one)
    bool every = false;  // act on every matching occurrence from the n-th on, until cleared
};

enum class KnobKind {
    LoseMessage,    // no echo, no effect, no answer
    DropEcho,       // acts and answers, no echo
    AlterEcho,      // echo byte `arg` XOR `flip`
    NoAnswer,       // echo, effect, but no answer
    DelayEcho,      // echo (and so the answer) `delay` seconds late
    DelayAnswer,    // answer `delay` seconds after the echo
    ForcedReply,    // reply value `arg` in the acknowledge of a command, data phase, block read or ack poll
    ProgStatus,     // programming status `arg` (2, 3, 4)
    ReplyCode,      // LNCV read/start or loco data format read: B4 6D `arg` instead of the reply
    DataDropEcho,   // data phase: no echo for byte `arg`, phase ends there
    DataAlterEcho,  // data phase: echo of byte `arg` XOR `flip`, phase ends there
    DataDelayEcho,  // data phase: echo of byte `arg` `delay` seconds late (>= 1 s ends the phase)
    NoCloseAck,     // data phase: no closing acknowledge
    ExtraByte,      // one more byte (`arg`) right after the answer or closing acknowledge
    AlterAnswer,    // answer (or a data phase's closing acknowledge) byte `arg` XOR `flip`, its checksum left as it was
};

struct Knob {
    KnobKind kind = KnobKind::LoseMessage;
    Selector sel;
    int arg = 0;
    std::uint8_t flip = 0x01;
    double delay = 0;
};

enum class LogKind { Received, DataByte, Sent, Event };

struct LogEntry {
    // Received, DataByte: when the (last) byte had fully arrived on the line clock. Sent: when the first
    // byte is due, i.e. has fully left on the line clock. Event: the model's time.
    double time = 0;
    // Received, DataByte: when the (last) byte was read from the line, before the line clock placed it.
    double read = -1;
    // Sent: when the first byte was actually handed to the line (-1: not yet, or dropped unsent).
    double written = -1;
    LogKind kind = LogKind::Event;
    std::vector<std::uint8_t> bytes;
    std::string text;   // decoded name and fields
    std::string knob;   // the knob that shaped this entry, if any
    Family family = Family::Unknown;  // Received: the message family
    bool checksumOk = true;
    // Decoded fields of a received message:
    //   Command (cmd, par); Announcement (dc, count); BlockRead (block); AckPoll (n);
    //   ProgRead/ProgWrite (cv, value, b16); Lncv (article, lncv, value, flags, op);
    //   Loco*: (slot or address, value, group); Switch (xx).
    // DataByte: a = phase number, b = index in the phase, c = value.
    long a = 0, b = 0, c = 0, d = 0, e = 0;
};

// Renders one entry as one line: time, direction, hex bytes, decoded text.
std::string toText(const LogEntry& e);

struct ProgAccess {
    int cv;
    int value;
    bool write;
    int b16;
    bool operator==(const ProgAccess&) const = default;
};

struct DataPhaseRecord {
    int command;
    std::uint32_t announced;
    std::vector<std::uint8_t> bytes;  // in arrival order
};

struct Slot {
    bool used = false;
    int address = 0;
    std::uint8_t speed = 0, dirf = 0, snd = 0, f9f12 = 0;
    std::uint8_t group5 = 0, group8 = 0, group9 = 0;
};

struct LncvModule {
    std::map<int, std::uint16_t> values;
    bool programming = false;
};

// NoDrive and LargeScale: 64 KB decoders identified as the shipped list's function decoder without a
// drive and its large-scale decoder with servo outputs.
enum class Profile { Default, Flash32, Boot3, Boot4, Boot4As5, NoDrive, LargeScale };
// Profile by name: "default", "32k", "boot3", "boot4", "boot4as5", "nodrive", "large"; false when unknown.
bool profileByName(const std::string& name, Profile& out);
const char* profileName(Profile p);
std::string profileNames();  // "default, 32k, ..."
// "serial 124076833 (07654321)": decimal as the DCC window shows it, hex as the program's boxes name it.
std::string serialText(std::uint32_t serial);

// A decoder as the tester's bank lists it; serial is what its CV block holds now (CV265 is the low byte).
struct DecoderInfo {
    std::string name;
    Profile profile;
    std::uint32_t serial;
    bool onTrack;
};

class Tester {
public:
    Tester();
    explicit Tester(Profile p);
    ~Tester();
    Tester(const Tester&) = delete;  // it points into its own decoder bank
    Tester& operator=(const Tester&) = delete;

    // A byte from the program, read from the line at time t (seconds). With pacing the line clock places
    // it: it has fully arrived at max(t, end of the previous byte) + one byte time.
    void receive(std::uint8_t byte, double t);
    // The tester's bytes due at or before t, in order; removes them from the queue. t is taken as the time
    // they are written: each Sent entry whose first byte goes out now gets it as its write time.
    std::vector<std::uint8_t> takeDue(double t);
    // Earliest time at which a byte becomes due or a timer of the model runs out; +inf if none.
    double nextEvent() const;

    // ---- profiles ----
    // Sets the decoder (flash, CV block, bootloader) to a profile, with its own serial number, and resets
    // it; tester state stays.
    void loadProfile(Profile p);

    // ---- decoders ----
    // The tester holds decoders by name, at most one on the track; each keeps its memory (flash, CV block,
    // CVs, bootloader) while it is off. It starts with decoder "A" of its profile on the track. The decoder
    // accessors below act on the decoder on the track; while the track is empty, on the one taken off last.
    // Putting a decoder on is its power-up, and it makes contact (see setDecoderPresent).
    static constexpr std::uint32_t FirstSerial = 0x07654321;
    // Puts a new decoder on the track, the one there taken off and kept. Without a serial number it gets
    // one no other decoder was made with. False, with error set, when the name is empty or taken.
    bool addDecoder(const std::string& name, Profile p, std::optional<std::uint32_t> serial = {},
                    std::string* error = nullptr);
    // Takes the decoder on the track off, keeping it; false when the track is empty.
    bool takeDecoderOff();
    // Puts a decoder taken off back on the track, the one there taken off and kept. False, with error set,
    // when there is no such decoder or it is on the track.
    bool putDecoderBack(const std::string& name, std::string* error = nullptr);
    // The decoder on the track; empty while the track is empty.
    std::string decoderOnTrack() const { return onTrack_ ? dec_->name : std::string(); }
    std::vector<DecoderInfo> decoders() const;  // by name
    // A decoder's flash, on the track or not; nullptr when there is no such decoder.
    const std::vector<std::uint8_t>* flashOf(const std::string& name) const;
    // The decoder's serial number as its CV block holds it.
    std::uint32_t serialNumber() const { return serialIn(*dec_); }

    // ---- tester state ----
    int mode() const { return mode_; }
    void setMode(int m);
    bool track() const { return track_; }
    void setTrack(bool on) { track_ = on; }
    int stopGoCount() const { return stopGo_; }
    void setStopGoCount(int n) { stopGo_ = n; }
    std::uint32_t txParameter() const { return txParam_; }
    void setTxParameter(std::uint32_t v) { txParam_ = v; }
    std::uint16_t susiClock() const { return susiClock_; }
    void setSusiClock(std::uint16_t v) { susiClock_ = v; }
    // Version bytes b8 (first two digits) and b7 (last two): 0x12, 0x34 is "1.234".
    std::pair<std::uint8_t, std::uint8_t> version() const { return {version_[0], version_[1]}; }
    void setVersion(std::uint8_t b8, std::uint8_t b7) { version_ = {b8, b7}; }
    std::array<std::uint8_t, 5> identification() const { return ident_; }
    void setIdentification(const std::array<std::uint8_t, 5>& b) { ident_ = b; }
    std::uint8_t sockets() const { return sockets_; }
    void setSockets(std::uint8_t mask) { sockets_ = mask; }
    // Slots 1 to 119; out of range gives an empty slot.
    Slot slot(int n) const;
    void setSlot(int n, const Slot& s);
    // The slot of an address, 0 when it has none.
    int slotOf(int address) const;
    std::pair<int, int> locoDataFormat(int address) const;
    void setLocoDataFormat(int address, int f1, int f2);

    // ---- decoder ----
    // The decoder on the track makes contact; false as well while the track is empty.
    bool decoderPresent() const { return contact_ && onTrack_; }
    void setDecoderPresent(bool p) { contact_ = p; }
    int flashBlocks() const { return static_cast<int>(dec_->flash.size() / 512); }
    // 32 or 64 KB; a new size erases the flash.
    void setFlashSize(int kb);
    // The decoder's side of the layout, kept apart from the program's so a test sees the program's fault.
    // The CV block follows the application's blocks, so its number is also their count.
    int cvBlockNumber() const { return cvBlockOf(dec_->flash.size()); }
    static int cvBlockOf(std::size_t flashBytes) { return flashBytes == 65536 ? 117 : 57; }
    const std::vector<std::uint8_t>& flash() const { return dec_->flash; }
    // Whole image; its size sets the flash size (32 or 64 KB, else refused).
    bool setFlash(const std::vector<std::uint8_t>& image);
    std::vector<std::uint8_t> block(int b) const;            // empty when outside the flash
    bool setBlock(int b, const std::vector<std::uint8_t>& bytes);  // 512 bytes, inside the flash
    // Loads flash from the bytes of an update file (application or boot variant). On failure the flash
    // is unchanged and error holds why.
    bool loadUpdateFile(const std::vector<std::uint8_t>& file, std::string* error = nullptr);

    bool applicationValid() const;
    bool forceApplicationInvalid() const { return dec_->forceAppInvalid; }
    void setForceApplicationInvalid(bool f) { dec_->forceAppInvalid = f; }
    bool bootloaderActive() const { return dec_->bootActive; }
    void setBootloaderActive(bool a) { dec_->bootActive = a; }
    int bootloaderVersion() const { return dec_->bootVersion; }
    void setBootloaderVersion(int v) { dec_->bootVersion = v; }
    // True: behaviour "5 and above"; false: "below 5".
    bool behavesAs5() const { return dec_->behaves5; }
    void setBehavesAs5(bool b) { dec_->behaves5 = b; }
    // 1, 2 or 3 (both): the output modes the bootloader answers in.
    int polarity() const { return dec_->polarity; }
    void setPolarity(int p) { dec_->polarity = p; }
    bool closePending() const { return dec_->closePending; }
    void setClosePending(bool c) { dec_->closePending = c; }
    const std::vector<std::uint8_t>& dataBuffer() const { return dec_->buffer; }
    void setDataBuffer(const std::vector<std::uint8_t>& b) { dec_->buffer = b; }
    // Whether the bootloader answers now (decoder, active, mode/polarity, search knobs).
    bool bootloaderReachable() const;
    // Decoder reset (power-up of the decoder on the track; none while the track is empty): bootloader active :=
    // application not valid; close and buffer cleared.
    void reset();
    // The tester lost its power and came back: mode 0, track off, TX_Parameter 0, and the decoder resets.
    void restart();

    // CV memory as the programming track sees it (CV numbers as sent, 1-based); -1 / false when none.
    int cv(int n) const;
    bool setCv(int n, std::uint8_t v);
    std::vector<std::uint8_t> cvBlock() const { return block(cvBlockNumber()); }
    void setCvBlockByte(int index, std::uint8_t v);

    // ---- SUSI module ----
    bool susiPresent() const { return susiPresent_; }
    void setSusiPresent(bool p) { susiPresent_ = p; }
    // SUSI CV 897, 900..1019 (in the selected bank), 1021; -1 when not held.
    int susiCv(int cv) const;
    bool setSusiCv(int cv, std::uint8_t v);
    int susiCvInBank(int bank, int cv) const;
    bool setSusiCvInBank(int bank, int cv, std::uint8_t v);
    int susiBank() const { return susiBank_; }
    int susiModuleNumber() const { return susiModule_; }
    void setSusiUnreadable(int cv, bool unreadable);
    bool susiProgrammingMode() const { return susiProgMode_; }
    void setSusiProgrammingMode(bool m) { susiProgMode_ = m; }
    bool susiErased() const { return susiErased_; }
    void setSusiErased(bool e) { susiErased_ = e; }
    std::uint32_t susiLength() const { return susiLen_[0] | (susiLen_[1] << 8) | (susiLen_[2] << 16); }
    bool susiSoundExpected() const { return susiSoundNext_; }
    const std::vector<std::uint8_t>& susiSound() const { return sound_; }
    const std::vector<std::vector<std::uint8_t>>& susiPackets() const { return susiPackets_; }
    double susiEraseTime() const { return eraseTime_; }
    void setSusiEraseTime(double s) { eraseTime_ = s; }
    // The module's pending acknowledge; due < 0 clears it.
    bool susiAckPending() const { return ackPending_; }
    double susiAckDue() const { return ackDue_; }
    void setSusiAckDue(double due);

    // ---- LNCV modules ----
    void addLncvModule(int article);
    void removeLncvModule(int article);
    bool hasLncvModule(int article) const { return lncv_.count(article) != 0; }
    int lncv(int article, int number) const;  // -1 when the module or the LNCV is missing
    void setLncv(int article, int number, std::uint16_t value);
    bool lncvProgramming(int article) const;

    // ---- faults ----
    int addKnob(const Knob& k);
    void clearKnob(int id);
    void clearKnobs();
    bool knobPending(int id) const { return knobs_.count(id) != 0; }
    // Bootloader search knobs: never reachable; reachable only from the k-th (9, 9) in mode 1 or 2 (0 = off).
    void setNeverReachable(bool n) { neverReachable_ = n; }
    void setReachableFromSync(int k) { reachFromSync_ = k; syncCount_ = 0; }
    // From now on nothing is echoed or answered.
    bool lineLost() const { return lineLost_; }
    void setLineLost(bool l);

    // ---- status message ----
    // E5 07 09 01 t v CHK when the line is idle; or right before the tester's output byte number `position`
    // (counted from 0 over everything the tester has queued, see outputCount()).
    void sendStatus(std::uint8_t t, std::uint8_t v);
    void sendStatusAt(std::uint64_t position, std::uint8_t t, std::uint8_t v);
    std::uint64_t outputCount() const { return outCount_; }

    // ---- pacing ----
    bool pacing() const { return pacing_; }
    void setPacing(bool on) { pacing_ = on; }

    // ---- hook: called when a matching message arrives, after its echo is queued, before acting ----
    int addHook(const Selector& sel, std::function<void(const LogEntry&)> fn);
    void clearHook(int id);

    // ---- traffic log ----
    const std::vector<LogEntry>& log() const { return log_; }
    // A note of the caller's in the log, at the model's current time.
    void note(const std::string& text) { event(now_, text); }
    void clearLog() {
        log_.clear();
        logBase_ = logSeq_;
        unwritten_.clear();
    }
    // Keeps at most the newest `entries` in log() (a long-running tester that writes its entries out as
    // they come); unlimited by default. A Sent entry still waiting for its first byte to leave is held
    // apart until onWritten has had it. The filters below see only what is kept.
    void setLogLimit(std::size_t entries);
    // Entries held in memory: the log and the Sent entries held apart.
    std::size_t keptEntries() const { return log_.size() + unwritten_.size(); }
    // Called for every new entry (the pseudo-terminal server writes them out).
    std::function<void(const LogEntry&)> onLog;
    // Called when a Sent entry's first byte is taken by takeDue (written set), or when its bytes are
    // dropped unsent (line lost; written stays -1).
    std::function<void(const LogEntry&)> onWritten;
    std::vector<std::pair<int, int>> channelCommands() const;
    std::vector<DataPhaseRecord> dataPhases() const;
    std::vector<ProgAccess> progAccesses() const;
    std::vector<int> blockWrites() const;  // block numbers written by (6, b), in order
    int blockWriteCount(int b) const;
    std::vector<LogEntry> locoMessages() const;
    std::vector<LogEntry> received(Family f) const;
    // Framed messages received with a wrong checksum since the tester was made (clearLog keeps the count).
    int wrongChecksums() const { return wrongChecksums_; }

private:
    // The implementation is split by device area: Tester.cpp (core, queue, log), TesterFraming.cpp,
    // TesterProgramming.cpp, TesterLoco.cpp, TesterLncv.cpp, TesterChannel.cpp, TesterSusi.cpp.
    struct Msg;
    struct Reply;
    struct KnobState {
        Knob k;
        int seen = 0;
    };
    struct HookState {
        Selector sel;
        std::function<void(const LogEntry&)> fn;
        int seen = 0;
    };
    struct Out {
        std::uint8_t b;
        double due;
        std::uint64_t entry = 0;  // the first byte of this Sent entry (sequence number, 1-based); 0: not first
    };
    struct Phase {
        bool open = false;
        int number = 0;
        int dc = 0;
        std::uint32_t count = 0;
        std::vector<std::uint8_t> bytes;
        double last = 0;
        std::vector<Knob> knobs;  // the data-phase knobs that fired when it opened
    };
    struct Poll {
        bool active = false;
        double start = 0, end = 0;
        std::vector<Knob> knobs;
    };
    struct Pending {
        std::uint64_t pos;
        std::uint8_t t, v;
    };
    // One decoder's memory: what it keeps while it is off the track.
    struct DecoderMemory {
        std::string name;
        Profile profile = Profile::Default;
        std::uint32_t serial = FirstSerial;  // the one it was made with
        std::vector<std::uint8_t> flash;
        bool forceAppInvalid = false;
        bool bootActive = false;
        int bootVersion = 5;
        bool behaves5 = true;
        int polarity = 3;
        bool closePending = false;
        std::vector<std::uint8_t> buffer;
        std::map<std::pair<int, int>, std::array<std::uint8_t, 256>> pages;
        std::array<std::uint8_t, 512> highCvs{};  // CV 513..1024
    };

    // Sets a decoder's memory to its profile's image with its serial number.
    static void makeImage(DecoderMemory& d);
    static std::uint32_t serialIn(const DecoderMemory& d);
    // Puts d on the track (the decoder there taken off) and powers it up; `how` ends the log line.
    void putOn(DecoderMemory& d, const std::string& how);
    // The SUSI module and the LNCV modules as a profile starts them.
    void resetModules();

    void advance(double t);
    void logEntry(LogEntry e);
    // Drops the oldest entries beyond the limit.
    void trimLog();
    // Marks the Sent entry `seq` as written at t (t < 0: dropped) and tells onWritten.
    void written(std::uint64_t seq, double t);
    void event(double t, const std::string& text, long a = 0, long b = 0, long c = 0);
    void enqueue(const std::vector<std::uint8_t>& bytes, double earliest, const std::string& what,
                 const std::string& knob = {});
    bool idle() const;
    void flushIdleStatus();
    static bool matches(const Selector& s, Family f, int command, int parameter, int cv);
    std::vector<Knob> fire(Family f, int command, int parameter, int cv, bool dataPhase);

    void parseByte(std::uint8_t b, double t);
    void dropPartial(const char* why);
    void message(std::vector<std::uint8_t> m, double t);
    void decode(const std::vector<std::uint8_t>& m, Msg& out) const;
    void dataByte(std::uint8_t b, double t);
    void closePhase(double t, bool early, const std::string& why);
    int phaseReply(double t);
    int susiTransfer(double t);
    int susiInstruction(std::uint8_t a, std::uint8_t b, std::uint8_t c, double t);
    bool susiHeld(int cv) const;
    std::uint8_t* susiCell(int cv);
    int command(int c, int p, double t);
    void finishPoll(double at, std::uint8_t reply);

    // An answer after the echo, shaped by the message's knobs; replyAck sends B4 64 r.
    void answer(const Reply& r, const std::vector<std::uint8_t>& bytes, const std::string& what, std::string kn = {});
    void replyAck(const Reply& r, int value, const std::string& what);
    // One handler per message family, in the file of its device area.
    void onSwitch(const Msg& m, const Reply& r);
    void onTesterQuery(const Msg& m, const Reply& r);
    void onProgramming(const Msg& m, const Reply& r);
    void onLoco(const Msg& m, const Reply& r);
    void onLocoFormat(const Msg& m, const Reply& r);
    void onLncv(const Msg& m, const Reply& r);
    void onCommand(const Msg& m, const Reply& r);
    void onAnnouncement(const Msg& m, const Reply& r);
    void onBlockRead(const Msg& m, const Reply& r);
    void onAckPoll(const Msg& m, const Reply& r);

    std::vector<std::uint8_t> answerProg(const Msg& m, const std::vector<Knob>& knobs, double t);
    std::vector<std::uint8_t> answerLoco(const Msg& m, double t);
    std::vector<std::uint8_t> answerLncv(const Msg& m, const std::vector<Knob>& knobs, double t);
    std::uint8_t* cvCell(int n);

    // tester
    int mode_ = 0;
    bool track_ = false;
    int stopGo_ = 0;
    std::uint32_t txParam_ = 0;
    std::uint16_t susiClock_ = 0;
    std::array<std::uint8_t, 2> version_{0x12, 0x34};
    std::array<std::uint8_t, 5> ident_{0x4B, 0x56, 0x01, 0x00, 0x2A};
    std::uint8_t sockets_ = 0;
    std::array<Slot, 120> slots_{};
    std::map<int, std::pair<int, int>> locoFormat_;

    // decoder: the contact knob, the bank and the one on the track (or, with the track empty, taken off last)
    bool contact_ = true;
    std::map<std::string, DecoderMemory> decoders_;  // a map: dec_ stays valid as decoders are added
    DecoderMemory* dec_ = nullptr;
    bool onTrack_ = false;
    bool neverReachable_ = false;
    int reachFromSync_ = 0;
    int syncCount_ = 0;

    // SUSI
    bool susiPresent_ = true;
    std::uint8_t susiModule_ = 1;
    std::uint8_t susiBank_ = 0;
    std::array<std::array<std::uint8_t, 120>, 6> susiCvs_{};
    std::set<int> susiUnreadable_;
    bool susiProgMode_ = false, susiErased_ = false, susiSoundNext_ = false;
    std::array<std::uint32_t, 3> susiLen_{};
    std::vector<std::uint8_t> sound_;
    std::vector<std::vector<std::uint8_t>> susiPackets_;
    double eraseTime_ = 0;
    bool ackPending_ = false;
    double ackDue_ = 0;

    std::map<int, LncvModule> lncv_;

    // line
    std::vector<std::uint8_t> rx_;
    std::size_t rxLen_ = 0;  // expected length, 0 while unknown
    double rxLast_ = 0;
    Phase phase_;
    int phaseCount_ = 0;
    Poll poll_;
    std::deque<Out> out_;
    double lineFree_ = 0;   // outbound line: when the last queued byte has left
    double rxFree_ = 0;     // inbound line: when the last received byte had arrived
    double readAt_ = 0;     // read time of the byte being handled
    std::uint64_t outCount_ = 0;
    double now_ = 0;
    bool pacing_ = false;
    bool lineLost_ = false;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> idleStatus_;
    std::vector<Pending> statusAt_;

    std::map<int, KnobState> knobs_;
    std::map<int, HookState> hooks_;
    int nextId_ = 1;
    std::vector<LogEntry> log_;
    std::uint64_t logSeq_ = 0;   // entries ever logged
    int wrongChecksums_ = 0;
    std::uint64_t logBase_ = 0;  // entries removed by clearLog or past the limit
    std::size_t logLimit_ = std::size_t(-1);
    std::uint64_t lastWritten_ = 0;  // Sent entries leave in sequence: up to this one onWritten has run
    std::map<std::uint64_t, LogEntry> unwritten_;  // past the limit, their first byte not yet taken
};

}  // namespace sim
