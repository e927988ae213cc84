// Exemplars of an evolving network: each evolving node's incoming weights are
// a point of the input space, its outgoing weights the outputs that go with
// it. These operations copy them out into data sets, and ClusterData splits a
// data set by the node that wins each row.
#ifndef VORN_VORNANALYSE_H
#define VORN_VORNANALYSE_H

#include <memory>
#include <vector>

class Data;
class TKQstructure;
class TVorn;

class TVornAnalyse {
public:
    // Node NdxNeuron's input exemplar: one value per neuron of the layer
    // below the evolving layer. An index outside the nodes raises
    // "NdxNeuron is out of range" and copies nothing.
    static void GetExemplar(TVorn* network, long NdxNeuron, double* inputs);
    // Its input and output exemplars (one value per neuron of the layer
    // above).
    static void GetExemplarInOut(TVorn* network, long NdxNeuron, double* inputs, double* outputs);
    // One row per node in node order: the input exemplars, no outputs.
    static std::unique_ptr<Data> GetExemplars(TVorn* network);
    // One row per node: input and output exemplars.
    static std::unique_ptr<Data> GetExemplarsInOut(TVorn* network);
    // GetExemplarsInOut with the outputs clipped to [0, 1] (a NaN stays),
    // the row cursor at the start.
    static std::unique_ptr<Data> GetExemplarsInOutProc(TVorn* network);
};

// One data set per evolving node holding the rows of data (from the oldest)
// that the node wins: the first node with the greatest raw activation after
// the row's recall. An evolving layer without nodes gives no sets.
std::vector<std::unique_ptr<Data>> ClusterData(TVorn* network, Data* data, TKQstructure* Params);

#endif
