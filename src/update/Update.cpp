#include "update/Update.h"

#include "app/MainWin.h"
#include "app/Program.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "link/ProjectKeys.h"
#include "link/TesterJob.h"
#include "platform/TextFile.h"
#include "platform/VbText.h"
#include "update/Decoder.h"
#include "update/DecoderInfo.h"
#include "update/FlashLayout.h"
#include "update/WaitWin.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <optional>

const QString Update::AppKey = QStringLiteral("Morventa2UpdateFile");
const QString Update::BootKey = QStringLiteral("Morventa2UpdateBootFile");

namespace {

const QString kRecord = QStringLiteral("Conf\\lastupdate.inf");
const QString kFehler = QStringLiteral("Fehler");
const QString kDecoderUpdate = QStringLiteral("Decoder-Update");
const QString kRescueAgain = QStringLiteral(" Die Rettung wird beim nächsten Lesen des Decoders wieder angeboten.");
const QString kOwnBlockUnread =
    QStringLiteral("Die Kenndaten des Decoders (Typ, Seriennummer, Herstelldatum) konnten nicht gelesen werden!\n"
                   "Der Decoder wurde nicht verändert.");

// An update file is at most about 60 KB; anything far larger is not one.
constexpr qint64 kMaxIduBytes = Decoder::MaxUpdateFileBytes;
constexpr int kImageEnd = 65535;  // last flash address

bool step(Program& prg, int command, int parameter, int required) {
    return prg.BootKom().Cmd_Schritt(command, parameter, required);
}

// A number of the update record as the program prints it: " 11 ", "-1 ".
QString printed(double v) {
    plat::PrintWriter p;
    p.item(v).line();
    return p.lines().value(0);
}

}  // namespace

Update::Update(Program& prg) : editorChanges_(prg), prg_(prg) {}

// ---- helpers ----------------------------------------------------------------------------------

void Update::show_wait(int Mode, const QString& Caption, const QString& Text) {
    auto& w = prg_.WaitWin();
    if (Mode == 1) {
        w.setCaption(Caption);
        w.WaitLbl.setCaption(Text);
        w.Show();
        animation(true);
    } else {
        animation(false);
        w.Hide();
    }
}

void Update::waitLabel(const QString& text) { prg_.WaitWin().WaitLbl.setCaption(text); }
QString Update::waitLabelText() const { return prg_.WaitWin().WaitLbl.Caption(); }
void Update::animation(bool on) { prg_.MainWin().TimerWait.setEnabled(on); }
void Update::showCV7(int version) { prg_.CVWin().CV7_Label->setCaption(QString::number(version)); }

// ---- update files -----------------------------------------------------------------------------

Update::IduLoad Update::load_idu_file(IduFields& Fields, QString& FileName) {
    auto& dec = prg_.Decoder();
    std::fill(FlashImage.begin(), FlashImage.begin() + kImageEnd + 1, 255);
    const auto refuse = [&Fields](IduLoad why) {
        Fields.fill(QString());
        return why;
    };

    if (FileName.isEmpty()) {
        // A cancel, like an empty name, is a file that does not exist: the user is told so.
        const std::optional<QString> chosen =
            prg_.dialogs().ChooseOpen(QStringLiteral("Load Idu-File"), QStringLiteral("IduFile |*.IDU"), QString());
        if (!chosen || chosen->isEmpty()) {
            prg_.MsgBox(QStringLiteral("Update File existiert nicht!"), plat::vbOKOnly, kFehler);
            return refuse(IduLoad::Cancelled);
        }
        FileName = *chosen;
    }

    if (dec.DecFlagCV12Bit5 == 2) {
        const QString text = QStringLiteral("            Velk ArtNr. nicht eindeutig!          \n"
                                            "          ja=MFX oder nein=DCC Decodertyp\n"
                                            "                abbrechen = kein Update  ");
        const int a = prg_.MsgBox(text, plat::vbYesNoCancel, QStringLiteral("Achtung"));
        if (a == plat::vbYes) FileName += QStringLiteral("mfx.idu");
        else if (a == plat::vbNo) FileName += QStringLiteral("dcc.idu");
        else return refuse(IduLoad::Cancelled);
    }

    const QFileInfo fi(FileName);
    if (!fi.exists() || !fi.isFile() || fi.size() == 0) {
        prg_.MsgBox(QStringLiteral("Update File existiert nicht!"), plat::vbOKOnly, kFehler);
        return refuse(IduLoad::Failed);
    }
    QByteArray bytes;
    if (!plat::ReadFileBytes(FileName, bytes, kMaxIduBytes)) {
        prg_.MsgBox(QStringLiteral("Update File nicht vorhanden oder fehlerhaft!"), plat::vbCritical, kFehler);
        return refuse(IduLoad::Failed);
    }
    return parseIdu(bytes, Fields) ? IduLoad::Loaded : refuse(IduLoad::Failed);
}

