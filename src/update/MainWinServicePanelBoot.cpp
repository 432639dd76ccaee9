// The service panel's tester commands: single bootloader steps, the test writes, programming, block
// read and erase. Each is one tester job.
#include "update/MainWinServicePanel.h"

#include "app/MainWin.h"
#include "app/Program.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "link/ProjectKeys.h"
#include "link/TesterJob.h"
#include "platform/TextFile.h"
#include "platform/VbText.h"
#include "update/Decoder.h"
#include "update/FlashLayout.h"
#include "update/Update.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// 128 blocks × 512 bytes = 65536 bytes, the size the image's indexes reach.
constexpr int kMaxBlocks = 128;  // the image holds 128 blocks of 512 bytes
// The one value above 255 that block_number accepts when `all` is set.
constexpr int kAllBlocks = 500;
// "Prog. Bootloader 64K": the three blocks of the 64 KB decoders' bootloader area.
constexpr int kFirstBootBlock = flashlayout::k64.bootBlock, kLastBootBlock = kFirstBootBlock + 2;

// The block's two lowest bits choose one of four keys: block 6 gives 6 & 3 = 2, BlockKey[2];
// blocks 2, 6, 10 … share it.
int blockKey(int block) { return keys::BlockKey[static_cast<std::size_t>(block & 3)]; }

// The blocks of the image that the loops walk; never beyond the image.
int imageBlocks(Program& prg) { return std::clamp(prg.Decoder().BlockAnzahl, 0, kMaxBlocks); }

}  // namespace

// ---- bootloader commands -------------------------------------------------------------------------

void MainWinServicePanel::JumpBootBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    // Marked before sending, so BootKom counts what follows, such as a version answer, as coming
    // from this entry.
    prg_.BootKom().bootloader_entered();
    int reply = 0;
    // The reply is not read; only a send that fails is reported.
    if (!prg_.LocoNet().TX_Cmd(20, 85, reply)) prg_.BootKom().LN_Fehler(BootKom::NotSent);
}

void MainWinServicePanel::Reset_But_Click() {
    TesterJob job(prg_);
    if (!job) return;
    prg_.BootKom().bootloader_entered();  // the decoder starts anew, in its bootloader or its application
    int reply = 0;
    if (!prg_.LocoNet().TX_Cmd(15, 0, reply)) prg_.BootKom().LN_Fehler(BootKom::NotSent);
}

void MainWinServicePanel::ACK_But_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int reply = 0;
    if (!prg_.LocoNet().TX_Cmd(9, 9, reply)) prg_.BootKom().LN_Fehler(BootKom::NotSent);
    // A send that fails leaves reply at 0, so the text says " kein ACK" after the error.
    win().AusgTxt->setText(reply == 9 ? QStringLiteral("ACK o.k.") : QStringLiteral(" kein ACK"));
}

void MainWinServicePanel::VerBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int reply = 0;
    if (!prg_.LocoNet().TX_Cmd(17, 0, reply)) prg_.BootKom().LN_Fehler(BootKom::NotSent);
    // After a failed send the text still shows, with reply 0.
    win().AusgTxt->setText(QStringLiteral("Version ") + plat::Str(reply));
}

void MainWinServicePanel::TestBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& mw = win();
    auto& ln = prg_.LocoNet();
    List->Clear();
    mw.AusgTxt->setText(QStringLiteral("Teste Übertragung"));
    bool error = false;
    // 256 rounds, each expecting its own value echoed: round 17 answered 17 gives "17 - 17 "; any
    // other answer adds " **ERR". A failed send is reported and the loop goes on.
    for (int i = 0; i <= 255; ++i) {
        int reply = 0;
        if (!ln.TX_Cmd(9, i, reply)) prg_.BootKom().LN_Fehler(BootKom::NotSent);
        QString line = plat::Str(i) + QStringLiteral(" - ") + plat::Str(reply) + u' ';
        if (reply != i) {
            line += QStringLiteral(" **ERR");
            error = true;
        }
        List->AddItem(line);
    }
    mw.AusgTxt->setText(error ? QStringLiteral("Übertragung mit Fehlern!") : QStringLiteral("Übertragung o.k."));
}

