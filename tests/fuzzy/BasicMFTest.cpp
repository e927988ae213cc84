/*
 * Checks the degrees each membership shape's Activate gives, through tables of cases run by
 * ExpectDegrees, then each shape's Type text and its Clone. Every case holds a factory rather than
 * an MF, so each Activate runs on a freshly built shape that is destroyed at the end of that
 * statement. Later tables take ramps and Gaussians to the edges of the double range, where a plain
 * difference overflows or a square rounds to 0, and fix the degree expected there. The clone test
 * records degrees from the original, destroys it, and compares the clone's degrees against them.
 */
#include "fuzzy/BasicMF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Used both as an input, to fix what each shape does with NaN, and as an expectation.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of a table: a label for failure output, a factory for the shape, the input and the
// expected degree.
struct ActivateCase {
    const char* what;
    // A factory rather than an object, so the rows stay copyable in an initializer list and no
    // case shares a shape with another.
    std::function<std::unique_ptr<TBasicMF>()> make;
    double x;
    double expected;  // NaN: the degree must be NaN
};

// Each case's degree, a NaN where one is expected.
void ExpectDegrees(const std::vector<ActivateCase>& cases) {
    for (const auto& c : cases) {
        // The unique_ptr is a temporary, so the shape lives only for this one call.
        const double got = c.make()->Activate(c.x);
        // EXPECT_DOUBLE_EQ never passes for NaN, which compares unequal to everything, so a NaN
        // expectation needs a check of its own.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << c.what << ": " << got;
        else
            EXPECT_DOUBLE_EQ(got, c.expected) << c.what;
    }
}

// Each builder passes a short name, so every shape made here has a Name, which the clone test
// relies on.
std::unique_ptr<TBasicMF> Tri(double l, double c, double r) { return std::make_unique<TTriangularMF>("t", l, c, r); }
std::unique_ptr<TBasicMF> LSh(double c, double r) { return std::make_unique<TLShoulderTriangularMF>("l", c, r); }
std::unique_ptr<TBasicMF> RSh(double l, double c) { return std::make_unique<TRShoulderTriangularMF>("r", l, c); }
std::unique_ptr<TBasicMF> Rect(double l, double r) { return std::make_unique<TRectangularMF>("q", l, r); }
std::unique_ptr<TBasicMF> Single(double c) { return std::make_unique<TSingletonMF>("s", c); }
std::unique_ptr<TBasicMF> Gauss(double c, double w) { return std::make_unique<TGaussianMF>("g", c, w); }
std::unique_ptr<TBasicMF> S(double l, double c, double r) { return std::make_unique<TSMF>("S", l, c, r); }
std::unique_ptr<TBasicMF> Z(double l, double c, double r) { return std::make_unique<TZMF>("Z", l, c, r); }

