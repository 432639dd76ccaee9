// The tester's command and data channel: E4 0B channel messages, the unframed data phase and the block read.
#include "app/Program.h"
#include "link/LocoNet.h"
#include "link/ProjectKeys.h"

#include <QFile>
#include <QScopedValueRollback>
#include <functional>

const QString LocoNet::TX57_OK = QStringLiteral("Wahr");

namespace {

// Channel message types (byte 3).
constexpr int kKommando = 1;
constexpr int kDatenAnkuendigung = 2;
constexpr int kBlockAnforderung = 3;
constexpr int kAckAnforderung = 4;

constexpr int kLen = 9;          // index of the last data byte of a channel message
constexpr int kAckLen = 4;       // OPC_LONG_ACK
constexpr int kLongAck = 0xB4;
constexpr int kBlockBytes = 512;
constexpr double kByteTimeout = 1.0;
// Between bytes the data phase waits on the port itself; the windows are pumped at least this often.
constexpr double kPumpEvery = 0.010;

const QString kAnnounceFailed = QStringLiteral("LN Message konnte nicht gesendet werden");
const QString kNoEcho = QStringLiteral("Daten konnten nicht gesendet werden");
const QString kWrongEcho = QStringLiteral("Flasche Datenrückantwort");
const QString kAckIncomplete = QStringLiteral("Ack nicht vollständig");

enum class Phase { Ok, NoEcho, WrongEcho, AckIncomplete, SourceFailed };

// Marks the raw byte loop as an exchange, so a second job started from a pumped event is caught like one
// started during SendLN.
class ExchangeMark {
public:
    explicit ExchangeMark(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~ExchangeMark() { flag_ = old_; }
    ExchangeMark(const ExchangeMark&) = delete;
    ExchangeMark& operator=(const ExchangeMark&) = delete;

private:
    bool& flag_;
    bool old_;
};

}  // namespace

int LocoNet::TX_PXCT() {
    int px = 0;
    for (int k = 0; k <= 6; ++k) {
        if (LN_TxBuf[3 + k] & 0x80) px |= 1 << k;
        LN_TxBuf[3 + k] &= 0x7F;
    }
    return px;
}

// Builds a channel message of the given type with bytes 4..9 and exchanges it.
static bool sendKanal(LocoNet& ln, int type, std::array<int, 6> b, int anslen, double timeout) {
    ln.eraseTxBuf();
    ln.LN_TxBuf[0] = 0xE4;
    ln.LN_TxBuf[1] = 0x0B;
    ln.LN_TxBuf[3] = type;
    for (int i = 0; i < 6; ++i) ln.LN_TxBuf[4 + i] = b[i] & 0xFF;
    ln.LN_TxBuf[2] = ln.TX_PXCT();
    return ln.SendLN(kLen, anslen, timeout);
}

// The block read's answer is 512 raw data bytes and then the acknowledge: the receive path must not look
// for messages in the data.
class RawAnswer {
public:
    explicit RawAnswer(LocoNet& ln) : ln_(ln) { ln_.rawAnswer_ = true; }
    ~RawAnswer() { ln_.rawAnswer_ = false; }
    RawAnswer(const RawAnswer&) = delete;
    RawAnswer& operator=(const RawAnswer&) = delete;

private:
    LocoNet& ln_;
};

// A refused nested exchange returns before its message is built: LN_TxBuf still holds the running one's,
// which its echo check compares.
bool LocoNet::TX_Cmd(int command, int parameter, int& reply) {
    if (nestedExchange()) {
        reply = -1;
        return false;
    }
    const bool ok = sendKanal(*this, kKommando, {command, parameter, 0, 0, 0, 0}, kAckLen, 3.0);
    reply = answerArrived() ? LN_Answer[2] : -1;
    return ok;
}

bool LocoNet::TX_AckAbfrage(int n, int& reply) {
    if (nestedExchange()) {
        reply = -1;
        return false;
    }
    const bool ok = sendKanal(*this, kAckAnforderung, {0x13, 0, n & 0xFF, (n / 256) & 0xFF, 0, 0}, kAckLen,
                              static_cast<double>(n) + 2.0);
    reply = answerArrived() ? LN_Answer[2] : -1;
    return ok;
}

namespace {

// The data phase's wait for bytes. A pass of the event pump costs far more than a byte's echo takes, so
// it sleeps on the port itself and pumps the windows only every kPumpEvery (they stay responsive, an
// abort button included). A port that cannot wait that way (the tests' virtual one) is pumped as before.
class ByteWait {
public:
    explicit ByteWait(Program& prg) : pump_(prg.pump()), port_(prg.serial()), pumped_(pump_.now()) {}