// Header, block count and data of an update file; every count and address is checked before it
// indexes the image. False after the box that says why.
bool Update::parseIdu(const QByteArray& bytes, IduFields& Fields) {
    const auto broken = [this] {
        prg_.MsgBox(QStringLiteral("Update File nicht vorhanden oder fehlerhaft!"), plat::vbCritical, kFehler);
        return false;
    };
    const qsizetype n = bytes.size();
    qsizetype pos = 0;

    // Five "~"-delimited fields; bytes between two fields belong to the next one.
    std::array<QByteArray, 6> raw;
    int index = 1;
    bool open = false;
    while (index < 6) {
        if (pos >= n) return broken();
        const char c = bytes[pos++];
        if (c == '~') {
            open = !open;
            if (!open) ++index;
        } else {
            raw[index] += c;
        }
    }
    // "###count###"
    QByteArray countText;
    while (!(countText.size() >= 4 && countText.endsWith("###"))) {
        if (pos >= n) return broken();
        countText += bytes[pos++];
    }
    int16_t count = 0;
    if (!plat::CIntChecked(plat::Val(plat::DecodeCp1252(countText.mid(3))), count)) return broken();

    IduFields f;
    for (int i = 1; i <= 5; ++i) f[i] = plat::DecodeCp1252(raw[i]);

    // The address ranges the data fills, both ends included.
    std::array<std::pair<int, int>, 2> ranges{};
    int rangeCount = 0;
    if (f[1] == AppKey) {
        if (!flashlayout::of_blocks(count)) {
            prg_.MsgBox(QStringLiteral("Blockanzahl falsch!"), plat::vbOKOnly, QStringLiteral("Fehler im IDU-File"));
            return false;
        }
        ranges[rangeCount++] = {0, count * 512};
    } else {
        // A boot image: its first block must leave room for 1025 bytes below the end of the flash.
        if (count < 0 || count * 512 + 1024 > kImageEnd) return broken();
        ranges[rangeCount++] = {count * 512, count * 512 + 1024};
        ranges[rangeCount++] = {64000, 64512};
    }
    qsizetype need = 0;
    for (int r = 0; r < rangeCount; ++r) need += ranges[r].second - ranges[r].first + 1;
    if (n - pos < need) return broken();

    for (int r = 0; r < rangeCount; ++r)
        for (int a = ranges[r].first; a <= ranges[r].second; ++a)
            FlashImage[a] = static_cast<std::uint8_t>(bytes[pos++]) ^ keys::IduKey[a % 16];
    Fields = f;
    prg_.Decoder().BlockAnzahl = count;
    return true;
}

bool Update::check_idu_fields(const IduFields& Fields, bool checkArtNr) {
    if (Fields[1].isEmpty()) return false;
    if (Fields[1] != AppKey) {
        prg_.MsgBox(QStringLiteral("Falsches Fileformat!"), plat::vbOKOnly, kDecoderUpdate);
        return false;
    }
    if (checkArtNr) {
        const qsizetype colon = Fields[2].indexOf(':');
        const double art = plat::Val(colon < 0 ? QString() : Fields[2].mid(colon + 1));
        if (art != static_cast<double>(prg_.Decoder().ArtNr)) {
            prg_.MsgBox(QStringLiteral("Diese Update ist nicht für den Decoder geeignet!"), plat::vbOKOnly,
                        kDecoderUpdate);
            return false;
        }
    }
    return true;
}

// ---- transfer -----------------------------------------------------------------------------------

