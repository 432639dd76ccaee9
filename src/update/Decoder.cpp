// Identification of the maker's decoders and the bootloader block transfer.
#include "update/Decoder.h"

#include "app/Program.h"
#include "cveditor/CVWin.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "link/ProjectKeys.h"
#include "link/TesterJob.h"
#include "platform/VbText.h"

Decoder::Decoder(Program& prg) : prg_(prg) {}

namespace {

bool validBlock(int blockNr) { return blockNr >= 0 && blockNr <= 255; }

}  // namespace

QString Decoder::id_byte_text(int value) {
    const QString t = QString::number(value);
    if (t.isEmpty()) return QStringLiteral("00");
    if (t.size() == 1) return QLatin1Char('0') + t;
    return t.left(2);
}

void Decoder::find_decoder_record(int& Result, int ID261, int ID262, int ID263, int ID264) {
    Result = 0;
    const QString key = id_byte_text(ID264) + id_byte_text(ID263) + id_byte_text(ID262) + id_byte_text(ID261);
    const int n = std::clamp(DecAnzahl, 0, MaxRecords);
    for (int i = 1; i <= n; ++i) {
        if (DecTab[i][1] == key) {
            Result = i;
            return;
        }
    }
}

// One programming-track access of the identification. False (with Status set) when it failed: the
// caller returns. An access whose answer did not arrive is a failed access ("keine Antwort"), never
// the previous access's value.
bool Decoder::cv_access(bool write, int cv, int value, int mode, int& got, int& Status) {
    auto& ln = prg_.LocoNet();
    int status = 0;
    got = value;
    const bool sent = write ? ln.write_cv_tx(cv, got, mode, status) : ln.read_cv_tx(cv, got, status);
    const bool answered = ln.answerArrived();
    if (!sent) prg_.BootKom().LN_Fehler(0);
    if (!answered && status == 0) status = 2;
    if (status != 0) {
        prg_.BootKom().Prog_Fehler(status);
        Status = status;
        return false;
    }
    return true;
}

void Decoder::showComment(const QString& text) { prg_.CVWin().KomTxt->setText(text); }

void Decoder::find_decoder_type(int& Status) {
    TesterJob job(prg_);
    if (!job) {
        // The caller asks the token before it starts: reaching this is a programming error.
        Q_ASSERT_X(false, "find_decoder_type", "started while another tester job runs");
        Status = 10;
        return;
    }
    auto& ln = prg_.LocoNet();
    auto& bk = prg_.BootKom();
    int got = 0;

    if (ArtNr == 0) {
        if (!cv_access(true, 31, 0, 0, got, Status)) return;
        if (!cv_access(true, 32, 255, 0, got, Status)) return;
        int* const ids[4] = {&CV264Wert, &CV263Wert, &CV262Wert, &CV261Wert};
        for (int k = 0; k < 4; ++k) {
            if (!cv_access(false, 264 - k, 0, 0, got, Status)) return;
            *ids[k] = got;
        }
        find_decoder_record(DecIndex, CV261Wert, CV262Wert, CV263Wert, CV264Wert);
        if (DecIndex == 0) {
            prg_.MsgBox(QStringLiteral("Decodertyp unbekannt!\nDecoderdatenbank erneuern!"), plat::vbCritical,
                        QStringLiteral("Fehler"));
            Status = 99;
            return;
        }
    }

    // DecIndex may come from an earlier identification against a list loaded since: never index
    // past the table, and never start the bootloader for a record that is not there.
    if (DecIndex < 1 || DecIndex > std::min(DecAnzahl, MaxRecords)) {
        Status = 99;
        prg_.MsgBox(QStringLiteral("Daten in Decoderdatenbank falsch!"), plat::vbOKOnly, QStringLiteral("Fehler"));
        return;
    }

    // Bootloader request; CV800 goes with mode 1.
    if (!cv_access(true, 254, 17, 0, got, Status)) return;
    if (!cv_access(true, 255, 10, 0, got, Status)) return;
    if (!cv_access(true, 256, 58, 0, got, Status)) return;
    if (!cv_access(true, 800, 170, 1, got, Status)) return;

    const Fields& rec = DecTab[DecIndex];
    ArtNr = plat::Val(rec[2]);

    const double flash = plat::Val(rec[3]);
    if (flash == 32) {
        DecFlag64k = false;
        CVBlockNr = {0, 57, 58, 59, 60};
    } else if (flash == 64) {
        DecFlag64k = true;
        CVBlockNr = {0, 117, 118, 119, 120};
    } else {
        Status = 99;
        prg_.MsgBox(QStringLiteral("Daten in Decoderdatenbank falsch!"), plat::vbOKOnly, QStringLiteral("Fehler"));
        return;
    }
    BlockAnzahl = CVBlockNr[1];

    auto flag = [&](int field) { return plat::Val(rec[field]) != 0; };
    DecFlagAnalog = flag(5);
    DecFlagCV12Bit1 = flag(6);
    const double bit5 = plat::Val(rec[7]);
    if (bit5 == 0) DecFlagCV12Bit5 = 0;
    else if (bit5 == 1) DecFlagCV12Bit5 = 1;
    else if (bit5 == 2) DecFlagCV12Bit5 = 2;
    DecFlagFm1 = flag(8);
    DecFlagFm2 = flag(9);
    DecFlagFm3 = flag(10);
    DecFlagSusi = flag(11);
    DecFlagNoDrive = flag(12);
    DecFlagG = flag(13);

    showComment(rec[14]);
    UpdateFileName = rec[15];

    // Bootloader search: modes 2, 1, 2, ... at most 16 rounds.
    int round = 0, reply = 0, mode = 1;
    while (!(round > 15 || reply == 9)) {
        mode = (mode + 2) % 2 + 1;
        ln.Modus_Schalten(mode);
        ln.TX_Cmd(9, 9, reply);
        bk.Warte(0.1);
        ++round;
    }
    if (reply == 9) {
        Status = 0;
    } else {
        Status = 10;
        prg_.MsgBox(QStringLiteral("Bootloader konnte nicht aktiviert werden!"), plat::vbCritical,
                    QStringLiteral("Fehler"));
    }
    bk.Warte(0.1);
}

