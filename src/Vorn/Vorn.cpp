/*
 * Implements the evolving layer's recall and the network that drives it. TVorn::ForwardRecall
 * walks the stored layer order, hands the evolving layer the recall settings, copies out the
 * output layer, then exchanges the evolving layer's buffers back. Within the layer, a pass
 * computes raw activations as one minus each node's distance, exchanges them into
 * savedActivations, then writes zeroed activations for the layers above by the OneOfN or ManyOfN
 * method. The exchanged flag records that half-way state. The data-set recalls run ForwardRecall
 * over each filled row.
 */
#include "Vorn/Vorn.h"

#include <algorithm>
#include <cassert>

#include "DataObject/Data.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/ErrorObj.h"
#include "Portable/Portable.h"

// ------------------------------------------------------------------ TVornRule

TVornRule::TVornRule(TBasicNetwork* network, long layerNumber, long neurons)
    : TSimpleLayer(network, layerNumber, neurons),
      savedActivations(static_cast<std::size_t>(neurons), 0.0),
      seen(static_cast<std::size_t>(neurons), 0),
      won(static_cast<std::size_t>(neurons), 0) {}

void TVornRule::ForwardPropagate(const double* in, TKQstructure* params) {
    assert(params != nullptr && "recall settings required");
    EnsureResting();
    const TKQstructure* method = params->DerefNull("DistanceMethod");
    // Without a "DistanceMethod" entry the keyword is "Default".
    distanceMethod = method != nullptr ? method->GetKeyword() : "Default";
    ForwardPropagate(in);
    RestoreActivations();  // the raw activations become SavedActivations
    // From here until TVorn::ForwardRecall exchanges the buffers back, exchanged is true and the
    // raw activations sit in savedActivations.
    ZeroActivations(params);
}

// Example: a node at distance 0.25 with no additional activation gets 0.75 before the activation
// function. SetNodeActivation also counts each node as seen once per pass.
void TVornRule::ForwardPropagate(const double*) {
    assert(layerNum >= 1 && "an evolving layer has a layer below");
    EnsureResting();
    TBasicLayer& below = *network->GetLayer(layerNum - 1);
    TBasicConnections& weights = *network->NConnections(layerNum - 1, layerNum);
    for (long i = 0; i < numNeurons; ++i) {
        // A distance outside [0, 1] (a similarity measure told a different
        // number of variables) is used as it is; the saturated-linear
        // function bounds the activation.
        const double d = GetDistance(i, weights, below);
        SetNodeActivation(i, d, GetAdditionalAct(i));
    }
    ApplyActivationFnAll(activations.data());
}

const TBasicLayer* TVornRule::GatherRows() {
    // A null return sends PropagateByRows to the node-by-node route, which then handles these
    // cases itself.
    if (numNeurons == 0 || layerNum < 1) return nullptr;  // the node-by-node route asserts the latter
    const TBasicConnections& weights = *network->NConnections(layerNum - 1, layerNum);
    if (!weights.Exists()) return nullptr;
    rows.resize(static_cast<std::size_t>(numNeurons));
    if (!weights.RowsTo(rows.data(), numNeurons)) return nullptr;
    distances.resize(static_cast<std::size_t>(numNeurons));
    return network->GetLayer(layerNum - 1);
}

void TVornRule::PlaceDistances() {
    // The saturated-linear case is fused into the writing loop; any other function runs over the
    // whole buffer afterwards.
    if (layerFn == ActSatLin) {
        for (long i = 0; i < numNeurons; ++i) {
            SetNodeActivation(i, distances[static_cast<std::size_t>(i)], 0.0);
            double& a = activations[static_cast<std::size_t>(i)];
            a = SatLin(a);
        }
        return;
    }
    for (long i = 0; i < numNeurons; ++i) SetNodeActivation(i, distances[static_cast<std::size_t>(i)], 0.0);
    ApplyActivationFnAll(activations.data());
}