bool Update::send_update_data(const QString& Caption, bool ownRecord) {
    TesterJob job(prg_);
    if (!job) return false;
    auto& dec = prg_.Decoder();
    auto& bk = prg_.BootKom();
    auto& cv = prg_.Formular().CVImage;
    show_wait(1, Caption, QString());
    const auto fail = [this] {
        show_wait(0, QString(), QString());
        return false;
    };

    const int blocks = dec.BlockAnzahl;
    if (blocks < 1 || blocks * 512 > kImageEnd + 1) {  // nothing the image could hold
        badBlockCount();
        return fail();
    }
    // The new version comes from the image; the decoder keeps its identification, serial number and
    // production time.
    const int last = flashlayout::of_image(blocks).imageCvBase;
    cv[7] = FlashImage[last + 7];
    for (int n = 261; n <= 272; ++n) FlashImage[last + n] = cv[n] & 0xFF;

    // The decoder may have restarted since it was read and left its bootloader: then it would answer no
    // erase. The write path must come from this bootloader before anything is erased.
    switch (dec.ensure_bootloader()) {
    case Decoder::BootReady::Ready: break;
    case Decoder::BootReady::Silent:
        return nothingErased(QStringLiteral("Der Bootloader des Decoders antwortet nicht!"), ownRecord);
    case Decoder::BootReady::VersionUnknown:
        return nothingErased(QStringLiteral("Die Version des Bootloaders konnte nicht gelesen werden!"), ownRecord);
    }
    // Only the decoder whose CV block the image carries: one changed since it was read is another.
    switch (dec.check_decoder_in_tester(cv)) {
    case Decoder::InTester::Meant: break;
    case Decoder::InTester::Another: return nothingErased(dec.another_decoder_sentence(cv), ownRecord);
    case Decoder::InTester::Unread:
        return nothingErased(QStringLiteral("Der CV-Block des Decoders im Tester konnte nicht gelesen werden!"),
                             ownRecord);
    }
    // From the first erase the decoder answers on, the old firmware is gone: every way out below says so
    // (transferBroken). Only a refused first erase did not happen; one without an answer may have.
    for (int b = 0; b < blocks; ++b) {
        const auto erase = bk.erase_step(b);
        if (erase.done()) continue;
        if (b > 0 || erase.erased == BootKom::Erased::Yes) return transferBroken();
        if (erase.erased == BootKom::Erased::No)
            return nothingErased(QStringLiteral("Der Decoder hat das Löschen nicht bestätigt!"), ownRecord);
        return transferBroken(true);
    }

    // Bootloaders below version 4: the mark block first, its image data after the rest.
    const bool oldBoot = flashlayout::needs_old_boot_mark(blocks, bk.bootVersion());
    constexpr int markBlock = flashlayout::kOldBootMarkBlock;
    std::array<int, 512> buf{};
    const auto writeFromImage = [&](int b) {
        for (int i = 0; i < 512; ++i) buf[i] = FlashImage[b * 512 + i];
        return bk.Block_schreiben(b, buf);
    };
    if (oldBoot) {
        buf = flashlayout::old_boot_mark();
        if (!bk.Block_schreiben(markBlock, buf)) return transferBroken();
    }
    if (!step(prg_, 9, 9, 9)) return transferBroken();

    for (int b = 1; b < blocks; ++b) {
        waitLabel(QString::number(plat::RoundHalfEven(b * 100.0 / blocks)) + QStringLiteral("%"));
        if (oldBoot && b == markBlock) continue;
        const auto first = FlashImage.begin() + b * 512;
        if (std::all_of(first, first + 512, [](int v) { return v == 255; })) continue;  // stays erased
        if (!writeFromImage(b)) return transferBroken();
    }
    if (oldBoot && !writeFromImage(markBlock)) return transferBroken();
    if (!writeFromImage(0)) return transferBroken();  // last: until it is written the decoder stays in its bootloader

    int x0 = 0, x1 = 0;
    for (int a = 0; a < blocks * 512; a += 2) {
        x0 ^= FlashImage[a];
        x1 ^= FlashImage[a + 1];
    }
    if (!step(prg_, 9, 9, 9) || !step(prg_, 1, x0, 1) || !step(prg_, 4, x1, 4)) return transferBroken();

    int reply = 0;
    if (!prg_.LocoNet().TX_Cmd(16, blocks - 1, reply)) {
        bk.LN_Fehler(BootKom::NotSent);
        return transferBroken();
    }
    if (reply == 0) {  // the decoder's flash does not hold the image
        prg_.MsgBox(QStringLiteral("Checksumme falsch!"), plat::vbOKOnly, kDecoderUpdate);
        return transferBroken();
    }
    if (reply < 0) {  // no answer: the check sum was never confirmed
        bk.LN_Fehler(BootKom::NoAck);
        return transferBroken();
    }
    show_wait(0, QString(), QString());
    return true;
}

bool Update::send_update_keeping_ids(const QString& Caption) {
    TesterJob job(prg_);
    if (!job) return false;
    auto& dec = prg_.Decoder();
    if (Decoder::cv_block_for(dec.BlockAnzahl) == 0) {
        badBlockCount();
        return false;
    }
    show_wait(1, Caption, QString());
    // Nothing here asked the decoder for its application: the read finds its bootloader by the search
    // alone, so the programming track leaves the decoder's CV block as it is.
    Decoder::SearchOnlyReentry searchOnly(dec);
    if (!take_fitting_cv_block(dec.BlockAnzahl)) return false;
    return send_update_data(Caption);
}

