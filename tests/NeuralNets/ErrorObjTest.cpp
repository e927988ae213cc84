/*
 * Checks the two error measures through the TErrorObj interface. Accumulate adds one
 * desired/actual vector pair, CalcErr reads the running result and Clear resets it. AddPenaltyTerm
 * folds a weight penalty into the same total, and the keyword at the head of a parsed parameter
 * structure picks that penalty. RMS divides the summed squared differences by outputs times
 * vectors and takes the root, while cross entropy keeps a plain sum. InternalCalcPenaltyTerm
 * returns the penalty alone, and a failing penalty throws TException without changing the error.
 */
#include "NeuralNets/ErrorObj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "KQmessage/KQstructure.h"

namespace {

// Parses a parameter structure from text; the tests pass its raw pointer to the penalty calls
// while the returned unique_ptr keeps it alive.
std::unique_ptr<TKQstructure> Params(const char* text) { return TKQstructure::Parse(text); }

}  // namespace

TEST(TErrorRMSObj, RootsTheMeanOverOutputsAndVectors) {
    std::unique_ptr<TErrorObj> e = std::make_unique<TErrorRMSObj>(2);
    const double d1[] = {1, 0}, a1[] = {0, 0}, d2[] = {1, 1}, a2[] = {1, 1};
    e->Accumulate(d1, a1);
    e->Accumulate(d2, a2);
    // Two outputs and two vectors: squared differences 1 + 0 + 0 + 0 = 1, divided by 4 gives 0.25,
    // whose root is 0.5.
    EXPECT_DOUBLE_EQ(e->CalcErr(), 0.5);
    e->Clear();
    EXPECT_TRUE(std::isnan(e->CalcErr()));  // 0 / 0: no vectors
    const double d3[] = {3, 0}, a3[] = {0, 4};
    e->Accumulate(d3, a3);
    // After Clear only this vector counts: 3² + 4² = 25 over two outputs.
    EXPECT_DOUBLE_EQ(e->CalcErr(), std::sqrt(25.0 / 2));
    // The penalty joins the sum under the root.
    auto quad = Params("(QUADPENALTY :EPSILON2 0.5)");
    const double w[] = {2, -2};
    // Weights 2 and -2 with EPSILON2 0.5 give a penalty of 4, so the sum becomes 29 while the
    // divisor stays 2.
    e->AddPenaltyTerm(2, w, quad.get(), 0);
    EXPECT_DOUBLE_EQ(e->CalcErr(), std::sqrt(29.0 / 2));
}

TEST(TErrorCrossEntropyObj, SumsCrossEntropyWithACapForAnActualOfOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double desired, actual, added;
    } cases[] = {
        {1, 1, 0.0},
        {0, 1, 1000000.0},
        {nan, 1, 1000000.0},
        {0.5, 1, 1000000.0},
        {1, 0.5, std::log(2.0)},
        {0, 0.25, -std::log(0.75)},
        {0.5, 0.5, std::log(2.0)},
    };
    TErrorCrossEntropyObj e(1);
    double total = 0.0;
    // Each row adds to the running total. An actual of exactly 1 adds nothing when desired is 1
    // and 1000000 for any other desired, NaN included. Other rows follow -d ln a - (1 - d) ln(1 -
    // a); for example, 0.5 and 0.5 give ln 2.
    for (const Case& c : cases) {
        e.Accumulate(&c.desired, &c.actual);
        total += c.added;
        EXPECT_NEAR(e.CalcErr(), total, 1e-9) << c.desired << " / " << c.actual;
    }
    const double d = 1, zero = 0;
    e.Accumulate(&d, &zero);  // -1 x ln 0
    // The cap covers only an actual of 1, so desired 1 with actual 0 makes the sum infinite.
    EXPECT_EQ(e.CalcErr(), std::numeric_limits<double>::infinity());
    e.Clear();
    // Unlike the RMS object, an empty cross-entropy sum reads 0 rather than NaN.
    EXPECT_EQ(e.CalcErr(), 0.0);
}

