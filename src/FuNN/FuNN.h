// FuNN: the fuzzy neural network. Six layers that fuzzify the inputs,
// combine the degrees in a rule layer, map the rules onto output MFs in an
// action layer and defuzzify the result; the condition-to-rule and
// rule-to-action weights are pruneable matrices.
//
// Layers: 0 empty; 1 input (linear); 2 condition ("FuNN-condition"); 3 rule
// (sigmoid); 4 action (sigmoid); 5 defuzzifying ("cog"). The weight access
// numbers the four sets 1 (1->2, the centres) to 4 (4->5, the singletons).
#ifndef FUNN_FUNN_H
#define FUNN_FUNN_H

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "NeuralNets/BasicNetwork.h"

class TConditionLayer;
class TFuNNOutputLayer;
class TToOutputConnections;

// What FuNN and EFuNN networks share: the five fuzzy layers behind an empty
// layer 0, and the two fuzzy connection sets.
namespace FuzzyNetworks {

// Fills an empty network with the six layers: a "Simple" layer 0, the input
// layer 1, the condition layer 2 (nIn inputs of inMF[i] MFs), the rule layer
// 3 that `makeRules` makes, an action layer 4 and the defuzzifying layer 5 (nOut
// outputs of outMF[o] MFs), each with its activation function (rule and action
// layers `ruleFn`), and adds the family's two functions. A count below 2
// raises "Must be >= 2 MF per input" (inputs first) or "... per output",
// "Bad Parameter" at `location`, before anything is built.
void Build(TBasicNetwork& network, const char* location, long nIn, const long* inMF, long nOut, const long* outMF,
           ActFnPtr ruleFn, const std::function<std::unique_ptr<TBasicLayer>()>& makeRules);

// The input-to-condition set for (1, 2), the action-to-output set for (4, 5),
// or null for any other pair.
std::unique_ptr<TBasicConnections> MakeFuzzySet(TBasicNetwork& network, long from, long to);

// Fills the cell (from, to) when it is empty: the fuzzy set for (1, 2) and
// (4, 5), an `Other` set for any other pair.
template <class Other>
void Connect(TBasicNetwork& network, long from, long to) {
    if (network.NConnections(from, to)->Exists()) return;
    std::unique_ptr<TBasicConnections> set = MakeFuzzySet(network, from, to);
    network.SetConnections(from, to, set ? std::move(set) : std::make_unique<Other>(&network, from, to));
}

// Evenly spaced centres and singletons; condition-to-rule and rule-to-action
// weights random in [min, max] (all min when equal).
void Initialise(TBasicNetwork& network, TConditionLayer& condition, TToOutputConnections& singletons, double min,
                double max);

}  // namespace FuzzyNetworks

class TFuNN : public TConnectedNetwork {
public:
    // nIn inputs of inMF[i] MFs, nRules rule neurons, nOut outputs of
    // outMF[o] MFs. A count below 2 raises "Must be >= 2 MF per input"
    // (inputs are tested first) or "Must be >= 2 MF per output". Centres
    // evenly spaced, rule and action weights 0.0, singletons 0.0.
    TFuNN(long nIn, const long* inMF, long nRules, const long* outMF, long nOut);

    // An empty cell gets input-to-condition for (1, 2), action-to-output for
    // (4, 5), a pruneable set (weights 0.0, all flags set) for any other pair.
    void Connect(long from, long to) override;
    const char* GetNetworkNType() const override;  // "FuNN"

    // Evenly spaced centres and singletons; rule and action weights random
    // in [min, max] (all min when equal).
    void Initialise(double min, double max);
    // The neuron counts of layers 1 to 5 and copies of the MF counts.
    void GetNetworkStructure(long& nIn, long& nCond, std::vector<long>& inMF, long& nRules, long& nAct,
                             std::vector<long>& outMF, long& nOut) const;

    // Errors are "Bad Parameter" at "TFuNN::" and the operation's name:
    // "Invalid weight layer" outside 1 to 4, "Invalid node number" for a node
    // outside its layer, "Invalid weight number" for a pair of layer 1 or 4
    // that is not a weight.
    void WeightExists(long layer, long from, long to, bool& exists) const;
    void GetWeightValue(long layer, long from, long to, double& value) const;
    void SetWeightValue(long layer, long from, long to, double value);
    // All weights of one weight layer: layer 1 and 4 in neuron order, layer
    // 2 and 3 from node outer, to node inner.
    void GetWeightLayer(long layer, long& count, std::vector<double>& values) const;
    void SetWeightLayer(long layer, const double* values);
    // The activation of neuron `node` of layer 0 to 5 ("Invalid node layer"
    // outside).
    void GetActivationValue(long layer, long node, double& value) const;
    // Layer 1 clears or sets the centre-trainable flag of condition neuron
    // `to`; layers 2 to 4 change nothing. Note the order: to before from.
    void FreezeWeight(long layer, long to, long from);
    void UnfreezeWeight(long layer, long to, long from);
    void DeleteExtra() {}

    TConditionLayer& GetConditionLayer() const;
    TFuNNOutputLayer& GetOutputFuzzyLayer() const;

private:
    // The set of weight layer `layer` (1 to 4), else "Invalid weight layer"
    // at `location`.
    TBasicConnections& WeightSet(long layer, const char* location) const;
    // Raises "Invalid node number" unless from and to lie in the set's layers.
    void RequireNodes(const TBasicConnections& set, long from, long to, const char* location) const;
    double* WeightAddress(long layer, long from, long to, const char* location) const;
    // Whether training may move a condition neuron's centre.
    enum class CentreState { Frozen, Trainable };
    void SetCentreState(long layer, long to, CentreState state, const char* location);
};

#endif