// Nothing told this window the decoder's flash size: only its CV block names it. The 32 KB decoders' CV
// block exists on both sizes (on a 64 KB decoder it holds firmware code), the 64 KB decoders' only on
// those; a block counts as the CV block only when it names a type of the list with that flash size.
bool Update::take_fitting_cv_block(int blocks) {
    auto& dec = prg_.Decoder();
    const int fileKb = flashlayout::of_image(blocks).kb;
    BlockArray own{};
    if (!read_own_block(own, flashlayout::k32.cvBlock(), QString())) return false;
    int decoderKb = dec.listed_flash_kb(own) == flashlayout::k32.kb ? flashlayout::k32.kb : 0;
    if (decoderKb == 0) {
        bool missing = false;
        if (!read_64k_cv_place(own, missing, QString())) return false;
        if (!missing && dec.listed_flash_kb(own) == flashlayout::k64.kb) decoderKb = flashlayout::k64.kb;
    }
    const auto refuse = [this](const QString& text, const QString& title) {
        show_wait(0, QString(), QString());
        prg_.MsgBox(text + QStringLiteral("\nDer Decoder wurde nicht verändert."), plat::vbCritical, title);
        return false;
    };
    if (decoderKb == 0)
        return refuse(QStringLiteral("Decodertyp unbekannt!\nDer CV-Block des Decoders nennt keinen Decodertyp der "
                                     "Decoderdatenbank, daher lässt sich nicht prüfen, ob die Update-Datei zur "
                                     "Flash-Größe des Decoders passt."),
                      kFehler);
    if (decoderKb != fileKb)
        return refuse(QStringLiteral("Die Update-Datei passt nicht zur Flash-Größe des Decoders!\nDie Datei ist für "
                                     "Decoder mit %1 KB Flash, der Decoder hat %2 KB.")
                          .arg(fileKb)
                          .arg(decoderKb),
                      kDecoderUpdate);
    prg_.Formular().CVImage = own;
    return true;
}

bool Update::read_own_block(BlockArray& own, int blockNr, const QString& note) {
    int result = 0;
    prg_.Decoder().read_boot_block(own, blockNr, result);
    if (result == 0) return true;
    ownBlockUnread(note);
    return false;
}

void Update::ownBlockUnread(const QString& note) {
    show_wait(0, QString(), QString());
    prg_.MsgBox(kOwnBlockUnread + note, plat::vbCritical, kFehler);
}

bool Update::read_64k_cv_place(BlockArray& block, bool& missing, const QString& note) {
    auto& dec = prg_.Decoder();
    int result = 0;
    dec.read_boot_block(block, flashlayout::k64.cvBlock(), result);
    // A 32 KB flash has no such block, so its read gets no answer either: only a bootloader that still
    // answers says that the block is missing rather than the line broken off.
    missing = result != 0 && dec.bootloader_answers();
    if (result == 0 || missing) return true;
    ownBlockUnread(note);
    return false;
}

bool Update::take_own_cv_block(int blockNr, const QString& note) {
    BlockArray own{};
    if (!read_own_block(own, blockNr, note)) return false;
    prg_.Formular().CVImage = own;
    return true;
}

void Update::badBlockCount() {
    prg_.MsgBox(QStringLiteral("Blockanzahl falsch!"), plat::vbOKOnly, kDecoderUpdate);
}

bool Update::rescue_follows() const {
    const auto rec = readRecord();
    if (!rec || (*rec)[0] == -1) return false;
    const auto& cv = prg_.Formular().CVImage;
    for (int n = 261; n <= 264; ++n)
        if ((*rec)[std::size_t(n - 261)] != cv[n]) return false;
    return true;
}

bool Update::transferBroken(bool perhaps) {
    show_wait(0, QString(), QString());
    const bool rescue = rescue_follows();
    QString text =
        perhaps ? QStringLiteral("Der Decoder hat das Löschen nicht beantwortet!\nDas Update wurde abgebrochen!\nDie "
                                 "bisherige Software des Decoders ist möglicherweise gelöscht. Dann hat der Decoder, bis "
                                 "ein Update vollständig übertragen ist, keine lauffähige Software: er fährt nicht und "
                                 "wird nicht erkannt.")
                : QStringLiteral("Das Update wurde abgebrochen!\nDie bisherige Software des Decoders ist gelöscht. Bis "
                                 "ein Update vollständig übertragen ist, hat der Decoder keine lauffähige Software: er "
                                 "fährt nicht und wird nicht erkannt.");
    if (!rescue)
        text += QStringLiteral("\nLassen Sie den Decoder im Tester und übertragen Sie das Update erneut.");
    else if (perhaps)
        text += QStringLiteral("\nLassen Sie den Decoder im Tester: ist seine Software gelöscht, wird beim nächsten "
                               "Lesen im CV-Editor die Rettung angeboten.");
    else
        text += QStringLiteral("\nLassen Sie den Decoder im Tester: beim nächsten Lesen im CV-Editor wird die Rettung "
                               "angeboten.");
    prg_.MsgBox(text, plat::vbCritical, kDecoderUpdate);
    return false;
}

bool Update::nothingErased(const QString& why, bool ownRecord) {
    show_wait(0, QString(), QString());
    if (ownRecord) clear_lastupdate();  // nothing to rescue: a later failed read must not offer a re-flash
    prg_.MsgBox(why + QStringLiteral("\nDas Update wurde abgebrochen!\nDer Decoder wurde nicht verändert.") +
                    (rescue_follows() ? QStringLiteral("\n") + kRescueAgain.trimmed() : QString()),
                plat::vbCritical, kDecoderUpdate);
    return false;
}

