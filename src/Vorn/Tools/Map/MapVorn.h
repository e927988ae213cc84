// Relating an evolving network's nodes to data and to each other: which node
// wins each row of a data set, how far each node lies from the first, the
// distances between all nodes, and the split of a data set by winning node.
// The caller supplies the distance measure. The operations work on any
// TVorn whose evolving layer has weight-bearing sets to and from its
// neighbouring layers.
#ifndef VORN_TOOLS_MAP_MAPVORN_H
#define VORN_TOOLS_MAP_MAPVORN_H

#include <memory>
#include <vector>

class Data;
class TBasicConnections;
class TKQstructure;
class TVorn;

// A distance accumulated one pair of corresponding values at a time.
class TBasicDistance {
public:
    virtual ~TBasicDistance() = default;

    // Clears the accumulated distance.
    virtual void Reset() = 0;
    // Adds one pair: a value of each of the two vectors being compared.
    virtual void Accumulate(double a, double b) = 0;
    // The distance accumulated so far.
    virtual double GetDistance() = 0;
};

class TMapVorn {
public:
    TMapVorn() = delete;

    // Accumulates, for each source neuron in order, the weights from it to
    // nodeOne and to nodeTwo (nodes of the destination layer), then returns
    // the measure's distance. The measure is not reset.
    static double GetIncomingDistance(TBasicConnections& weights, TBasicDistance& measure, long nodeOne, long nodeTwo);
    // The same over the weights from nodeOne and from nodeTwo (nodes of the
    // source layer) to each destination neuron.
    static double GetOutgoingDistance(TBasicConnections& weights, TBasicDistance& measure, long nodeOne, long nodeTwo);

    // One row per filled row of data, from the oldest: input = row number +
    // offset, output = the evolving node with the highest activation after
    // its recall (the lowest index among equals). Empty for an evolving
    // layer without nodes.
    static std::unique_ptr<Data> Map(TVorn& network, Data& data, TKQstructure& settings, long offset);
    // One row per evolving node: the incoming and the outgoing distance from
    // node 0, the measure reset before each. Empty for a layer without nodes.
    static std::unique_ptr<Data> Plot(TVorn& network, TBasicDistance& measure);
    // One row per evolving node j, input k the incoming distance of j and k,
    // from the same measure without any reset.
    static std::unique_ptr<Data> GetDistanceMatrix(TVorn& network, TBasicDistance& measure);
    // nodes = the evolving node count; mapping = Map(network, data,
    // settings, 0); clusters[c] the rows of data that node c wins, with all
    // of data's input and output columns.
    static void ClusterData(TVorn& network, Data& data, TKQstructure& settings, long& nodes,
                            std::vector<std::unique_ptr<Data>>& clusters, std::unique_ptr<Data>& mapping);
};

#endif
