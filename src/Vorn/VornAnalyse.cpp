/*
 * Copies the exemplar weights of a TVorn network's evolving layer out: a node's incoming weights
 * from the layer below, and its outgoing weights to the layer above. The helpers in the anonymous
 * namespace read one node's column or row of those connection sets. The public methods either fill
 * caller arrays for one node or build a data set with one row per node. ClusterData instead routes
 * each row of a data set to the node that wins its forward recall.
 */
#include "Vorn/VornAnalyse.h"

#include <cassert>

#include "DataObject/Data.h"
#include "KQmessage/Exception.h"
#include "NeuralNets/Measures.h"
#include "Vorn/Vorn.h"

namespace {

// A weight read from a set's matrix whether or not it exists; a set without
// weights reads 0.0.
double WeightAt(TBasicConnections& set, long from, long to) { return set.Exists() ? *set.NWeight(from, to) : 0.0; }

long NeuronsOf(const TVorn& network, long layer) { return network.GetLayer(layer)->GetNumNeurons(); }

void CheckNode(const TVorn& network, long node) {
    // Only the node index is checked; the caller's arrays must already hold as many values as the
    // neighbouring layers have neurons.
    if (node < 0 || node >= NeuronsOf(network, network.GetEvolvingLayer())) {
        // The message names GetExemplar even when GetExemplarInOut raised it.
        throw TException("NdxNeuron is out of range", "Bad Parameter", "TVornAnalyse::GetExemplar", nullptr);
    }
}

void CopyInputs(const TVorn& network, long node, double* inputs) {
    const long e = network.GetEvolvingLayer();
    TBasicConnections& set = *network.NConnections(e - 1, e);
    const long n = NeuronsOf(network, e - 1);
    // Weights are indexed (from, to), so a node's inputs are column `node` of the lower set:
    // inputs[i] is the weight from neuron i of the layer below.
    for (long i = 0; i < n; ++i) inputs[i] = WeightAt(set, i, node);
}

void CopyOutputs(const TVorn& network, long node, double* outputs) {
    const long e = network.GetEvolvingLayer();
    TBasicConnections& set = *network.NConnections(e, e + 1);
    const long n = NeuronsOf(network, e + 1);
    // The outgoing exemplar is row `node` of the upper set, one value per neuron of the layer
    // above.
    for (long o = 0; o < n; ++o) outputs[o] = WeightAt(set, node, o);
}

}  // namespace

void TVornAnalyse::GetExemplar(TVorn* network, long NdxNeuron, double* inputs) {
    CheckNode(*network, NdxNeuron);
    CopyInputs(*network, NdxNeuron, inputs);
}

void TVornAnalyse::GetExemplarInOut(TVorn* network, long NdxNeuron, double* inputs, double* outputs) {
    CheckNode(*network, NdxNeuron);
    CopyInputs(*network, NdxNeuron, inputs);
    CopyOutputs(*network, NdxNeuron, outputs);
}

std::unique_ptr<Data> TVornAnalyse::GetExemplars(TVorn* network) {
    const long e = network->GetEvolvingLayer();
    const long nodes = NeuronsOf(*network, e);
    const long nIn = NeuronsOf(*network, e - 1);
    auto set = std::make_unique<Data>(nodes, nIn, 0, false);
    std::vector<double> in(static_cast<std::size_t>(nIn));
    for (long r = 0; r < nodes; ++r) {
        CopyInputs(*network, r, in.data());
        set->AppendRow(in.data(), nullptr, nullptr);
    }
    return set;
}

std::unique_ptr<Data> TVornAnalyse::GetExemplarsInOut(TVorn* network) {
    const long e = network->GetEvolvingLayer();
    const long nodes = NeuronsOf(*network, e);
    const long nIn = NeuronsOf(*network, e - 1);
    const long nOut = NeuronsOf(*network, e + 1);
    auto set = std::make_unique<Data>(nodes, nIn, nOut, false);
    std::vector<double> in(static_cast<std::size_t>(nIn));
    std::vector<double> out(static_cast<std::size_t>(nOut));
    for (long r = 0; r < nodes; ++r) {
        CopyInputs(*network, r, in.data());
        CopyOutputs(*network, r, out.data());
        set->AppendRow(in.data(), out.data(), nullptr);
    }
    return set;
}

std::unique_ptr<Data> TVornAnalyse::GetExemplarsInOutProc(TVorn* network) {
    std::unique_ptr<Data> set = GetExemplarsInOut(network);
    std::vector<double> out(static_cast<std::size_t>(set->GetNumOutputs()));
    for (long r = 0; r < set->GetNumDataRows(); ++r) {
        set->GetOutputRow(r, out.data());
        for (double& v : out) {
            // What a saturated-linear output gives when the node wins with 1.0.
            if (v > 1.0) {
                v = 1.0;
            } else if (v < 0.0) {
                v = 0.0;
            }
        }
        set->SetRow(r, nullptr, out.data(), nullptr);
    }
    set->Cue();
    return set;
}

std::vector<std::unique_ptr<Data>> ClusterData(TVorn* network, Data* data, TKQstructure* Params) {
    assert(network != nullptr && data != nullptr);
    network->CheckShape(*data, DataColumns::InputsOnly, "ClusterData");
    TVornRule& rule = network->GetEvolvingRule("ClusterData");
    const long nodes = rule.GetNumNeurons();
    std::vector<std::unique_ptr<Data>> sets;
    // No sets are built, so no row is read and the data cursor stays where it was.
    if (nodes == 0) return sets;

    // The rows are appended as the cursor reads them, so the sets take the
    // selected columns (all of them without a selection).
    const long nIn = data->GetNumSelectedInputs();
    const long nOut = data->GetNumSelectedOutputs();
    sets.reserve(static_cast<std::size_t>(nodes));
    for (long r = 0; r < nodes; ++r) {
        sets.push_back(std::make_unique<Data>(data->GetNumRows(), nIn, nOut, false));
    }
    std::vector<double> in(static_cast<std::size_t>(nIn));
    std::vector<double> out(static_cast<std::size_t>(nOut));
    // ForwardRecall writes one value per output-layer neuron, and that count may differ from the
    // selected outputs held in out.
    std::vector<double> recalled(static_cast<std::size_t>(NeuronsOf(*network, network->GetOutputLayer())));
    const long rows = data->GetNumDataRows();
    // Rewinding first makes the pass start at the oldest row, wherever earlier reads left the
    // cursor.
    data->Cue();
    for (long row = 0; row < rows; ++row) {
        data->GetNextRow(in.data(), out.data(), nullptr);
        network->ForwardRecall(in.data(), recalled.data(), Params);
        // Ties go to the lowest node: activations {0.3, 0.8, 0.8} send the row to node 1.
        const long winner = Measures::FirstGreatest(rule.ActivationData(), nodes);  // raw after the recall
        sets[static_cast<std::size_t>(winner)]->AppendRow(in.data(), out.data(), nullptr);
    }
    return sets;
}
