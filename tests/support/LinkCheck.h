#pragma once
// What careful protocol drivers check after every run, for the in-process fixture (testsupport::Env) and
// the sessions over a pseudo-terminal (testsupport::TesterSession) alike.
#include "app/Program.h"
#include "link/LocoNet.h"

#include <gtest/gtest.h>

namespace testsupport {

// Each message the program sent had a right checksum (`wrongChecksums`: what the tester counted, -1
// when it could not tell), and the link refused no exchange because another one waited (a handler that
// ran without its tester job; the refusal would hide it from the user). A test that means to provoke a
// refusal says so in `refusalsWanted` and must then see one. `prg` may be gone already.
inline void checkLinkAtEnd(int wrongChecksums, Program* prg, bool refusalsWanted) {
    if (wrongChecksums < 0) ADD_FAILURE() << "the tester did not tell its count of wrong checksums";
    else EXPECT_EQ(wrongChecksums, 0) << "messages sent with a wrong checksum";
    if (!prg) return;
    const int refused = prg->LocoNet().refusedExchanges();
    if (refusalsWanted)
        EXPECT_GT(refused, 0) << "the test meant to provoke a refused exchange";
    else
        EXPECT_EQ(refused, 0) << "exchanges refused because another one waited";
}

}  // namespace testsupport
