/*
 * Relates an evolving network's rule nodes to data and to each other by reading the weight sets on
 * either side of the evolving layer. Map recalls each data row and records the node with the
 * highest raw activation, and ClusterData splits the data's rows by that winner. Plot and
 * GetDistanceMatrix compare nodes' weights through the two distance helpers, which share one loop
 * that feeds weight pairs to a measure the caller supplies. The measure keeps its state between
 * calls, so resetting it is left to the caller or to Plot.
 */
#include "Vorn/Tools/Map/MapVorn.h"

#include <cassert>

#include "DataObject/Data.h"
#include "KQmessage/Exception.h"
#include "NeuralNets/Connections.h"
#include "NeuralNets/Measures.h"
#include "Vorn/Vorn.h"

namespace {

// Which of the weights of a node: those into it or those out of it.
enum class Direction { Incoming, Outgoing };

// The sets on either side of the evolving layer: from the layer below, or to
// the layer above. Missing ones are refused, as their weights cannot be read.
TBasicConnections& EvolvingSet(const TVorn& network, Direction direction, const char* location) {
    const bool outgoing = direction == Direction::Outgoing;
    const long e = network.GetEvolvingLayer();
    // Incoming reads the set from layer e-1 to e, Outgoing the one from e to e+1. With the
    // evolving layer at 2, that is 1 to 2 or 2 to 3. An evolving layer at 0 has no layer below and
    // one at the top has none above, so the bounds are checked before the set is asked whether it
    // exists.
    const long from = outgoing ? e : e - 1;
    const long to = outgoing ? e + 1 : e;
    if (from < 0 || to >= network.GetNumLayers() || !network.NConnections(from, to)->Exists()) {
        throw TException(outgoing ? "The evolving layer has no weights to the layer above"
                                  : "The evolving layer has no weights from the layer below",
                         "Invalid Network Type", location, nullptr);
    }
    return *network.NConnections(from, to);
}

// Accumulates, for each neuron on the far side of `weights`, the weight
// between it and nodeOne and the one between it and nodeTwo; the two nodes
// lie in the destination layer for Incoming, in the source layer for Outgoing.
double Distance(TBasicConnections& weights, TBasicDistance& measure, long nodeOne, long nodeTwo, Direction direction) {
    const bool outgoing = direction == Direction::Outgoing;
    // For Incoming the two nodes index the destination side, for Outgoing the source side. The
    // cast to void keeps size used when assert is disabled.
    const long size = outgoing ? weights.GetFromLayerSize() : weights.GetToLayerSize();
    assert(nodeOne >= 0 && nodeOne < size && nodeTwo >= 0 && nodeTwo < size);
    (void)size;
    const long others = outgoing ? weights.GetToLayerSize() : weights.GetFromLayerSize();
    // NWeight takes source then destination, so the pair is swapped for Incoming. With three
    // source neurons, an Incoming call feeds (w[0][one], w[0][two]), (w[1][one], w[1][two]) and
    // (w[2][one], w[2][two]).
    auto weight = [&](long node, long other) {
        return outgoing ? *weights.NWeight(node, other) : *weights.NWeight(other, node);
    };
    // The measure is not reset here, so a caller comparing several pairs must reset it between
    // them or the pairs add into one distance.
    for (long i = 0; i < others; ++i) measure.Accumulate(weight(nodeOne, i), weight(nodeTwo, i));
    return measure.GetDistance();
}

}  // namespace

double TMapVorn::GetIncomingDistance(TBasicConnections& weights, TBasicDistance& measure, long nodeOne, long nodeTwo) {
    return Distance(weights, measure, nodeOne, nodeTwo, Direction::Incoming);
}

double TMapVorn::GetOutgoingDistance(TBasicConnections& weights, TBasicDistance& measure, long nodeOne, long nodeTwo) {
    return Distance(weights, measure, nodeOne, nodeTwo, Direction::Outgoing);
}

std::unique_ptr<Data> TMapVorn::Map(TVorn& network, Data& data, TKQstructure& settings, long offset) {
    const char* const location = "TMapVorn::Map";
    TVornRule& rule = network.GetEvolvingRule(location);
    // Only inputs are checked: the recalled outputs are not kept.
    network.CheckShape(data, DataColumns::InputsOnly, location);
    const long nodes = rule.GetNumNeurons();
    // Only the filled rows are walked, each once: a set that is not full
    // maps no row twice.
    const long rows = nodes > 0 ? data.GetNumDataRows() : 0;
    auto result = std::make_unique<Data>(rows, 1, 1, false);
    // The recall writes every network output: the buffer is the network's.
    std::vector<double> in(static_cast<std::size_t>(data.GetNumSelectedInputs()));
    std::vector<double> out(static_cast<std::size_t>(network.GetLayer(network.GetOutputLayer())->GetNumNeurons()));
    // The cursor starts over, so the r-th GetNextRow call reads the r-th filled row and r labels
    // it.
    data.ResetForGetNext();
    for (long r = 0; r < rows; ++r) {
        data.GetNextRow(in.data(), nullptr, nullptr);
        network.ForwardRecall(in.data(), out.data(), &settings);
        // ForwardRecall ends by exchanging the buffers back, so ActivationData holds the raw
        // activations here, not the zeroed ones. The winner is therefore the nearest node even
        // under ManyOfN.
        const long winner = Measures::FirstGreatest(rule.ActivationData(), nodes);
        // With offset 100, the third row (r = 2) is written as 102.
        const double row = static_cast<double>(r + offset);
        const double node = static_cast<double>(winner);
        result->AppendRow(&row, &node, nullptr);
    }
    return result;
}

