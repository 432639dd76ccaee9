// A whole firmware update over a pseudo-terminal: the real serial port and pump against the simulated
// tester served on a pty, then every block read back through the bootloader and CV7 on the programming
// track. The korvalin-tester program serves the profiles it has; the 32 KB decoder with an old
// bootloader, which no profile offers, is served by the same pty server on a thread of the test.
#include "test_update_support.h"

#include "PtyServer.h"
#include "platform/RealServices.h"
#include "support/RealTester.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <iostream>
#include <thread>
#include <unistd.h>

using namespace updtest;

namespace {

struct Case {
    const char* profile;  // korvalin-tester profile, or nullptr: served on a thread
    int kb;
    int bootVersion;
    bool behaves5;
};

std::string caseName(const ::testing::TestParamInfo<Case>& i) {
    return std::string(i.param.profile ? "tester_" : "thread_") + std::to_string(i.param.kb) + "k_v" +
           std::to_string(i.param.bootVersion) + (i.param.bootVersion == 4 && i.param.behaves5 ? "as5" : "");
}

class UpdateOverPty : public ::testing::TestWithParam<Case> {
protected:
    QTemporaryDir dir;
    QProcess tester;
    // Served on a thread: the model is touched by that thread only until it is joined.
    std::unique_ptr<sim::Tester> model;
    std::unique_ptr<sim::PtyServer> server;
    std::thread serving;
    int stop[2] = {-1, -1};
    std::unique_ptr<Program> prg;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString conf = dir.path() + "/Conf";
        QDir().mkpath(conf);
        const Case& c = GetParam();
        if (c.profile) {
            ASSERT_NO_FATAL_FAILURE(testsupport::startTester(tester, conf, c.profile));
        } else {
            model = std::make_unique<sim::Tester>(c.kb == 64 ? sim::Profile::Default : sim::Profile::Flash32);
            model->setBootloaderVersion(c.bootVersion);
            model->setBehavesAs5(c.behaves5);
            server = std::make_unique<sim::PtyServer>(*model);
            std::string error;
            ASSERT_TRUE(server->open(conf.toStdString(), 1, error)) << error;
            ASSERT_EQ(::pipe(stop), 0);
            serving = std::thread([this] { server->serve(stop[0], -1, nullptr); });
        }

        ASSERT_NO_FATAL_FAILURE(testsupport::makeRealProgram(prg, dir.path()));
        fillTypes(prg->Decoder());
    }
    void TearDown() override {
        prg.reset();
        testsupport::stopTester(tester);
        if (serving.joinable()) {
            [[maybe_unused]] const auto n = ::write(stop[1], "x", 1);
            serving.join();
            server->removeLink();
        }
        for (int fd : stop)
            if (fd >= 0) ::close(fd);
    }
    QStringList prompts() { return testsupport::boxPrompts(*prg); }
};

TEST_P(UpdateOverPty, FlashHoldsTheImageAndCv7TheNewVersion) {
    const Case& c = GetParam();
    QElapsedTimer clock;
    clock.start();
    auto& ln = prg->LocoNet();
    auto& dec = prg->Decoder();
    auto& upd = prg->Update();
    auto& cv = prg->Formular().CVImage;
    const Type& type = typeFor(c.kb);
    const int blocks = blocksFor(c.kb);

    // The CV editor's road: power, identification with bootloader start, the CV block.
    ASSERT_TRUE(ln.Modus_Schalten(0));
    ASSERT_TRUE(ln.Gleis_Schalten(1));
    int status = -1;
    dec.find_decoder_type(status);
    ASSERT_EQ(status, 0) << prompts().join(" | ").toStdString();
    ASSERT_EQ(dec.BlockAnzahl, blocks);
    int result = 0;
    dec.read_boot_block(cv, dec.CVBlockNr[1], result);
    ASSERT_EQ(result, 0);
    const int oldVersion = cv[7];

    const idu::Image img = idu::makeImage(blocks, 5, type.version, filledBlocks(c.kb),
                                          {type.ids[0], type.ids[1], type.ids[2], type.ids[3]});
    idu::Image want = img;
    for (int n = 261; n <= 272; ++n) want[idu::cvBase(blocks) + n] = cv[n];
    QFile f(dir.path() + "/Conf/" + type.file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(idu::appFile(img, blocks, QString::number(type.artNr), type.version));
    f.close();

    // The update in the calling order, then the editor's write-back of its CV block.
    ASSERT_TRUE(upd.save_lastupdate());
    IduFields fields;
    QString name = prg->path("Conf\\" + dec.UpdateFileName);
    ASSERT_EQ(upd.load_idu_file(fields, name), Update::IduLoad::Loaded);
    ASSERT_TRUE(upd.check_idu_fields(fields, true));
    ASSERT_TRUE(upd.send_update_data("Update laden")) << prompts().join(" | ").toStdString();
    EXPECT_EQ(prg->BootKom().bootVersion(), c.behaves5 ? std::max(5, c.bootVersion) : c.bootVersion);
    cv[7] = plat::CInt(plat::Val(dec.DecTab[dec.DecIndex][4]));
    ASSERT_TRUE(upd.clear_lastupdate());
    cv[254] = cv[255] = cv[256] = 255;
    ASSERT_EQ(dec.write_block(cv, dec.CVBlockNr[1]), Decoder::BlockState::New);

    // Read back through the bootloader: every application block equals the image.
    for (int b = 0; b < blocks; ++b) {
        BlockArray back{};
        result = 0;
        dec.read_boot_block(back, b, result);
        ASSERT_EQ(result, 0) << b;
        for (int i = 0; i < 512; ++i) ASSERT_EQ(back[i + 1], want[b * 512 + i]) << "block " << b << " byte " << i;
    }
    int value = -1;
    status = -1;
    ASSERT_TRUE(ln.read_cv_tx(7, value, status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value, type.version);
    EXPECT_NE(value, oldVersion);
    QFile rec(dir.path() + "/Conf/lastupdate.inf");
    ASSERT_TRUE(rec.open(QIODevice::ReadOnly));
    EXPECT_EQ(rec.readAll(), clearedRecord());
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join(" | ").toStdString();
    EXPECT_LT(clock.elapsed(), 30000);
    std::cout << "[ update over pty: " << clock.elapsed() << " ms ]\n";

    if (model) {  // the served model itself, once its thread has stopped
        prg.reset();
        [[maybe_unused]] const auto n = ::write(stop[1], "x", 1);
        serving.join();
        server->removeLink();
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + blocks * 512, model->flash().begin()));
        EXPECT_EQ(model->blockWriteCount(62), c.kb == 64 && c.bootVersion < 4 ? 2 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Decoders, UpdateOverPty,
                         ::testing::Values(Case{"default", 64, 5, true}, Case{"32k", 32, 5, true},
                                           Case{"boot3", 64, 3, false}, Case{"boot4", 64, 4, false},
                                           Case{"boot4as5", 64, 4, true}, Case{nullptr, 32, 3, false},
                                           Case{nullptr, 32, 4, false}),
                         caseName);

}  // namespace