void TVornRule::ZeroActivations(TKQstructure* params) {
    assert(params != nullptr && "recall settings required");
    // A winner is not counted here, so won stays unchanged for layers of zero or one node.
    if (numNeurons < 2) {
        // Nothing to choose between: the layers above read this pass's raw
        // activation, as either method would pass it on.
        std::copy(savedActivations.begin(), savedActivations.end(), activations.begin());
        return;
    }
    const std::string& method = params->DerefThrow("Method").GetKeyword();
    // The method name is compared without regard to case, so "oneofn" also selects OneOfN.
    if (Portable::EqualNoCase(method, "OneOfN")) {
        OneOfNZero();
    } else if (Portable::EqualNoCase(method, "ManyOfN")) {
        ManyOfNZero(params->DerefDoubleThrow("Threshold"));
    } else {
        throw TException("Unknown zeroing method", "Bad Parameter", "TVornRule::ZeroActivations", nullptr);
    }
}

void TVornRule::OneOfNZero() {
    // Because best starts at 0.0, a pass whose saved activations are all zero or negative leaves
    // every activation 0 and counts node 0 as the winner. For saved {0.2, 0.7, 0.7}, node 1 wins
    // and the activations become {0, 0.7, 0}.
    double best = 0.0;
    long winner = 0;
    for (long i = 0; i < numNeurons; ++i) {
        const double s = savedActivations[static_cast<std::size_t>(i)];
        activations[static_cast<std::size_t>(i)] = 0.0;
        if (s > best) {  // strictly: ties go to the lower index, NaN never wins
            best = s;
            winner = i;
        }
    }
    activations[static_cast<std::size_t>(winner)] = best;
    IncrementWon(winner);
}

void TVornRule::ManyOfNZero(double threshold) {
    // No winner is counted. For threshold 0.5, saved {0.4, 0.5, 0.9} becomes {0, 0.5, 0.9}.
    for (std::size_t i = 0; i < savedActivations.size(); ++i) {
        const double s = savedActivations[i];
        activations[i] = threshold > s ? 0.0 : s;  // equal to the threshold, or NaN, passes
    }
}

void TVornRule::RestoreActivations() {
    SwapActivation(savedActivations);
    // The flag follows each exchange, so EnsureResting can undo an odd count left by an error.
    exchanged = !exchanged;
}

void TVornRule::AddNode(long position) {
    // The buffers are put back first so that the base class inserts into the current buffer. The
    // three vectors then stay one entry per neuron.
    EnsureResting();
    TSimpleLayer::AddNode(position);
    const auto p = static_cast<std::ptrdiff_t>(position);
    savedActivations.insert(savedActivations.begin() + p, 0.0);
    seen.insert(seen.begin() + p, 0);
    won.insert(won.begin() + p, 0);
}

void TVornRule::RemoveNode(long position) {
    EnsureResting();
    TSimpleLayer::RemoveNode(position);
    const auto p = static_cast<std::ptrdiff_t>(position);
    savedActivations.erase(savedActivations.begin() + p);
    seen.erase(seen.begin() + p);
    won.erase(won.begin() + p);
}

void TVornRule::CopyVornState(TVornRule& target) const {
    // The clone's buffers rest as this layer's would: raw activations current.
    target.savedActivations = exchanged ? activations : savedActivations;
}

// ---------------------------------------------------------------------- TVorn

TVorn::TVorn(long numOrder, const long* orderIn, long evolving)
    : order(orderIn, orderIn + numOrder), evolvingLayer(evolving) {}

TVornRule& TVorn::GetEvolvingRule(const char* location) const {
    // A missing layer also fails the cast and raises the same error.
    auto* rule = dynamic_cast<TVornRule*>(GetLayer(evolvingLayer));
    if (rule == nullptr) {
        throw TException("The evolving layer is not an evolving layer", "Invalid Network Type", location, nullptr);
    }
    return *rule;
}

void TVorn::ForwardRecall(const double* in, double* out, TKQstructure* params) {
    assert(params != nullptr && "recall settings required");
    TVornRule& rule = GetEvolvingRule("TVorn::ForwardRecall");
    // Only the evolving layer receives params. Every other layer is given the network input and
    // propagates as its own class does.
    for (long index : order) {
        if (index == evolvingLayer) {
            rule.ForwardPropagate(in, params);
        } else {
            TBasicLayer* layer = GetLayer(index);
            if (layer == nullptr) {
                throw TException("Layer in the recall order is missing", "Invalid Network Type", "TVorn::ForwardRecall",
                                 nullptr);
            }
            layer->ForwardPropagate(in);
        }
    }
    const TBasicLayer& outLayer = *GetLayer(GetOutputLayer());
    const double* a = outLayer.ActivationData();
    std::copy(a, a + outLayer.GetNumNeurons(), out);
    // The output is copied before this exchange because, when the output layer reads the evolving
    // layer, the exchange changes what that layer shows.
    rule.RestoreActivations();
}

