#pragma once
// Shared fixture of the update tests: a program on the simulated tester with one decoder type per
// flash size in the type table, and helpers to make and place update files.
#include "support/IduMaker.h"
#include "support/IdentifiedDecoder.h"

#include "app/MainWin.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "update/Decoder.h"
#include "update/DecoderInfo.h"
#include "update/Update.h"
#include "update/WaitWin.h"

#include "platform/VbText.h"

#include <QFile>

namespace updtest {

// The simulated tester's decoders: key CV264..CV261, article numbers and versions of this test table.
struct Type {
    int kb;
    int ids[4];  // CV261..CV264
    const char* key;
    int artNr;
    int version;  // version the table (and the update file) offers
    const char* file;
};
inline const Type k64 = {64, {11, 22, 33, 44}, "44332211", 64101, 14, "KV64T_14.idu"};
inline const Type k32 = {32, {21, 22, 33, 44}, "44332221", 32101, 15, "KV32T_15.idu"};
inline const Type& typeFor(int kb) { return kb == 64 ? k64 : k32; }
inline int blocksFor(int kb) { return kb == 64 ? 117 : 57; }

// Blocks with data in the test images (plus the CV table block the image always carries); every other
// application block is erased, so the transfer must skip it.
inline std::vector<int> filledBlocks(int kb) {
    return kb == 64 ? std::vector<int>{0, 1, 2, 40, 62, 63, 100, 116} : std::vector<int>{0, 1, 2, 30, 56};
}

// Said after the sentence about an emptied CV block whose values the program kept on disk.
inline const QString kCvKept = " Seine Werte sind gespeichert: beim nächsten Lesen des Decoders im CV-Editor wird "
                               "angeboten, sie zurückzuschreiben.";

// The question that names the decoder of a kept CV block (its type of this table and serial number); ask
// says what a yes does.
inline const QString kAskWriteNow = "Ist dies der Decoder im Tester, und soll sein CV-Block jetzt geschrieben werden?";
inline const QString kAskWithUpdate =
    "Ist dies der Decoder im Tester, und sollen diese Werte nach dem Update in seinen CV-Block geschrieben werden?";
// A block of the simulated decoder (512 bytes) as the program holds it: element n is CV n.
inline BlockArray asCvs(const std::vector<std::uint8_t>& block) {
    BlockArray cv{};
    for (int n = 1; n <= 512; ++n) cv[n] = block[std::size_t(n - 1)];
    return cv;
}

inline QString keptQuestion(const std::vector<std::uint8_t>& block, const QString& ask) {
    const BlockArray cv = asCvs(block);
    const Type& t = cv[261] == k32.ids[0] ? k32 : k64;
    return "Der CV-Block des Decoders Art.Nr.  " + QString::number(t.artNr) + " mit der Seriennummer " +
           decoderinfo::serial_text(cv) + " ist nach einem misslungenen Schreiben leer; seine Werte sind gespeichert.\n" +
           ask;
}

inline QByteArray clearedRecord() { return "-1 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n"; }

// A transfer that broke off after its first erase: the decoder has no firmware, and what to do then
// depends on whether the record is pending.
inline const QString kBroken = "Das Update wurde abgebrochen!\nDie bisherige Software des Decoders ist gelöscht. Bis ein "
                               "Update vollständig übertragen ist, hat der Decoder keine lauffähige Software: er fährt "
                               "nicht und wird nicht erkannt.";
inline const QString kBrokenRescued =
    kBroken + "\nLassen Sie den Decoder im Tester: beim nächsten Lesen im CV-Editor wird die Rettung angeboten.";
inline const QString kBrokenAgain = kBroken + "\nLassen Sie den Decoder im Tester und übertragen Sie das Update erneut.";

// The type table of these tests: record 1 the 64 KB type, record 2 the 32 KB type.
inline void fillTypes(Decoder& dec) {
    int r = 0;
    for (const Type* t : {&k64, &k32}) {
        auto& f = dec.DecTab[++r];
        f[1] = t->key;
        f[2] = QString::number(t->artNr);
        f[3] = QString::number(t->kb);
        f[4] = QString::number(t->version);
        for (int k = 5; k <= 13; ++k) f[k] = "0";
        f[14] = "Testdecoder";
        f[15] = t->file;
    }
    dec.DecAnzahl = r;
}

class UpdateTest : public testsupport::ProgramTest {
protected:
    void SetUp() override {
        testsupport::connectTester(env);
        fillTypes(prg().Decoder());
    }

