#pragma once
// SUSI CV access through the tester: the three-byte direct-mode service instructions handed to
// BootKom::SUSI_Cmd, and the steps of a sound upload. Shared by the sound window and the main window's
// SUSI tests.
//
// susi::read_cv and susi::write_cv are the one place that turns a SUSI CV number into those instructions
// (a read: up to four attempts of eight verify-bit and one verify-byte; a write: one write-byte); a CV
// outside 1..1024 or a value outside 0..255 sends nothing.
#include <QString>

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

// ---- sound upload --------------------------------------------------------------------------------------
inline constexpr long kMaxSoundBytes = 0xFFFFFF;  // the length travels as 24 bits
inline constexpr int kSoundData = 8;               // the tester's data command for the SUSI bus
inline constexpr int kAckTimedOut = 19;            // the tester's acknowledge wait ran out

// The module's programming start: three start commands 0.2 s apart, then 2 s for the module.
void start_sound_programming(Program& prg);
// The file length in three bytes (A1..A3), 0.2 s apart.
void send_sound_length(Program& prg, long length);
// Start of data on the bus, then the tester's data channel set up for `length` bytes. False when a step
// failed; its box has been shown.
bool open_sound_data(Program& prg, long length);
// The file's bytes through the opened data channel. Empty when the module confirmed them; else what went
// wrong: the transfer's own text, or kSoundRefused when the module's closing reply is no confirmation.
QString send_sound_data(Program& prg, const QString& file, long length);
inline constexpr const char* kSoundRefused = " Fehler: Daten konnten nicht übertragen werden. ";

}  // namespace susi