// Worked values: Tri(0, 0.5, 1) at 0.25 is (0.25 - 0) / (0.5 - 0) = 0.5; Gauss(0.5, 0.1) at 0.6 is
// one width off, exp(-0.1^2 / (2 * 0.1^2)) = exp(-0.5); S(0, 0.5, 1) at 0.25 is 2 * (0.25 / 1)^2 =
// 0.125, and at 0.75 it is 1 - 2 * (0.25 / 1)^2 = 0.875. A NaN input is expected to give 0 for the
// triangle and singleton, 1 for the rectangle and NaN for the rest.
TEST(BasicMFTest, ActivateGivesTheDegreeOfEachShape) {
    // Degenerate triangles, with C equal to L or R, give 1 at that shared point, so the peak wins
    // over the foot there; a singleton gives 1 only at exactly its centre and 0 a ten-millionth
    // away.
    const std::vector<ActivateCase> cases = {
        {"triangle left of L", [] { return Tri(0, 0.5, 1); }, -0.1, 0.0},
        {"triangle at L", [] { return Tri(0, 0.5, 1); }, 0.0, 0.0},
        {"triangle rising", [] { return Tri(0, 0.5, 1); }, 0.25, 0.5},
        {"triangle at C", [] { return Tri(0, 0.5, 1); }, 0.5, 1.0},
        {"triangle falling", [] { return Tri(0, 0.5, 1); }, 0.75, 0.5},
        {"triangle at R", [] { return Tri(0, 0.5, 1); }, 1.0, 0.0},
        {"triangle right of R", [] { return Tri(0, 0.5, 1); }, 1.5, 0.0},
        {"triangle C == L at L", [] { return Tri(0, 0, 1); }, 0.0, 1.0},
        {"triangle C == L falls to R", [] { return Tri(0, 0, 1); }, 0.25, 0.75},
        {"triangle C == R at R", [] { return Tri(0, 1, 1); }, 1.0, 1.0},
        {"triangle NaN", [] { return Tri(0, 0.5, 1); }, kNaN, 0.0},
        {"left shoulder far left", [] { return LSh(0.5, 1); }, -100.0, 1.0},
        {"left shoulder at C", [] { return LSh(0.5, 1); }, 0.5, 1.0},
        {"left shoulder falling", [] { return LSh(0.5, 1); }, 0.75, 0.5},
        {"left shoulder at R", [] { return LSh(0.5, 1); }, 1.0, 0.0},
        {"left shoulder right of R", [] { return LSh(0.5, 1); }, 2.0, 0.0},
        {"left shoulder NaN", [] { return LSh(0.5, 1); }, kNaN, kNaN},
        {"right shoulder left of L", [] { return RSh(0, 0.5); }, -1.0, 0.0},
        {"right shoulder at L", [] { return RSh(0, 0.5); }, 0.0, 0.0},
        {"right shoulder rising", [] { return RSh(0, 0.5); }, 0.25, 0.5},
        {"right shoulder at C", [] { return RSh(0, 0.5); }, 0.5, 1.0},
        {"right shoulder far right", [] { return RSh(0, 0.5); }, 100.0, 1.0},
        {"right shoulder NaN", [] { return RSh(0, 0.5); }, kNaN, kNaN},
        {"rectangle at L", [] { return Rect(0, 1); }, 0.0, 1.0},
        {"rectangle at R", [] { return Rect(0, 1); }, 1.0, 1.0},
        {"rectangle inside", [] { return Rect(0, 1); }, 0.3, 1.0},
        {"rectangle outside", [] { return Rect(0, 1); }, 1.01, 0.0},
        {"rectangle NaN", [] { return Rect(0, 1); }, kNaN, 1.0},
        {"singleton at C", [] { return Single(0.25); }, 0.25, 1.0},
        {"singleton near C", [] { return Single(0.25); }, 0.2500001, 0.0},
        {"singleton NaN", [] { return Single(0.25); }, kNaN, 0.0},
        {"gaussian at C", [] { return Gauss(0.5, 0.1); }, 0.5, 1.0},
        {"gaussian one width away", [] { return Gauss(0.5, 0.1); }, 0.6, std::exp(-0.5)},
        {"gaussian width 0 away", [] { return Gauss(0.5, 0); }, 0.6, 0.0},
        {"gaussian width 0 at C", [] { return Gauss(0.5, 0); }, 0.5, kNaN},
        {"gaussian NaN", [] { return Gauss(0.5, 0.1); }, kNaN, kNaN},
        {"S at L", [] { return S(0, 0.5, 1); }, 0.0, 0.0},
        {"S quarter", [] { return S(0, 0.5, 1); }, 0.25, 0.125},
        {"S at C", [] { return S(0, 0.5, 1); }, 0.5, 0.5},
        {"S three quarters", [] { return S(0, 0.5, 1); }, 0.75, 0.875},
        {"S at R", [] { return S(0, 0.5, 1); }, 1.0, 1.0},
        {"S beyond R", [] { return S(0, 0.5, 1); }, 3.0, 1.0},
        {"S NaN", [] { return S(0, 0.5, 1); }, kNaN, kNaN},
        {"Z at L", [] { return Z(0, 0.5, 1); }, 0.0, 1.0},
        {"Z at C", [] { return Z(0, 0.5, 1); }, 0.5, 0.5},
        {"Z at R", [] { return Z(0, 0.5, 1); }, 1.0, 0.0},
        {"Z beyond R", [] { return Z(0, 0.5, 1); }, 3.0, 0.0},
        {"Z NaN", [] { return Z(0, 0.5, 1); }, kNaN, kNaN},
    };
    ExpectDegrees(cases);
}

