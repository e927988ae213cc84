/*
 * Checks the Portable generator: one seed always gives the same sequence, and reseeding restarts
 * it. Every draw stays within 0..32767. RandomWeight scales one draw onto [min, max].
 */
#include "Portable/Random.h"

#include <gtest/gtest.h>

TEST(Random, ReproducesTheClassicRuntimeSequence) {
    Portable::SeedRandom(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) {
        EXPECT_EQ(Portable::Random(), value);
    }
    // Reseeding restarts the sequence.
    Portable::SeedRandom(1);
    EXPECT_EQ(Portable::Random(), 41);
}

TEST(Random, StaysWithinFifteenBitsForAnySeed) {
    // The largest unsigned 32-bit seed.
    Portable::SeedRandom(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        const int r = Portable::Random();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST(RandomWeight, MapsTheDrawOntoTheRangeWithDivisor32767) {
    Portable::SeedRandom(1);  // first draws 41, 18467
    // 41 / 32767.0 * 2.0 - 1.0 is about -0.9975. The test compares exactly, so the expression must
    // match the one RandomWeight uses.
    EXPECT_EQ(Portable::RandomWeight(-1.0, 1.0), -1.0 + (41 / 32767.0) * 2.0);
    // min == max still consumes a draw.
    EXPECT_EQ(Portable::RandomWeight(0.5, 0.5), 0.5);
    // Getting 6334, the third value, shows that the call with equal bounds used up 18467.
    EXPECT_EQ(Portable::Random(), 6334);
}
