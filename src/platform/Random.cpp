#include "platform/Random.h"

namespace plat {

Random::Random() {
    std::random_device rd;
    Seed((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
}

void Random::Seed(std::uint64_t seed) { gen_.seed(seed); }

double Random::Rnd() {
    // 53 random bits: never 1.0, whatever the standard library's canonical rounding does.
    return static_cast<double>(gen_() >> 11) * (1.0 / 9007199254740992.0);
}

}  // namespace plat