// ---- the update record --------------------------------------------------------------------------

bool Update::writeRecord(const QStringList& lines) {
    return plat::WriteLinesAtomic(prg_.path(kRecord), lines);
}

bool Update::save_lastupdate() {
    auto& dec = prg_.Decoder();
    return writeRecord({printed(dec.CV261Wert), printed(dec.CV262Wert), printed(dec.CV263Wert),
                        printed(dec.CV264Wert), printed(dec.ArtNr), printed(prg_.Formular().CVImage[7])});
}

bool Update::record_update_start() {
    if (save_lastupdate()) return true;
    prg_.NotWrittenBox(prg_.path(kRecord), QStringLiteral("Ohne diese Datei ließe sich ein abgebrochenes Update nicht "
                                                          "retten. Das Update wird nicht gestartet."));
    return false;
}

bool Update::clear_lastupdate() {
    return writeRecord({printed(-1), printed(0), printed(0), printed(0), printed(0), printed(0)});
}

void Update::load_lastupdate() {
    auto& dec = prg_.Decoder();
    auto& cv7 = prg_.Formular().CVImage[7];
    // The record's life starts cleared: a record that is missing or cannot be read whole names no
    // update, so nothing is offered for rescue.
    dec.CV261Wert = -1;
    dec.CV262Wert = dec.CV263Wert = dec.CV264Wert = 0;
    dec.ArtNr = 0;
    cv7 = 0;

    const auto v = readRecord();
    if (!v) return;
    dec.CV261Wert = static_cast<int>((*v)[0]);
    dec.CV262Wert = static_cast<int>((*v)[1]);
    dec.CV263Wert = static_cast<int>((*v)[2]);
    dec.CV264Wert = static_cast<int>((*v)[3]);
    dec.ArtNr = (*v)[4];
    cv7 = static_cast<int>((*v)[5]);
}

std::optional<std::array<double, 6>> Update::readRecord() const {
    plat::ItemReader r;
    if (!r.open(prg_.path(kRecord), 4096)) return std::nullopt;
    const auto next = [&r](double lo, double hi, double& out) {
        QString item;
        if (!r.Input(item)) return false;
        double v = 0;  // an empty line is a value never set: 0
        if (!item.trimmed().isEmpty() && !plat::ParseLeadingNumber(item, v)) return false;
        if (!(v >= lo && v <= hi) || v != std::floor(v)) return false;
        out = v;
        return true;
    };
    std::array<double, 6> v{};
    const std::array<std::pair<double, double>, 6> ranges = {
        {{-1, 255}, {-1, 255}, {-1, 255}, {-1, 255}, {0, 99999999}, {0, 255}}};
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!next(ranges[i].first, ranges[i].second, v[i])) return std::nullopt;
    return v;
}

// ---- rescue -------------------------------------------------------------------------------------

void Update::rescueEnding(bool clearRecord) {
    show_wait(0, QString(), QString());
    editorChanges_.say_lost();
    prg_.CVWin().back_to_main();
    prg_.MainWin().power_on_and_stop();
    if (clearRecord) clear_lastupdate();
}

bool Update::rescue_update() {
    TesterJob job(prg_);
    if (!job) return true;
    auto& dec = prg_.Decoder();
    auto& cv = prg_.Formular().CVImage;

    load_lastupdate();
    if (dec.CV261Wert == -1) return false;
    editorChanges_.note();

    const QString question = QStringLiteral("Soll versucht werden den Decoder Art.Nr. ") + plat::Str(dec.ArtNr) +
                             QStringLiteral("\n") + QStringLiteral(" mit der Software-Version ") +
                             plat::Str(cv[7]) + QStringLiteral(" zu retten?");
    if (!prg_.AskAgainAtTester(question, plat::vbYesNo, QStringLiteral("Update gescheitert?"))) {
        rescueEnding(true);
        return true;
    }

    // Until the transfer is through the decoder has no application to answer the programming track: a
    // block transfer that must enter the bootloader again finds it the way this rescue does.
    std::optional<Decoder::SearchOnlyReentry> noApplication(std::in_place, dec);
    const Decoder::UserNaming naming(dec);
    double version = 0;
    if (!rescue_find_decoder(version)) return true;
    bool whole = false;
    if (!rescue_transfer(whole)) return true;
    noApplication.reset();  // the decoder has its application again and answers the programming track
    rescue_write_cv_block(whole, version);
    return true;
}

