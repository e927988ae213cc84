/*
 * Defuzzifies the fuzzy network's output. init records how the action neurons below split among
 * the outputs: each output's count, the prefix sums of the counts, the output of each action, and
 * whether the split is complete. ForwardPropagate checks that split against the layer below and
 * the action-to-output set, then combines each action's activation with its singleton. DeepClone
 * rebuilds the split on the copy by calling init again with the same counts.
 */
#include "FuNN/FuNNOutputLayer.h"

#include <algorithm>

#include "FuNN/FuzzyConnections.h"
#include "KQmessage/Exception.h"
#include "NeuralNets/BasicNetwork.h"

TFuNNOutputLayer::TFuNNOutputLayer(TBasicNetwork* network, long layerNumber, long outputs)
    : TSimpleLayer(network, layerNumber, outputs) {}

// Reads numNeurons counts. For example, counts {3, 2} give firstOfOutput {0, 3, 5} and
// outputOfNode {0, 0, 0, 1, 1}, and the split is complete only when numActions is 5.
void TFuNNOutputLayer::init(long actions, const long* counts) {
    numActions = actions;
    mfPerOutput.assign(counts, counts + numNeurons);
    firstOfOutput.assign(static_cast<std::size_t>(numNeurons) + 1, 0);
    complete = true;
    for (long o = 0; o < numNeurons; ++o) {
        const long m = mfPerOutput[static_cast<std::size_t>(o)];
        complete = complete && m >= 2;
        // Negative counts add 0, so the prefix sums never decrease.
        firstOfOutput[static_cast<std::size_t>(o) + 1] = firstOfOutput[static_cast<std::size_t>(o)] + std::max(m, 0L);
    }
    complete = complete && firstOfOutput.back() == numActions;
    outputOfNode.assign(static_cast<std::size_t>(std::max(numActions, 0L)), -1);
    for (long o = 0; o < numNeurons; ++o) {
        // Clamping to numActions stops a block that runs past the actions from writing outside
        // outputOfNode.
        const long end = std::min(firstOfOutput[static_cast<std::size_t>(o) + 1], numActions);
        for (long a = firstOfOutput[static_cast<std::size_t>(o)]; a < end; ++a) {
            outputOfNode[static_cast<std::size_t>(a)] = o;
        }
    }
}

void TFuNNOutputLayer::ForwardPropagate(const double*) {
    const TBasicLayer* actions = layerNum >= 1 ? network->GetLayer(layerNum - 1) : nullptr;
    const auto* set = layerNum >= 1
                          ? dynamic_cast<const TToOutputConnections*>(network->NConnections(layerNum - 1, layerNum))
                          : nullptr;
    // A complete split whose counts match both the layer below and the singletons gives every
    // action an output in range, so the -1 entries cannot be reached below.
    if (!complete || actions == nullptr || set == nullptr || actions->GetNumNeurons() != numActions ||
        set->GetNumSingletons() != numActions) {
        throw TException("The defuzzifying layer does not fit the action layer below", "Invalid Network Type",
                         "TFuNNOutputLayer::ForwardPropagate", nullptr);
    }
    const double* y = actions->ActivationData();
    const double* w = set->Singletons();
    num.assign(activations.size(), 0.0);
    den.assign(activations.size(), 0.0);
    for (long a = 0; a < numActions; ++a) {
        const auto o = static_cast<std::size_t>(outputOfNode[static_cast<std::size_t>(a)]);
        // For example, activations 0.5 and 0.5 with singletons 0.0 and 1.0 give num 0.5 and den
        // 1.0, so the output is 0.5.
        num[o] += y[a] * w[a];
        den[o] += y[a];
    }
    for (std::size_t o = 0; o < activations.size(); ++o) {
        // A NaN counts as not 0.0 and passes on.
        activations[o] = num[o] != 0.0 && den[o] != 0.0 ? num[o] / den[o] : 0.0;
    }
}

const char* TFuNNOutputLayer::GetLayerNType() const { return "Defuzzify"; }

long TFuNNOutputLayer::GetLayerType() const { return 5; }

std::unique_ptr<TBasicLayer> TFuNNOutputLayer::DeepClone(TBasicNetwork* target) const {
    auto clone = CloneAs<TFuNNOutputLayer>(target);
    // The clone's MF structure is rebuilt here from this layer's counts.
    clone->init(numActions, mfPerOutput.data());
    return clone;
}
