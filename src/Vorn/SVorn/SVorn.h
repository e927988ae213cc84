// SVorn: the simple evolving network. Each evolving node keeps one input
// exemplar in its incoming weights and the matching outputs in its outgoing
// weights; its activation is one minus the distance between the input and
// its exemplar.
//
// Layers: 0 empty, 1 TSimpleInputLayer (linear), 2 TSVornRule
// (saturated-linear), 3 TGainLayer with gain 1.0 (saturated-linear); dense
// sets 1->2 (the input exemplars) and 2->3 (the output exemplars).
//
// Distances ("DistanceMethod" of the recall settings, any case), over the
// n inputs a(i) and a node's weights w(i):
//   "Euclidean"            sqrt(sum (a - w)^2) / sqrt(n)
//   "Default", "Hamming"   sum |a - w| / sum |a + w|
// A distance without a value (no inputs; both sums 0, where the input
// equals the exemplar) is 0.
#ifndef VORN_SVORN_SVORN_H
#define VORN_SVORN_SVORN_H

#include <memory>

#include "Vorn/Vorn.h"

// Propagation order: input, evolving and output layers.
inline constexpr long SVORN_RECALL_ORDER[3] = {1, 2, 3};
inline constexpr long SVORN_EVOLVING_LAYER = 2;
inline constexpr long SVORN_RULE_LAYER_TYPE = 7;

class TSVornRule : public TVornRule {
public:
    // The evolving-layer state zeroed; no distance method until a recall.
    TSVornRule(TBasicNetwork* network, long layerNumber, long neurons);

    using TVornRule::ForwardPropagate;
    // Raw activations 1 - d(j), then the activation functions. An unknown
    // distance method raises before anything of the layer is written.
    void ForwardPropagate(const double* in) override;
    const char* GetLayerNType() const override;  // "SVornRule"
    // Same number and size: neurons and saved activations copied, counters
    // 0, no distance method.
    std::unique_ptr<TBasicLayer> DeepClone(TBasicNetwork* network) const override;
    long GetLayerType() const override;  // SVORN_RULE_LAYER_TYPE
    // The distance between the activations of `below` and node's incoming
    // weights, by the layer's distance method. A layer never recalled with
    // settings measures by "Default". Other names raise "Unknown distance
    // method" ("Bad Parameter").
    double GetDistance(long node, TBasicConnections& weights, TBasicLayer& below) override;
    double GetAdditionalAct(long) override { return 0.0; }

    enum class Measure { Euclidean, Normalised };
    // The measure the layer's distance method names.
    Measure GetMeasure() const;
    // The two measures over n pairs of values.
    static double EuclideanDistance(const double* a, const double* w, long n);
    static double NormalisedDistance(const double* a, const double* w, long n);
};

class TSVorn : public TVorn {
public:
    // Four empty layer slots and empty sets, for the network-file reader.
    TSVorn();
    // The four layers and the two dense sets, every weight 0.0.
    TSVorn(long inputs, long evolving, long outputs);

    // An empty cell gets a dense set with weights 0.0; an existing set stays.
    void Connect(long from, long to) override;
    const char* GetNetworkNType() const override;  // "SVorn"
};

#endif
