// The evolving network and its evolving layer. An evolving network
// propagates a fixed list of its layers in a stored order; one of them, the
// evolving layer, holds rule nodes whose incoming weights are exemplars. A
// node's activation is one minus its distance to the layer below; before the
// layers above are computed all but the winning activations are zeroed.
//
// The layer keeps two activation buffers. During a recall the layers above
// read the zeroed activations; afterwards the layer shows the raw ones,
// which training reads. The buffers are exchanged, never copied.
#ifndef VORN_VORN_H
#define VORN_VORN_H

#include <memory>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "NeuralNets/BasicNetwork.h"
#include "NeuralNets/Layer.h"

class TKQstructure;

class TVornRule : public TSimpleLayer {
public:
    // `neurons` rule nodes; saved activations 0.0, counters 0.
    TVornRule(TBasicNetwork* network, long layerNumber, long neurons);

    // The recall entry (TVorn::ForwardRecall): raw activations, buffers
    // exchanged, then zeroed by the "Method" of params. params must be given.
    void ForwardPropagate(const double* in, TKQstructure* params);
    // Raw activations from distances, no zeroing. `in` is not read.
    void ForwardPropagate(const double* in) override;
    const char* GetLayerNType() const override = 0;
    void RemoveNode(long position) override;
    void AddNode(long position) override;
    long GetLayerType() const override = 0;

    // Distance in [0, 1] between node's incoming weights (the set from the
    // layer below) and the layer below's activations.
    virtual double GetDistance(long node, TBasicConnections& weights, TBasicLayer& below) = 0;
    virtual double GetAdditionalAct(long node) = 0;

    // Fills the activations from SavedActivations by the "Method" of params.
    void ZeroActivations(TKQstructure* params);
    void OneOfNZero();
    void ManyOfNZero(double threshold);
    // Exchanges the activations buffer and SavedActivations.
    void RestoreActivations();

    void IncrementSeen(long node) { ++seen[static_cast<std::size_t>(node)]; }
    void IncrementWon(long node) { ++won[static_cast<std::size_t>(node)]; }
    long GetSeen(long node) const { return seen[static_cast<std::size_t>(node)]; }
    long GetWon(long node) const { return won[static_cast<std::size_t>(node)]; }
    const std::vector<long>& GetSeenCounts() const { return seen; }
    const std::vector<long>& GetWonCounts() const { return won; }
    const std::vector<double>& GetSavedActivations() const { return savedActivations; }
    // The "DistanceMethod" of the latest recall; empty before the first.
    const std::string& GetDistanceMethod() const { return distanceMethod; }

protected:
    // For a family's DeepClone: a new layer of class L in `network` with this
    // layer's layer-level state, neurons and saved activations (counters
    // stay 0).
    template <class L>
    std::unique_ptr<L> CloneRule(TBasicNetwork* network) const {
        auto clone = CloneAs<L>(network);
        CopyVornState(*clone);
        return clone;
    }
    // activation[i] from distance d; counts the node as seen.
    void SetNodeActivation(long i, double d, double additional) {
        activations[static_cast<std::size_t>(i)] = (1.0 - d) + additional;
        ++seen[static_cast<std::size_t>(i)];
    }
    // An error between the two exchanges of a recall leaves the buffers
    // exchanged; the next pass or resize puts them back first, so the
    // neurons' slots lie in the current buffer whenever functions run.
    void EnsureResting() {
        if (exchanged) RestoreActivations();
    }
    // A pass for a family that measures the whole layer in one loop of its
    // own, and whose nodes add no activation of their own. Where the set
    // from the layer below keeps each node's exemplar as one row,
    // measure(x, n, rows, count, out) puts into out[i], for each of the count
    // nodes, the distance between the n activations x below and node i's
    // exemplar rows[i]; activation i is then what SetNodeActivation(i,
    // out[i], 0.0) and the layer's functions give. Any other set takes the
    // node-by-node route. A measure that raises does so before any
    // activation is written.
    template <class Measure>
    void PropagateByRows(const double* in, Measure&& measure) {
        EnsureResting();
        const TBasicLayer* below = GatherRows();
        if (below == nullptr) {
            TVornRule::ForwardPropagate(in);
            return;
        }
        measure(below->ActivationData(), below->GetNumNeurons(), rows.data(), numNeurons, distances.data());
        PlaceDistances();
    }

    std::vector<double> savedActivations;
    std::string distanceMethod;
    std::vector<long> seen;
    std::vector<long> won;
    bool exchanged = false;

private:
    // The saved activations into a clone.
    void CopyVornState(TVornRule& target) const;
    // The layer below, with rows[i] node i's row of the set from it and
    // room for a distance a node; null when the layer has no nodes or the
    // set keeps no rows.
    const TBasicLayer* GatherRows();
    // The activations from `distances`; the saturated-linear function, when
    // it is the layer's, in the same pass.
    void PlaceDistances();

    // Scratch of a pass by rows, kept to spare allocations.
    std::vector<const double*> rows;
    std::vector<double> distances;
};

class TVorn : public TBasicNetwork {
public:
    // Stores the order (copied) and the evolving layer's index; each family
    // header defines its order (NVORN_RECALL_ORDER in NVorn.h; layer 0, the
    // bias layer, is never propagated); the caller
    // then calls init and creates the layers and sets.
    TVorn(long numOrder, const long* order, long evolvingLayer);

    // Recalls one input vector into out (one value per output neuron).
    // params is the recall settings and must be given.
    void ForwardRecall(const double* in, double* out, TKQstructure* params) override;
    // Every row from the oldest: result holds the inputs and the recalled
    // outputs.
    void Recall(Data* data, std::unique_ptr<Data>& result, TKQstructure* params);
    // The same with the recalled outputs only.
    void RecallOutputOnly(Data* data, std::unique_ptr<Data>& result, TKQstructure* params);
    // Root-mean-square error of the recalled against the rows' outputs.
    void RecallWithRMS(Data* data, double& rms, TKQstructure* params);

    long GetEvolvingLayer() const { return evolvingLayer; }
    long GetNumOrder() const { return static_cast<long>(order.size()); }
    const std::vector<long>& GetOrder() const { return order; }
    // The layer at the evolving index; one of another kind raises
    // "Invalid Network Type".
    TVornRule& GetEvolvingRule(const char* location) const;

    // Raises "Bad Parameter" at `location` unless data's inputs (and, for
    // InputsAndOutputs, outputs) as read by the cursor match the network's.
    void CheckShape(const Data& data, DataColumns columns, const char* location) const;

private:
    // What a recalled set holds in each row besides the recalled outputs.
    enum class Recalled { OutputsOnly, InputsAndOutputs };
    void RecallRows(Data* data, std::unique_ptr<Data>& result, TKQstructure* params, Recalled recalled,
                    const char* location);

    std::vector<long> order;
    long evolvingLayer;
};

#endif