TEST(TErrorObj, PenaltyTermFollowsTheParameterKeyword) {
    const double w[] = {2, -2};
    struct Case {
        const char* params;  // null: no structure
        double scale;
        double penalty;
    } cases[] = {
        {nullptr, 1, 0.0},
        {"NONE", 1, 0.0},
        {"none", 1, 0.0},
        {"(None :EPSILON2 5)", 1, 0.0},
        {"(QUADPENALTY :EPSILON2 0.5)", 1, 4.0},
        {"(quadpenalty :epsilon1 1)", 1, 1.6},  // 2 x 4 / (4 + 1)
        {"(QuadPenalty :EPSILON1 1 :EPSILON2 0.5 :BETA 2)", 1, 2 * (8.0 / 9.0 + 2.0)},
        {"(QUADPENALTY :EPSILON2 0.5)", 3, 12.0},
        {"(LWF :LEARNINGRATE 0.5 :FORGETTINGRATE 0.1)", 1, 0.2},
        {"(lwf :forgettingrate 0.1 :learningrate 0.5)", 3, 0.2},  // scale not applied
    };
    // Keywords and key names match in any case, and a null structure, NONE or None with keys gives
    // 0. QUADPENALTY with EPSILON2 0.5 gives 0.5 x (4 + 4) = 4, and the scale multiplies it, so 3
    // gives 12. LWF gives 0.2 whatever the scale.
    for (const Case& c : cases) {
        std::unique_ptr<TKQstructure> p = c.params ? Params(c.params) : nullptr;
        TErrorCrossEntropyObj e(1);
        EXPECT_NEAR(e.InternalCalcPenaltyTerm(2, w, p.get(), c.scale), c.penalty, 1e-12)
            << (c.params ? c.params : "<none>");
        // AddPenaltyTerm takes no scale from the table, so its total is checked only on rows with
        // scale 1. A fresh cross-entropy object has a zero sum, so CalcErr then shows the penalty
        // alone.
        if (c.scale == 1) {
            e.AddPenaltyTerm(2, w, p.get(), 0);
            EXPECT_NEAR(e.CalcErr(), c.penalty, 1e-12) << (c.params ? c.params : "<none>");
        }
    }
    TErrorCrossEntropyObj e(1);
    auto quad = Params("(QUADPENALTY :EPSILON2 0.5)");
    // With n = 1 only the weight 2 is read: 0.5 x 4 = 2.
    EXPECT_EQ(e.InternalCalcPenaltyTerm(1, w, quad.get(), 1), 2.0);  // only the first n weights
}

TEST(TErrorObj, AFailingPenaltyRaisesAndLeavesTheErrorAlone) {
    struct Case {
        const char* params;
        const char* message;
        const char* location;
    } cases[] = {
        {"(LWF :LEARNINGRATE 0.5)", "cannot find keyword FORGETTINGRATE", "TKQstructure::DerefThrow"},
        {"(LWF :FORGETTINGRATE 0.5)", "cannot find keyword LEARNINGRATE", "TKQstructure::DerefThrow"},
        {"(LWF :LEARNINGRATE fast :FORGETTINGRATE 0.5)", "fast is not a double", "str2doubleThrow"},
        {"(QUADPENALTY :EPSILON2 0.5 :BETA big)", "big is not a double", "str2doubleThrow"},
        {"(DECAY :RATE 1)", "Unknown penalty term", "TErrorObj::InternalCalcPenaltyTerm"},
    };
    const double w[] = {2, -2};
    for (const Case& c : cases) {
        auto p = Params(c.params);
        TErrorCrossEntropyObj cross(1);
        TErrorRMSObj rms(1);
        const double d = 0.5, a = 0.5;
        cross.Accumulate(&d, &a);
        rms.Accumulate(&d, &a);
        // Each bad structure is tried on both error kinds, each already holding one vector. An
        // unchanged CalcErr then shows that the failed penalty added nothing.
        for (TErrorObj* e : {static_cast<TErrorObj*>(&cross), static_cast<TErrorObj*>(&rms)}) {
            double before = e->CalcErr();
            try {
                e->AddPenaltyTerm(2, w, p.get(), 0);
                // Reached only if AddPenaltyTerm returns instead of throwing.
                ADD_FAILURE() << c.params << ": no TException raised";
            } catch (const TException& ex) {
                ASSERT_NE(ex.Message(), nullptr);
                EXPECT_EQ(*ex.Message(), c.message);
                ASSERT_NE(ex.Location(), nullptr);
                EXPECT_EQ(*ex.Location(), c.location);
            }
            EXPECT_EQ(e->CalcErr(), before) << c.params;
        }
    }
}
