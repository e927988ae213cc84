/*
 * Checks the activation functions and the TFnRegistry that names them. Each activation function
 * takes a neuron and a net input and writes its result through the activation slot pointer given
 * to the neuron's constructor. The tests therefore point that slot at a local double and read it
 * back. The registry maps names to function pointers in both directions and matches names in any
 * case. It grows its storage by doubling and lets operator[] add or replace entries.
 */
#include "NeuralNets/FnRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "NeuralNets/Neuron.h"

namespace {

// Marks a row whose result must be NaN; since NaN never compares equal, such rows are checked with
// isnan.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of the activation table; gainNeuron picks a TGainNeuron built with gain instead of a
// plain TBasicNeuron.
struct ActCase {
    const char* what;
    ActFnPtr f;
    bool gainNeuron;
    double gain;
    double x;
    double expected;  // NaN: expect NaN
};

}  // namespace

TEST(ActivationFunctions, WriteTheActivationAsTabled) {
    // ActSigmoid uses the formula down to -500 and returns 1e-300 for any lower input, even
    // -500.0001. NaN fails the below-clamp test and goes through the formula. ActGainSigmoid has
    // no clamp, so -800 with gain 1 gives the formula's value. ActBias always writes 1, and
    // ActSatLin sends NaN to 1.
    const ActCase cases[] = {
        {"bias of 5", ActBias, false, 1, 5.0, 1.0},
        {"bias of NaN", ActBias, false, 1, kNaN, 1.0},
        {"linear", ActLinear, false, 1, -2.5, -2.5},
        {"satlin 1.0", ActSatLin, false, 1, 1.0, 1.0},
        {"satlin 0.0", ActSatLin, false, 1, 0.0, 0.0},
        {"satlin 0.5", ActSatLin, false, 1, 0.5, 0.5},
        {"satlin above", ActSatLin, false, 1, 1.5, 1.0},
        {"satlin below", ActSatLin, false, 1, -0.5, 0.0},
        {"satlin NaN", ActSatLin, false, 1, kNaN, 1.0},
        {"sigmoid 0", ActSigmoid, false, 1, 0.0, 0.5},
        {"sigmoid at the clamp", ActSigmoid, false, 1, -500.0, 1.0 / (1.0 + std::exp(500.0))},
        {"sigmoid past the clamp", ActSigmoid, false, 1, -500.0001, 1e-300},
        {"sigmoid -501", ActSigmoid, false, 1, -501.0, 1e-300},
        {"sigmoid NaN takes the formula", ActSigmoid, false, 1, kNaN, kNaN},
        {"tanh", ActTanh, false, 1, 0.5, std::tanh(0.5)},
        {"linear-gain", ActGainLinear, true, 2.0, 1.5, 3.0},
        {"sigmoid-gain", ActGainSigmoid, true, 2.0, 1.0, 1.0 / (1.0 + std::exp(-2.0))},
        {"sigmoid-gain has no clamp", ActGainSigmoid, true, 1.0, -800.0, 1.0 / (1.0 + std::exp(800.0))},
        {"tanh-gain", ActGainTanh, true, 3.0, 0.25, std::tanh(0.75)},
        {"linear-gain without gain", ActGainLinear, false, 1, 1.5, 1.5},
        {"sigmoid-gain without gain", ActGainSigmoid, false, 1, 1.0, 1.0 / (1.0 + std::exp(-1.0))},
        {"tanh-gain without gain", ActGainTanh, false, 1, 0.25, std::tanh(0.25)},
        {"error leaves it", ActError, false, 1, 3.0, 99.0},
        {"null leaves it", ActNull, false, 1, 3.0, 99.0},
    };
    for (const ActCase& c : cases) {
        // Starts at 99 so that ActError and ActNull, which write nothing, leave this value
        // visible.
        double slot = 99.0;
        TBasicNeuron plain(0, 0, &slot, nullptr);
        // Both neurons share the slot; only the one chosen next is passed to the function.
        TGainNeuron gained(0, 0, &slot, nullptr, c.gain);
        // The gain variants scale x by the gain only on a gain neuron. With gain 2, linear-gain
        // maps 1.5 to 3, while on a plain neuron each behaves like its ungained form.
        TBasicNeuron& neuron = c.gainNeuron ? static_cast<TBasicNeuron&>(gained) : plain;
        c.f(neuron, c.x);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(slot)) << c.what;
        } else {
            EXPECT_EQ(slot, c.expected) << c.what;
        }
    }
    // The clamp test is strict: -500 itself gives about 7.1e-218.
    double slot = 0.0;
    TBasicNeuron neuron(0, 0, &slot, nullptr);
    ActSigmoid(neuron, -500.0);
    // A relative check, since EXPECT_NEAR with an absolute tolerance would accept any value this
    // close to zero.
    EXPECT_NEAR(slot / 7.1245764067e-218, 1.0, 1e-9);
}

