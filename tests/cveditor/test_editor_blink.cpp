// The tester blinks under the open CV editor (it loses power and comes back: the decoder resets and leaves
// its bootloader). The editor's update and write-back find the bootloader that is there, and their words
// say what the decoder holds.
#include "cveditor/EditorFixture.h"

#include "link/BootKom.h"

namespace {

using namespace cvedtest;

const QString kNotChanged = "\nDas Update wurde abgebrochen!\nDer Decoder wurde nicht verändert.";

class EditorBlink : public Editor {
protected:
    // The 64 KB decoder at version 12 read by the editor, its update file (version 14) in Conf.
    void openWithUpdate() {
        img_ = image(64);
        placeIdu(64, img_);
        tester().loadProfile(sim::Profile::Default);
        tester().setCvBlockByte(6, 12);
        main().MV2Menu->trigger();
        ASSERT_TRUE(win().DatenGeladen) << prompts().join("|").toStdString();
        env.boxes->boxes.clear();
    }
    void blink() { tester().restart(); }
    bool anyPromptSays(const QString& word) const {
        return std::any_of(env.boxes->boxes.begin(), env.boxes->boxes.end(),
                           [&](const auto& b) { return b.prompt.contains(word); });
    }
    idu::Image img_;
};

// After the blink the update enters the bootloader again and goes through; when no bootloader answers, or
// the decoder answers no erase, it stops with the decoder untouched, says so, and leaves no rescue pending.
TEST_F(EditorBlink, TheUpdateEntersTheBootloaderAgainOrStopsBeforeErasing) {
    struct Case {
        const char* what;
        std::function<void(sim::Tester&)> fault;
        QStringList boxes;  // after the update warning
        bool updated;
    } cases[] = {
        {"the decoder enters its bootloader when asked", nullptr, {}, true},
        {"no bootloader answers", [](sim::Tester& t) { t.setNeverReachable(true); },
         {"Der Bootloader des Decoders antwortet nicht!" + kNotChanged}, false},
        {"the bootloader is left at the first erase",
         [](sim::Tester& t) {
             t.addHook({.family = sim::Family::Command, .command = 10},
                       [&t](const sim::LogEntry&) { t.setNeverReachable(true); });
         },
         {"Kein Ack erhalten!", "Der Decoder hat das Löschen nicht bestätigt!" + kNotChanged}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openWithUpdate());
        blink();
        if (c.fault) c.fault(tester());
        const auto flashBefore = tester().flash();
        env.boxes->answers = {plat::vbYes};

        win().Upd_ausf_Menu->trigger();

        QStringList want = {CVWin::update_warning()};
        want += c.boxes;
        EXPECT_EQ(prompts(), want) << prompts().join("|").toStdString();
        EXPECT_FALSE(anyPromptSays("gelöscht")) << "nothing was erased";
        EXPECT_EQ(record(), clearedRecord()) << "no rescue to offer";
        if (c.updated) {
            EXPECT_TRUE(flashEquals(expectedFlash(img_, 64), 117));
            EXPECT_EQ(prg().BootKom().bootVersion(), 5);
            EXPECT_EQ(win().CV7_Label->Caption(), "14");
        } else {
            EXPECT_TRUE(tester().flash() == flashBefore);
            EXPECT_EQ(win().CV7_Label->Caption(), "12");
        }
        EXPECT_TRUE(win().Visible());
        tester().clearKnobs();
        tester().setNeverReachable(false);
        win().BeendenMenu->trigger();
    }
}

// The version stored for the write path may be wrong (one an unanswered probe used to store, or another
// decoder's): the close after the blink enters the bootloader again, reads its version, and writes the block
// whole on its first try.
TEST_F(EditorBlink, TheCloseAfterABlinkWritesTheBlockWholeOnItsFirstTry) {
    const struct {
        sim::Profile profile;
        int storedVersion;
    } cases[] = {{sim::Profile::Default, 0}, {sim::Profile::Boot4, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedVersion);
        openLoaded(c.profile);
        win().ctl<plat::TextBox>("CV_Txt", 3).setText("9");
        prg().BootKom().BootVersion = c.storedVersion;
        blink();
        tester().clearLog();

        win().BeendenMenu->trigger();

        EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
        expectBackInMain();
        EXPECT_EQ(tester().cv(3), 9);
        for (int n : {254, 255, 256}) EXPECT_EQ(tester().cvBlock()[n - 1], 255) << n;
        EXPECT_EQ(tester().blockWriteCount(cvBlock()), 1);
        EXPECT_EQ(prg().BootKom().LN_Fehlerzaehler, 0);
    }
}

// An update from the editor cut after its erases; the rescue from the still-open editor writes the editor's
// changed values into the decoder the editor read (also by its "Ja" after its own CV-block write was cut), and
// says in its last words when they did not reach the decoder.
TEST_F(EditorBlink, TheRescueOfTheEditorsUpdateWritesItsChangesOrSaysTheyAreLost) {
    const QString lost = "Die im CV-Editor geänderten Werte (CV3) wurden nicht in den Decoder geschrieben.";
    const struct {
        const char* what;
        bool otherDecoder;
        std::optional<int> afterCut;  // the answer to writing the CV block again after its write was cut
        QString followUp;             // after `lost`; none: the changes were written
    } cases[] = {
        {"the decoder the editor read, its write cut and tried again", false, plat::vbYes, {}},
        {"the decoder the editor read, its write cut and not tried again", false, plat::vbNo,
         "\nSie sind mit dem CV-Block gespeichert und werden geschrieben, wenn die Rettung wieder angeboten wird."},
        {"another decoder", true, std::nullopt,
         "\nDer Decoder im Tester ist nicht der, den der Editor gelesen hat: Typ oder Seriennummer sind andere."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openWithUpdate());
        ASSERT_TRUE(upd().clear_lastupdate());
        const int before = tester().cv(3);
        ASSERT_NE(before, 9);
        win().ctl<plat::TextBox>("CV_Txt", 3).setText("9");
        tester().addKnob({.kind = sim::KnobKind::LoseMessage,
                          .sel = {.family = sim::Family::Command, .command = 6, .nth = 3, .every = true}});
        env.boxes->answers = {plat::vbYes};
        win().Upd_ausf_Menu->trigger();
        ASSERT_TRUE(prompts().contains(kBrokenRescued)) << prompts().join("|").toStdString();
        tester().clearKnobs();
        if (c.otherDecoder) tester().setCvBlockByte(264, std::uint8_t(tester().cvBlock()[264] + 1));  // CV265
        if (c.afterCut) {
            const sim::Selector cvBlockProgrammed = {
                .family = sim::Family::Command, .command = 6, .parameter = cvBlock(), .every = true};
            tester().addKnob({.kind = sim::KnobKind::LoseMessage, .sel = cvBlockProgrammed});
            env.boxes->onBox = [&](const plat::ScriptedMessageBoxes::Box& b) {
                if (!b.prompt.endsWith("Soll der CV-Block erneut geschrieben werden?")) return 0;
                tester().clearKnobs();  // the tester is back
                return *c.afterCut;
            };
        }
        const idu::Image want = expectedFlash(img_, 64);
        env.boxes->boxes.clear();
        env.boxes->answers = {plat::vbYes, plat::vbYes};  // rescue; load version 14

        win().AusDecMenu->trigger();
        env.boxes->onBox = nullptr;

        const QStringList shown = prompts();
        ASSERT_FALSE(shown.isEmpty());
        if (c.followUp.isEmpty())
            EXPECT_FALSE(anyPromptSays(lost)) << shown.join("|").toStdString();
        else
            EXPECT_EQ(shown.back(), lost + c.followUp) << shown.join("|").toStdString();
        EXPECT_TRUE(tester().applicationValid());
        EXPECT_TRUE(flashEquals(want, 117));
        if (c.afterCut == plat::vbNo) {
            EXPECT_EQ(tester().cvBlock(), std::vector<std::uint8_t>(512, 0xFF)) << "the block stays empty";
            EXPECT_NE(record(), clearedRecord()) << "the rescue stays pending";
        } else {
            EXPECT_EQ(tester().cv(7), 14);
            EXPECT_EQ(tester().cv(3), c.otherDecoder ? before : 9);
            EXPECT_EQ(record(), clearedRecord());
        }
        expectBackInMain();
        tester().clearKnobs();
        QFile::remove(env.file("Conf/lastcvblock.inf"));
    }
}

}  // namespace

