// One-pass supervised training of an evolving network. Every example is
// recalled once; then either a new rule node holding the example's inputs and
// desired outputs is added to the evolving layer, or the winning node is
// moved towards the example. After an adaptation the other nodes may be
// pulled towards the winner (forgetting) and the winner may be merged with
// close neighbours (aggregation). Each example yields one statistics record.
//
// Every setting is read from the recall-settings structure when it is
// needed, on every example, so the settings of the recall and of training
// travel together.
#ifndef VORN_VORNTRAIN_H
#define VORN_VORNTRAIN_H

#include <memory>
#include <string>
#include <vector>

#include "Vorn/Vorn.h"
#include "Vorn/VornTrainStats.h"

class Data;
class TKQstructure;

class TVornTrain {
public:
    // Trains `network` (not owned): the exemplars are the weights from
    // inLayer to the evolving layer and from the evolving layer to outLayer.
    // A network whose evolving layer is of another kind, or that lacks
    // either set, raises "Invalid Network Type".
    TVornTrain(TVorn* network, long inLayer, long outLayer);
    virtual ~TVornTrain();
    TVornTrain(const TVornTrain&) = delete;
    TVornTrain& operator=(const TVornTrain&) = delete;

    // One pass over the rows the data set holds, oldest first. A data set
    // whose selected inputs or outputs differ in number from the network's
    // raises "Data set does not fit the network" before the first row.
    std::unique_ptr<TVornMultiTrainStats> TrainOneData(Data* data, TKQstructure* Params);
    // Trains on one example (NumIn inputs, NumOut desired outputs).
    std::unique_ptr<TVornTrainStats> TrainOne(const double* in, const double* out, TKQstructure* Params);

    // Copy the example into DesiredIn / DesiredOut.
    virtual void GetDesiredIn(const double* in) = 0;
    virtual void GetDesiredOut(const double* out) = 0;
    // Moves the winner's incoming weights towards the input activations by
    // "LearningRateOne" (or by 1 - Won/Seen under "Eta1Saliency").
    virtual void ModifyIncomingWeights(long winner, TKQstructure* Params);
    // Moves the winner's outgoing weights by "LearningRateTwo" x its raw
    // activation x the output error.
    virtual void ModifyOutgoingWeights(long winner, TKQstructure* Params);
    virtual void ModifyWeightsAdditional(long winner, TKQstructure* Params) = 0;
    virtual void AddNodeAdditional(long position, const double* in, const double* out) = 0;
    // Replaces the listed nodes (ascending) by one holding their mean
    // weights, at `position`.
    virtual void AggregateNodes(long count, const long* nodes, long position);
    virtual void AggregateNodesAdditional(long count, const long* nodes, long position) = 0;

    // Errors[j] = DesiredOut[j] - activation of output neuron j.
    void GetOutputErrors();
    // The first strictly largest raw activation of the evolving layer and
    // the smallest; 0, 0.0, 0.0 for a layer without nodes.
    void GetWinningNode(long& winner, double& maxAct, double& minAct) const;
    // Where a new node goes: "Linear" last, "MaxActivation" at the winner,
    // "MaxWeight" at GetMaxWeight(desiredNode), "MinDistance" at
    // GetMinDistance(); any other method at the winner.
    long GetNewNodeLocation(const std::string& method, long winner, long desiredNode) const;
    // The first node with the strictly largest outgoing weight to `output`;
    // 0 without nodes or outputs.
    long GetMaxWeight(long output) const;
    // The first node whose outgoing weights lie strictly closest to the
    // actual output, closer than 1.0; else 0.
    long GetMinDistance() const;
    // Inserts a node at `position` whose weights are `in` and `out`.
    void AddNode(long position, const double* in, const double* out);
    // Relative distances of two nodes' incoming and outgoing weights: sum of
    // |a - b| over sum of |a + b|; 0 where both are 0, infinite where only
    // the latter is. Sums that would overflow are taken at a smaller scale:
    // only a weight that is infinite or not a number leaves a NaN.
    void GetNodeDistance(long a, long b, double& distIn, double& distOut) const;
    // Pulls node b's incoming weights towards node a's by rate x (1 - distIn);
    // a node whose distIn is above 1 or not a number does not move. At rates
    // from 0 to 1 every weight ends between its old value and node a's.
    void Forget(double rate, long a, long b);
    // Merges the winner with the neighbours within both thresholds and
    // records the merge in stats.
    void AggregateNeighbours(long winner, double thresholdIn, double thresholdOut, TVornTrainStats* stats);

    // The first largest desired output; 0 without outputs.
    long GetDesiredOutputNode() const;
    // The first largest output activation; 0 without outputs.
    long GetWinningOut() const;
    // Forget(rate, winner, i) for every other node.
    void DoForgetting(double rate, long winner);

    const std::vector<double>& GetRecallOut() const { return RecallOut; }
    const std::vector<double>& GetDesiredInValues() const { return DesiredIn; }
    const std::vector<double>& GetDesiredOutValues() const { return DesiredOut; }
    const std::vector<double>& GetErrors() const { return Errors; }

protected:
    double& InWeight(long input, long node) const {
        return *Network->NConnections(InLayer, RuleLayer)->NWeight(input, node);
    }
    double& OutWeight(long node, long output) const {
        return *Network->NConnections(RuleLayer, OutLayer)->NWeight(node, output);
    }
    long NumNodes() const { return Network->GetLayer(RuleLayer)->GetNumNeurons(); }

    TVorn* Network;
    std::vector<double> RecallOut;
    std::vector<double> DesiredIn;
    std::vector<double> DesiredOut;
    std::vector<double> Errors;
    long RuleLayer;
    long InLayer;
    long OutLayer;
    long NumIn;
    long NumOut;

private:
    // Mean weights of a merge, kept so that merging allocates nothing.
    std::vector<double> meanIn;
    std::vector<double> meanOut;
};

#endif
