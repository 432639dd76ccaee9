#pragma once
// The program on the simulated tester, and the tester's decoder identified as the editors find it.
#include "ProgramFixture.h"

#include "link/LocoNet.h"
#include "cveditor/Formular.h"
#include "update/Decoder.h"

namespace testsupport {

// COM1 open on the simulated tester with the link's receive event behind it, as after start-up.
inline void connectTester(Env& env) {
    env.openPort();
    Program& prg = *env.prg;
    if (!prg.serial().onComm) prg.serial().onComm = [&prg] { prg.LocoNet().MSComm_OnComm(); };
}

// The decoder of the tester's profile identified from the shipped type list, its bootloader started, its CV
// block read into the CV image as the windows read it (the decoder the windows' block writes are for), and
// its version read and stored as the editors do; the tester's log and the boxes cleared.
inline ::testing::AssertionResult identifyDecoder(Env& env) {
    connectTester(env);
    Program& prg = *env.prg;
    auto& dec = prg.Decoder();
    if (dec.DecAnzahl == 0) dec.load_decoder_ver();
    dec.ArtNr = 0;
    const int result = dec.identify_and_read(QStringLiteral("Test"), {{&prg.Formular().CVImage, Decoder::CvContent}});
    if (result != 0) return ::testing::AssertionFailure() << "identification and read: " << result;
    dec.take_boot_version();
    env.tester.clearLog();
    env.boxes->boxes.clear();
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