void MainWinServicePanel::ChkSumBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    const int blocks = imageBlocks(prg_);
    if (blocks == 0) return;  // no flash size: there is no last block to test
    const auto& image = prg_.Update().FlashImage;
    int x0 = 0, x1 = 0;
    // x0 collects the even bytes, x1 the odd ones: bytes 12 34 56 78 (hex) give x0 = 12 ^ 56 = 44
    // and x1 = 34 ^ 78 = 4C, shown as "4C44h", x1 first.
    for (int a = 0; a < blocks * 512; a += 2) {
        x0 ^= image[static_cast<std::size_t>(a)];
        x1 ^= image[static_cast<std::size_t>(a + 1)];
    }
    auto& bk = prg_.BootKom();
    // The three steps run in order; the first that fails ends the command.
    if (!bk.Cmd_Schritt(9, 9, 9) || !bk.Cmd_Schritt(1, x0, 1) || !bk.Cmd_Schritt(4, x1, 4)) return;
    int reply = 0;
    // The number of the image's last block goes with the request.
    if (!prg_.LocoNet().TX_Cmd(16, blocks - 1, reply)) {
        bk.LN_Fehler(BootKom::NotSent);
        return;
    }
    // Any answer but 255 or 0 leaves the output text as it was.
    if (reply == 255)
        win().AusgTxt->setText(QStringLiteral("Checksumme o.k.! (") + plat::hex_pad2(x1) + plat::hex_pad2(x0) +
                               QStringLiteral("h)"));
    else if (reply == 0)
        win().AusgTxt->setText(QStringLiteral("Checksumme falsch!"));
}

void MainWinServicePanel::WriteCvTx57But_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& mw = win();
    auto& ln = prg_.LocoNet();
    auto& bk = prg_.BootKom();
    // "-" first, so a status from an earlier try does not stand beside this one.
    mw.CVErrTxt->setText(QStringLiteral("-"));
    ln.Gleis_Schalten(1);
    int value = 170, status = 0;
    // The status is shown whatever the send did.
    if (!ln.write_cv_tx(800, value, 1, status)) bk.LN_Fehler(BootKom::NotSent);
    mw.CVErrTxt->setText(QString::number(status));
    // The shared search, from mode 1: a tester that is gone ends it early here too.
    int m = 1;
    // The callback keeps the last mode tried, which then picks the option below.
    const bool found = prg_.Decoder().search_bootloader(1, [&](int mode, int round) {
        m = mode;
        mw.AusgTxt->setText(QStringLiteral("Teste Polarität ") + QString::number(mode) + QStringLiteral(" : ") +
                            plat::Str(round));
    });
    mw.AusgTxt->setText(found ? QStringLiteral("-Bootloader aktiv-") : QStringLiteral("Err: Bootloader nicht erreicht!"));
    // Selecting the option runs its click, which sends the mode once more (within this job).
    OPModOpt->at(m == 1 ? 1 : 2).setValue(true);
    mw.update();
    bk.Warte(0.1);
}

void MainWinServicePanel::Command1_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto buffer = flashlayout::old_boot_mark();
    auto& bk = prg_.BootKom();
    bk.set_boot_version_by_hand(4);  // the below-5 path, for this and every later block write
    bk.Block_schreiben(flashlayout::kOldBootMarkBlock, buffer);
}