bool Update::rescue_find_decoder(double& version) {
    auto& dec = prg_.Decoder();
    auto& ln = prg_.LocoNet();
    auto& bk = prg_.BootKom();

    // A power cycle resets the decoder; without an application it stays in its bootloader.
    ln.Gleis_Schalten(1);
    bk.Warte(0.5);
    ln.Gleis_Schalten(0);
    show_wait(1, QStringLiteral("Bootloader starten"), QString());

    bool found = dec.search_bootloader(1, [this](int, int) { waitLabel(waitLabelText() + QStringLiteral("#")); });
    // A decoder whose firmware came through but whose CV block did not runs its application after the
    // power cycle: it answers the programming track and enters its bootloader when asked. Only the
    // recorded decoder is asked: another one's firmware would be overwritten.
    if (!found && !dec.search_found_tester_gone()) {
        const RunningType running = running_type();
        if (running != RunningType::Recorded) {
            if (running == RunningType::Other) notTheRecordedDecoder();
            else rescueRefused(QStringLiteral("Der Decoder im Tester antwortet auf dem Programmiergleis, nennt aber "
                                              "seinen Decodertyp nicht (CV261 bis CV264)!"));
            rescueEnding(false);
            return false;
        }
        found = dec.request_and_search_bootloader();
    }
    if (!found) {
        prg_.MsgBox(QStringLiteral("Bootloader konnte nicht gestartet werden!"), plat::vbCritical, kFehler);
        rescueEnding(false);  // the decoder still has no firmware: keep the record
        return false;
    }
    int reply = 0;
    for (int i = 1; i <= 10; ++i) ln.TX_Cmd(9, i, reply);
    waitLabel(QStringLiteral("BootVer:") + plat::Str(bk.BootVersion_lesen() & 127));

    int index = 0;
    dec.find_decoder_record(index, dec.CV261Wert, dec.CV262Wert, dec.CV263Wert, dec.CV264Wert);
    dec.DecIndex = index;
    const auto field = [&dec, index](int f) { return dec.DecTab[index][f]; };
    dec.ArtNr = plat::Val(field(2));
    if (!dec.take_flash_size(field(3))) {
        prg_.MsgBox(QStringLiteral("Daten in Decoderdatenbank falsch!"), plat::vbOKOnly, kFehler);
        rescueEnding(true);  // nothing this record could restore
        return false;
    }
    // Whether the file name is a stem that needs its variant comes from this record: the failed read
    // before the rescue set nothing, so the flag still belongs to whatever decoder was read before.
    dec.take_variant_flag(field(7));
    // Only a plain name in Conf: a name with a path would reach outside it.
    dec.UpdateFileName = Decoder::is_plain_file_name(field(15)) ? field(15) : QString();

    version = plat::Val(field(4));
    if (!prg_.AskAgainAtTester(QStringLiteral("Soll die Software-Version") + plat::Str(version) +
                                   QStringLiteral(" geladen werden?"),
                               plat::vbYesNo)) {
        rescueEnding(true);
        return false;
    }
    return true;
}

bool Update::rescue_transfer(bool& whole) {
    auto& dec = prg_.Decoder();
    IduFields fields;
    QString fileName = prg_.path(QStringLiteral("Conf\\") + dec.UpdateFileName);
    const bool loaded = load_idu_file(fields, fileName) == IduLoad::Loaded &&
                        check_idu_fields(fields, !prg_.Formular().SkipArtCheck);
    // The transfer copies the decoder's identification, serial number and production time from the CV
    // image: without them nothing is erased.
    if (!loaded || !rescue_own_block(whole) || !send_update_data(QStringLiteral("Update laden"))) {
        rescueEnding(false);
        return false;
    }
    return true;
}

bool Update::rescue_own_block(bool& whole) {
    auto& dec = prg_.Decoder();
    auto& cv = prg_.Formular().CVImage;
    // The failed read before the rescue left nothing of this decoder in the image: read its own block.
    BlockArray own{};
    if (!read_own_block(own, dec.CVBlockNr[1], kRescueAgain)) return false;
    whole = dec.record_of_cv_block(own) == dec.DecIndex;
    if (whole) {
        cv = own;
        return true;
    }
    // Where the recorded type keeps its CV block this decoder holds another type's block, or firmware: it
    // is not the recorded decoder.
    if (!Decoder::is_emptied_cv_block(own)) {
        notTheRecordedDecoder();
        return false;
    }
    if (!rescue_flash_fits()) return false;
    // An emptied block: the values a failed write kept of a decoder of this type, the one the user names.
    for (const KeptCvStore::Block& kept : dec.kept().blocks()) {
        if (kept.record != dec.DecIndex) continue;
        if (ask_kept_block(kept, QStringLiteral("Ist dies der Decoder im Tester, und sollen diese Werte nach dem "
                                                "Update in seinen CV-Block geschrieben werden?"))) {
            cv = kept.cv;
            dec.name_decoder(cv);
            return true;
        }
    }
    // Nothing kept: the firmware's own CV table, with the recorded type and whatever the block holds of the
    // serial number and production time.
    const int base = flashlayout::of_image(dec.BlockAnzahl).imageCvBase;
    for (int n = 1; n <= 512; ++n) cv[n] = n >= 265 && n <= 272 ? own[n] : FlashImage[base + n];
    restore_recorded_type(cv);
    dec.name_decoder(cv);  // the user asked to rescue a decoder of this type
    sayFirmwareValues();
    return true;
}

