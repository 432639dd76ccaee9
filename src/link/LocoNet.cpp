// The tester link's message layer: framing, echo check, answer wait, the receive path and the senders of
// the tester, loco and LNCV messages.
#include "link/LocoNet.h"

#include "app/Program.h"
#include "link/TesterJob.h"
#include "platform/VbText.h"

#include <QtGlobal>
#include <algorithm>
#include <cstdint>

namespace {

constexpr int kOpcLongAck = 0xB4;
constexpr int kStatusOpcode = 0xE5;
constexpr int kRxLast = 1024;        // last index of LN_RxBuf; the count stops here
constexpr double kTimeout = 3.0;      // almost every exchange
constexpr double kAckEchoTimeout = 1.0;
constexpr double kLncvWriteTimeout = 5.0;
constexpr int kAckLen = 13;           // SendLN_Ack: fixed 15-byte message
// Programming status handed back when the programming track's answer never came ("keine Antwort").
constexpr int kProgNoAnswer = 2;

// Marks the time an exchange waits, so a second exchange started from a pumped event is caught.
class ExchangeScope {
public:
    ExchangeScope(bool& flag, bool& framing) : flag_(flag), framing_(framing) { flag_ = true; }
    ~ExchangeScope() { flag_ = framing_ = false; }
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;

private:
    bool& flag_;
    bool& framing_;
};

// An answer is a whole LocoNet message when its bytes XOR to 0xFF (the checksum closes it).
bool checksumOk(const std::array<int, 1025>& buf, int from, int count) {
    int x = 0;
    for (int i = from; i < from + count; ++i) x ^= buf[static_cast<std::size_t>(i)];
    return x == 0xFF;
}

// The echo wait pumps before it looks; the answer wait looks before it pumps.
enum class Order { PumpFirst, CheckFirst };

// Waits until the receive count reaches `need`; false when more than `timeout` seconds pass first, or at
// once when the port closes meanwhile (it failed under the exchange: nothing more can come).
bool waitForCount(plat::Pump& pump, const plat::SerialPort& port, const int& count, int need, double timeout,
                  Order order) {
    const double start = pump.now();
    for (;;) {
        // A byte wakes the pass at once (the port's receive event), so does the port's failure; otherwise
        // it sleeps until the time-out.
        if (order == Order::PumpFirst) {
            pump.pumpUntil(start + timeout);
            if (count >= need) return pump.now() - start <= timeout;
            if (pump.now() - start > timeout || !port.portOpen()) return false;
        } else {
            if (count >= need) return true;
            if (pump.now() - start > timeout || !port.portOpen()) return false;
            pump.pumpUntil(start + timeout);
        }
    }
}

// Writes a 7-byte tester switch command E5 07 01 49 42 code.
void fillSwitch(LocoNet& ln, int code) {
    ln.eraseTxBuf();
    const int bytes[] = {0xE5, 0x07, 0x01, 0x49, 0x42, code};
    std::copy(std::begin(bytes), std::end(bytes), ln.LN_TxBuf.begin());
}

// The 31-byte programming-track message; the CV travels as given (CV 1 as 1).
void fillProg(LocoNet& ln, int cv, bool write, int value, int mode) {
    ln.eraseTxBuf();
    auto& b = ln.LN_TxBuf;
    b[0] = 0xED;
    b[1] = 0x1F;
    b[2] = 0x01;
    b[3] = 0x49;
    b[4] = 0x42;
    b[5] = 0x71 + 2 * ((cv >> 7) & 1) + (write ? 8 * ((value >> 7) & 1) : 0);
    b[6] = write ? 0x71 : 0x72;
    b[7] = cv & 0x7F;
    b[8] = (cv / 256) & 0x7F;
    b[9] = write ? (value & 0x7F) : 0;
    b[10] = 0x70;
    b[15] = 0x10;
    b[16] = (write && mode == 1) ? 0x0F : 0;
}

// The 15-byte tester query ED 0F 01 49 42 code, bytes 6..13 zero.
void fillQuery(LocoNet& ln, int code) {
    ln.eraseTxBuf();
    const int bytes[] = {0xED, 0x0F, 0x01, 0x49, 0x42, code};
    std::copy(std::begin(bytes), std::end(bytes), ln.LN_TxBuf.begin());
}

// The loco data format message (read 0x0D, write 0x0C), bit 7 packed.
void fillLokDatenFormat(LocoNet& ln, int code, int address, int format1, int format2) {
    fillQuery(ln, code);
    auto& b = ln.LN_TxBuf;
    b[6] = 0;
    b[7] = address & 0xFF;
    b[8] = (address & 0x3F00) / 256;
    b[9] = format1 & 0xFF;
    b[10] = format2 & 0xFF;
    ln.LNCV_PXCT();
}

// The whole LNCV message, bytes 0..13; numbers are 16 bits, low byte first.
void fillLncv(LocoNet& ln, int op, int article, int lncv, int value, int flags) {
    auto& b = ln.LN_TxBuf;
    const int bytes[] = {0xED, 0x0F, 0x01, 0x05, 0x00, op, 0,
                         article & 0xFF, (article >> 8) & 0xFF,
                         lncv & 0xFF, (lncv >> 8) & 0xFF,
                         value & 0xFF, (value >> 8) & 0xFF,
                         flags & 0xFF};
    std::copy(std::begin(bytes), std::end(bytes), b.begin());
    ln.LNCV_PXCT();
}

// Two-byte loco messages: opcode, slot, data.
void fillLoco(LocoNet& ln, int opcode, int a, int b) {
    ln.eraseTxBuf();
    ln.LN_TxBuf[0] = opcode;
    ln.LN_TxBuf[1] = a & 0xFF;
    ln.LN_TxBuf[2] = b & 0xFF;
}

}  // namespace