    // Until count reaches `need`; false when `timeout` seconds pass first, or at once when the port
    // closes meanwhile (it failed under the transfer).
    bool until(const int& count, int need, double timeout) {
        const double start = pump_.now();
        while (count < need) {
            const double now = pump_.now();
            if (now - start > timeout || !port_.portOpen()) return false;
            const double toPump = kPumpEvery - (now - pumped_);
            const double left = timeout - (now - start);
            if (toPump <= 0 || !port_.waitForInput(std::min(toPump, left))) {
                pump_.pumpOnce();
                pumped_ = pump_.now();
            }
        }
        return true;
    }

private:
    plat::Pump& pump_;
    plat::SerialPort& port_;
    double pumped_;
};

}  // namespace

// The unframed data phase after a sent announcement: every byte is echoed before the next goes out, then
// the tester's acknowledge must make the count exactly 5. `next` yields the bytes in transfer order.
static Phase datenphase(LocoNet& ln, Program& prg, long count, const std::function<bool(int&)>& next,
                        int& reply) {
    auto& port = prg.serial();
    ByteWait wait(prg);
    QScopedValueRollback<bool> unframed(ln.LN_DataPhase, true);
    for (long i = 0; i < count; ++i) {
        int v = 0;
        if (!next(v)) return Phase::SourceFailed;
        const int byte = v & 0xFF;
        ln.LN_RxCount = 0;
        ln.LN_RxBuf[0] = 0;
        // A closed port takes nothing, so no echo can come.
        if (!port.output(static_cast<std::uint8_t>(byte))) return Phase::NoEcho;
        if (!wait.until(ln.LN_RxCount, 1, kByteTimeout)) return Phase::NoEcho;
        if (ln.LN_RxBuf[0] != byte) return Phase::WrongEcho;
    }
    if (!wait.until(ln.LN_RxCount, 5, kByteTimeout)) return Phase::AckIncomplete;
    // More than the acknowledge: the count must be exactly 5.
    if (ln.LN_RxCount != 5) return Phase::AckIncomplete;
    // A garbled acknowledge carries no reply: its opcode and checksum must hold.
    if (ln.LN_RxBuf[1] != kLongAck || (ln.LN_RxBuf[1] ^ ln.LN_RxBuf[2] ^ ln.LN_RxBuf[3] ^ ln.LN_RxBuf[4]) != 0xFF)
        return Phase::AckIncomplete;
    reply = ln.LN_RxBuf[3];
    return Phase::Ok;
}

static bool announce(LocoNet& ln, int dataCommand, long count) {
    const auto n = static_cast<unsigned long>(count);
    return sendKanal(ln, kDatenAnkuendigung,
                     {dataCommand, 0, static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                      static_cast<int>((n >> 16) & 0xFF), static_cast<int>((n >> 24) & 0xFF)},
                     0, 3.0);
}

bool LocoNet::TX_SendDat(int dataCommand, std::span<const int> data, int count, int& reply) {
    // A count beyond the caller's buffer would read past it: refuse before anything goes out.
    if (count < 0 || static_cast<std::size_t>(count) > data.size()) return false;
    if (nestedExchange()) return false;
    if (!announce(*this, dataCommand, count)) return false;
    ExchangeMark mark(inExchange_);
    int idx = count;
    const auto next = [&](int& v) {
        v = data[static_cast<std::size_t>(--idx)];
        return true;
    };
    return datenphase(*this, prg_, count, next, reply) == Phase::Ok;
}

QString LocoNet::TX57SendDat(int dataCommand, const QString& fileName, long count, int& reply) {
    QFile file(fileName);
    // A missing or short file fails before the tester is told about a transfer.
    if (count < 0 || count > 0xFFFFFFFFL || !file.open(QIODevice::ReadOnly) || file.size() < count)
        return kAnnounceFailed;
    if (nestedExchange()) return kAnnounceFailed;
    if (!announce(*this, dataCommand, count)) return kAnnounceFailed;
    ExchangeMark mark(inExchange_);
    const auto next = [&](int& v) {
        char c = 0;
        if (!file.getChar(&c)) return false;
        v = static_cast<unsigned char>(c);
        return true;
    };
    switch (datenphase(*this, prg_, count, next, reply)) {
    case Phase::Ok: return TX57_OK;
    case Phase::NoEcho:
    case Phase::SourceFailed: return kNoEcho;
    case Phase::WrongEcho: return kWrongEcho;
    case Phase::AckIncomplete: return kAckIncomplete;
    }
    return kNoEcho;
}

bool LocoNet::TX_ReadBlock(int readCommand, BlockArray& data, int blockNr, int& reply) {
    if (nestedExchange()) return false;
    const int key = keys::BlockKey[static_cast<std::size_t>(blockNr & 3)];
    LN_Answer.fill(0);
    constexpr int anslen = kBlockBytes + kAckLen;
    {
        RawAnswer raw(*this);
        if (!sendKanal(*this, kBlockAnforderung, {readCommand, blockNr, 0x00, 0x02, 0, 0}, anslen, 3.0)) return false;
    }
    // An echoed request without its block is a failure, not a block of key bytes; so is a block whose
    // closing acknowledge is garbled.
    if (!answerArrived()) return false;
    int ack = 0;
    for (int i = kBlockBytes; i < anslen; ++i) ack ^= LN_Answer[static_cast<std::size_t>(i)];
    if (ack != 0xFF) return false;
    for (int i = 1; i <= kBlockBytes; ++i) data[static_cast<std::size_t>(i)] = LN_Answer[i - 1] ^ key;
    reply = LN_Answer[kBlockBytes + 2];
    return true;
}