std::unique_ptr<Data> TMapVorn::Plot(TVorn& network, TBasicDistance& measure) {
    const char* const location = "TMapVorn::Plot";
    const long nodes = network.GetEvolvingRule(location).GetNumNeurons();
    auto result = std::make_unique<Data>(nodes, 2, 0, false);
    // Returning before EvolvingSet lets a layer without nodes give an empty set even when its
    // weight sets are missing.
    if (nodes == 0) return result;
    TBasicConnections& incoming = EvolvingSet(network, Direction::Incoming, location);
    TBasicConnections& outgoing = EvolvingSet(network, Direction::Outgoing, location);
    // Node 0 is the reference, so its row is written as zero without measuring it against itself.
    const double origin[2] = {0.0, 0.0};
    result->AppendRow(origin, nullptr, nullptr);
    for (long k = 1; k < nodes; ++k) {
        double row[2];
        // Each distance starts from a reset measure, so neither column carries anything over from
        // the other or from earlier rows.
        measure.Reset();
        row[0] = GetIncomingDistance(incoming, measure, 0, k);
        measure.Reset();
        row[1] = GetOutgoingDistance(outgoing, measure, 0, k);
        result->AppendRow(row, nullptr, nullptr);
    }
    return result;
}

std::unique_ptr<Data> TMapVorn::GetDistanceMatrix(TVorn& network, TBasicDistance& measure) {
    const char* const location = "TMapVorn::GetDistanceMatrix";
    const long nodes = network.GetEvolvingRule(location).GetNumNeurons();
    auto result = std::make_unique<Data>(nodes, nodes, 0, false);
    if (nodes == 0) return result;
    TBasicConnections& incoming = EvolvingSet(network, Direction::Incoming, location);
    std::vector<double> row(static_cast<std::size_t>(nodes));
    // Every ordered pair is measured, j with itself and both j,k and k,j, so the set holds nodes
    // squared distances.
    for (long j = 0; j < nodes; ++j) {
        for (long k = 0; k < nodes; ++k)
            row[static_cast<std::size_t>(k)] = GetIncomingDistance(incoming, measure, j, k);
        result->AppendRow(row.data(), nullptr, nullptr);
    }
    return result;
}

void TMapVorn::ClusterData(TVorn& network, Data& data, TKQstructure& settings, long& nodes,
                           std::vector<std::unique_ptr<Data>>& clusters, std::unique_ptr<Data>& mapping) {
    const long n = network.GetEvolvingRule("TMapVorn::ClusterData").GetNumNeurons();
    // The mapping's input column holds the source row number (offset 0) and its output column the
    // winning node. Both are read back as doubles and truncated to indices.
    std::unique_ptr<Data> map = Map(network, data, settings, 0);
    const long rows = map->GetNumDataRows();
    const long inputs = data.GetNumInputs();
    const long outputs = data.GetNumOutputs();

    // A first pass counts each node's wins, so each cluster set is made with room for exactly its
    // rows.
    std::vector<long> wins(static_cast<std::size_t>(n), 0);
    std::vector<long> sources(static_cast<std::size_t>(rows));
    std::vector<long> winners(static_cast<std::size_t>(rows));
    for (long r = 0; r < rows; ++r) {
        double source = 0.0, winner = 0.0;
        map->GetInputDatum(r, 0, source);
        map->GetOutputDatum(r, 0, winner);
        sources[static_cast<std::size_t>(r)] = static_cast<long>(source);
        winners[static_cast<std::size_t>(r)] = static_cast<long>(winner);
        ++wins[static_cast<std::size_t>(winners[static_cast<std::size_t>(r)])];
    }

    std::vector<std::unique_ptr<Data>> made;
    made.reserve(static_cast<std::size_t>(n));
    // Every node gets a set, so a node that wins no row gives an empty cluster, and clusters[c]
    // always belongs to node c.
    for (long c = 0; c < n; ++c)
        made.push_back(std::make_unique<Data>(wins[static_cast<std::size_t>(c)], inputs, outputs, false));
    std::vector<double> in(static_cast<std::size_t>(inputs));
    std::vector<double> out(static_cast<std::size_t>(outputs));
    for (long r = 0; r < rows; ++r) {
        // The source row by its position, every column.
        data.GetRow(sources[static_cast<std::size_t>(r)], in.data(), out.data(), nullptr);
        made[static_cast<std::size_t>(winners[static_cast<std::size_t>(r)])]->AppendRow(in.data(), out.data(), nullptr);
    }
    // The outputs are assigned only after every step has run, so a raise leaves nodes, clusters
    // and mapping as they were.
    nodes = n;
    clusters = std::move(made);
    mapping = std::move(map);
}
