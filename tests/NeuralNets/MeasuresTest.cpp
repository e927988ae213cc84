#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "NeuralNets/Measures.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(MeasuresTest, FirstGreatestTakesTheLowestPositionOfTheLargestValue) {
    struct Case {
        std::vector<double> values;
        long expected;
    } cases[] = {
        {{}, 0},
        {{-3.0}, 0},
        {{0.2, 0.7, 0.7, 0.1}, 1},  // a tie goes to the lower position
        {{-1.0, -0.5, -2.0}, 1},    // negative values compete as they are
        {{0.5, kNaN, 0.9}, 2},      // a NaN never wins
        {{kNaN, 0.5, 0.9}, 0},      // nor is it passed over once it leads
    };
    for (const Case& c : cases)
        EXPECT_EQ(Measures::FirstGreatest(c.values.data(), static_cast<long>(c.values.size())), c.expected);
}

TEST(MeasuresTest, RatioOfSumsLeavesTheZeroDenominatorToTheCaller) {
    EXPECT_EQ(Measures::RatioOfSums(1.0, 4.0, -1.0, -2.0), 0.25);
    EXPECT_EQ(Measures::RatioOfSums(0.0, 0.0, -1.0, -2.0), -1.0);
    EXPECT_EQ(Measures::RatioOfSums(3.0, 0.0, -1.0, -2.0), -2.0);
    EXPECT_TRUE(std::isnan(Measures::RatioOfSums(0.0, 0.0, kNaN, 1.0)));
}

}  // namespace
