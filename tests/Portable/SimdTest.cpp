#include "Portable/Simd.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Equal places of a and b (n values each, n even) counted pair by pair with
// one form's operations.
template <class DoublePair, class CountPair>
long CountPairs(const double* a, const double* b, long n, DoublePair (*load)(const double*),
                void (*count)(CountPair&, DoublePair, DoublePair), long (*sum)(CountPair)) {
    CountPair counts{};
    for (long k = 0; k + 2 <= n; k += 2) count(counts, load(a + k), load(b + k));
    return sum(counts);
}

}  // namespace

TEST(Simd, PairsCountExactlyTheEqualPlacesInEitherForm) {
    // Signed zeros are equal, a NaN equals nothing (not even itself).
    const double values[] = {0.0, -0.0, 1.0, 2.5, kNaN, kInf, -kInf, std::numeric_limits<double>::denorm_min()};
    std::vector<double> a, b;
    for (double x : values) {
        for (double y : values) {
            a.push_back(x);
            b.push_back(y);
        }
    }
    long expected = 0;
    for (std::size_t k = 0; k < a.size(); ++k) expected += a[k] == b[k];
    ASSERT_EQ(expected, 9);  // each value with itself but NaN, and 0.0 with -0.0 both ways

    // One value into the buffers, so the pairs start off a 16-byte boundary.
    std::vector<double> shiftedA(1, 7.0), shiftedB(1, 8.0);
    shiftedA.insert(shiftedA.end(), a.begin(), a.end());
    shiftedB.insert(shiftedB.end(), b.begin(), b.end());
    const long n = static_cast<long>(a.size());
    namespace S = Portable::Simd;
    EXPECT_EQ(CountPairs(a.data(), b.data(), n, S::LoadPair, S::CountEqual, S::SumLanes), expected);
    EXPECT_EQ(CountPairs(shiftedA.data() + 1, shiftedB.data() + 1, n, S::LoadPair, S::CountEqual, S::SumLanes),
              expected);
    EXPECT_EQ(CountPairs(a.data(), b.data(), n, S::Plain::LoadPair, S::Plain::CountEqual, S::Plain::SumLanes),
              expected);
}
