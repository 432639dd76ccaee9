#pragma once
// The tester link's message layer: framing, echo check and answer wait, the receive path with its
// status-message watcher, the tester's messages, its command/data channel and the LNCV messages.
#include "link/BlockArray.h"

#include <QString>
#include <array>
#include <functional>
#include <span>

class Program;

class LocoNet {
public:
    explicit LocoNet(Program& prg);

    // ---- link buffers (each entry one byte value 0..255) ----
    std::array<int, 65> LN_TxBuf{};
    std::array<int, 1025> LN_RxBuf{};
    int LN_RxCount = 0;
    std::array<int, 1025> LN_Answer{};
    // status watcher
    bool LN_StatusCollect = false;
    int LN_StatusCount = 0;
    std::array<int, 11> LN_StatusMsg{};
    // An unframed data phase runs: its echoes are data, never a status message (the tester sends none then).
    bool LN_DataPhase = false;

    void eraseTxBuf() { LN_TxBuf.fill(0); }

    // ---- exchange ----
    bool SendLN(int len, int anslen, double timeout);
    bool SendLN_Ack(int& anslen, double timeout);
    // An exchange is waiting for the tester (events handled now come from its pump).
    bool exchangeWaiting() const { return inExchange_; }
    // Exchanges refused because another one was waiting: each is a handler that ran without its tester
    // job. Counted in every build type, so tests see what the refusal hides from the user.
    int refusedExchanges() const { return refused_; }
    // The serial control's receive event: the link sets the port's onComm to it, and nothing else does.
    void MSComm_OnComm();
    // Each received byte, in order: status watcher, then LN_RxBuf. While an exchange waits, a whole status
    // message (E5 07 09 01 t v CHK) between two messages is kept out of LN_RxBuf: it is no part of the
    // echo or the answer.
    void receiveByte(int b);
    // The answer of the last exchange arrived whole, with a right checksum where it is a framed message.
    bool answerArrived() const { return answerArrived_; }
    // Exchanges started in this run; the number of the last one names it (a data phase belongs to its
    // announcement's).
    long exchanges() const { return exchanges_; }

    // ---- tester messages ----
    bool Gleis_Schalten(int x);
    // Track power switches sent since the start: the decoder may have restarted at each.
    long trackSwitches() const { return trackSwitches_; }
    bool Modus_Schalten(int x);
    bool StopGo_senden();
    bool read_cv_tx(int cv, int& value, int& status);
    bool write_cv_tx(int cv, int& value, int mode, int& status);
    bool Lok_Slot_anfordern(int& slot, int address);
    bool Lok_Speed_senden(int slot, int speed);
    bool Lok_DirF_senden(int slot, int direction, int f0, int f1, int f2, int f3, int f4);
    bool Lok_Snd_senden(int slot, int f5, int f6, int f7, int f8);
    bool Lok_F9F12_senden(int slot, int f9, int f10, int f11, int f12);
    bool Lok_FX_senden(int slot, int group, int bits);
    bool TX_Version_lesen();
    bool TX_Info_lesen();
    bool LokDatenFormat_lesen(int address, int& format1, int& format2, int& ack);
    bool LokDatenFormat_schreiben(int address, int& format1, int& format2, int& ack);
    QString TX_Version;
    // The main window's displays, set by MainWin: the status message (t, v), Richtung_anzeigen(direction),
    // Funktionen_anzeigen(dirf, snd).
    std::function<void(int, int)> onStatus;
    std::function<void(int)> Richtung_anzeigen;
    std::function<void(int, int)> Funktionen_anzeigen;
    // The port's state after the send path opened a failed port again (true: open), for the output box.
    std::function<void(bool)> onPortReopened;
    QString TX_Info;
    int Lok_Richtung = 0;

    // ---- command and data channel ----
    int TX_PXCT();
    // A missing answer gives reply -1 (never a required reply), not the previous exchange's reply.
    bool TX_Cmd(int command, int parameter, int& reply);
    bool TX_AckAbfrage(int n, int& reply);
    // Sends data[count-1] first, data[0] last.
    bool TX_SendDat(int dataCommand, std::span<const int> data, int count, int& reply);
    // Sends the file's first `count` bytes in file order; returns the status text.
    QString TX57SendDat(int dataCommand, const QString& fileName, long count, int& reply);
    bool TX_ReadBlock(int readCommand, BlockArray& data, int blockNr, int& reply);
    static const QString TX57_OK;  // success text of TX57SendDat

    // ---- LNCV ----
    void LNCV_PXCT();
    void LNCV_Antwort_dekodieren();
    bool LNCV_Anfrage(int article, int lncv, int& value, int& flags);
    bool LNCV_schreiben(int article, int lncv, int value, int& ack);

private:
    Program& prg_;
    bool inExchange_ = false;  // a nested exchange is a programming error
    int refused_ = 0;
    long exchanges_ = 0;
    long trackSwitches_ = 0;
    // Message framing of the receive path while an exchange waits: bytes left of the current message,
    // whether its next byte is its length, and a status message being held back.
    bool framing_ = false;
    bool rawAnswer_ = false;  // the answer after the echo is raw bytes (a block read): not framed
    int echoLen_ = 0;
    int msgLeft_ = 0;
    bool lenNext_ = false;
    std::array<int, 7> held_{};
    int heldCount_ = 0;
    void storeByte(int b);
    void frameByte(int b);
    void startFraming(int echoLen);
    friend class RawAnswer;
    // The last exchange copied a complete answer into LN_Answer (else LN_Answer is stale).
    bool answerArrived_ = false;
    // True (counted, and asserts in debug) when an exchange is already waiting: the caller must not touch
    // the buffers.
    bool nestedExchange();
    bool echoMatches(int len, double timeout);
    // The port is open for an exchange: a port that failed under the program is opened again on its
    // number (the tester may be back), once per tester job.
    bool portReady();
    // What came back for a request answered by a long acknowledge or a reply (LNCV, loco data format).
    enum class AckReply { Lost, LongAck, Reply };
    // Classifies the last SendLN_Ack's answer; `code` is -1 when lost, the acknowledge's code, or 0 for a
    // reply, whose data bytes are then decoded (bit 7 restored).
    AckReply ackReply(int& code);
    // Loco data format read (0x0D) or write (0x0C).
    bool lokDatenFormat(int code, int address, int& format1, int& format2, int& ack);
    bool writeFrame(int len);
    void decodeProgAnswer(int& value, int& status);
};