void MainWinServicePanel::WriteBlkBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int n = 0;
    if (!block_number(n, false)) return;
    const int key = blockKey(n);
    start_ = prg_.pump().now();
    std::array<int, 513> data{};
    for (std::size_t i = 0; i <= 512; ++i) {
        // Rnd() × 255 is rounded half to even before the key: 127.5 becomes 128, 126.5 becomes
        // 126. TestBlock keeps the unrounded value that ReadBlkBut_Click lists later.
        TestBlock[i] = prg_.random().Rnd() * 255.0;
        data[i] = plat::RoundHalfEven(TestBlock[i]) ^ key;
    }
    auto& bk = prg_.BootKom();
    auto& ln = prg_.LocoNet();
    if (!bk.Cmd_Schritt(9, 9, 9) || !bk.Cmd_Schritt(2, 2, 2)) return;
    int x = 0;
    // The checksum covers the 512 bytes as sent, already XORed with the key.
    for (std::size_t i = 0; i < 512; ++i) x ^= data[i];
    int reply = 0;
    if (!ln.TX_SendDat(5, data, 512, reply)) {
        bk.LN_Fehler(BootKom::NotSent);
        return;
    }
    List->Clear();
    List->AddItem(QStringLiteral(" Schreibe Block ") + BlNrTxt->Text() + QStringLiteral(" ChSum= ") + plat::Hex(x) +
                  QStringLiteral(" Antw.:= ") + plat::Hex(reply));
    // The write itself comes after the data, with the block number from the box.
    if (!ln.TX_Cmd(6, n, reply)) {
        bk.LN_Fehler(BootKom::NotSent);
        return;
    }
    List->AddItem(QStringLiteral(" Antwort auf Schreibbefehl: ") + plat::Str(reply));
    if (!ln.TX_Cmd(9, 0xAA, reply)) {
        bk.LN_Fehler(BootKom::NotSent);
        return;
    }
    List->AddItem(QStringLiteral(" Antwort auf '9 AA' : ") + plat::Str(reply));
    // start_ was set before the sync steps, so the time includes them.
    List->AddItem(QStringLiteral(" Schreibezeit: ") + plat::Format(elapsed(), 3));
}

// ---- block read, programming and erase -----------------------------------------------------------

void MainWinServicePanel::OPModOpt_Click(int index) {
    TesterJob job(prg_);
    if (!job) return;
    // The option's index is passed straight on as the mode.
    if (!prg_.LocoNet().Modus_Schalten(index)) prg_.BootKom().LN_Fehler(BootKom::NotSent);
}

void MainWinServicePanel::PrgBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& mw = win();
    auto& bk = prg_.BootKom();
    auto& ln = prg_.LocoNet();
    const auto& image = prg_.Update().FlashImage;
    // With no block count, only the sync runs and the time shows.
    const int blocks = imageBlocks(prg_);
    start_ = prg_.pump().now();
    if (!bk.Cmd_Schritt(9, 9, 9)) return;
    mw.HexFileTxt->setText(QStringLiteral("Blockanzahl: ") + QString::number(blocks));
    for (int b = 0; b < blocks; ++b) {
        mw.AusgTxt->setText(QStringLiteral("Prog. Block: ") + plat::Str(b));
        std::array<int, 513> buffer{};
        // Each byte is XORed with its block's key: block 5 uses BlockKey[1].
        for (int i = 0; i < 512; ++i) buffer[static_cast<std::size_t>(i)] = image[static_cast<std::size_t>(b * 512 + i)] ^ blockKey(b);
        // Four steps before every block's data; the first that fails ends programming, with the
        // blocks before it already written.
        if (!bk.Cmd_Schritt(1, 0, 1) || !bk.Cmd_Schritt(2, 2, 2) || !bk.Cmd_Schritt(3, 0, 3) || !bk.Cmd_Schritt(4, 0, 4))
            return;
        int reply = 0;
        if (!ln.TX_SendDat(5, buffer, 512, reply)) {
            bk.LN_Fehler(BootKom::NotSent);
            return;
        }
        // The data step must be answered with 5, echoing its command.
        if (reply != 5) {
            bk.LN_Fehler(BootKom::NoAck);
            return;
        }
        // Writes the block just sent; a failure stops before the next block.
        if (!bk.Cmd_Schritt(6, b, 6)) return;
    }
    mw.AusgTxt->setText(QStringLiteral("Prog. Zeit: ") + plat::Format(elapsed(), 1));
}