void Update::rescue_write_cv_block(bool whole, double version) {
    auto& dec = prg_.Decoder();
    auto& cv = prg_.Formular().CVImage;
    // The transfer left the CV block as it was; read it again where it can be. A block that does not name
    // the recorded type replaces nothing: the one chosen before the transfer is written.
    BlockArray fresh{};
    int result = 0;
    dec.read_boot_block(fresh, dec.CVBlockNr[1], result);
    if (result == 0) {
        whole = dec.record_of_cv_block(fresh) == dec.DecIndex;
        if (whole) cv = fresh;
    }
    cv[7] = std::clamp(plat::CInt(version), 0, 255);
    showCV7(cv[7]);
    editorChanges_.apply(cv);
    // The image stays in memory: the write is tried again as often as the user asks, and while the block
    // is not whole the record stays pending (and the block kept on disk) so the next read offers this
    // rescue again.
    for (;;) {
        const Decoder::BlockState state = dec.write_cv_block(cv);
        if (state == Decoder::BlockState::New) {
            editorChanges_.written();
            return rescueEnding(true);
        }
        const bool empty = !whole || state == Decoder::BlockState::Empty;
        if (!prg_.AskAgainAtTester(cvBlockNotWritten(empty), plat::vbYesNo | plat::vbCritical, kFehler))
            return rescueEnding(!empty);
    }
}

bool Update::restore_recorded_type(BlockArray& cv) {
    auto& dec = prg_.Decoder();
    if (dec.record_of_cv_block(cv) == dec.DecIndex) return false;
    cv[261] = dec.CV261Wert;
    cv[262] = dec.CV262Wert;
    cv[263] = dec.CV263Wert;
    cv[264] = dec.CV264Wert;
    return true;
}

void Update::sayFirmwareValues() {
    prg_.MsgBox(QStringLiteral("Der CV-Block des Decoders enthält keine Kenndaten dieses Decoders, und keine Werte "
                               "von ihm sind gespeichert!\nDer Decodertyp wird aus dem gemerkten Update "
                               "wiederhergestellt. Adresse und alle Einstellungen erhalten die Werte der Software; "
                               "Seriennummer und Herstelldatum konnten nicht erhalten werden."),
                plat::vbOKOnly | plat::vbExclamation, kDecoderUpdate);
}

Update::RunningType Update::running_type() {
    auto& dec = prg_.Decoder();
    int status = 0;
    const auto ids = dec.read_type_ids(&status);
    // "keine Antwort" (nothing came, or the decoder did not answer) and "keine Lok": no application runs,
    // and the CV block check after the search guards. Any other error came from a decoder that is there.
    if (!ids) return status == 2 || status == 4 ? RunningType::Recorded : RunningType::Unnamed;
    const std::array<int, 4> recorded = {dec.CV261Wert, dec.CV262Wert, dec.CV263Wert, dec.CV264Wert};
    return *ids == recorded || *ids == std::array<int, 4>{255, 255, 255, 255} ? RunningType::Recorded
                                                                              : RunningType::Other;
}

void Update::rescueRefused(const QString& why) {
    show_wait(0, QString(), QString());
    prg_.MsgBox(why + QStringLiteral("\nDer Decoder wurde nicht verändert. Die Rettung wird beim nächsten Lesen des "
                                     "Decoders Art.Nr. ") +
                    plat::Str(prg_.Decoder().ArtNr) + QStringLiteral(" im CV-Editor wieder angeboten."),
                plat::vbCritical, kDecoderUpdate);
}

void Update::notTheRecordedDecoder() {
    rescueRefused(QStringLiteral("Der Decoder im Tester ist nicht der Decoder Art.Nr. ") +
                  plat::Str(prg_.Decoder().ArtNr) + QStringLiteral(" des abgebrochenen Updates!"));
}

bool Update::rescue_flash_fits() {
    auto& dec = prg_.Decoder();
    BlockArray other{};
    bool another = false;
    if (dec.DecFlag64k) {
        // The 32 KB decoders' CV block place exists on both sizes: a block there of a listed 32 KB type.
        int result = 0;
        dec.read_boot_block(other, flashlayout::k32.cvBlock(), result);
        if (result != 0) {
            ownBlockUnread(kRescueAgain);
            return false;
        }
        another = dec.listed_flash_kb(other) == flashlayout::k32.kb;
    } else {
        // A flash that has block 117 at all is no 32 KB flash.
        bool missing = false;
        if (!read_64k_cv_place(other, missing, kRescueAgain)) return false;
        another = !missing;
    }
    if (another) notTheRecordedDecoder();
    return !another;
}

