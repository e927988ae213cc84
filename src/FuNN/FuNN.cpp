/*
 * Builds and operates the six-layer fuzzy network: an empty layer 0, inputs, condition neurons,
 * rules, one action neuron per output MF, and outputs. FuzzyNetworks::Build assembles the layers,
 * their activation functions and the connections between consecutive layers 1 to 5, taking the
 * rule layer from a factory; TFuNN uses it with sigmoid rules. Weight access names a set by its
 * lower layer: sets 1 and 4 are the fuzzy sets (condition centres and output singletons), sets 2
 * and 3 from-by-to matrices.
 */
#include "FuNN/FuNN.h"

#include <cassert>

#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNNOutputLayer.h"
#include "FuNN/FuzzyConnections.h"
#include "KQmessage/Exception.h"

namespace {

[[noreturn]] void Refuse(const char* message, const char* location) {
    throw TException(message, "Bad Parameter", location, nullptr);
}

// Each count must be 2 or more; counts {3, 2} sum to 5, and n <= 0 gives 0.
long SumOfMFs(long n, const long* counts, const char* message, const char* location) {
    long sum = 0;
    for (long i = 0; i < n; ++i) {
        if (counts[i] < 2) Refuse(message, location);
        sum += counts[i];
    }
    return sum;
}

}  // namespace

void FuzzyNetworks::Build(TBasicNetwork& network, const char* location, long nIn, const long* inMF, long nOut,
                          const long* outMF, ActFnPtr ruleFn,
                          const std::function<std::unique_ptr<TBasicLayer>()>& makeRules) {
    // Both count lists are checked before network.init, so a refused build touches no layer of the
    // network.
    const long nCond = SumOfMFs(nIn, inMF, "Must be >= 2 MF per input", location);
    const long nAct = SumOfMFs(nOut, outMF, "Must be >= 2 MF per output", location);
    network.init(6);
    // The family's own two functions; copies keep them.
    AddFuzzyActFns(network);

    // Layer 0 holds no neurons and is never connected.
    network.SetLayer(0, std::make_unique<TSimpleLayer>(&network, 0, 0));
    network.SetLayer(1, std::make_unique<TSimpleInputLayer>(&network, 1, nIn));
    auto condition = std::make_unique<TConditionLayer>(&network, 2, nCond);
    condition->init(nIn, inMF);
    network.SetLayer(2, std::move(condition));
    // The factory must give a layer numbered 3, as the one TFuNN passes does.
    network.SetLayer(3, makeRules());
    network.SetLayer(4, std::make_unique<TSimpleLayer>(&network, 4, nAct));
    auto output = std::make_unique<TFuNNOutputLayer>(&network, 5, nOut);
    output->init(nAct, outMF);
    network.SetLayer(5, std::move(output));

    // functions[i - 1] belongs to layer i: linear inputs, membership for the condition layer,
    // ruleFn for both the rule and action layers, and cog for the outputs.
    const ActFnPtr functions[] = {ActLinear, ActCondition, ruleFn, ruleFn, ActCOG};
    for (long i = 1; i <= 5; ++i) network.GetLayer(i)->SetActivationFnAll(functions[i - 1]);
    for (long i = 1; i <= 4; ++i) network.Connect(i, i + 1);
}

std::unique_ptr<TBasicConnections> FuzzyNetworks::MakeFuzzySet(TBasicNetwork& network, long from, long to) {
    // Only the two fuzzy sets get their own kind; any other pair yields null.
    if (from == 1 && to == 2) return std::make_unique<TToConditionConnections>(&network, from, to);
    if (from == 4 && to == 5) return std::make_unique<TToOutputConnections>(&network, from, to);
    return nullptr;
}

