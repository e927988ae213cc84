/*
 * Keeps one shared 32-bit state that SeedRandom resets and Random advances by one multiply-add
 * step; RandomWeight scales a single draw into [min, max).
 */
#include "Portable/Random.h"

#include <cstdint>

namespace Portable {

namespace {
std::uint32_t randomState = 1;
}

void SeedRandom(unsigned seed) { randomState = static_cast<std::uint32_t>(seed); }

int Random() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int>((randomState >> 16) & 0x7FFFu);
}

double RandomWeight(double min, double max) {
    const int r = Random();
    // A draw of 32767 wraps to 0 here, so 0 comes out twice as often as any other fraction.
    return min + (static_cast<double>(r % 32767) / 32767.0) * (max - min);
}

}  // namespace Portable