void MainWinServicePanel::Prog_boot_but_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& mw = win();
    auto& bk = prg_.BootKom();
    // A lost answer keeps the version read before; the bootloader's blocks are written by its path only when
    // this bootloader answered it.
    bk.read_boot_version();
    if (!bk.version_answered_since_entry()) {
        prg_.MsgBox(QStringLiteral("Die Version des Bootloaders konnte nicht gelesen werden!\nSeit der Bootloader "
                                   "gestartet wurde, hat er keine Version beantwortet, und ohne sie ist nicht bekannt, "
                                   "wie seine Blöcke zu schreiben sind. Es wurde kein Bootloader-Block gelöscht; der "
                                   "Decoder wurde nicht verändert."),
                    plat::vbCritical, QStringLiteral("Fehler"));
        return;
    }
    // Without a whole boot HEX file the bootloader blocks are never erased.
    if (!load_boot_hex()) return;
    // Shown for any failure after erasing may have begun, when the bootloader can no longer be
    // assumed whole.
    const auto lost = [this] {
        prg_.MsgBox(QStringLiteral("Der Bootloader wurde nicht vollständig geschrieben!\nSeine Blöcke %1 bis %2 sind "
                                   "möglicherweise gelöscht: dann startet der Bootloader nicht mehr, und der Decoder "
                                   "nimmt keine Updates mehr an.")
                        .arg(kFirstBootBlock)
                        .arg(kLastBootBlock),
                    plat::vbCritical, QStringLiteral("Fehler"));
    };
    for (int b = kFirstBootBlock; b <= kLastBootBlock; ++b) {
        const auto erase = bk.erase_step(b);
        // A block whose erase is done goes on to the next; any other result ends the command.
        if (erase.done()) continue;
        // Only a refusal of the first block is known to leave the bootloader untouched; later,
        // earlier blocks may already be erased.
        if (b == kFirstBootBlock && erase.erased == BootKom::Erased::No) {
            prg_.MsgBox(QStringLiteral("Der Decoder hat das Löschen nicht bestätigt!\nDer Bootloader wurde nicht "
                                       "verändert."),
                        plat::vbCritical, QStringLiteral("Fehler"));
            return;
        }
        return lost();
    }
    // Set after the erases, so the time shown counts only the writing.
    start_ = prg_.pump().now();
    if (!bk.Cmd_Schritt(9, 9, 9)) return lost();
    mw.HexFileTxt->setText(QStringLiteral("Bootloader neu programmieren!"));
    const auto& image = prg_.Update().FlashImage;
    for (int b = kFirstBootBlock; b <= kLastBootBlock; ++b) {
        mw.AusgTxt->setText(QStringLiteral("Prog. Block: ") + plat::Str(b));
        std::array<int, 512> buffer;
        // Copied unchanged from the image, without the key XOR that PrgBut_Click applies.
        for (int i = 0; i < 512; ++i) buffer[static_cast<std::size_t>(i)] = image[static_cast<std::size_t>(b * 512 + i)];
        if (!bk.Block_schreiben(b, buffer)) return lost();
    }
    mw.AusgTxt->setText(QStringLiteral("Prog. Zeit: ") + plat::Format(elapsed(), 1));
}

bool MainWinServicePanel::read_block(int block, BlockArray& buffer) {
    // Zeroed first, so a failed read leaves zeros, which ReadAllBut_Click then compares: every
    // non-zero byte of the image counts as an error.
    buffer.fill(0);
    auto& bk = prg_.BootKom();
    if (!bk.Cmd_Schritt(9, 9, 9)) return false;
    int reply = 0;
    // The sync has just gone through, so a block that does not come is a missing reply, not a line that
    // is down: it must not count towards the program's end.
    if (!prg_.LocoNet().TX_ReadBlock(11, buffer, block, reply) || reply != 11) {
        bk.LN_Fehler(BootKom::NoAck);
        return false;
    }
    return true;
}