LocoNet::LocoNet(Program& prg) : prg_(prg) {
    if (prg_.hasSerial()) prg_.serial().onComm = [this] { MSComm_OnComm(); };
}

bool LocoNet::nestedExchange() {
    // One tester job at a time: a second exchange would reset the receive count under the first.
    if (!inExchange_) return false;
    ++refused_;
    Q_ASSERT_X(false, "LocoNet", "exchange started while another one waits");
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Exchange

bool LocoNet::writeFrame(int len) {
    int chk = 0xFF;
    for (int i = 0; i <= len; ++i) {
        LN_TxBuf[i] &= 0xFF;  // one byte per entry, whatever a builder computed
        chk ^= LN_TxBuf[i];
    }
    LN_TxBuf[len + 1] = chk;
    if (!portReady()) return false;
    auto& port = prg_.serial();
    for (int i = 0; i <= len + 1; ++i) {
        // A closed port takes nothing: nothing can come back, so the exchange fails at once.
        if (!port.output(static_cast<std::uint8_t>(LN_TxBuf[i]))) return false;
    }
    return true;
}

bool LocoNet::portReady() {
    if (!prg_.hasSerial()) return false;
    auto& port = prg_.serial();
    if (port.portOpen()) return true;
    if (!port.closedByFailure() || !prg_.Jobs().takeReopenTry()) return false;
    const bool open = port.setPortOpen(true);
    if (onPortReopened) onPortReopened(open);
    return open;
}

// Waits for the echo of the message just written; the last data byte and the checksum are not compared.
bool LocoNet::echoMatches(int len, double timeout) {
    if (!waitForCount(prg_.pump(), prg_.serial(), LN_RxCount, len + 2, timeout, Order::PumpFirst)) return false;
    for (int i = 0; i < len; ++i)
        if (LN_TxBuf[i] != LN_RxBuf[i]) return false;
    return true;
}

bool LocoNet::SendLN(int len, int anslen, double timeout) {
    if (nestedExchange()) return false;
    answerArrived_ = false;
    // The checksum must fit LN_TxBuf, and echo plus answer must fit below the count's stop at 1024.
    if (len < 0 || len + 1 >= static_cast<int>(LN_TxBuf.size()) || anslen < 0 || len + 2 + anslen > kRxLast) {
        Q_ASSERT_X(false, "SendLN", "message or answer length out of range");
        return false;
    }
    ExchangeScope scope(inExchange_, framing_);
    ++exchanges_;
    LN_RxCount = 0;
    LN_RxBuf.fill(0);
    startFraming(len + 2);
    if (!writeFrame(len)) return false;
    auto& pump = prg_.pump();
    const auto& port = prg_.serial();
    const bool result = echoMatches(len, timeout);
    if (anslen > 0) {
        if (!waitForCount(pump, port, LN_RxCount, len + 2 + anslen, timeout, Order::CheckFirst)) return result;
        // A garbled answer is no answer: LN_Answer keeps the last good one. A raw answer (block data) is
        // checked by its reader.
        if (!rawAnswer_ && !checksumOk(LN_RxBuf, len + 2, anslen)) return result;
        for (int j = 0; j < anslen; ++j) LN_Answer[j] = LN_RxBuf[len + 2 + j];
        answerArrived_ = true;
    }
    return result;
}

bool LocoNet::SendLN_Ack(int& anslen, double timeout) {
    if (nestedExchange()) return false;
    answerArrived_ = false;
    ExchangeScope scope(inExchange_, framing_);
    ++exchanges_;
    constexpr int len = kAckLen;
    LN_RxCount = 0;
    LN_RxBuf.fill(0);
    startFraming(len + 2);
    if (!writeFrame(len)) return false;
    auto& pump = prg_.pump();
    const auto& port = prg_.serial();
    const bool result = echoMatches(len, kAckEchoTimeout);
    if (anslen > 0) {
        // The first answer byte tells the length: the 4-byte acknowledge or a 15-byte reply.
        if (!waitForCount(pump, port, LN_RxCount, len + 3, timeout, Order::CheckFirst)) return result;
        anslen = LN_RxBuf[len + 2] == kOpcLongAck ? 4 : 15;
        if (!waitForCount(pump, port, LN_RxCount, len + 2 + anslen, timeout, Order::CheckFirst)) return result;
        if (!checksumOk(LN_RxBuf, len + 2, anslen)) return result;
        for (int j = 0; j < anslen; ++j) LN_Answer[j] = LN_RxBuf[len + 2 + j];
        answerArrived_ = true;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Receive path

void LocoNet::MSComm_OnComm() {
    if (!prg_.hasSerial()) return;
    auto& port = prg_.serial();
    if (port.commEvent() != plat::comEvReceive) return;  // line and error events are ignored
    const QByteArray in = port.input();
    for (const char c : in) receiveByte(static_cast<unsigned char>(c));
}

void LocoNet::startFraming(int echoLen) {
    framing_ = true;
    echoLen_ = echoLen;
    msgLeft_ = 0;
    lenNext_ = false;
    heldCount_ = 0;
}

void LocoNet::storeByte(int b) {
    const int at = std::clamp(LN_RxCount, 0, kRxLast);
    LN_RxBuf[at] = b;
    LN_RxCount = at < kRxLast ? at + 1 : kRxLast;
}

// Follows message boundaries by the opcode's length class; a byte below 0x80 between messages stands alone.
void LocoNet::frameByte(int b) {
    if (msgLeft_ > 0) {
        if (lenNext_) {
            lenNext_ = false;
            msgLeft_ = std::max(b - 2, 0);
        } else {
            --msgLeft_;
        }
        return;
    }
    if (!(b & 0x80)) return;
    switch (b & 0x60) {
    case 0x00: msgLeft_ = 1; break;
    case 0x20: msgLeft_ = 3; break;
    case 0x40: msgLeft_ = 5; break;
    default:
        msgLeft_ = 1;
        lenNext_ = true;
        break;
    }
}

void LocoNet::receiveByte(int b) {
    b &= 0xFF;
    if (LN_DataPhase) {
        LN_StatusCollect = false;
        storeByte(b);
        return;
    }
    if (LN_StatusCollect) {
        ++LN_StatusCount;
        if (LN_StatusCount >= 1 && LN_StatusCount < static_cast<int>(LN_StatusMsg.size()))
            LN_StatusMsg[LN_StatusCount] = b;
        if (LN_StatusCount >= 5) {
            LN_StatusCollect = false;
            if (LN_StatusMsg[1] == 0x07 && LN_StatusMsg[2] == 0x09 && LN_StatusMsg[3] == 0x01 && onStatus)
                onStatus(LN_StatusMsg[4], LN_StatusMsg[5]);
        }
    }
    // Runs after the collect step, so a 0xE5 that ends a candidate also starts the next one.
    if (b == kStatusOpcode && !LN_StatusCollect) {
        LN_StatusCollect = true;
        LN_StatusCount = 0;
    }
    // Outside an exchange, and in a raw answer after the echo, every byte is the stream's as it comes.
    if (!framing_ || (rawAnswer_ && LN_RxCount >= echoLen_ && heldCount_ == 0)) {
        storeByte(b);
        return;
    }
    static constexpr int kStatusHead[] = {kStatusOpcode, 0x07, 0x09, 0x01};
    if (heldCount_ > 0) {
        held_[static_cast<std::size_t>(heldCount_++)] = b;
        if (heldCount_ <= 4 && b != kStatusHead[heldCount_ - 1]) {
            // Another message that starts with 0xE5 (an echo, an LNCV reply): it belongs to the stream.
            const int n = heldCount_;
            heldCount_ = 0;
            for (int i = 0; i < n; ++i) {
                storeByte(held_[static_cast<std::size_t>(i)]);
                frameByte(held_[static_cast<std::size_t>(i)]);
            }
        } else if (heldCount_ == 7) {
            heldCount_ = 0;  // a whole status message: the watcher has seen it, the answer never will
        }
        return;
    }
    if (msgLeft_ == 0 && b == kStatusOpcode) {
        held_[0] = b;
        heldCount_ = 1;
        return;
    }
    storeByte(b);
    frameByte(b);
}

// ---------------------------------------------------------------------------------------------------------
// Tester switch commands

bool LocoNet::Gleis_Schalten(int x) {
    if (nestedExchange()) return false;
    ++trackSwitches_;
    fillSwitch(*this, 0x40 + x);
    return SendLN(5, 0, kTimeout);
}

bool LocoNet::Modus_Schalten(int x) {
    if (nestedExchange()) return false;
    fillSwitch(*this, 0x43 + x);
    return SendLN(5, 0, kTimeout);
}

bool LocoNet::StopGo_senden() {
    if (nestedExchange()) return false;
    fillSwitch(*this, 0x46);
    return SendLN(5, 0, kTimeout);
}

// ---------------------------------------------------------------------------------------------------------
// Programming track

// Data bytes of a LocoNet message carry 7 bits; the value's bit 7 travels in byte 8.
void LocoNet::decodeProgAnswer(int& value, int& status) {
    status = LN_Answer[4] & 0x7F;
    value = (LN_Answer[10] & 0x7F) + 128 * ((LN_Answer[8] >> 1) & 1);
}

// Without the answer, LN_Answer still holds the previous access: status "keine Antwort" and the value left as
// it was, rather than the old CV value passed off as this one. The result stays the echo's: the message went out.
bool LocoNet::read_cv_tx(int cv, int& value, int& status) {
    if (nestedExchange()) return false;
    fillProg(*this, cv, false, 0, 0);
    const bool ok = SendLN(29, 14, kTimeout);
    if (!answerArrived_) {
        status = kProgNoAnswer;
        return ok;
    }
    decodeProgAnswer(value, status);
    return ok;
}

bool LocoNet::write_cv_tx(int cv, int& value, int mode, int& status) {
    if (nestedExchange()) return false;
    fillProg(*this, cv, true, value, mode);
    const bool ok = SendLN(29, 14, kTimeout);
    if (!answerArrived_) {
        status = kProgNoAnswer;
        return ok;
    }
    decodeProgAnswer(value, status);
    return ok;
}

// ---------------------------------------------------------------------------------------------------------
// Loco control

// Without slot data the throttle keeps its slot and displays: a stale answer would name another loco's slot.
bool LocoNet::Lok_Slot_anfordern(int& slot, int address) {
    if (nestedExchange()) return false;
    fillLoco(*this, 0xBF, (address & 0x0F80) / 128, address & 0x7F);
    const bool ok = SendLN(2, 14, kTimeout);
    if (!answerArrived_) return ok;
    slot = LN_Answer[2] & 0x7F;
    Lok_Richtung = (LN_Answer[6] & 0x20) ? 1 : 0;
    if (Richtung_anzeigen) Richtung_anzeigen(Lok_Richtung);
    if (Funktionen_anzeigen) Funktionen_anzeigen(LN_Answer[6] & 0x7F, LN_Answer[10] & 0x7F);
    return ok;
}

bool LocoNet::Lok_Speed_senden(int slot, int speed) {
    if (nestedExchange()) return false;
    fillLoco(*this, 0xA0, slot, speed);
    return SendLN(2, 0, kTimeout);
}

bool LocoNet::Lok_DirF_senden(int slot, int direction, int f0, int f1, int f2, int f3, int f4) {
    if (nestedExchange()) return false;
    fillLoco(*this, 0xA1, slot, direction * 32 + f0 * 16 + f4 * 8 + f3 * 4 + f2 * 2 + f1);
    return SendLN(2, 0, kTimeout);
}

bool LocoNet::Lok_Snd_senden(int slot, int f5, int f6, int f7, int f8) {
    if (nestedExchange()) return false;
    fillLoco(*this, 0xA2, slot, f5 + f6 * 2 + f7 * 4 + f8 * 8);
    return SendLN(2, 0, kTimeout);
}

bool LocoNet::Lok_F9F12_senden(int slot, int f9, int f10, int f11, int f12) {
    if (nestedExchange()) return false;
    fillLoco(*this, 0xA3, slot, f9 + f10 * 2 + f11 * 4 + f12 * 8);
    return SendLN(2, 0, kTimeout);
}

bool LocoNet::Lok_FX_senden(int slot, int group, int bits) {
    if (nestedExchange()) return false;
    eraseTxBuf();
    LN_TxBuf[0] = 0xD4;
    LN_TxBuf[1] = 0x20;
    LN_TxBuf[2] = slot & 0xFF;
    LN_TxBuf[3] = group & 0xFF;
    LN_TxBuf[4] = bits & 0xFF;
    return SendLN(4, 0, kTimeout);
}

// ---------------------------------------------------------------------------------------------------------
// Queries

// Without the answer the texts stay as they were; the result is still the echo's.
bool LocoNet::TX_Version_lesen() {
    if (nestedExchange()) return false;
    fillQuery(*this, 0x06);
    const bool ok = SendLN(13, 14, kTimeout);
    if (!answerArrived_) return ok;
    const int b8 = LN_Answer[8];
    const int b7 = LN_Answer[7];
    TX_Version = QString::number(b8 / 16) + "." + QString::number(b8 & 0x0F) + QString::number(b7 / 16) +
                 QString::number(b7 & 0x0F);
    return ok;
}

bool LocoNet::TX_Info_lesen() {
    if (nestedExchange()) return false;
    fillQuery(*this, 0x07);
    const bool ok = SendLN(13, 14, kTimeout);
    if (!answerArrived_) return ok;
    QString info;
    for (int i = 7; i <= 11; ++i) info += plat::hex_pad2(LN_Answer[i]);
    TX_Info = info;
    return ok;
}

// Loco data format: a missing answer leaves the formats alone and reports ack -1 (no code of the tester),
// the exchange result stays as it was.
bool LocoNet::LokDatenFormat_lesen(int address, int& format1, int& format2, int& ack) {
    return lokDatenFormat(0x0D, address, format1, format2, ack);
}

bool LocoNet::LokDatenFormat_schreiben(int address, int& format1, int& format2, int& ack) {
    return lokDatenFormat(0x0C, address, format1, format2, ack);
}

bool LocoNet::lokDatenFormat(int code, int address, int& format1, int& format2, int& ack) {
    if (nestedExchange()) return false;
    fillLokDatenFormat(*this, code, address, code == 0x0C ? format1 : 0, code == 0x0C ? format2 : 0);
    int anslen = 1;
    const bool ok = SendLN_Ack(anslen, kTimeout);
    if (ackReply(ack) == AckReply::Reply) {
        format1 = LN_Answer[9];
        format2 = LN_Answer[10];
    }
    return ok;
}

LocoNet::AckReply LocoNet::ackReply(int& code) {
    if (!answerArrived_) {
        code = -1;
        return AckReply::Lost;
    }
    if (LN_Answer[0] == kOpcLongAck) {
        code = LN_Answer[2];
        return AckReply::LongAck;
    }
    LNCV_Antwort_dekodieren();
    code = 0;
    return AckReply::Reply;
}

// ---------------------------------------------------------------------------------------------------------
// LNCV

void LocoNet::LNCV_PXCT() {
    int px = 0;
    for (int k = 0; k <= 6; ++k) {
        if (LN_TxBuf[7 + k] & 0x80) px |= 1 << k;
        LN_TxBuf[7 + k] &= 0x7F;
    }
    LN_TxBuf[6] = px;
}

void LocoNet::LNCV_Antwort_dekodieren() {
    // The seven data bytes carry 7 bits each; bit 7 comes from byte 6. Decoding twice changes nothing.
    for (int k = 0; k <= 6; ++k)
        LN_Answer[7 + k] = (LN_Answer[7 + k] & 0x7F) | ((LN_Answer[6] & (1 << k)) ? 0x80 : 0);
}

// A lost answer gives flags -1 (no module sends it), so the LNCV window shows "Err" and "-1" instead of the
// previous reply; the value stays as it was. The end request awaits no answer: its outputs stay as they were
// (decoding the old buffer again would also add bit 7 twice).
bool LocoNet::LNCV_Anfrage(int article, int lncv, int& value, int& flags) {
    if (nestedExchange()) return false;
    fillLncv(*this, 0x21, article, lncv, value, flags);
    int anslen = flags == 0x40 ? 0 : 1;
    const bool ok = SendLN_Ack(anslen, kTimeout);
    if (anslen == 0) return ok;
    if (ackReply(flags) == AckReply::Reply) value = LN_Answer[11] + 256 * LN_Answer[12];
    return ok;
}

// A lost acknowledge gives ack -1: not 127, so the window shows "Err" and "-1".
bool LocoNet::LNCV_schreiben(int article, int lncv, int value, int& ack) {
    if (nestedExchange()) return false;
    fillLncv(*this, 0x20, article, lncv, value, 0);
    const bool ok = SendLN(13, 4, kLncvWriteTimeout);
    ack = answerArrived_ ? LN_Answer[2] : -1;
    return ok;
}