bool Update::ask_kept_block(const KeptCvStore::Block& kept, const QString& question) {
    const QString text = QStringLiteral("Der CV-Block des Decoders ") + prg_.Decoder().decoder_words(kept.cv) +
                         QStringLiteral(" ist nach einem misslungenen Schreiben leer; seine Werte sind gespeichert.\n") +
                         question;
    return prg_.AskAgainAtTester(text, plat::vbYesNo | plat::vbQuestion | plat::vbDefaultButton2,
                                 QStringLiteral("CV-Block zurückschreiben?"));
}

void Update::offer_kept_cv_block() {
    TesterJob job(prg_);
    if (!job) return;
    auto& dec = prg_.Decoder();
    // Only a decoder whose CV261..CV264 read as 255 may be one whose block a failed write emptied.
    if (!dec.identification_found_no_type()) return;
    // A decoder refused as not the one named may be the one of a later block.
    for (const KeptCvStore::Block& kept : dec.kept().blocks()) {
        if (ask_kept_block(kept, QStringLiteral("Ist dies der Decoder im Tester, und soll sein CV-Block jetzt "
                                                "geschrieben werden?")) &&
            write_kept_cv_block(kept))
            return;
    }
}

bool Update::write_kept_cv_block(const KeptCvStore::Block& kept) {
    auto& dec = prg_.Decoder();
    // The firmware is whole: the application enters its bootloader when asked.
    show_wait(1, QStringLiteral("CV-Block zurückschreiben"), QString());
    const bool found = dec.request_and_search_bootloader();
    show_wait(0, QString(), QString());
    if (!found) {
        prg_.MsgBox(QStringLiteral("Bootloader konnte nicht gestartet werden!\nDer CV-Block bleibt gespeichert und "
                                   "wird beim nächsten Lesen des Decoders wieder angeboten."),
                    plat::vbCritical, kFehler);
        return true;
    }
    // The block write takes its path by the bootloader's version, which a failed identification never read.
    dec.take_boot_version();
    dec.DecIndex = kept.record;
    dec.take_flash_size(dec.DecTab[kept.record][3]);  // blocks() checked it

    // Only into the emptied CV block of a decoder of that flash size: anything else there is another
    // decoder's data or firmware.
    BlockArray inTester{};
    int result = 0;
    dec.read_boot_block(inTester, kept.blockNr, result);
    if (result != 0 && !dec.bootloader_answers()) {
        prg_.MsgBox(QStringLiteral("Der CV-Block des Decoders im Tester konnte nicht gelesen werden!\nEs wurde nichts "
                                   "geschrieben. Der CV-Block bleibt gespeichert und wird beim nächsten Lesen des "
                                   "Decoders wieder angeboten."),
                    plat::vbCritical, kFehler);
        return true;
    }
    if (result != 0 || !Decoder::is_emptied_cv_block(inTester)) {
        prg_.MsgBox(QStringLiteral("Der Decoder im Tester ist nicht der Decoder ") + dec.decoder_words(kept.cv) +
                        QStringLiteral(": er hat keinen leeren CV-Block, wo dieser Decoder ihn hat.\nEs wurde nichts "
                                       "geschrieben, der Decoder wurde nicht verändert. Die Werte bleiben gespeichert."),
                    plat::vbCritical, kFehler);
        return false;
    }
    BlockArray cv = kept.cv;
    const Decoder::UserNaming naming(dec);
    dec.name_decoder(cv);
    const Decoder::BlockState state = dec.write_cv_block(cv);
    if (state == Decoder::BlockState::New)
        prg_.MsgBox(QStringLiteral("Der CV-Block wurde in den Decoder geschrieben.\nBeim nächsten Lesen wird der "
                                   "Decoder wieder erkannt."),
                    plat::vbOKOnly | plat::vbInformation, QStringLiteral("CV-Block zurückschreiben"));
    else
        prg_.MsgBox(dec.write_failure_text(state, Decoder::CvContent), plat::vbOKOnly | plat::vbCritical, kFehler);
    return true;
}

QString Update::cvBlockNotWritten(bool empty) {
    const auto state = empty ? Decoder::BlockState::Empty : Decoder::BlockState::Old;
    // What comes next is the rescue again (the record stays pending), not the offer of the kept values alone.
    QString text = prg_.Decoder().write_failure_text(state, Decoder::CvContent, false);
    text += QStringLiteral("\nDie neue Software ist im Decoder.");
    text += empty ? QStringLiteral("\nOhne erneutes Schreiben bleibt die Rettung vorgemerkt: beim nächsten Lesen des "
                                   "Decoders im CV-Editor wird sie wieder angeboten und schreibt den CV-Block.")
                  : QStringLiteral("\nDer Decoder behält seine Daten, meldet aber bis zum nächsten Schreiben die "
                                   "bisherige Software-Version.");
    return text + QStringLiteral("\nSoll der CV-Block erneut geschrieben werden?");
}
