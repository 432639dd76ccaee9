// The sound upload over a pseudo-terminal: the real serial port and pump against the simulated tester served
// on a pty; the file must arrive in the module byte for byte.
#include "PtyServer.h"
#include "support/RealTester.h"

#include "app/MainWin.h"
#include "dccprog/SoundWin.h"

#include <QFile>
#include <QTemporaryDir>
#include <thread>
#include <unistd.h>

namespace {

TEST(SoundOverPty, AnUploadedFileArrivesByteForByte) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString conf = dir.path() + "/Conf";
    QDir().mkpath(conf);
    sim::Tester model(sim::Profile::Default);
    sim::PtyServer server(model);
    std::string error;
    ASSERT_TRUE(server.open(conf.toStdString(), 1, error)) << error;
    int stop[2] = {-1, -1};
    ASSERT_EQ(::pipe(stop), 0);
    std::thread serving([&] { server.serve(stop[0], -1, nullptr); });

    QByteArray data;
    for (int i = 0; i < 2000; ++i) data.append(char((i * 31 + 7) & 0xFF));
    {
        QFile f(conf + "/test.ds6");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    {
        std::unique_ptr<Program> prg;
        ASSERT_NO_FATAL_FAILURE(testsupport::makeRealProgram(prg, dir.path()));
        auto& dialogs = static_cast<plat::ScriptedFileDialogs&>(prg->dialogs());
        dialogs.names.push_back(conf + "/test.ds6");
        prg->MainWin();
        prg->SoundWin().SusiLoadSndBut_Click();
        EXPECT_TRUE(prg->SoundWin().SoundInfoLbl.Caption().startsWith("Ladezeit: "))
            << prg->SoundWin().SoundInfoLbl.Caption().toStdString();
        EXPECT_TRUE(testsupport::boxPrompts(*prg).isEmpty()) << testsupport::boxPrompts(*prg).join("|").toStdString();
    }
    [[maybe_unused]] const auto n = ::write(stop[1], "x", 1);
    serving.join();
    server.removeLink();
    for (int fd : stop) ::close(fd);
    EXPECT_EQ(model.susiSound(), std::vector<std::uint8_t>(data.begin(), data.end()));
}

}  // namespace
