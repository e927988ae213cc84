/*
 * Computes the SVorn evolving layer's activations and builds the four-layer SVorn network.
 * GetMeasure maps the layer's distance method name to one of two measures. GetDistance measures
 * one node against the layer below, reading either a stored weight row or single weights.
 * ForwardPropagate gives PropagateByRows a lambda that measures the nodes' rows in blocks and
 * finishes the remainder one node at a time. Each node's sums run in input order on both paths, so
 * a blocked distance equals the one-node form.
 */
#include "Vorn/SVorn/SVorn.h"

#include <cmath>

#include "KQmessage/Exception.h"
#include "NeuralNets/Connections.h"
#include "Portable/Portable.h"

// ---------------------------------------------------------------- TSVornRule

TSVornRule::TSVornRule(TBasicNetwork* network, long layerNumber, long neurons)
    : TVornRule(network, layerNumber, neurons) {}

const char* TSVornRule::GetLayerNType() const { return "SVornRule"; }

long TSVornRule::GetLayerType() const { return SVORN_RULE_LAYER_TYPE; }

// The name is compared ignoring case, so "euclidean" gives Euclidean. An empty name, for a layer
// never recalled with settings, counts as "Default". Any other name, such as "Manhattan", raises,
// and no distance is measured.
TSVornRule::Measure TSVornRule::GetMeasure() const {
    using Portable::EqualNoCase;
    if (EqualNoCase(distanceMethod, "Euclidean")) return Measure::Euclidean;
    // Despite its name "Hamming" is the normalised absolute difference.
    if (distanceMethod.empty() || EqualNoCase(distanceMethod, "Hamming") || EqualNoCase(distanceMethod, "Default")) {
        return Measure::Normalised;
    }
    throw TException("Unknown distance method", "Bad Parameter", "TSVornRule::GetDistance", nullptr);
}

namespace {

// The two measures from their sums; a distance without a value is 0.
inline double EuclideanOf(double sum, double root) { return std::sqrt(sum) / root; }
// Example: a = {1, 0} and w = {0, 0} give difference 1 and size 1, so the distance is 1. With a =
// w = {0, 0} both sums are 0, and the test returns 0 instead of dividing 0 by 0.
inline double NormalisedOf(double difference, double size) {
    // No difference is distance 0, also where both sums are 0 (all zero).
    return difference == 0.0 ? 0.0 : difference / size;
}

// Four nodes at a time (eight for the single sum of the Euclidean measure)
// for instruction-level parallelism; each node's sums still run in input
// order, so every distance is that of the one-node form.
constexpr long kEuclideanBlock = 8;
constexpr long kNormalisedBlock = 4;

// A single pass reads each input value once and compares it with all eight rows. Each s[k] adds
// its terms in the same order as EuclideanDistance, so d[k] matches it. The caller must ensure n >
// 0, because root is sqrt(n).
void EuclideanBlock(const double* a, const double* const w[kEuclideanBlock], long n, double root,
                    double d[kEuclideanBlock]) {
    double s[kEuclideanBlock] = {};
    for (long i = 0; i < n; ++i) {
        const double x = a[i];
        for (long k = 0; k < kEuclideanBlock; ++k) {
            const double e = x - w[k][i];
            s[k] += e * e;
        }
    }
    for (long k = 0; k < kEuclideanBlock; ++k) d[k] = EuclideanOf(s[k], root);
}

// The loop is unrolled by hand into four independent pairs of accumulators: f sums |a - w| and z
// sums |a + w| for each of the four rows.
void NormalisedBlock(const double* a, const double* const w[kNormalisedBlock], long n, double d[kNormalisedBlock]) {
    double f0 = 0.0, f1 = 0.0, f2 = 0.0, f3 = 0.0;
    double z0 = 0.0, z1 = 0.0, z2 = 0.0, z3 = 0.0;
    for (long i = 0; i < n; ++i) {
        const double x = a[i];
        f0 += std::fabs(x - w[0][i]);
        z0 += std::fabs(x + w[0][i]);
        f1 += std::fabs(x - w[1][i]);
        z1 += std::fabs(x + w[1][i]);
        f2 += std::fabs(x - w[2][i]);
        z2 += std::fabs(x + w[2][i]);
        f3 += std::fabs(x - w[3][i]);
        z3 += std::fabs(x + w[3][i]);
    }
    d[0] = NormalisedOf(f0, z0);
    d[1] = NormalisedOf(f1, z1);
    d[2] = NormalisedOf(f2, z2);
    d[3] = NormalisedOf(f3, z3);
}

}  // namespace