// An MF wider than the largest double (from -1e308 to 1e308) gives the
// degrees of its shape: the differences along its ramps would not be numbers.
TEST(BasicMFTest, MFsWiderThanTheLargestDoubleGiveTheirDegrees) {
    // Traced: LSh(-1e308, 1e308) at 0 is (1e308 - 0) / (1e308 - -1e308), and that denominator,
    // 2e308, overflows to infinity, yet 0.5 is expected, and 0.25 at 5e307. Gauss(-1e308, 1e308)
    // at 1e308 is two widths off, exp(-2^2 / 2) = exp(-2). Gauss(0, 1e200) squares its width past
    // the range yet must give exp(-0.5). Gauss(-1e308, 1e100) at 1e308 is 2e208 widths off, so its
    // degree underflows to 0.
    const std::vector<ActivateCase> cases = {
        {"left shoulder halfway", [] { return LSh(-1e308, 1e308); }, 0.0, 0.5},
        {"left shoulder at three quarters", [] { return LSh(-1e308, 1e308); }, 5e307, 0.25},
        {"left shoulder at R", [] { return LSh(-1e308, 1e308); }, 1e308, 0.0},
        {"right shoulder halfway", [] { return RSh(-1e308, 1e308); }, 0.0, 0.5},
        {"triangle rising", [] { return Tri(-1.5e308, 5e307, 1.5e308); }, -5e307, 0.5},
        {"triangle falling", [] { return Tri(-1.5e308, -1e308, 1.5e308); }, 2.5e307, 0.5},
        {"S quarter", [] { return S(-1e308, 0, 1e308); }, -5e307, 0.125},
        {"S three quarters", [] { return S(-1e308, 0, 1e308); }, 5e307, 0.875},
        {"Z quarter", [] { return Z(-1e308, 0, 1e308); }, -5e307, 0.875},
        {"gaussian one width away", [] { return Gauss(0, 1e200); }, 1e200, std::exp(-0.5)},
        {"gaussian two widths away", [] { return Gauss(-1e308, 1e308); }, 1e308, std::exp(-2.0)},
        {"gaussian far out", [] { return Gauss(-1e308, 1e100); }, 1e308, 0.0},
    };
    // No case here expects NaN, so a plain double comparison suffices.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.make()->Activate(c.x), c.expected) << c.what;
}

// A Gaussian so narrow that its square distance or 2 Width^2 is rounded
// below the normal doubles, or to 0, still gives the degree of its distance
// in widths; only a width of 0 has no degree at its centre.
TEST(BasicMFTest, NarrowGaussiansGiveTheDegreeOfTheirDistanceInWidths) {
    // Gauss(0, 3e-162) at 1e-162 is a third of a width off, exp(-(1/3)^2 / 2) = exp(-1/18);
    // Gauss(5e-301, 1e-301) at 0 is five widths off, exp(-25 / 2) = exp(-12.5). Each expected
    // value depends only on the distance counted in widths, however small the raw square or spread
    // became.
    const std::vector<ActivateCase> cases = {
        // The square, 1e-324, rounds to 0.
        {"a third of a width", [] { return Gauss(0, 3e-162); }, 1e-162, std::exp(-1.0 / 18.0)},
        // 2 Width^2 rounds to the smallest subnormal number, the square to 0.
        {"one width, spread of one subnormal step", [] { return Gauss(0, 1.5e-162); }, 1.5e-162, std::exp(-0.5)},
        {"one width, subnormal spread", [] { return Gauss(0, 1e-160); }, 1e-160, std::exp(-0.5)},
        {"two widths below", [] { return Gauss(0, 1e-160); }, -2e-160, std::exp(-2.0)},
        {"at the centre", [] { return Gauss(0, 3e-162); }, 0.0, 1.0},
        // 2 Width^2 and the square both round to 0.
        {"spread of 0, five widths below", [] { return Gauss(5e-301, 1e-301); }, 0.0, std::exp(-12.5)},
        {"spread of 0, one width", [] { return Gauss(0, 1e-170); }, 1e-170, std::exp(-0.5)},
        {"spread of 0 at the centre", [] { return Gauss(0.5, 1e-170); }, 0.5, 1.0},
        {"spread of 0 far away", [] { return Gauss(0.5, 1e-170); }, 0.6, 0.0},
        {"width 0 at the centre", [] { return Gauss(5e-301, 0); }, 5e-301, kNaN},
        {"width 0 beside it", [] { return Gauss(5e-301, 0); }, 4e-301, 0.0},
    };
    ExpectDegrees(cases);
}

