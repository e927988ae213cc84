/*
 * Implements the fuzzifier layer and the fuzzy family's two activation functions. init turns
 * per-input MF counts into block offsets (firstOfInput), a neuron-to-input map (inputOfNode) and
 * neighbour links kept inside each block, and records whether the counts fit the layer;
 * InitCentres then spaces each block's centres evenly. ForwardPropagate depends on that structure
 * and refuses to run unless init left the layer complete.
 */
#include "FuNN/ConditionLayer.h"

#include <algorithm>

#include "KQmessage/Exception.h"
#include "NeuralNets/BasicNetwork.h"

// ------------------------------------------------------- activation functions

void ActCondition(TBasicNeuron& neuron, double x) {
    // A network file may name this function for any layer: refuse rather
    // than read a plain neuron as a condition neuron.
    auto* condition = dynamic_cast<TConditionNeuron*>(&neuron);
    if (condition == nullptr) {
        throw TException("FuNN-condition applied to a neuron that is not a condition neuron", "Invalid Network Type",
                         "ActCondition", nullptr);
    }
    *neuron.activation() = condition->Membership(x);
}

void ActCOG(TBasicNeuron& neuron, double x) { *neuron.activation() = x; }

void AddFuzzyActFns(TBasicNetwork& network) {
    network.AddFamilyActFn(ActCOG, "cog");
    network.AddFamilyActFn(ActCondition, "FuNN-condition");
}

// The k == 0 test comes first, so a single MF (m = 1) gets 0.0 without dividing by zero; for m = 4
// the centres are 0.0, 1/3, 2/3 and 1.0.
double EvenlySpacedMF(long k, long m) {
    if (k == 0) return 0.0;
    if (k == m - 1) return 1.0;
    return static_cast<double>(k) / static_cast<double>(m - 1);
}

// ----------------------------------------------------------- TConditionNeuron

long TConditionNeuron::GetParameterNumber() const { return 0; }

// ------------------------------------------------------------ TConditionLayer

TConditionLayer::TConditionLayer(TBasicNetwork* network, long layerNumber, long count)
    : TBasicLayer(network, layerNumber, count) {
    MakeNeurons(neurons, ActCondition);
    inputOfNode.assign(static_cast<std::size_t>(count), -1);
}

void TConditionLayer::init(long n, const long* counts) {
    numInputs = n;
    // A negative input count is stored in numInputs but treated here as no inputs, and negative MF
    // counts add nothing to the offsets: counts {3, 2} give firstOfInput {0, 3, 5}.
    const long inputs = std::max(n, 0L);
    mfPerInput.assign(counts, counts + inputs);
    firstOfInput.assign(static_cast<std::size_t>(inputs) + 1, 0);
    for (long i = 0; i < inputs; ++i) {
        firstOfInput[static_cast<std::size_t>(i) + 1] =
            firstOfInput[static_cast<std::size_t>(i)] + std::max(mfPerInput[static_cast<std::size_t>(i)], 0L);
    }

    // Every neuron gets the condition function; the layer-wide function that
    // a network file or constructor set stays as it was.
    const ActFnPtr layerWide = layerFn;
    PlaceNeurons(neurons, 0);
    for (auto& neuron : neurons) {
        neuron->SetActivationFn(ActCondition);
        // Links are cleared for every neuron first, so a neuron that this init leaves outside
        // every block keeps no pointer from an earlier init.
        neuron->SetNeighbours(nullptr, nullptr);
    }
    layerFn = layerWide;

    inputOfNode.assign(static_cast<std::size_t>(numNeurons), -1);
    // Complete only when the offsets end exactly at the neuron count and every input has at least
    // two MFs.
    complete = firstOfInput.back() == numNeurons;
    for (long i = 0; i < inputs; ++i) {
        const long first = firstOfInput[static_cast<std::size_t>(i)];
        const long end = std::min(firstOfInput[static_cast<std::size_t>(i) + 1], numNeurons);
        complete = complete && mfPerInput[static_cast<std::size_t>(i)] >= 2;
        for (long j = first; j < end; ++j) {
            inputOfNode[static_cast<std::size_t>(j)] = i;
            // With counts {3, 2} and 5 neurons, neuron 2 gets left neighbour 1 and no right one,
            // so MFs of different inputs never share a foot.
            neurons[static_cast<std::size_t>(j)]->SetNeighbours(
                j > first ? neurons[static_cast<std::size_t>(j - 1)].get() : nullptr,
                j + 1 < end ? neurons[static_cast<std::size_t>(j + 1)].get() : nullptr);
        }
    }
    InitCentres(inputs);
}

