#pragma once
// The two keys of this project: shared by the program, the simulated tester and the test fixtures.
// Changing a value breaks every update file made with the old one.
#include <array>
#include <cstdint>

namespace keys {
// Data of a 512-byte block transfer is XORed with entry (block number AND 3).
inline constexpr std::array<std::uint8_t, 4> BlockKey = {0x5A, 0xC3, 0x2E, 0x91};
// Update-file data byte at image address a is XORed with entry (a mod 16).
inline constexpr std::array<std::uint8_t, 16> IduKey = {0x4B, 0x17, 0xE2, 0x68, 0x9D, 0x31, 0xC5, 0x0A,
                                                        0x73, 0xB8, 0x26, 0xF4, 0x5E, 0x8C, 0x01, 0xD9};
}  // namespace keys