void MainWinServicePanel::ReadAllBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& mw = win();
    const auto& image = prg_.Update().FlashImage;
    const int blocks = imageBlocks(prg_);
    start_ = prg_.pump().now();
    for (int b = 0; b < blocks; ++b) {
        mw.AusgTxt->setText(QStringLiteral("Lese Block: ") + QString::number(b));
        BlockArray buffer{};
        read_block(b, buffer);  // a failed read is compared all the same, as the buffer holds it
        int errors = 0;
        for (int k = 0; k < 512; ++k)
            if (image[static_cast<std::size_t>(b * 512 + k)] != buffer[static_cast<std::size_t>(k + 1)]) ++errors;
        // Each block with errors overwrites the text, so only the last one stays visible.
        if (errors != 0)
            mw.HexFileTxt->setText(QStringLiteral("Bl.: ") + QString::number(b) + u' ' + QString::number(errors) +
                                   QStringLiteral(" Fehler"));
    }
    mw.AusgTxt->setText(QStringLiteral("Lese-Zeit: ") + plat::Format(elapsed(), 1));
}

void MainWinServicePanel::ReadBlkBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int n = 0;
    if (!block_number(n, false)) return;
    BlockArray buffer{};
    start_ = prg_.pump().now();
    // A block that did not come is reported; the list and the dump keep the last block that did.
    if (!read_block(n, buffer)) return;
    List->Clear();
    // Measured before the list and dump are filled, so the time covers the read alone.
    const double took = elapsed();
    plat::PrintWriter file;
    // The dump opens with the block number, then one line per byte, index and hex value.
    file.item("Block= ").item(n).line();
    for (int k = 0; k < 512; ++k) {
        const QString byte = plat::Hex(buffer[static_cast<std::size_t>(k + 1)]);
        file.item(k).item(" - ").item(byte).line();
        // Beside each byte stands the rounded test value of the last "Schreibe Block", without its
        // key, whatever block that was.
        List->AddItem(plat::Str(k) + QStringLiteral(" - ") + byte + QStringLiteral(" - Buf= ") +
                      plat::Hex(plat::RoundHalfEven(TestBlock[static_cast<std::size_t>(k)])));
    }
    const QString dump = dump_dir() + QStringLiteral("/temp.txt");
    if (!plat::WriteLinesAtomic(dump, file.lines())) {
        // The previous block's dump would read as this one's.
        if (QFileInfo(dump).isFile()) QFile::remove(dump);
        win().AusgTxt->setText(Program::NotWrittenText());
        prg_.NotWrittenBox(dump);
        return;
    }
    win().AusgTxt->setText(QStringLiteral(" 512 Werte erhalten - Zeit: ") + plat::Str(took));
}

void MainWinServicePanel::ClrBlckBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    int n = 0;
    if (!block_number(n, true)) return;
    auto& ln = prg_.LocoNet();
    auto& bk = prg_.BootKom();
    int reply = 0;
    // A failed sync is reported, and the erase commands are sent all the same.
    if (!ln.TX_Cmd(9, 9, reply)) bk.LN_Fehler(BootKom::NotSent);
    if (n != kAllBlocks) {
        // A single block takes one erase command; its reply is not checked.
        if (!ln.TX_Cmd(10, n, reply)) bk.LN_Fehler(BootKom::NotSent);
        return;
    }
    // "500" erases the image's blocks 0 to BlockAnzahl − 1, clamped to 0..128; with no block count
    // none are erased.
    const int blocks = imageBlocks(prg_);
    for (int i = 0; i < blocks; ++i) {
        win().AusgTxt->setText(QStringLiteral("Lösche Block: ") + plat::Str(i));
        if (!ln.TX_Cmd(10, i, reply)) bk.LN_Fehler(BootKom::NotSent);
    }
}