void Decoder::read_boot_block(BlockArray& Data, int BlockNr, int& Result) {
    TesterJob job(prg_);
    if (!job) {
        Result = 1;
        return;
    }
    auto& ln = prg_.LocoNet();
    auto& bk = prg_.BootKom();
    if (!validBlock(BlockNr)) {  // the block number travels as one byte
        Result = 1;
        return;
    }
    int reply = 0;
    if (!bk.Cmd_Schritt(9, 9, 9, reply)) {
        Result = 1;
        return;
    }
    if (!ln.TX_ReadBlock(11, Data, BlockNr, reply) || reply != 11) Result = 1;
}

void Decoder::write_boot_block(const BlockArray& Data, int BlockNr, int& Result) {
    TesterJob job(prg_);
    if (!job) {
        Result = 1;
        return;
    }
    auto& ln = prg_.LocoNet();
    auto& bk = prg_.BootKom();
    // A value outside a byte would reach the decoder as some other byte: refuse before erasing.
    bool bytesOk = validBlock(BlockNr);
    for (int i = 1; i <= 512 && bytesOk; ++i) bytesOk = Data[i] >= 0 && Data[i] <= 255;
    if (!bytesOk) {
        Result = 1;
        return;
    }

    int reply = 0;
    if (!bk.Cmd_Schritt(9, 9, 9, reply)) {
        Result = 1;
        return;
    }
    if (!ln.TX_Cmd(10, BlockNr, reply)) bk.LN_Fehler(0);
    if (reply != 10) {
        bk.LN_Fehler(1);
        Result = 1;
        return;
    }

    const int key = keys::BlockKey[BlockNr & 3];
    std::array<int, 513> buffer{};
    int sum = 0;
    for (int i = 0; i < 512; ++i) {
        buffer[i] = Data[i + 1] ^ key;
        sum ^= buffer[i];
    }

    auto step = [&](bool sent, bool replyOk, int wrongCode) {
        if (!sent) bk.LN_Fehler(0);
        else if (!replyOk) bk.LN_Fehler(wrongCode);
        if (sent && replyOk) return true;
        Result = 1;
        return false;
    };

    bool sent = ln.TX_Cmd(2, 2, reply);
    if (!step(sent, reply == 2, 1)) return;

    const std::span<const int> data(buffer.data(), 512);
    if (prg_.BootKom().bootVersion() < 5) {
        sent = ln.TX_SendDat(5, data, 512, reply);
        if (!step(sent, reply == 5, 1)) return;
        sent = ln.TX_Cmd(6, BlockNr, reply);
        if (!step(sent, reply == 6, 1)) return;
    } else {
        sent = ln.TX_SendDat(5, data, 512, reply);
        if (!step(sent, reply == sum, 3)) return;
        sent = ln.TX_Cmd(6, BlockNr, reply);
        if (!step(sent, reply == BlockNr, 3)) return;
        sent = ln.TX_Cmd(9, 0xAA, reply);
        if (!step(sent, reply == 1, 3)) return;
    }
    Result = 0;
}
