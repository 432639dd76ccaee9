// Identification of the maker's decoders and the bootloader block transfer.
#include "update/Decoder.h"

#include "app/Program.h"
#include "app/Start.h"
#include "cveditor/CVWin.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "link/ProjectKeys.h"
#include "link/TesterJob.h"
#include "platform/TextFile.h"
#include "platform/VbText.h"
#include "update/DecoderInfo.h"
#include "update/FlashLayout.h"
#include "update/Update.h"

#include <QFile>

Decoder::Decoder(Program& prg) : prg_(prg), kept_(prg, *this) {}

namespace {

bool validBlock(int blockNr) { return blockNr >= 0 && blockNr <= 255; }

// The blocks where a decoder of one of the flash sizes keeps its CV block.
bool cvPlace(int blockNr) { return blockNr == flashlayout::k32.cvBlock() || blockNr == flashlayout::k64.cvBlock(); }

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
// the previous access's value. Quiet: no box, nothing counted (the re-entry of a block transfer).
bool Decoder::cv_access(bool write, int cv, int value, int mode, int& got, int& Status, bool quiet, bool* wentOut) {
    auto& ln = prg_.LocoNet();
    int status = 0;
    got = value;
    const bool sent = write ? ln.write_cv_tx(cv, got, mode, status) : ln.read_cv_tx(cv, got, status);
    if (wentOut) *wentOut = sent;
    const bool answered = ln.answerArrived();
    if (!sent && !quiet) prg_.BootKom().LN_Fehler(BootKom::NotSent);
    if (!answered && status == 0) status = 2;
    if (status != 0) {
        if (!quiet) prg_.BootKom().Prog_Fehler(status);
        Status = status;
        return false;
    }
    return true;
}

bool Decoder::take_flash_size(const QString& field3) {
    const FlashLayout* layout = flashlayout::listed(field3);
    if (!layout) return false;
    DecFlag64k = layout->kb == flashlayout::k64.kb;
    CVBlockNr = layout->dataBlocks;
    BlockAnzahl = layout->blocks;
    return true;
}

int Decoder::cv_block_for(int blocks) {
    const FlashLayout* layout = flashlayout::of_blocks(blocks);
    return layout ? layout->cvBlock() : 0;
}

void Decoder::take_variant_flag(const QString& field7) {
    const double bit5 = plat::Val(field7);
    if (bit5 == 0 || bit5 == 1 || bit5 == 2) DecFlagCV12Bit5 = static_cast<int>(bit5);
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
    idsErased_ = false;

    if (ArtNr == 0) {
        // Each value as far as the reads came, as the procedure has always left them.
        std::array<int, 4> ids = {CV261Wert, CV262Wert, CV263Wert, CV264Wert};
        const bool read = read_ids(ids, Status, false);
        CV261Wert = ids[0];
        CV262Wert = ids[1];
        CV263Wert = ids[2];
        CV264Wert = ids[3];
        if (!read) return;
        idsErased_ = CV261Wert == 255 && CV262Wert == 255 && CV263Wert == 255 && CV264Wert == 255;
        find_decoder_record(DecIndex, CV261Wert, CV262Wert, CV263Wert, CV264Wert);
        if (DecIndex == 0) {
            prg_.MsgBox(unknown_type_text(), plat::vbCritical, QStringLiteral("Fehler"));
            Status = 99;
            return;
        }
        // Another decoder may be on the track: what was known of the last one's blocks is not its.
        emptyBlocks_.reset();
    }

    // DecIndex may come from an earlier identification against a list loaded since: never index
    // past the table, and never start the bootloader for a record that is not there.
    if (DecIndex < 1 || DecIndex > std::min(DecAnzahl, MaxRecords)) {
        Status = 99;
        prg_.MsgBox(QStringLiteral("Daten in Decoderdatenbank falsch!"), plat::vbOKOnly, QStringLiteral("Fehler"));
        return;
    }

    if (!request_bootloader(Status, false)) return;

    const Fields& rec = DecTab[DecIndex];
    ArtNr = plat::Val(rec[2]);

    if (!take_flash_size(rec[3])) {
        Status = 99;
        prg_.MsgBox(QStringLiteral("Daten in Decoderdatenbank falsch!"), plat::vbOKOnly, QStringLiteral("Fehler"));
        return;
    }

    auto flag = [&](int field) { return plat::Val(rec[field]) != 0; };
    DecFlagAnalog = flag(5);
    DecFlagCV12Bit1 = flag(6);
    take_variant_flag(rec[7]);
    DecFlagFm1 = flag(8);
    DecFlagFm2 = flag(9);
    DecFlagFm3 = flag(10);
    DecFlagSusi = flag(11);
    DecFlagNoDrive = flag(12);
    DecFlagG = flag(13);

    showComment(rec[14]);
    UpdateFileName = rec[15];

    if (search_bootloader(2)) {
        Status = 0;
    } else {
        Status = 10;
        prg_.MsgBox(QStringLiteral("Bootloader konnte nicht aktiviert werden!"), plat::vbCritical,
                    QStringLiteral("Fehler"));
    }
    prg_.BootKom().Warte(0.1);
}

bool Decoder::read_ids(std::array<int, 4>& ids, int& Status, bool quiet) {
    int got = 0;
    if (!cv_access(true, 31, 0, 0, got, Status, quiet) || !cv_access(true, 32, 255, 0, got, Status, quiet)) return false;
    for (int cv = 264; cv >= 261; --cv) {  // the highest first
        if (!cv_access(false, cv, 0, 0, got, Status, quiet)) return false;
        ids[static_cast<std::size_t>(cv - 261)] = got;
    }
    return true;
}

std::optional<std::array<int, 4>> Decoder::read_type_ids(int* status) {
    std::array<int, 4> ids{};
    int failed = 0;
    const bool read = read_ids(ids, failed, true);
    if (status) *status = failed;
    if (!read) return std::nullopt;
    return ids;
}

QString Decoder::unknown_type_text() const {
    // An erased CV block is no type: a newer list would not know it either.
    if (idsErased_)
        return QStringLiteral("Der CV-Block des Decoders ist leer (CV261 bis CV264 sind 255)!\nBis er neu geschrieben "
                              "ist, wird der Decoder nicht erkannt.");
    return QStringLiteral("Decodertyp unbekannt!\nDecoderdatenbank erneuern!");
}

// The decoder's firmware is asked to enter its bootloader; CV800 goes with mode 1.
bool Decoder::request_bootloader(int& Status, bool quiet, bool* reached) {
    inTester_.forget();  // the decoder asked restarts into its bootloader
    int got = 0;
    return cv_access(true, 254, 17, 0, got, Status, quiet, reached) && cv_access(true, 255, 10, 0, got, Status, quiet) &&
           cv_access(true, 256, 58, 0, got, Status, quiet) && cv_access(true, 800, 170, 1, got, Status, quiet);
}

bool Decoder::search_bootloader(int firstMode, const std::function<void(int, int)>& eachRound) {
    auto& ln = prg_.LocoNet();
    auto& bk = prg_.BootKom();
    int round = 0, reply = 0, silent = 0, mode = firstMode == 1 ? 1 : 2;
    searchGone_ = false;
    inTester_.forget();  // whatever bootloader answers may be another decoder's
    bk.bootloader_entered();
    while (!(round > 15 || reply == 9)) {
        ln.Modus_Schalten(mode);
        if (eachRound) eachRound(mode, round);
        ln.TX_Cmd(9, 9, reply);
        // The tester answers a sync even while no bootloader listens. One round without an answer is a
        // lost, dropped or late answer and is searched again; two in a row, or a port that is closed, mean
        // the tester itself is gone, and each further round would only wait out its time-out.
        silent = ln.answerArrived() ? 0 : silent + 1;
        if (silent >= 2 || !prg_.hasSerial() || !prg_.serial().portOpen()) {
            searchGone_ = true;
            return false;
        }
        bk.Warte(0.1);
        mode = 3 - mode;
        ++round;
    }
    return reply == 9;
}

bool Decoder::request_and_search_bootloader() {
    int status = 0;
    return request_bootloader(status, true) && search_bootloader(2);
}

int Decoder::record_of_cv_block(const BlockArray& cv) {
    int index = 0;
    find_decoder_record(index, cv[261], cv[262], cv[263], cv[264]);
    return index;
}

int Decoder::listed_flash_kb(const BlockArray& cv) {
    const int index = record_of_cv_block(cv);
    if (index == 0) return 0;
    const FlashLayout* layout = flashlayout::listed(DecTab[index][3]);
    return layout ? layout->kb : 0;
}

bool Decoder::take_boot_version() {
    return prg_.BootKom().read_boot_version() == BootKom::VersionRead::Answered;
}

Decoder::BootReady Decoder::ensure_bootloader() {
    using Read = BootKom::VersionRead;
    auto& bk = prg_.BootKom();
    Read read = bk.read_boot_version();
    // Answered 0: the decoder runs its application. No answer at all: a tester that is gone gets no re-entry.
    if (read == Read::NoBootloader) read = enter_bootloader_again() ? bk.read_boot_version() : Read::NoAnswer;
    if (read == Read::NoAnswer || read == Read::NoBootloader) return BootReady::Silent;
    return bk.version_answered_since_entry() ? BootReady::Ready : BootReady::VersionUnknown;
}

bool Decoder::reenter_bootloader() {
    // The decoder restarted: the bootloader entered now, not an earlier probe, picks the write path.
    if (!enter_bootloader_again()) return false;
    take_boot_version();
    return true;
}

bool Decoder::enter_bootloader_again() {
    if (searchOnly_) return search_bootloader(1);
    int status = 0;
    bool reached = false;
    const bool requested = request_bootloader(status, true, &reached);
    // The request sets CV254..CV256 in the decoder's CV block, so the CV block must be written again;
    // on a line that took nothing the CV block is as it was, and writing it again could only fail.
    if (reached) ++reentries_;
    // A decoder still in its bootloader cannot answer the request; when the tester answered, the search
    // finds the bootloader there.
    return (requested || prg_.LocoNet().answerArrived()) && search_bootloader(2);
}

// A decoder that restarted (the tester lost power, the track was switched) has left its bootloader:
// the tester still answers, but the bootloader takes no block. A write that broke off after its erase
// leaves the decoder without the block. Entering the bootloader again (as the identification does, or
// by the search alone for a decoder without an application) and trying once more lets the user's
// command succeed; what the second try cannot do is reported as the first would have been, with one
// box. A tester that answers nothing gets no second try.
Decoder::Try Decoder::block_transfer(const std::function<Try()>& once) {
    Try t = once();
    if (t.how == Try::Refused) {
        const bool erased = t.erased;
        if (reenter_bootloader()) {
            prg_.BootKom().Warte(0.1);
            t = once();
            t.erased = t.erased || erased;
        }
    }
    if (t.how == Try::Refused && t.box) prg_.BootKom().LN_Fehler(*t.box);
    return t;
}

// The sync that opens every block transfer. Refused: the tester answered, but not as the bootloader.
Decoder::Try Decoder::sync() {
    int reply = 0;
    if (!prg_.LocoNet().TX_Cmd(9, 9, reply)) {
        prg_.BootKom().LN_Fehler(BootKom::NotSent);
        return {Try::Failed};
    }
    if (reply == 9) return {Try::Done};
    if (prg_.LocoNet().answerArrived()) return {Try::Refused, BootKom::NoAck};
    prg_.BootKom().LN_Fehler(BootKom::NoAck);
    return {Try::Failed};
}

int Decoder::identify_and_read(const QString& Caption,
                               std::initializer_list<std::pair<BlockArray*, BlockContent>> blocks,
                               const BlockArray* held) {
    TesterJob job(prg_);  // the callers hold it: the whole sequence is their job
    if (!job) return 1;
    auto& upd = prg_.Update();
    upd.show_wait(1, Caption, QStringLiteral("Lade Daten"));
    prg_.Start().set_power(QStringLiteral("on"));
    int result = 0;
    find_decoder_type(result);
    for (const auto& [image, k] : blocks) {
        if (result != 0) break;
        if (k != CvContent) {
            read_boot_block(*image, CVBlockNr[k], result);
            continue;
        }
        // Into a copy: an emptied block (erased, perhaps with the bootloader request in CV254..CV256) must
        // not replace values the window holds.
        BlockArray read = *image;
        read_boot_block(read, CVBlockNr[k], result);
        // A reload whose decoder has no block where the window's has its CV block: another flash size.
        if (result != 0 && held && bootloader_answers()) result = OtherDecoder;
        if (result == 0 && record_of_cv_block(read) == 0)
            result = is_emptied_cv_block(read) ? EmptyCvBlock : OtherDecoder;
        if (result == 0 && held && !same_decoder(read, *held)) result = OtherDecoder;
        if (result == 0) {
            *image = read;
            inTester_.window_read(read);
        }
    }
    upd.show_wait(0, QString(), QString());
    if (result != 0) {
        prg_.Start().set_power(QStringLiteral("on"));
        const QString notTaken = QStringLiteral("\nEs wurden keine Werte aus dem Decoder übernommen.");
        QString text = QStringLiteral("CV's konnten nicht gelesen werden!");
        if (result == EmptyCvBlock)
            text = QStringLiteral("Der CV-Block des Decoders ist leer: er nennt keinen Decodertyp der "
                                  "Decoderdatenbank.") +
                   notTaken;
        else if (result == OtherDecoder)
            text = (held ? another_decoder_sentence(*held)
                         : QStringLiteral("Der CV-Block des Decoders nennt keinen Decodertyp der Decoderdatenbank.")) +
                   notTaken;
        prg_.MsgBox(text, plat::vbCritical, QStringLiteral("Fehler"));
    }
    return result;
}


Decoder::BlockState Decoder::write_cv_block(BlockArray& cv) {
    cv[254] = cv[255] = cv[256] = 255;
    const int blockNr = CVBlockNr[1];
    if (record_of_cv_block(cv) == 0) {
        prg_.MsgBox(QStringLiteral("Der CV-Block nennt in CV261 bis CV264 keinen Decodertyp der Decoderdatenbank "
                                   "und wird nicht geschrieben: der Decoder würde mit ihm nicht erkannt."),
                    plat::vbCritical, QStringLiteral("Fehler"));
        return block_empty(blockNr) ? BlockState::Empty : BlockState::Old;
    }
    return write_block(cv, blockNr);
}

bool Decoder::same_decoder(const BlockArray& a, const BlockArray& b) {
    for (int n = 261; n <= 268; ++n)  // type and serial number
        if (a[n] != b[n]) return false;
    return true;
}

bool Decoder::is_emptied_cv_block(const BlockArray& cv) {
    for (int n = 1; n <= 512; ++n) {
        if (n == 31 || n == 32 || (n >= 254 && n <= 256)) continue;
        if (cv[n] != 0xFF) return false;
    }
    return true;
}

QString Decoder::decoder_words(const BlockArray& cv) {
    const int record = record_of_cv_block(cv);
    const QString art = record == 0 ? QStringLiteral(" ?") : plat::Str(plat::Val(DecTab[record][2]));
    return QStringLiteral("Art.Nr. ") + art + QStringLiteral(" mit der Seriennummer ") + decoderinfo::serial_text(cv);
}

bool Decoder::bootloader_answers() {
    // Only a bootloader answers the version: a sync in mode 0 the tester answers itself.
    int version = 0;
    return prg_.LocoNet().TX_Cmd(17, 0, version) && version > 0;
}

namespace {
QString empty_block_text(Decoder::BlockContent block, bool cvKept) {
    switch (block) {
    case Decoder::CvContent:
        return QStringLiteral("Der CV-Block des Decoders ist jetzt leer! Bis er neu geschrieben ist, "
                              "wird der Decoder nicht erkannt.") +
               (cvKept ? QStringLiteral(" Seine Werte sind gespeichert: beim nächsten Lesen des Decoders im "
                                        "CV-Editor wird angeboten, sie zurückzuschreiben.")
                       : QString());
    case Decoder::NameContent: return QStringLiteral("Der Lokname im Decoder ist jetzt leer!");
    case Decoder::MappingContent: return QStringLiteral("Das Funktionsmapping im Decoder ist jetzt leer!");
    case Decoder::CurveContent:
        return QStringLiteral("Die Lichteffekt-Verläufe im Decoder sind jetzt leer! Bis sie neu geschrieben "
                              "sind, leuchten die Ausgänge mit Lichteffekt nicht wie eingestellt.");
    case Decoder::MacroContent:
        return QStringLiteral("Die Makros im Decoder sind jetzt leer! Bis sie neu übertragen sind, führt "
                              "der Decoder keine Abläufe aus.");
    default: return {};
    }
}

Decoder::EmptyBlocks emptied(Decoder::BlockState state, Decoder::BlockContent block) {
    if (state == Decoder::BlockState::Empty) return {block};
    return {};
}
}  // namespace

QString Decoder::write_failure_text(const EmptyBlocks& empty, bool sayOffer) {
    QString text = QStringLiteral("Die Daten konnten nicht zum Decoder übertragen werden.");
    const bool cvKept = sayOffer && empty.contains(CvContent) && cvTried_ && kept_.holds(*cvTried_);
    for (const BlockContent block : empty)
        if (const QString sentence = empty_block_text(block, cvKept); !sentence.isEmpty())
            text += QLatin1Char('\n') + sentence;
    return text;
}

QString Decoder::write_failure_text(BlockState state, BlockContent block, bool sayOffer) {
    return write_failure_text(emptied(state, block), sayOffer);
}

bool Decoder::close_anyway(const EmptyBlocks& empty, const QString& window) {
    QString text = write_failure_text(empty);
    // The question stands apart from the sentences about empty blocks.
    text += text.contains(QLatin1Char('\n')) ? QStringLiteral("\n") : QStringLiteral(" ");
    text += window + QStringLiteral(" trotzdem schließen?");
    // The closing goes to the tester again (track power on).
    return prg_.AskAgainAtTester(text, plat::vbYesNo | plat::vbCritical | plat::vbDefaultButton2,
                                 QStringLiteral("Fehler"));
}

bool Decoder::close_anyway(BlockState state, BlockContent block, const QString& window) {
    return close_anyway(emptied(state, block), window);
}

void Decoder::read_boot_block(BlockArray& Data, int BlockNr, int& Result) {
    TesterJob job(prg_);
    if (!job || !validBlock(BlockNr)) {  // the block number travels as one byte
        Result = 1;
        return;
    }
    const Try read = block_transfer([&]() -> Try {
        if (const Try t = sync(); t.how != Try::Done) return t;
        int reply = 0;
        // A block that does not come after an answered sync is one the bootloader did not give.
        if (!prg_.LocoNet().TX_ReadBlock(11, Data, BlockNr, reply) || reply != 11) return {Try::Refused};
        return {Try::Done};
    });
    if (read.how != Try::Done) {
        Result = 1;
        return;
    }
    if (cvPlace(BlockNr)) inTester_.learn(BlockNr, Data, link_now());
    // Data in the block: it is not empty (a block read as erased stays known as empty). The CV block holds
    // the decoder's data only when it names a listed type; erased, it may still hold the bootloader request.
    const auto n = static_cast<std::size_t>(BlockNr);
    if (is_cv_block(BlockNr)) {
        const bool data = record_of_cv_block(Data) != 0;
        // Firmware or an unlisted block there is another decoder's: it says nothing of this one's CV block.
        if (data || is_emptied_cv_block(Data)) emptyBlocks_.set(n, !data);
        if (data) kept_.forget(Data, BlockNr);
        return;
    }
    if (std::any_of(Data.begin() + 1, Data.end(), [](int v) { return v != 0xFF; })) emptyBlocks_.reset(n);
}

bool Decoder::block_empty(int BlockNr) const {
    return validBlock(BlockNr) && emptyBlocks_.test(static_cast<std::size_t>(BlockNr));
}

Decoder::BlockState Decoder::write_block(const BlockArray& Data, int BlockNr) {
    const BlockState s = transfer_block(Data, BlockNr);
    if (!validBlock(BlockNr)) return s;
    const auto n = static_cast<std::size_t>(BlockNr);
    if (s == BlockState::New) emptyBlocks_.reset(n);
    if (s == BlockState::Empty) emptyBlocks_.set(n);
    // A write that failed before its erase leaves what was there: nothing, after an earlier failed write.
    const BlockState left = emptyBlocks_.test(n) ? BlockState::Empty : s;
    if (is_cv_block(BlockNr)) mind_kept_cv_block(Data, BlockNr, left);
    return left;
}

void Decoder::mind_kept_cv_block(const BlockArray& cv, int blockNr, BlockState left) {
    cvTried_ = cv;
    // A block without a listed type could never be offered back.
    if (left == BlockState::Empty && record_of_cv_block(cv) != 0) kept_.keep(cv, blockNr);
    if (left == BlockState::New) kept_.forget(cv, blockNr);
}

Decoder::BlockState Decoder::transfer_block(const BlockArray& Data, int BlockNr) {
    TesterJob job(prg_);
    if (!job) return BlockState::Old;
    // A value outside a byte would reach the decoder as some other byte: refuse before erasing.
    bool bytesOk = validBlock(BlockNr);
    for (int i = 1; i <= 512 && bytesOk; ++i) bytesOk = Data[i] >= 0 && Data[i] <= 255;
    if (!bytesOk) return BlockState::Old;
    // The decoder the block is for: the CV block names it, any other block belongs to the read window's.
    const bool cvBlock = is_cv_block(BlockNr);
    const std::optional<BlockArray> meant = cvBlock ? std::optional(Data) : inTester_.window_decoder();
    if (!meant) return BlockState::Old;  // no window read a decoder: nothing says whose block this is
    const int key = keys::BlockKey[BlockNr & 3];
    std::array<int, 513> buffer{};
    int sum = 0;
    for (int i = 0; i < 512; ++i) {
        buffer[i] = Data[i + 1] ^ key;
        sum ^= buffer[i];
    }
    const Try t = block_transfer([&]() -> Try {
        const Try once = write_once(buffer, sum, BlockNr, *meant);
        // Known before a second try's read finds the block emptied: this write emptied it.
        if (once.erased && cvBlock) inTester_.emptied_by_write(Data);
        return once;
    });
    if (t.how == Try::Another) {
        prg_.MsgBox(another_decoder_sentence(*meant) +
                        QStringLiteral("\nEs wurde nichts geschrieben, der Decoder im Tester wurde nicht verändert."),
                    plat::vbCritical, QStringLiteral("Fehler"));
    } else if (cvBlock && (t.how == Try::Done || t.erased)) {
        // What the decoder now holds there is known without a read: this block, or an erased one.
        BlockArray held = Data;
        if (t.how != Try::Done) held.fill(0xFF);
        else inTester_.written_whole(Data);
        inTester_.learn(BlockNr, held, link_now());
    }
    if (t.how == Try::Done) return BlockState::New;
    return t.erased ? BlockState::Empty : BlockState::Old;
}

Decoder::Try Decoder::write_once(const std::array<int, 513>& buffer, int sum, int BlockNr, const BlockArray& meant) {
    auto& ln = prg_.LocoNet();
    auto& bk = prg_.BootKom();
    if (const Try t = sync(); t.how != Try::Done) return t;
    if (const Try t = meant_decoder_in_tester(meant); t.how != Try::Done) return t;

    if (const auto erase = bk.erase_block(BlockNr); erase.erased != BootKom::Erased::Yes) {
        const bool erased = erase.erased == BootKom::Erased::Perhaps;
        if (erase.answered) return {Try::Refused, BootKom::NoAck, erased};
        bk.LN_Fehler(BootKom::NoAck);
        return {Try::Failed, std::nullopt, erased};
    }

    // From here on the block is erased: a failure is tried again whole, its box shown once at the end.
    int reply = 0;
    Try failed{Try::Refused, std::nullopt, true};
    auto step = [&](bool went, bool replyOk, BootKom::LinkError wrongCode) {
        if (!went) failed.box = BootKom::NotSent;
        else if (!replyOk) failed.box = wrongCode;
        return went && replyOk;
    };
    bool sent = ln.TX_Cmd(2, 2, reply);
    if (!step(sent, reply == 2, BootKom::NoAck)) return failed;

    const std::span<const int> data(buffer.data(), 512);
    if (bk.bootVersion() < 5) {
        sent = ln.TX_SendDat(5, data, 512, reply);
        if (!step(sent, reply == 5, BootKom::NoAck)) return failed;
        sent = ln.TX_Cmd(6, BlockNr, reply);
        if (!step(sent, reply == 6, BootKom::NoAck)) return failed;
    } else {
        sent = ln.TX_SendDat(5, data, 512, reply);
        if (!step(sent, reply == sum, BootKom::DataFault)) return failed;
        sent = ln.TX_Cmd(6, BlockNr, reply);
        if (!step(sent, reply == BlockNr, BootKom::DataFault)) return failed;
        sent = ln.TX_Cmd(9, 0xAA, reply);
        if (!step(sent, reply == 1, BootKom::DataFault)) return failed;
    }
    return {Try::Done};
}

// ---- the decoder in the tester ------------------------------------------------------------------

DecoderInTester::Link Decoder::link_now() {
    return {prg_.LocoNet().trackSwitches(), prg_.hasSerial() ? prg_.serial().failures() : 0};
}

int Decoder::cv_place(const BlockArray& meant) {
    const int record = record_of_cv_block(meant);
    const FlashLayout* layout = record == 0 ? nullptr : flashlayout::listed(DecTab[record][3]);
    return layout ? layout->cvBlock() : CVBlockNr[1];
}

Decoder::Try Decoder::meant_decoder_in_tester(const BlockArray& meant) {
    const int place = cv_place(meant);
    if (!inTester_.knows(place, link_now())) {
        auto& ln = prg_.LocoNet();
        BlockArray cv{};
        int reply = 0;
        if (ln.TX_ReadBlock(11, cv, place, reply) && reply == 11) {
            inTester_.learn(place, cv, link_now());
        } else if (bootloader_answers()) {
            inTester_.learn(place, std::nullopt, link_now());
        } else {
            return {Try::Refused, BootKom::NoAck};
        }
    }
    if (inTester_.allows(meant)) return {Try::Done};
    inTester_.forget();
    return {Try::Another};
}

Decoder::InTester Decoder::check_decoder_in_tester(const BlockArray& meant) {
    TesterJob job(prg_);
    if (!job) return InTester::Unread;
    const Try t = block_transfer([&]() -> Try {
        if (!inTester_.knows(cv_place(meant), link_now()))
            if (const Try s = sync(); s.how != Try::Done) return s;
        return meant_decoder_in_tester(meant);
    });
    if (t.how == Try::Done) return InTester::Meant;
    return t.how == Try::Another ? InTester::Another : InTester::Unread;
}

QString Decoder::another_decoder_sentence(const BlockArray& meant) {
    return QStringLiteral("Der Decoder im Tester ist nicht der Decoder ") + decoder_words(meant) + QLatin1Char('!');
}
