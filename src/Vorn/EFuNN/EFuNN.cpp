/*
 * Implements the EFuNN rule layer's distance, plus the network's construction and typed access.
 * Each rule activation comes from Distance between the lower layer's activations and one node's
 * weight row. The method name in distanceMethod is parsed on every ForwardPropagate or GetDistance
 * call, so an unknown name raises before any value is computed. Building goes through
 * FuzzyNetworks, and the typed getters cast fixed layer slots, refusing a network built
 * differently.
 */
#include "Vorn/EFuNN/EFuNN.h"

#include <cmath>

#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNN.h"
#include "FuNN/FuNNOutputLayer.h"
#include "FuNN/FuzzyConnections.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/Measures.h"
#include "Portable/Portable.h"
#include "Vorn/EFuNN/EFuNNFiler.h"

// ----------------------------------------------------------------- TEFuNNRule

TEFuNNRule::Method TEFuNNRule::ParseMethod(const std::string& name) {
    if (name.empty() || Portable::EqualNoCase(name, "Fuzzy") || Portable::EqualNoCase(name, "Default")) {
        return Method::Fuzzy;
    }
    if (Portable::EqualNoCase(name, "Euclidean")) return Method::Euclidean;
    if (Portable::EqualNoCase(name, "Manhattan")) return Method::Manhattan;
    throw TException("Unknown distance method", "Bad Parameter", "TEFuNNRule::GetDistance", nullptr);
}

double TEFuNNRule::Distance(Method method, const double* x, const double* w, long n) {
    // A divisor of 0.0 leaves no ratio: an exact match is distance 0.0,
    // anything else the largest distance.
    switch (method) {
        // With x = {1, 0} and w = {0, 1}: diff = 0.5 + 0.5 = 1.0 and the weights sum to 1.0,
        // giving distance 1.0. With w = x the distance is 0.0.
        case Method::Fuzzy: {
            double diff = 0.0;
            double weights = 0.0;
            for (long i = 0; i < n; ++i) {
                diff += 0.5 * std::fabs(x[i] - w[i]);
                weights += w[i];
            }
            return Measures::RatioOfSums(diff, weights, 0.0, 1.0);
        }
        // The root-mean-square difference: x = {1, 0}, w = {0, 0} gives sqrt(1) / sqrt(2), about
        // 0.707. n = 0 returns before the division by sqrt(0).
        case Method::Euclidean: {
            if (n == 0) return 0.0;
            double squares = 0.0;
            for (long i = 0; i < n; ++i) {
                const double d = x[i] - w[i];
                squares += d * d;
            }
            return std::sqrt(squares) / std::sqrt(static_cast<double>(n));
        }
        // With x = {1, 0} and w = {0, 1}: diff 2.0, sum 2.0, distance 1.0.
        case Method::Manhattan: {
            double diff = 0.0;
            double sum = 0.0;
            for (long i = 0; i < n; ++i) {
                diff += std::fabs(x[i] - w[i]);
                sum += std::fabs(x[i] + w[i]);
            }
            return Measures::RatioOfSums(diff, sum, 0.0, 1.0);
        }
    }
    // Reached only when method holds a value outside the three enumerators.
    return 1.0;
}

double TEFuNNRule::GetDistance(long node, TBasicConnections& weights, TBasicLayer& below) {
    const Method method = ParseMethod(distanceMethod);
    const long n = below.GetNumNeurons();
    const double* x = below.ActivationData();
    // The fast path reads the node's whole weight row when the set exposes one.
    if (weights.Exists() && weights.WeightsTo(node) != nullptr) {
        return Distance(method, x, weights.WeightsTo(node), n);
    }
    // A missing set reads as weights 0.0; other kinds one weight at a time.
    std::vector<double> w(static_cast<std::size_t>(n), 0.0);
    if (weights.Exists()) {
        for (long i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = *weights.NWeight(i, node);
    }
    return Distance(method, x, w.data(), n);
}

void TEFuNNRule::ForwardPropagate(const double* in) {
    EnsureResting();
    // An unknown method stops the pass before any activation changes.
    const Method method = ParseMethod(distanceMethod);
    // The method is captured by value, so each row's distance uses the method resolved above, with
    // no parse per node.
    PropagateByRows(in, [method](const double* x, long n, const double* const* rows, long count, double* out) {
        for (long i = 0; i < count; ++i) out[i] = Distance(method, x, rows[i], n);
    });
}

const char* TEFuNNRule::GetLayerNType() const { return "EFuNNRule"; }

long TEFuNNRule::GetLayerType() const { return 8; }

std::unique_ptr<TBasicLayer> TEFuNNRule::DeepClone(TBasicNetwork* target) const {
    return CloneRule<TEFuNNRule>(target);
}

// --------------------------------------------------------------------- TEFuNN

TEFuNN::TEFuNN() : TVorn(5, EFUNN_RECALL_ORDER, 3) { init(6); }

TEFuNN::TEFuNN(long nIn, const long* inMF, long nRules, const long* outMF, long nOut)
    : TVorn(5, EFUNN_RECALL_ORDER, 3) {
    // Saturated-linear activation, with the callback supplying the rule layer for nRules nodes.
    FuzzyNetworks::Build(*this, "TEFuNN::TEFuNN", nIn, inMF, nOut, outMF, ActSatLin,
                         [&] { return std::make_unique<TEFuNNRule>(this, 3, nRules); });
}

void TEFuNN::Connect(long from, long to) { FuzzyNetworks::Connect<TConnectedConnections>(*this, from, to); }

const char* TEFuNN::GetNetworkNType() const { return "EFuNN"; }

namespace {

template <class T, class From>
T& Require(From* object, const char* what) {
    auto* typed = dynamic_cast<T*>(object);
    if (typed == nullptr) {
        throw TException(std::string("The EFuNN has no ") + what, "Invalid Network Type", "TEFuNN", nullptr);
    }
    return *typed;
}

}  // namespace

// Slots follow the family layout: condition at 2, rule at 3, defuzzifying at 5, and singletons in
// the set from 4 to 5. Require turns a missing or other-typed object into "Invalid Network Type".
TConditionLayer& TEFuNN::GetConditionLayer() const { return Require<TConditionLayer>(GetLayer(2), "condition layer"); }

TEFuNNRule& TEFuNN::GetRuleLayer() const { return Require<TEFuNNRule>(GetLayer(3), "rule layer"); }

TFuNNOutputLayer& TEFuNN::GetOutputFuzzyLayer() const {
    return Require<TFuNNOutputLayer>(GetLayer(5), "defuzzifying layer");
}

TToOutputConnections& TEFuNN::GetSingletons() const {
    return Require<TToOutputConnections>(NConnections(4, 5), "action-to-output set");
}

void TEFuNN::Initialise(double min, double max) {
    // Both looked up first: a network without them is refused unchanged.
    TConditionLayer& condition = GetConditionLayer();
    TToOutputConnections& singletons = GetSingletons();
    FuzzyNetworks::Initialise(*this, condition, singletons, min, max);
}
