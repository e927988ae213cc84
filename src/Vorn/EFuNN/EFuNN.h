// EFuNN: the evolving fuzzy neural network. The six layers of FuNN built as
// an evolving network whose rule layer (layer 3) grows: each rule node keeps
// a fuzzy exemplar (one weight per input MF) and the matching output MF
// degrees (one weight per output MF); its activation is one minus a distance
// between the current membership degrees and its exemplar.
//
// Layers: 0 empty; 1 input (linear); 2 condition ("FuNN-condition"); 3 rule
// (saturated-linear); 4 action (saturated-linear); 5 defuzzifying ("cog").
// Sets: 1->2 input-to-condition, 2->3 and 3->4 dense, 4->5 action-to-output.
#ifndef VORN_EFUNN_EFUNN_H
#define VORN_EFUNN_EFUNN_H

#include <memory>

#include "Vorn/Vorn.h"

// Propagation order: input, condition, rule, action and output layers.
inline constexpr long EFUNN_RECALL_ORDER[5] = {1, 2, 3, 4, 5};

class TConditionLayer;
class TFuNNOutputLayer;
class TToOutputConnections;

class TEFuNNRule : public TVornRule {
public:
    using TVornRule::ForwardPropagate;
    using TVornRule::TVornRule;

    // The methods of "DistanceMethod", any case.
    enum class Method { Fuzzy, Euclidean, Manhattan };
    // "Fuzzy" or "Default" (also an empty name), "Euclidean", "Manhattan";
    // any other raises "Unknown distance method".
    static Method ParseMethod(const std::string& name);
    // The distance of weights w to degrees x over n conditions:
    // Fuzzy: sum 0.5 |x - w| / sum w; Euclidean: sqrt(sum (x - w)^2) / sqrt(n);
    // Manhattan: sum |x - w| / sum |x + w|. Where the divisor is 0.0 (n = 0
    // included) the distance is 0.0 for an exact match and 1.0 otherwise.
    static double Distance(Method method, const double* x, const double* w, long n);

    // Raw activations 1 - distance for every node, with the method of the
    // latest recall settings resolved once per pass.
    void ForwardPropagate(const double* in) override;
    const char* GetLayerNType() const override;  // "EFuNNRule"
    long GetLayerType() const override;          // 8
    double GetDistance(long node, TBasicConnections& weights, TBasicLayer& below) override;
    double GetAdditionalAct(long) override { return 0.0; }
    // Same number and size; neurons and saved activations copied, counters 0,
    // no distance method.
    std::unique_ptr<TBasicLayer> DeepClone(TBasicNetwork* network) const override;
};

class TEFuNN : public TVorn {
public:
    // Six empty layer slots and empty sets: for the network-file reader,
    // which adds the family's functions (TEFuNNFiler::Family()'s
    // AddActivationFunctions) itself.
    TEFuNN();
    // nIn inputs of inMF[i] MFs, nRules rule nodes, nOut outputs of outMF[o]
    // MFs. A count below 2 raises "Must be >= 2 MF per input" (inputs are
    // tested first) or "Must be >= 2 MF per output". Centres evenly spaced,
    // rule and action weights 0.0, singletons 0.0; "cog" and
    // "FuNN-condition" in the registry as the family's functions.
    TEFuNN(long nIn, const long* inMF, long nRules, const long* outMF, long nOut);

    // An empty cell gets the set of the family: input-to-condition for
    // (1, 2), action-to-output for (4, 5), dense for any other pair.
    void Connect(long from, long to) override;
    const char* GetNetworkNType() const override;  // "EFuNN"

    // Evenly spaced centres and singletons; condition-to-rule and
    // rule-to-action weights random in [min, max] (all min when equal).
    void Initialise(double min, double max);

    // The family's layers; a network whose layer or set is of another kind
    // raises "Invalid Network Type".
    TConditionLayer& GetConditionLayer() const;
    TEFuNNRule& GetRuleLayer() const;
    TFuNNOutputLayer& GetOutputFuzzyLayer() const;
    TToOutputConnections& GetSingletons() const;
};

#endif