void TVorn::CheckShape(const Data& data, DataColumns columns, const char* location) const {
    if (data.GetNumSelectedInputs() != GetLayer(GetInputLayer())->GetNumNeurons()) {
        throw TException("Data set inputs do not match the network inputs", "Bad Parameter", location, nullptr);
    }
    if (columns == DataColumns::InputsAndOutputs &&
        data.GetNumSelectedOutputs() != GetLayer(GetOutputLayer())->GetNumNeurons()) {
        throw TException("Data set outputs do not match the network outputs", "Bad Parameter", location, nullptr);
    }
}

void TVorn::RecallRows(Data* data, std::unique_ptr<Data>& result, TKQstructure* params, Recalled recalled,
                       const char* location) {
    CheckShape(*data, DataColumns::InputsOnly, location);
    const bool withInputs = recalled == Recalled::InputsAndOutputs;
    const long nIn = GetLayer(GetInputLayer())->GetNumNeurons();
    const long nOut = GetLayer(GetOutputLayer())->GetNumNeurons();
    const long rows = data->GetNumDataRows();
    // The cursor starts over, so every call reads from the first filled row.
    data->Cue();
    auto made = std::make_unique<Data>(rows, withInputs ? nIn : 0, nOut, false);
    std::vector<double> in(static_cast<std::size_t>(nIn));
    std::vector<double> out(static_cast<std::size_t>(nOut));
    for (long r = 0; r < rows; ++r) {
        data->GetNextRow(in.data(), nullptr, nullptr);
        ForwardRecall(in.data(), out.data(), params);
        made->AppendRow(withInputs ? in.data() : nullptr, out.data(), nullptr);
    }
    // The result is assigned only after all rows are recalled, so a raise leaves the caller's
    // previous result untouched.
    result = std::move(made);
}

void TVorn::Recall(Data* data, std::unique_ptr<Data>& result, TKQstructure* params) {
    if (data == nullptr) {
        throw TException("Null data pointer", "Null Pointer Parameter", "TPelmo::Recall", nullptr);
    }
    RecallRows(data, result, params, Recalled::InputsAndOutputs, "TVorn::Recall");
}

void TVorn::RecallOutputOnly(Data* data, std::unique_ptr<Data>& result, TKQstructure* params) {
    if (data == nullptr) {
        throw TException("Null data pointer", "Null Pointer Parameter", "TPelmo::RecallOutputOnly", nullptr);
    }
    RecallRows(data, result, params, Recalled::OutputsOnly, "TVorn::RecallOutputOnly");
}

void TVorn::RecallWithRMS(Data* data, double& rms, TKQstructure* params) {
    if (data == nullptr) {
        throw TException("Null data pointer", "Null Pointer Parameter", "TPelmo::RecallOutputOnly", nullptr);
    }
    CheckShape(*data, DataColumns::InputsAndOutputs, "TVorn::RecallWithRMS");
    const long nIn = GetLayer(GetInputLayer())->GetNumNeurons();
    const long nOut = GetLayer(GetOutputLayer())->GetNumNeurons();
    const long rows = data->GetNumDataRows();
    // Each row's desired outputs are read alongside its inputs, so CheckShape above checks both
    // column counts.
    data->Cue();
    std::vector<double> in(static_cast<std::size_t>(nIn));
    std::vector<double> desired(static_cast<std::size_t>(nOut));
    std::vector<double> out(static_cast<std::size_t>(nOut));
    TErrorRMSObj error(nOut);
    for (long r = 0; r < rows; ++r) {
        data->GetNextRow(in.data(), desired.data(), nullptr);
        ForwardRecall(in.data(), out.data(), params);
        // Each row's errors accumulate in one object; CalcErr turns the totals into the RMS once
        // all rows are seen.
        error.Accumulate(desired.data(), out.data());
    }
    rms = error.CalcErr();
}