namespace {

using namespace cvedtest;

// An erased CV block names no type; a type the list lacks keeps the list's advice. Either way the failed read
// leaves no other decoder's header in the editor, and nothing is written to the decoder.
TEST_F(Editor, AFailedIdentificationNamesAnEmptyBlockAndClearsTheHeader) {
    const struct {
        const char* what;
        std::array<std::uint8_t, 4> ids;  // CV261..CV264
        QString words;
    } cases[] = {
        {"an empty CV block", {255, 255, 255, 255},
         "Der CV-Block des Decoders ist leer (CV261 bis CV264 sind 255)!\nBis er neu geschrieben ist, wird der Decoder "
         "nicht erkannt."},
        {"a type the list lacks", {255, 255, 255, 99}, "Decodertyp unbekannt!\nDecoderdatenbank erneuern!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openLoaded();
        ASSERT_FALSE(win().SerienrLbl->Caption().isEmpty());
        win().BeendenMenu->trigger();
        for (int i = 0; i < 4; ++i) tester().setCvBlockByte(260 + i, c.ids[std::size_t(i)]);
        const auto blockBefore = tester().cvBlock();
        env.boxes->boxes.clear();
        tester().clearLog();

        main().MV2Menu->trigger();

        EXPECT_EQ(prompts(), (QStringList{c.words, kNotRead}));
        for (plat::Label* l : {win().CV7_Label, win().SerienrLbl, win().DatumLbl, win().BootVerLbl})
            EXPECT_EQ(l->Caption(), "") << l->objectName().toStdString();
        EXPECT_EQ(win().Loknametxt->Text(), "");
        EXPECT_TRUE(tester().cvBlock() == blockBefore);
        EXPECT_TRUE(tester().received(sim::Family::Command).empty()) << "no bootloader traffic";
        expectBackInMain();
        tester().loadProfile(sim::Profile::Default);
    }
}

}  // namespace