void TConditionLayer::InitCentres(long n) {
    // Only inputs with a recorded count are spaced; a block cut short by the layer size keeps its
    // m-based spacing, so its last centre stays below 1.0.
    const long inputs = std::min(n, static_cast<long>(mfPerInput.size()));
    for (long i = 0; i < inputs; ++i) {
        const long m = mfPerInput[static_cast<std::size_t>(i)];
        const long first = firstOfInput[static_cast<std::size_t>(i)];
        const long end = std::min(firstOfInput[static_cast<std::size_t>(i) + 1], numNeurons);
        for (long j = first; j < end; ++j) {
            neurons[static_cast<std::size_t>(j)]->Centre() = EvenlySpacedMF(j - first, m);
        }
    }
}

TBasicNeuron* TConditionLayer::GetNeuron(long i) const { return neurons[static_cast<std::size_t>(i)].get(); }

long TConditionLayer::GetNeuronsForInput(long i, std::vector<long>& indices) const {
    const long first = firstOfInput[static_cast<std::size_t>(i)];
    const long end = std::min(firstOfInput[static_cast<std::size_t>(i) + 1], numNeurons);
    indices.clear();
    for (long j = first; j < end; ++j) indices.push_back(j);
    // Returns the recorded count, not indices.size(); the two differ when the block was clamped at
    // the layer end or the count was negative.
    return mfPerInput[static_cast<std::size_t>(i)];
}

void TConditionLayer::ForwardPropagate(const double*) {
    const TBasicLayer* below = layerNum >= 1 ? network->GetLayer(layerNum - 1) : nullptr;
    // Once complete holds, every inputOfNode entry lies in [0, numInputs), so with numInputs no
    // larger than the layer below the reads of x stay in range.
    if (!complete || below == nullptr || numInputs > below->GetNumNeurons()) {
        throw TException("The condition layer does not fit the layer below", "Invalid Network Type",
                         "TConditionLayer::ForwardPropagate", nullptr);
    }
    // The in argument is ignored; each neuron reads its input from the lower layer's activations.
    const double* x = below->ActivationData();
    for (std::size_t j = 0; j < activations.size(); ++j) {
        activations[j] = x[inputOfNode[j]];
    }
    if (GetActAll() == ActCondition) {
        // The usual case, without a call through the function pointer.
        for (std::size_t j = 0; j < activations.size(); ++j) {
            activations[j] = neurons[j]->Membership(activations[j]);
        }
    } else {
        ApplyActivationFnAll(activations.data());
    }
}

const char* TConditionLayer::GetLayerNType() const { return "FuzzyCondition"; }

std::unique_ptr<TBasicLayer> TConditionLayer::DeepClone(TBasicNetwork* target) const {
    auto clone = std::make_unique<TConditionLayer>(target, layerNum, numNeurons);
    // init builds offsets and neighbour links pointing into the clone and spaces centres evenly;
    // the loop below then overwrites those centres with the source's.
    clone->init(numInputs, mfPerInput.data());
    PartClone(clone.get());
    for (std::size_t j = 0; j < neurons.size(); ++j) {
        TConditionNeuron& copy = *clone->neurons[j];
        copy.DeepCopyBody(*neurons[j]);
        copy.SetLayerObject(clone.get());
        copy.SetActivationSlot(clone->activation(static_cast<long>(j)));
        copy.Centre() = neurons[j]->Centre();
        copy.CentreTrainable() = neurons[j]->CentreTrainable();
    }
    return clone;
}

void TConditionLayer::RemoveNode(long) {}
