// A CV block that a failed write-back of the CV editor emptied: its values are kept on disk, the editor's
// reload does not trade them for the 255s it reads, and the next opening offers to write them back.
#include "cveditor/EditorFixture.h"

#include "platform/TextFile.h"
#include "update/DecoderInfo.h"
#include "update/KeptCvBlock.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>

namespace {

using namespace cvedtest;

const QString kDataError = "Fehler bei der Übertragung der Daten zum Decoder";
const QString kReadEmpty = "Der CV-Block des Decoders ist leer: er nennt keinen Decodertyp der Decoderdatenbank.\n"
                           "Es wurden keine Werte aus dem Decoder übernommen.";
// The identification of a decoder whose CV block is empty.
const QString kEmptyBlock = "Der CV-Block des Decoders ist leer (CV261 bis CV264 sind 255)!\nBis er neu geschrieben ist, "
                         "wird der Decoder nicht erkannt.";
const QString kWrittenBack = "Der CV-Block wurde in den Decoder geschrieben.\nBeim nächsten Lesen wird der Decoder "
                             "wieder erkannt.";
const std::vector<std::uint8_t> kErased(512, 0xFF);

class KeptBlock : public Editor {
protected:
    QString keptPath() { return env.file("Conf/lastcvblock.inf"); }
    std::vector<std::uint8_t> held() const { return env.tester.block(env.tester.cvBlockNumber()); }
    void refuseData() {
        tester().addKnob({.kind = sim::KnobKind::ForcedReply,
                          .sel = {.family = sim::Family::DataPhase, .command = 5, .every = true},
                          .arg = 77});
    }
    // Opened, CV3 set to 9 by the user, and "beenden" refused after the CV block's erase. Returns the block
    // a successful write would have left.
    std::vector<std::uint8_t> closeFailsAfterTheErase(int answer) {
        openLoaded();
        std::vector<std::uint8_t> written = held();
        written[2] = 9;
        written[253] = written[254] = written[255] = 255;
        win().ctl<plat::TextBox>("CV_Txt", 3).setText("9");
        refuseData();
        env.boxes->answers = {plat::vbOK, answer};  // the link's box, then the closing question
        win().BeendenMenu->trigger();
        tester().clearKnobs();
        return written;
    }
    QString offer(const std::vector<std::uint8_t>& block) {
        BlockArray cv{};
        for (int n = 1; n <= 512; ++n) cv[n] = block[n - 1];
        return "Der CV-Block des Decoders Art.Nr.  64101 mit der Seriennummer " + decoderinfo::serial_text(cv) +
               " ist nach einem misslungenen Schreiben leer; seine Werte sind gespeichert.\nIst dies der Decoder "
               "im Tester, und soll sein CV-Block jetzt geschrieben werden?";
    }
};

// "beenden" failed, the user kept the editor and reloads from the decoder: the reload's bootloader request
// writes CV254..CV256 into the erased block, which still names no type. The editor keeps its values and
// the knowledge that the block is empty, and the next "beenden" writes the user's block whole.
TEST_F(KeptBlock, TheReloadOfAnEmptiedBlockKeepsTheEditorsValues) {
    const auto written = closeFailsAfterTheErase(plat::vbNo);
    ASSERT_TRUE(win().Visible());
    ASSERT_EQ(held(), kErased);
    const BlockArray before = form().CVImage;
    env.boxes->boxes.clear();

    win().AusDecMenu->trigger();

    EXPECT_EQ(prompts(), QStringList{kReadEmpty});
    EXPECT_NE(held(), kErased) << "the request values are in the block";
    EXPECT_TRUE(win().Visible());
    EXPECT_TRUE(win().DatenGeladen);
    EXPECT_EQ(win().ctl<plat::TextBox>("CV_Txt", 3).Text(), "9");
    EXPECT_TRUE(form().CVImage == before);
    EXPECT_TRUE(dec().block_empty(cvBlock()));

    // A write that fails before its erase still says the block is empty.
    tester().setLineLost(true);
    env.boxes->boxes.clear();
    win().ZumDecMenu->trigger();
    EXPECT_EQ(prompts().last(), kNowEmpty);
    tester().setLineLost(false);

    env.boxes->boxes.clear();
    win().BeendenMenu->trigger();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_FALSE(win().Visible());
    EXPECT_EQ(held(), written);
    EXPECT_FALSE(QFile::exists(keptPath()));
}

// The user closed the editor anyway ("Ja"): the next opening cannot identify the decoder and offers the
// kept block. "Nein" keeps it for later; "Ja" writes it, and the decoder is identified and read again.
TEST_F(KeptBlock, AnEmptiedBlockIsOfferedAtTheNextOpeningAndWrittenBack) {
    const auto written = closeFailsAfterTheErase(plat::vbYes);
    ASSERT_FALSE(win().Visible());
    EXPECT_EQ(env.boxes->boxes.back().prompt, kCloseEmpty);
    ASSERT_EQ(held(), kErased);
    ASSERT_TRUE(QFile::exists(keptPath()));

    for (const int answer : {plat::vbNo, plat::vbYes}) {
        SCOPED_TRACE(answer == plat::vbYes ? "Ja, after a restart" : "Nein");
        if (answer == plat::vbYes) {
            // A new run knows nothing of the decoder's bootloader but what the offer finds out.
            env.restart();
            testsupport::connectTester(env);
            fillTypes(dec());
            main().Show();
        }
        env.boxes->boxes.clear();
        env.boxes->answers = {plat::vbOK, plat::vbOK, answer};
        tester().clearLog();
        main().MV2Menu->trigger();

        QStringList want = {kEmptyBlock, kNotRead, offer(written)};
        if (answer == plat::vbYes) want << kWrittenBack;
        EXPECT_EQ(prompts(), want);
        EXPECT_FALSE(win().Visible());
        expectBackInMain();
        if (answer == plat::vbYes) {
            EXPECT_EQ(held(), written);
        } else {
            // Only the identification's CV31/CV32 went into the empty block.
            for (int n = 261; n <= 272; ++n) EXPECT_EQ(held()[n - 1], 0xFF) << "CV" << n;
        }
        EXPECT_EQ(QFile::exists(keptPath()), answer == plat::vbNo);
    }

    env.boxes->boxes.clear();
    main().MV2Menu->trigger();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_TRUE(win().DatenGeladen);
    EXPECT_EQ(win().ctl<plat::TextBox>("CV_Txt", 3).Text(), "9");
}

// The file is written whole or not at all, and a file that does not read whole is never offered.
TEST_F(KeptBlock, TheKeptFileIsReplacedWholeAndReadAsUntrusted) {
    BlockArray cv{};
    const auto block = tester().cvBlock();
    for (int n = 1; n <= 512; ++n) cv[n] = block[n - 1];
    const QStringList good = keptblock::lines({117, cv});
    ASSERT_TRUE(keptblock::parse(good));
    EXPECT_EQ(keptblock::parse(good)->cv, cv);

    const auto edited = [&](const std::function<void(QStringList&)>& edit) {
        QStringList l = good;
        edit(l);
        return l;
    };
    struct Case {
        const char* what;
        QStringList lines;
    };
    const std::vector<Case> broken = {
        {"another header", edited([](QStringList& l) { l[0] = "\"CV-Datei\""; })},
        {"a block number beyond a byte", edited([](QStringList& l) { l[1] = "300"; })},
        {"a value beyond a byte", edited([](QStringList& l) { l[2].replace(QRegularExpression("^\\d+"), "256"); })},
        {"a negative value", edited([](QStringList& l) { l[2].replace(QRegularExpression("^\\d+"), "-1"); })},
        {"a value that is no number", edited([](QStringList& l) { l[5].replace(QRegularExpression("^\\d+"), "x"); })},
        {"an empty value", edited([](QStringList& l) { l[5].replace(QRegularExpression("^\\d+"), ""); })},
        {"a value missing", edited([](QStringList& l) { l.removeLast(); })},
        {"a value too many", edited([](QStringList& l) { l.last() += ",1"; })},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(keptblock::parse(c.lines));
    }

    // Read through the program: only a block of a listed type in that type's CV block is offered.
    const auto offered = [&](const QStringList& lines) {
        env.writeFile("Conf/lastcvblock.inf", plat::JoinLinesCrLf(lines));
        return dec().kept_cv_block().has_value();
    };
    EXPECT_TRUE(offered(good));
    EXPECT_FALSE(offered(keptblock::lines({57, cv}))) << "a 64 KB type's block where a 32 KB one lies";
    BlockArray unknown = cv;
    unknown[261] = 99;
    EXPECT_FALSE(offered(keptblock::lines({117, unknown})));
    EXPECT_FALSE(offered(broken.front().lines));

    // A write that cannot replace the file leaves no older block behind to be taken for it.
    ASSERT_TRUE(offered(good));
    QFile::remove(keptPath());
    QDir().mkpath(keptPath());  // a folder in the file's place: nothing can be written there
    ASSERT_NO_FATAL_FAILURE(openLoaded());
    refuseData();
    env.boxes->answers = {plat::vbOK, plat::vbOK, plat::vbYes};
    win().BeendenMenu->trigger();
    tester().clearKnobs();
    EXPECT_TRUE(prompts().contains(kCloseEmpty.left(kCloseEmpty.indexOf(kCvKept)) + "\nEditor trotzdem schließen?"))
        << prompts().join("|").toStdString();
    EXPECT_EQ(env.boxes->boxes[1].title, "Dateifehler");
}

}  // namespace