void FuzzyNetworks::Initialise(TBasicNetwork& network, TConditionLayer& condition, TToOutputConnections& singletons,
                               double min, double max) {
    // The check exists only in builds without NDEBUG.
    assert(min <= max && "min <= max");
    // Resets the centres of as many inputs as layer 1 has neurons, discarding trained centres.
    condition.InitCentres(network.GetLayer(1)->GetNumNeurons());
    network.NConnections(2, 3)->Randomize(min, max);
    network.NConnections(3, 4)->Randomize(min, max);
    singletons.Init();
}

TFuNN::TFuNN(long nIn, const long* inMF, long nRules, const long* outMF, long nOut) {
    // The lambda captures nRules by reference; Build calls it before the constructor returns.
    FuzzyNetworks::Build(*this, "TFuNN::TFuNN", nIn, inMF, nOut, outMF, ActSigmoid,
                         [&] { return std::make_unique<TSimpleLayer>(this, 3, nRules); });
}

void TFuNN::Connect(long from, long to) { FuzzyNetworks::Connect<TPrunedConnections>(*this, from, to); }

const char* TFuNN::GetNetworkNType() const { return "FuNN"; }

// A layer 2 that is not a condition layer throws std::bad_cast.
TConditionLayer& TFuNN::GetConditionLayer() const { return dynamic_cast<TConditionLayer&>(*GetLayer(2)); }

TFuNNOutputLayer& TFuNN::GetOutputFuzzyLayer() const { return dynamic_cast<TFuNNOutputLayer&>(*GetLayer(5)); }

void TFuNN::Initialise(double min, double max) {
    FuzzyNetworks::Initialise(*this, GetConditionLayer(), dynamic_cast<TToOutputConnections&>(*NConnections(4, 5)), min,
                              max);
}

void TFuNN::GetNetworkStructure(long& nIn, long& nCond, std::vector<long>& inMF, long& nRules, long& nAct,
                                std::vector<long>& outMF, long& nOut) const {
    nIn = GetLayer(1)->GetNumNeurons();
    nCond = GetLayer(2)->GetNumNeurons();
    nRules = GetLayer(3)->GetNumNeurons();
    nAct = GetLayer(4)->GetNumNeurons();
    nOut = GetLayer(5)->GetNumNeurons();
    inMF = GetConditionLayer().GetMFPerInput();
    outMF = GetOutputFuzzyLayer().GetMFPerOutput();
}

TBasicConnections& TFuNN::WeightSet(long layer, const char* location) const {
    // Set n connects layer n to n + 1: set 2 runs from condition to rule neurons, set 3 from rule
    // to action neurons.
    if (layer < 1 || layer > 4) Refuse("Invalid weight layer", location);
    return *NConnections(layer, layer + 1);
}

void TFuNN::RequireNodes(const TBasicConnections& set, long from, long to, const char* location) const {
    if (from < 0 || from >= set.GetFromLayerSize() || to < 0 || to >= set.GetToLayerSize()) {
        Refuse("Invalid node number", location);
    }
}

void TFuNN::WeightExists(long layer, long from, long to, bool& exists) const {
    const TBasicConnections& set = WeightSet(layer, "TFuNN::WeightExists");
    RequireNodes(set, from, to, "TFuNN::WeightExists");
    exists = set.IsValid(from, to);
}

double* TFuNN::WeightAddress(long layer, long from, long to, const char* location) const {
    TBasicConnections& set = WeightSet(layer, location);
    // The fuzzy sets accept only (from, to) pairs that their set reports valid.
    if (layer == 1 || layer == 4) {
        if (!set.IsValid(from, to)) Refuse("Invalid weight number", location);
    } else {
        // Any cell of the matrix, existing or not, but never past it.
        RequireNodes(set, from, to, location);
    }
    return set.NWeight(from, to);
}

void TFuNN::GetWeightValue(long layer, long from, long to, double& value) const {
    value = *WeightAddress(layer, from, to, "TFuNN::GetWeightValue");
}

void TFuNN::SetWeightValue(long layer, long from, long to, double value) {
    *WeightAddress(layer, from, to, "TFuNN::SetWeightValue") = value;
}

