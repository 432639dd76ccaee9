// "aus dem Decoder laden" with another decoder in the tester: the editor keeps the values of the decoder it
// read and takes nothing of the other one; its writes and its update ask which decoder is in the tester, so
// they reach only the editor's own decoder, also when it is put back without a new read.
#include "cveditor/EditorFixture.h"

#include "update/DecoderInfo.h"

#include <functional>

namespace {

using namespace cvedtest;

const QString kNothingWritten = "Es wurde nichts geschrieben, der Decoder im Tester wurde nicht verändert.";

class Reload : public Editor {
protected:
    // The first sentence of every box after the reload found another decoder: it names the editor's decoder.
    QString another(const std::vector<std::uint8_t>& editorsBlock) {
        const BlockArray cv = asCvs(editorsBlock);
        const int art = cv[261] == k32.ids[0] ? k32.artNr : k64.artNr;
        return "Der Decoder im Tester ist nicht der Decoder Art.Nr.  " + QString::number(art) +
               " mit der Seriennummer " + decoderinfo::serial_text(cv) + "!\n";
    }
    // The decoder's flash apart from the bootloader request (CV254..CV256), which the reload writes before it
    // can read whose decoder it is.
    std::vector<std::uint8_t> flashButRequest() {
        auto f = tester().flash();
        const std::size_t own = std::size_t(cvBlock()) * 512;
        for (const std::size_t cv : {254u, 255u, 256u}) f[own + cv - 1] = 0;
        return f;
    }
    void editCv3(const QString& v) { win().ctl<plat::TextBox>("CV_Txt", 3).setText(v); }
    QString cv3() { return win().ctl<plat::TextBox>("CV_Txt", 3).Text(); }
};

TEST_F(Reload, AnotherDecoderIsNamedAndNothingIsWrittenIntoIt) {
    // A second listed 64 KB type: the one of the no-drive profile.
    dec().DecTab[3] = dec().DecTab[1];
    dec().DecTab[3][1] = "44332231";
    dec().DecTab[3][2] = "64201";
    dec().DecAnzahl = 3;
    struct Case {
        const char* what;
        sim::Profile read, swapped;
        std::function<void()> spoil;
    };
    const std::vector<Case> cases = {
        {"the same type with another serial number", sim::Profile::Default, sim::Profile::Default,
         [this] { tester().setCvBlockByte(264, 0x99); }},
        {"another type of the same flash size", sim::Profile::Default, sim::Profile::NoDrive, [] {}},
        {"a 64 KB decoder where a 32 KB one was read: its firmware there", sim::Profile::Flash32,
         sim::Profile::Default, [] {}},
        {"a 32 KB decoder where a 64 KB one was read: no block there", sim::Profile::Default, sim::Profile::Flash32,
         [] {}},
        {"a type the list does not know", sim::Profile::Default, sim::Profile::Default,
         [this] { tester().setCvBlockByte(260, 99); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openLoaded(c.read));
        const auto editorsBlock = tester().cvBlock();
        const BlockArray image = form().CVImage;
        const BlockArray name = form().LokName;
        const BlockArray mapping = form().CVImageHigh;
        editCv3("9");
        tester().loadProfile(c.swapped);
        c.spoil();
        const auto before = flashButRequest();

        win().AusDecMenu->trigger();
        win().BeendenMenu->trigger();  // refused; its question answered by its default button

        const QString named = another(editorsBlock);
        EXPECT_EQ(prompts().join("|").toStdString(),
                  (QStringList{named + "Es wurden keine Werte aus dem Decoder übernommen.", named + kNothingWritten,
                               "Die Daten konnten nicht zum Decoder übertragen werden. Editor trotzdem schließen?"})
                      .join("|")
                      .toStdString());
        EXPECT_EQ(env.boxes->boxes.back().style, plat::vbYesNo | plat::vbCritical | plat::vbDefaultButton2);
        EXPECT_TRUE(win().Visible()) << "\"Nein\" keeps the editor";
        EXPECT_EQ(cv3(), "9");
        // The editor's own values with its edit; only the bootloader request the write set differs.
        for (int n = 1; n <= 512; ++n) {
            if (n >= 254 && n <= 256) continue;
            EXPECT_EQ(form().CVImage[n], n == 3 ? 9 : image[n]) << "CV" << n;
        }
        EXPECT_TRUE(form().LokName == name);
        EXPECT_TRUE(form().CVImageHigh == mapping);

        env.boxes->answers = {plat::vbOK, plat::vbYes};  // refused again; "Ja" closes without a write
        win().BeendenMenu->trigger();
        expectBackInMain();
        EXPECT_TRUE(flashButRequest() == before) << "the decoder in the tester changed";
        EXPECT_TRUE(tester().blockWrites().empty());
        for (const auto& e : tester().received(sim::Family::Command)) EXPECT_NE(e.a, 10) << "an erase was sent";
    }
}

// Put back, the editor's own decoder takes the values the editor holds, those edited since the reload
// included: the refusal was no knowledge, the next write reads the decoder in the tester again.
TEST_F(Reload, TheEditorsDecoderPutBackIsWrittenWithoutANewRead) {
    ASSERT_NO_FATAL_FAILURE(openLoaded());
    const auto own = tester().flash();
    editCv3("9");
    tester().setCvBlockByte(264, 0x99);
    win().AusDecMenu->trigger();
    win().BeendenMenu->trigger();  // refused; "Nein" keeps the editor
    ASSERT_TRUE(win().Visible());
    EXPECT_EQ(cv3(), "9");

    ASSERT_TRUE(tester().setFlash(own));
    tester().reset();
    editCv3("7");
    env.boxes->boxes.clear();
    win().BeendenMenu->trigger();
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    expectBackInMain();
    EXPECT_EQ(tester().cvBlock()[2], 7);
}

}  // namespace
