/*
 * Tests Program, which resolves paths against its program folder, ends the run through an exit
 * service, and makes windows only on first use, plus the virtual clock of VirtualPump. Each test
 * builds its Program from doubles(), whose scripted pump, message boxes, file dialogs and exit
 * stand in for the platform.
 */
#include "app/MainWin.h"
#include "app/Program.h"
#include "link/LocoNet.h"
#include "platform/Doubles.h"
#include "update/Decoder.h"
#include "platform/Pumps.h"

#include <gtest/gtest.h>

namespace {

// Program takes these services by move, so each call gives a new, separate set.
PlatformServices doubles(const QString& dir) {
    PlatformServices s;
    s.pump = std::make_unique<plat::VirtualPump>();
    s.boxes = std::make_unique<plat::ScriptedMessageBoxes>();
    s.dialogs = std::make_unique<plat::ScriptedFileDialogs>();
    s.exit = std::make_unique<plat::TestExit>();
    s.programDir = dir;
    return s;
}

TEST(ProgramPaths, ConfAndHelpResolveAgainstTheProgramFolderWhateverTheSpelling) {
    Program prg(doubles("/opt/k"));
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Conf\\Korvalin.cfg", "/opt/k/Conf/Korvalin.cfg"},
        {"\\conf\\Hersteller.dat", "/opt/k/Conf/Hersteller.dat"},
        {"conf/Decoder.Ver", "/opt/k/Conf/Decoder.Ver"},
        {"help\\index.html", "/opt/k/help/index.html"},
        {"HELP/index.html", "/opt/k/help/index.html"},
    };
    // On a failure, the input spelling is printed to name the case.
    for (const auto& c : cases) EXPECT_EQ(prg.path(c.in), QString(c.out)) << c.in;
}

TEST(ProgramEnd, TheTestDoubleRecordsTheEndAndUnwinds) {
    auto s = doubles("/tmp");
    // The raw pointer is taken before the move so the count can still be read once Program owns
    // the exit.
    auto* exit = static_cast<plat::TestExit*>(s.exit.get());
    Program prg(std::move(s));
    EXPECT_THROW(prg.End(), plat::ProgramEnded);
    EXPECT_EQ(exit->ends, 1);
}

// Windows are made on first use; a program without an internet control says so instead of throwing,
// and its download fetches nothing.
TEST(ProgramServices, WindowsComeOnFirstUseAndAMissingInternetControlIsAskedNotCaught) {
    Program prg(doubles("/nonexistent"));
    EXPECT_FALSE(prg.hasMainWin());
    EXPECT_FALSE(prg.hasSerial());
    EXPECT_FALSE(prg.hasHttp());
    prg.LocoNet();
    EXPECT_FALSE(prg.hasMainWin()) << "a module alone makes no window";
    EXPECT_FALSE(prg.Decoder().http_get_file("http://127.0.0.1:9/x", "/nonexistent/x", "m"));
    MainWin& mw = prg.MainWin();
    EXPECT_TRUE(prg.hasMainWin());
    EXPECT_EQ(&prg.MainWin(), &mw);
}

TEST(VirtualPump, AdvancesTheClockWithoutRealTime) {
    plat::VirtualPump pump;
    const double t0 = pump.now();
    int polls = 0;
    pump.addPoller(&polls, [&](double) { ++polls; });
    pump.advance(3.0);
    EXPECT_NEAR(pump.now() - t0, 3.0, 1e-6);
    // 3.0 virtual seconds give 3000 calls, so the pump polls once per millisecond.
    EXPECT_EQ(polls, 3000);
    pump.removePollers(&polls);
    // Removing the pollers keyed by &polls stops the lambda, so a further pump leaves the count at
    // 3000.
    pump.pumpOnce();
    EXPECT_EQ(polls, 3000);
}

}  // namespace
