// The sound upload over a pseudo-terminal: the real serial port and pump against the simulated tester served
// on a pty; the file must arrive in the module byte for byte.
#include "support/RealTester.h"
#include "support/ServedModel.h"

#include "app/MainWin.h"
#include "dccprog/SoundWin.h"

#include <QFile>

namespace {

using SoundOverPty = testsupport::ServedProgramTest;

TEST_F(SoundOverPty, AnUploadedFileArrivesByteForByte) {
    const QString conf = served.conf();

    QByteArray data;
    for (int i = 0; i < 2000; ++i) data.append(char((i * 31 + 7) & 0xFF));
    {
        QFile f(conf + "/test.ds6");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    ASSERT_NO_FATAL_FAILURE(testsupport::makeRealProgram(prg, served.dir.path()));
    auto& dialogs = static_cast<plat::ScriptedFileDialogs&>(prg->dialogs());
    dialogs.names.push_back(conf + "/test.ds6");
    prg->MainWin();
    prg->SoundWin().SusiLoadSndBut_Click();
    EXPECT_TRUE(prg->SoundWin().SoundInfoLbl->Caption().startsWith("Ladezeit: "))
        << prg->SoundWin().SoundInfoLbl->Caption().toStdString();
    EXPECT_TRUE(testsupport::boxPrompts(*prg).isEmpty()) << testsupport::boxPrompts(*prg).join("|").toStdString();
    served.stop();
    EXPECT_EQ(served.model.susiSound(), std::vector<std::uint8_t>(data.begin(), data.end()));
}

}  // namespace