double TSVornRule::EuclideanDistance(const double* a, const double* w, long n) {
    // Returning early avoids dividing 0 by sqrt(0).
    if (n <= 0) return 0.0;  // no inputs: the input equals every exemplar
    double sum = 0.0;
    for (long i = 0; i < n; ++i) {
        const double d = a[i] - w[i];
        sum += d * d;
    }
    // Example: a = {1, 1, 1, 1} and w = {0, 0, 0, 0} give sum 4, so sqrt(4) / sqrt(4) = 1.
    return EuclideanOf(sum, std::sqrt(static_cast<double>(n)));
}

// There is no early return. With n <= 0 the loop is skipped, both sums stay 0, and NormalisedOf
// returns 0.
double TSVornRule::NormalisedDistance(const double* a, const double* w, long n) {
    double difference = 0.0;
    double size = 0.0;
    for (long i = 0; i < n; ++i) {
        difference += std::fabs(a[i] - w[i]);
        size += std::fabs(a[i] + w[i]);
    }
    return NormalisedOf(difference, size);
}

double TSVornRule::GetDistance(long node, TBasicConnections& weights, TBasicLayer& below) {
    // The measure is looked up on every call, so an unknown method raises before any weight is
    // read.
    const Measure measure = GetMeasure();
    const long n = below.GetNumNeurons();
    const double* a = below.ActivationData();
    // A set that stores rows gives this node's contiguous incoming weights, which are passed on
    // directly. A null row falls through to the weight-by-weight path below.
    if (const double* row = weights.Exists() ? weights.WeightsTo(node) : nullptr) {
        return measure == Measure::Euclidean ? EuclideanDistance(a, row, n) : NormalisedDistance(a, row, n);
    }
    // A set that stores no rows is read weight by weight; a missing one
    // (no weights at all) reads as weights 0.0.
    std::vector<double> w(static_cast<std::size_t>(n), 0.0);
    if (weights.Exists()) {
        // NWeight(i, node) is the weight from input neuron i to this node.
        for (long i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = *weights.NWeight(i, node);
    }
    return measure == Measure::Euclidean ? EuclideanDistance(a, w.data(), n) : NormalisedDistance(a, w.data(), n);
}

void TSVornRule::ForwardPropagate(const double* in) {
    // The lambda gets n input values and count weight rows, and writes count distances to out.
    PropagateByRows(in, [this](const double* x, long n, const double* const* rows, long count, double* out) {
        const Measure measure = GetMeasure();
        long i = 0;
        // The blocks need n > 0 for their root. With no inputs, every node goes through the
        // one-node functions, which both give 0.
        if (n > 0) {
            if (measure == Measure::Euclidean) {
                const double root = std::sqrt(static_cast<double>(n));
                // Example: count 19 with Euclidean gives blocks at 0 and 8, covering 16 nodes.
                // Nodes 16 to 18 are left to the loop below. The normalised measure also covers 16
                // nodes, in four blocks.
                for (; i + kEuclideanBlock <= count; i += kEuclideanBlock)
                    EuclideanBlock(x, rows + i, n, root, out + i);
            } else {
                for (; i + kNormalisedBlock <= count; i += kNormalisedBlock) NormalisedBlock(x, rows + i, n, out + i);
            }
        }
        for (; i < count; ++i) {
            out[i] =
                measure == Measure::Euclidean ? EuclideanDistance(x, rows[i], n) : NormalisedDistance(x, rows[i], n);
        }
    });
}

std::unique_ptr<TBasicLayer> TSVornRule::DeepClone(TBasicNetwork* target) const {
    return CloneRule<TSVornRule>(target);
}

// -------------------------------------------------------------------- TSVorn

TSVorn::TSVorn() : TVorn(3, SVORN_RECALL_ORDER, SVORN_EVOLVING_LAYER) { init(4); }

// Delegating to the default constructor creates the four layer slots before SetLayer fills them.
// Layer 0 has no neurons.
TSVorn::TSVorn(long inputs, long evolving, long outputs) : TSVorn() {
    SetLayer(0, std::make_unique<TSimpleLayer>(this, 0, 0));
    auto input = std::make_unique<TSimpleInputLayer>(this, 1, inputs);
    // Activation functions are set while this code still owns the layers, before they are moved
    // into the network.
    input->SetActivationFnAll(ActLinear);
    auto rule = std::make_unique<TSVornRule>(this, SVORN_EVOLVING_LAYER, evolving);
    rule->SetActivationFnAll(ActSatLin);
    auto output = std::make_unique<TGainLayer>(this, 3, outputs, 1.0);
    output->SetActivationFnAll(ActSatLin);
    SetLayer(1, std::move(input));
    SetLayer(2, std::move(rule));
    SetLayer(3, std::move(output));
    // The sets are made only after all four layers are in place, because each set joins two of
    // them.
    Connect(1, 2);
    Connect(2, 3);
    SetInputLayer(1);
}

void TSVorn::Connect(long from, long to) { ConnectWith<TConnectedConnections>(from, to); }

const char* TSVorn::GetNetworkNType() const { return "SVorn"; }