    sim::Tester& tester() { return env.tester; }
    Update& upd() { return prg().Update(); }
    Decoder& dec() { return prg().Decoder(); }
    BlockArray& cvImage() { return prg().Formular().CVImage; }

    // The tester's decoder of the given size with its bootloader active (as after identification), and
    // the program's identification state and CV image as identification and the block read leave them.
    void prepare(int kb, int bootVersion, bool behaves5) {
        tester().loadProfile(kb == 64 ? sim::Profile::Default : sim::Profile::Flash32);
        tester().setBootloaderVersion(bootVersion);
        tester().setBehavesAs5(behaves5);
        tester().setBootloaderActive(true);
        const Type& t = typeFor(kb);
        auto& d = dec();
        d.CV261Wert = t.ids[0];
        d.CV262Wert = t.ids[1];
        d.CV263Wert = t.ids[2];
        d.CV264Wert = t.ids[3];
        d.DecIndex = kb == 64 ? 1 : 2;
        d.ArtNr = t.artNr;
        d.DecFlag64k = kb == 64;
        for (int k = 1; k <= 4; ++k) d.CVBlockNr[k] = blocksFor(kb) + k - 1;
        d.BlockAnzahl = blocksFor(kb);
        d.UpdateFileName = t.file;
        // Read through the program, as every window reads the decoder before it writes: the write checks
        // which decoder is in the tester against that read.
        int result = 0;
        d.read_boot_block(cvImage(), d.CVBlockNr[1], result);
        EXPECT_EQ(result, 0) << "the decoder's CV block was not read";
        tester().clearLog();
    }

    idu::Image image(int kb, int seed = 3) {
        const Type& t = typeFor(kb);
        return idu::makeImage(blocksFor(kb), seed, t.version, filledBlocks(kb),
                              {t.ids[0], t.ids[1], t.ids[2], t.ids[3]});
    }
    // The image as the decoder must hold it after the update: its CV261..CV272 from the decoder's CV block.
    idu::Image expectedFlash(const idu::Image& img, int kb) {
        idu::Image e = img;
        const auto cvs = tester().cvBlock();
        for (int n = 261; n <= 272; ++n) e[idu::cvBase(blocksFor(kb)) + n] = cvs[n - 1];
        return e;
    }
    // Places the application update file of the image under the type's name in Conf.
    void placeIdu(int kb, const idu::Image& img) {
        const Type& t = typeFor(kb);
        env.writeFile(QString("Conf/") + t.file, idu::appFile(img, blocksFor(kb), QString::number(t.artNr), t.version));
    }
    // Loads the type's update file as the update menu does.
    void loadIdu(int kb) {
        IduFields f;
        QString name = prg().path(QString("Conf\\") + typeFor(kb).file);
        ASSERT_EQ(upd().load_idu_file(f, name), Update::IduLoad::Loaded);
        ASSERT_TRUE(upd().check_idu_fields(f, true));
    }
    // Flash blocks 0..n-1 of the tester against the same range of an image.
    ::testing::AssertionResult flashEquals(const idu::Image& img, int blocks) {
        const auto& fl = tester().flash();
        for (int a = 0; a < blocks * 512; ++a)
            if (fl[a] != img[a])
                return ::testing::AssertionFailure() << "flash differs at address " << a << " (block " << a / 512
                                                     << "): " << int(fl[a]) << " != " << int(img[a]);
        return ::testing::AssertionSuccess();
    }
    QStringList prompts() const { return env.boxes->prompts(); }
    QByteArray record() const { return env.readFile("Conf/lastupdate.inf"); }
};

}  // namespace updtest