// Just short of the end of a ramp, where its quotient rounds to 1, the
// degree is what remains to the end, not the 0 that 1 less it leaves: a
// triangle from -1e308 over -4.5e307 to 1e307 at 9.999999999999996e306
// (-1e308 + 1.1e308) is (1e307 - x) / 5.5e307 there, about 6.8e-17. A Z
// whose S rounds to 1 keeps its tail 2 ((x - R) / (R - L))^2.
TEST(BasicMFTest, RampsKeepTheirDegreeJustShortOfTheirEnd) {
    // After rounding, x lands just below 1e307, inside each shape's ramp and a hair short of its
    // end.
    const double x = -1e308 + 1.1e308;
    // Distance left to the end over the ramp's length; the rising cases use -x on mirrored shapes,
    // so this one value serves all four.
    const double beyond = (1e307 - x) / (1e307 - -4.5e307);
    // At 1 - z, inside [C, R], S is 1 - 2 * (z / (1 - 0))^2, which rounds to 1 in a double, so 1 -
    // S would give 0, while the table expects 2 * z * z.
    const double z = std::ldexp(1.0, -40);  // 1 - z: S is 1 - 2^-79
    const std::vector<ActivateCase> cases = {
        {"triangle falling", [] { return Tri(-1e308, -4.5e307, 1e307); }, x, beyond},
        {"left shoulder", [] { return LSh(-4.5e307, 1e307); }, x, beyond},
        {"triangle rising", [] { return Tri(-1e307, 4.5e307, 1e308); }, -x, beyond},
        {"right shoulder", [] { return RSh(-1e307, 4.5e307); }, -x, beyond},
        {"Z", [] { return Z(0, 0.5, 1); }, 1.0 - z, 2.0 * z * z},
        // At the ends themselves the degree stays 0.
        {"triangle at R", [] { return Tri(-1e308, -4.5e307, 1e307); }, 1e307, 0.0},
        {"right shoulder at L", [] { return RSh(-1e307, 4.5e307); }, -1e307, 0.0},
        {"Z at R", [] { return Z(0, 0.5, 1); }, 1.0, 0.0},
    };
    ExpectDegrees(cases);
}

// Each shape's Type text, even with every argument 0.
TEST(BasicMFTest, EachShapeStoresItsTypeText) {
    EXPECT_EQ(Tri(0, 0, 0)->Type(), "Triangular");
    EXPECT_EQ(LSh(0, 0)->Type(), "LeftShoulderedTriangular");
    EXPECT_EQ(RSh(0, 0)->Type(), "RightShoulderedTriangular");
    EXPECT_EQ(Rect(0, 0)->Type(), "Rectangular");
    EXPECT_EQ(Single(0)->Type(), "Singleton");
    EXPECT_EQ(Gauss(0, 1)->Type(), "Gaussian");
    EXPECT_EQ(S(0, 0, 0)->Type(), "S");
    EXPECT_EQ(Z(0, 0, 0)->Type(), "Z");
}

// Degrees at eight inputs, below, across and past every shape's support, are taken from the
// original first, so that the clone can be compared after the original is gone.
TEST(BasicMFTest, CloneIsAnIndependentCopyOfTheSameShape) {
    std::vector<std::unique_ptr<TBasicMF>> shapes;
    shapes.push_back(Tri(0, 0.4, 1));
    shapes.push_back(LSh(0.4, 1));
    shapes.push_back(RSh(0, 0.4));
    shapes.push_back(Rect(0.2, 0.6));
    shapes.push_back(Single(0.4));
    shapes.push_back(Gauss(0.4, 0.2));
    shapes.push_back(S(0, 0.4, 1));
    shapes.push_back(Z(0, 0.4, 1));
    for (auto& original : shapes) {
        const std::string type = original->Type();
        std::vector<double> degrees;
        for (double x : {-0.5, 0.0, 0.2, 0.3, 0.4, 0.7, 1.0, 1.5}) degrees.push_back(original->Activate(x));
        std::unique_ptr<TBasicMF> clone = original->Clone();
        original.reset();  // the clone keeps its own texts
        EXPECT_EQ(clone->Type(), type);
        // Every shape above was built with a name, so its clone must carry one; ASSERT ends the
        // test at the first that does not.
        ASSERT_NE(clone->Name(), nullptr) << type;
        std::size_t k = 0;
        for (double x : {-0.5, 0.0, 0.2, 0.3, 0.4, 0.7, 1.0, 1.5})
            EXPECT_DOUBLE_EQ(clone->Activate(x), degrees[k++]) << type << " at " << x;
    }

    TTriangularMF labelled("Low", 0, 0.5, 1);
    EXPECT_EQ(*labelled.Clone()->Name(), "Low");
    // std::nullopt builds a shape without a name: Name answers nullptr, and Clone must keep that
    // absence.
    TTriangularMF unlabelled(std::nullopt, 0, 0.5, 1);
    EXPECT_EQ(unlabelled.Name(), nullptr);
    EXPECT_EQ(unlabelled.Clone()->Name(), nullptr);
}

}  // namespace
