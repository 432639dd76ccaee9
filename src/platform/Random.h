#pragma once
// The program's one pseudo-random source. Tests seed it, so a "random" test write can be checked byte
// for byte; the program seeds it from the system once.
#include <cstdint>
#include <random>

namespace plat {

class Random {
public:
    Random();  // seeded from the system
    explicit Random(std::uint64_t seed) { Seed(seed); }
    void Seed(std::uint64_t seed);
    // Uniform in [0, 1).
    double Rnd();

private:
    std::mt19937_64 gen_;
};

}  // namespace plat
