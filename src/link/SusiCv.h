#pragma once
// SUSI CV access through the tester: the three-byte direct-mode service instructions handed to
// BootKom::SUSI_Cmd. Shared by the sound window and the main window's SUSI tests.
#include <functional>

class Program;

namespace susi {

inline constexpr int kConfirmed = 255;  // the tester's reply for an acknowledged instruction
inline constexpr int kAttempts = 4;
inline constexpr int kFirstCv = 1, kLastCv = 1024;  // the ten bits of the instruction's index

// CV number cv (1..1024) as the instruction's index bytes.
inline int hi(int cv) { return ((cv - 1) / 256) & 3; }
inline int lo(int cv) { return (cv - 1) & 255; }

// Reads SUSI CV `cv` bit by bit with verify-bit instructions and confirms the value with verify byte;
// up to four attempts. `beforeAttempt` runs before each attempt (may be empty). -1 when no attempt was
// confirmed or cv is outside 1..1024 (then nothing is sent).
int read_cv(Program& prg, int cv, const std::function<void()>& beforeAttempt = {});
// Write-byte instruction; the reply is not evaluated. False (nothing sent) outside 1..1024 / 0..255.
bool write_cv(Program& prg, int cv, int value);

}  // namespace susi