TEST(SatLin, ClampsToTheUnitRangeAsTheRegistryFunctionDoes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const struct {
        double x, expected;
    } cases[] = {
        {0.5, 0.5},   {1.0, 1.0},  {std::nextafter(1.0, 2.0), 1.0},
        {inf, 1.0},   {kNaN, 1.0}, {0.0, 0.0},
        {-0.0, 0.0},  {-0.5, 0.0}, {-inf, 0.0},
        {tiny, tiny},
    };
    // SatLin passes values in [0, 1] through unchanged, the smallest denormal included. It sends
    // anything above 1, infinity and NaN to 1, and anything below 0, -0.0 included, to +0.0.
    for (const auto& c : cases) {
        // Bit for bit: -0.0 comes out as 0.0.
        const double y = SatLin(c.x);
        // memcmp compares bytes, so unlike EXPECT_EQ it tells -0.0 from 0.0 and requires a
        // positive zero.
        EXPECT_EQ(std::memcmp(&y, &c.expected, sizeof y), 0) << c.x;
        double slot = 99.0;
        TBasicNeuron neuron(0, 0, &slot, nullptr);
        // The registered ActSatLin must write the same bits into the neuron's slot.
        ActSatLin(neuron, c.x);
        EXPECT_EQ(std::memcmp(&slot, &c.expected, sizeof slot), 0) << c.x;
    }
}

TEST(FnRegistry, RegistersTheTenFunctionsInOrderAndFindsThemInAnyCase) {
    TFnRegistry registry;
    registry.RegisterActFnAll();
    const struct {
        const char* name;
        ActFnPtr f;
    } table[] = {
        {"error", ActError},
        {"null", ActNull},
        {"bias", ActBias},
        {"linear", ActLinear},
        {"saturated-linear", ActSatLin},
        {"sigmoid", ActSigmoid},
        {"tanh", ActTanh},
        {"linear-gain", ActGainLinear},
        {"sigmoid-gain", ActGainSigmoid},
        {"tanh-gain", ActGainTanh},
    };
    // RegisterActFnAll adds ten entries: the ungained functions and the three gain forms. Each is
    // found by name and named back by pointer.
    EXPECT_EQ(registry.GetNumEntries(), 10);
    for (const auto& e : table) {
        EXPECT_EQ(registry.StringToActFn(e.name), e.f) << e.name;
        ASSERT_NE(registry.ActFnToString(e.f), nullptr) << e.name;
        EXPECT_STREQ(registry.ActFnToString(e.f), e.name);
    }
    EXPECT_EQ(registry.StringToActFn("SATURATED-LINEAR"), ActSatLin);
    EXPECT_EQ(registry.StringToActFn("Sigmoid"), ActSigmoid);
    // The file reader relies on an unregistered name giving the error function.
    EXPECT_EQ(registry.StringToActFn("no-such-function"), ActError);
    // No entry holds a null pointer yet, so the reverse look-up has no name to return.
    EXPECT_EQ(registry.ActFnToString(nullptr), nullptr);
}

TEST(FnRegistry, DoublesItsCapacityAndKeepsEveryEntry) {
    TFnRegistry registry;
    registry.RegisterActFnAll();
    // Ten entries fit in a capacity of 16. Six more fill it exactly, and the seventeenth doubles
    // it to 32.
    EXPECT_EQ(registry.GetCapacity(), 16);
    for (int i = 0; i < 6; ++i) {
        registry.RegisterActFn(ActLinear, ("extra" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(registry.GetCapacity(), 16);
    registry.RegisterActFn(ActTanh, "seventeenth");
    EXPECT_EQ(registry.GetCapacity(), 32);
    // The first and tenth entries, added before the growth, still resolve, and the added names are
    // found in any case.
    EXPECT_EQ(registry.StringToActFn("error"), ActError);
    EXPECT_EQ(registry.StringToActFn("tanh-gain"), ActGainTanh);
    EXPECT_EQ(registry.StringToActFn("EXTRA3"), ActLinear);
    EXPECT_EQ(registry.StringToActFn("seventeenth"), ActTanh);
    // Look-ups by function find the newest entry holding it.
    EXPECT_STREQ(registry.ActFnToString(ActLinear), "extra5");
}

TEST(FnRegistry, IndexingAddsANullEntryOrReplacesTheFunction) {
    TFnRegistry registry;
    registry.RegisterActFnAll();

    // operator[] on an unknown name adds an entry with a null function and returns a reference
    // into the registry, so assigning through it changes the entry.
    ActFnPtr& fresh = registry["my-fn"];
    EXPECT_EQ(fresh, nullptr);
    // Now an entry holds nullptr, so the reverse look-up finds its name.
    EXPECT_STREQ(registry.ActFnToString(nullptr), "my-fn");
    registry["MY-FN"] = ActBias;  // same entry, any case
    EXPECT_EQ(registry.StringToActFn("my-fn"), ActBias);
    // The second indexing found the existing entry, so only one entry was added to the ten.
    EXPECT_EQ(registry.GetNumEntries(), 11);

    // Indexing an existing name replaces its function in place: the count stays 11 and no entry
    // holds ActLinear any more.
    registry["Linear"] = ActTanh;
    EXPECT_EQ(registry.StringToActFn("linear"), ActTanh);
    EXPECT_EQ(registry.ActFnToString(ActLinear), nullptr);
    EXPECT_EQ(registry.GetNumEntries(), 11);
}