void TFuNN::GetWeightLayer(long layer, long& count, std::vector<double>& values) const {
    const TBasicConnections& set = WeightSet(layer, "TFuNN::GetWeightLayer");
    values.clear();
    const long nFrom = set.GetFromLayerSize();
    const long nTo = set.GetToLayerSize();
    if (layer == 1) {
        // One centre per condition neuron, in neuron order, since these centres are the set's
        // weights.
        for (long j = 0; j < nTo; ++j) values.push_back(GetConditionLayer().GetConditionNeuron(j).Centre());
    } else if (layer == 4) {
        const auto& singletons = dynamic_cast<const TToOutputConnections&>(set);
        values.assign(singletons.Singletons(), singletons.Singletons() + singletons.GetNumSingletons());
    } else {
        // Row-major by source node: with 3 target nodes, weight (1, 2) lands at index 5.
        const auto& matrix = dynamic_cast<const TDenseConnections&>(set);
        values.reserve(static_cast<std::size_t>(nFrom) * static_cast<std::size_t>(nTo));
        for (long f = 0; f < nFrom; ++f) {
            for (long t = 0; t < nTo; ++t) values.push_back(matrix.Weight(f, t));
        }
    }
    count = static_cast<long>(values.size());
}

void TFuNN::SetWeightLayer(long layer, const double* values) {
    TBasicConnections& set = WeightSet(layer, "TFuNN::SetWeightLayer");
    const long nFrom = set.GetFromLayerSize();
    const long nTo = set.GetToLayerSize();
    long k = 0;
    if (layer == 1) {
        const std::vector<long>& inputOf = GetConditionLayer().GetInputOfNode();
        // Each centre goes through SetWeightValue with the neuron's own input as source, so a pair
        // that is not valid refuses the call with the earlier values already stored.
        for (long j = 0; j < nTo; ++j) SetWeightValue(1, inputOf[static_cast<std::size_t>(j)], j, values[k++]);
    } else if (layer == 4) {
        const std::vector<long>& outputOf = GetOutputFuzzyLayer().GetOutputOfNode();
        // Reads one value per action neuron, its target being the output that neuron belongs to.
        for (long a = 0; a < nFrom; ++a) SetWeightValue(4, a, outputOf[static_cast<std::size_t>(a)], values[k++]);
    } else {
        for (long f = 0; f < nFrom; ++f) {
            // Same row-major order as GetWeightLayer, so its result can be written back unchanged;
            // values must hold nFrom × nTo entries.
            for (long t = 0; t < nTo; ++t) *set.NWeight(f, t) = values[k++];
        }
    }
}

void TFuNN::GetActivationValue(long layer, long node, double& value) const {
    // Layer 0 has no neurons, so every node of it is refused.
    if (layer < 0 || layer > 5) Refuse("Invalid node layer", "TFuNN::GetActivationValue");
    const TBasicLayer& l = *GetLayer(layer);
    if (node < 0 || node >= l.GetNumNeurons()) Refuse("Invalid node number", "TFuNN::GetActivationValue");
    value = *l.activation(node);
}

void TFuNN::SetCentreState(long layer, long to, CentreState state, const char* location) {
    // Validates only the set number, refusing anything outside 1 to 4; sets 2 to 4 are then
    // accepted without effect.
    WeightSet(layer, location);
    if (layer != 1) return;
    TConditionLayer& condition = GetConditionLayer();
    if (to < 0 || to >= condition.GetNumNeurons()) Refuse("Invalid node number", location);
    // Freezing is per condition neuron, since each holds a single centre; the callers' from
    // argument is ignored.
    condition.GetConditionNeuron(to).CentreTrainable() = state == CentreState::Trainable;
}

void TFuNN::FreezeWeight(long layer, long to, long) {
    SetCentreState(layer, to, CentreState::Frozen, "TFuNN::FreezeWeight");
}

void TFuNN::UnfreezeWeight(long layer, long to, long) {
    SetCentreState(layer, to, CentreState::Trainable, "TFuNN::UnfreezeWeight");
}
