// NVorn: the evolving network for categorical inputs. Its input neurons count
// how often each input value (category) occurs; its evolving layer measures
// the distance between an input vector and a node's exemplar with a
// pluggable measure: "SimilarityCoefficient" (share of inputs that differ) or
// "InverseOccurrenceFrequency" (mismatches weighed by how rare the two
// categories are).
//
// Layers: 0 empty, 1 TNVornInputLayer (linear), 2 TNVornEvolvingLayer
// (saturated-linear), 3 TGainLayer with gain 1.0 (saturated-linear); dense
// sets 1->2 (the input exemplars) and 2->3 (the output exemplars).
#ifndef VORN_NVORN_NVORN_H
#define VORN_NVORN_NVORN_H

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Vorn/Vorn.h"

// Order of category keys: ascending, 0.0 and -0.0 alike, NaN after every
// number and equal to NaN, so the order is total for every double.
struct TCategoryLess {
    bool operator()(double a, double b) const {
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
        return a < b;
    }
};

// The order an NVorn propagates its layers in (layer 0, the bias layer,
// never).
inline constexpr long NVORN_RECALL_ORDER[3] = {1, 2, 3};

class TNVornInputNeuron : public TBasicNeuron {
public:
    using TBasicNeuron::TBasicNeuron;

    // The category's count rises by 1.0; a new category enters with 1.0.
    void CountCategory(double category);
    // Sets the category's count (a new entry, or the existing one replaced).
    void SetCategoryCount(double category, double count);
    // As SetCategoryCount for each entry in turn (a later entry for a
    // category wins), in O(k log k) whatever the entries' order.
    void SetCategoryCounts(std::vector<std::pair<double, double>> entries);
    // The category's count, or null when the table does not hold it.
    const double* FindCount(double category) const;
    // The category's position in GetSignalCounts(), or -1.
    long FindIndex(double category) const;
    // The sum of all counts.
    double GetTotalCount() const { return total; }
    long GetNumCategories() const { return static_cast<long>(signalCounts.size()); }
    // One entry per category in ascending order.
    void GetCategoriesCounts(std::vector<double>& categories, std::vector<double>& counts) const;
    const std::vector<std::pair<double, double>>& GetSignalCounts() const { return signalCounts; }

private:
    std::vector<std::pair<double, double>>::iterator Find(double category);

    // (category, count), ascending by TCategoryLess; one entry per category.
    std::vector<std::pair<double, double>> signalCounts;
    double total = 0.0;  // kept as the counts change, so no look-up rescans
};

class TNVornInputLayer : public TBasicLayer {
public:
    // `neurons` input neurons with the linear function and empty tables.
    TNVornInputLayer(TBasicNetwork* network, long layerNumber, long neurons);

    // Raises "Neuron index is out of range" outside 0 .. neurons - 1.
    TBasicNeuron* GetNeuron(long i) const override;
    TNVornInputNeuron& GetInputNeuron(long i) const;
    // Copies the input and counts each neuron's category.
    void ForwardPropagate(const double* in) override;
    const char* GetLayerNType() const override;  // "NVornInputLayer"
    // Same number and size; base fields copied, tables empty.
    std::unique_ptr<TBasicLayer> DeepClone(TBasicNetwork* network) const override;
    void RemoveNode(long position) override;  // does nothing
    virtual long GetLayerType() const;        // 12
    // Places the first n neurons again with the linear function.
    void init(long n);

private:
    std::vector<std::unique_ptr<TNVornInputNeuron>> neurons;
};

// The distance between an input vector and one node's exemplar, summed one
// input at a time: Reset, Accumulate per input in order, GetDistance.
class TNVornDistance {
public:
    virtual ~TNVornDistance();

    virtual void Reset() = 0;
    virtual const char* GetNType() const = 0;
    virtual void Accumulate(double input, double weight) = 0;
    virtual double GetDistance() const = 0;
    // Same kind and settings, cleared sums.
    virtual std::unique_ptr<TNVornDistance> Clone() const = 0;
    virtual long GetNumVariables() const = 0;
    // Points a measure that reads network state at `network`'s; others
    // ignore it.
    virtual void BindToNetwork(TBasicNetwork& network);

    // The distances of `count` nodes to one input vector, for a recall pass:
    // out[j] is what Reset, Accumulate(inputs[k], rows[j][k]) for
    // k = 0 .. n-1 and GetDistance give, and the measure is left as after
    // the last node. This form runs them one node after the other; a
    // measure with a faster way over whole rows overrides it.
    virtual void NodeDistances(const double* inputs, long n, const double* const* rows, long count, double* out);
};

class TSimilarityDistance : public TNVornDistance {
public:
    // NumVariables must be at least 1 ("Bad Parameter").
    explicit TSimilarityDistance(long numVariables);

    void Reset() override { matches = 0; }
    const char* GetNType() const override;  // "SimilarityCoefficient"
    // Exact equality: a NaN matches nothing.
    void Accumulate(double input, double weight) override {
        if (input == weight) ++matches;
    }
    double GetDistance() const override;
    std::unique_ptr<TNVornDistance> Clone() const override;
    long GetNumVariables() const override { return numVariables; }
    // The matches counted for four nodes at a time, two inputs a step.
    void NodeDistances(const double* inputs, long n, const double* const* rows, long count, double* out) override;

private:
    double DistanceOf(long m) const { return 1.0 - static_cast<double>(m) / static_cast<double>(numVariables); }

    long numVariables;
    long matches = 0;
};

class TInverseOccurrenceFrequency : public TNVornDistance {
public:
    // Frequencies from the category layer (not owned, may be null);
    // NumVariables is its neuron count.
    explicit TInverseOccurrenceFrequency(TNVornInputLayer* categoryLayer);
    // The category layer is `network`'s layer 1; one that is missing or not
    // an NVorn input layer raises "Bad Parameter".
    explicit TInverseOccurrenceFrequency(TBasicNetwork& network);

    void Reset() override;
    const char* GetNType() const override;  // "InverseOccurrenceFrequency"
    void Accumulate(double input, double weight) override;
    double GetDistance() const override;
    std::unique_ptr<TNVornDistance> Clone() const override;
    long GetNumVariables() const override { return numVariables; }
    // Layer 1 of `network` when it is an NVorn input layer, else none.
    void BindToNetwork(TBasicNetwork& network) override;
    // Each input's frequency worked out once for all nodes, and each
    // similarity once per category met.
    void NodeDistances(const double* inputs, long n, const double* const* rows, long count, double* out) override;

    TNVornInputLayer* GetCategoryLayer() const { return categoryLayer; }

private:
    // 1 / (1 + ln p(input) x ln p(weight)); a term without a value (a zero
    // total, or frequency 1 against 0) counts as 0, like an unseen category.
    static double Similarity(double lnInput, double lnWeight) {
        const double s = 1.0 / (1.0 + lnInput * lnWeight);
        return std::isnan(s) ? 0.0 : s;
    }
    // ln of the category's share of the neuron's counts; an absent category
    // has share 0.0.
    static double LogFrequency(const TNVornInputNeuron& neuron, double category);
    const TNVornInputNeuron& Neuron(long k) const;

    long numVariables = 0;
    double sum = 0.0;
    long nextInput = 0;
    TNVornInputLayer* categoryLayer = nullptr;

    // Per input of a pass over whole rows: its neuron, the similarity of its
    // input to an absent category, and the similarity to each category of
    // its table, worked out when first needed in the pass (valid where the
    // stamp equals the pass). The input's frequency is fixed for the pass.
    struct Prepared {
        const TNVornInputNeuron* neuron = nullptr;
        double lnInput = 0.0;
        double absent = 0.0;
        std::vector<double> similarity;
        std::vector<unsigned long> stamp;
    };
    void Prepare(const double* inputs, long n);
    double CachedSimilarity(Prepared& p, double category) const;

    std::vector<Prepared> prepared;  // kept between passes to spare allocations
    unsigned long pass = 0;
};

class TNVornEvolvingLayer : public TVornRule {
public:
    // A rule layer whose distance object may be set now or later.
    TNVornEvolvingLayer(TBasicNetwork* network, long layerNumber, long neurons,
                        std::unique_ptr<TNVornDistance> distance = nullptr);

    using TVornRule::ForwardPropagate;
    void ForwardPropagate(const double* in) override;
    const char* GetLayerNType() const override;  // "NVornEvolvingLayer"
    // Same number and size: neurons and saved activations copied, counters
    // 0, no distance method, a clone of the distance object.
    std::unique_ptr<TBasicLayer> DeepClone(TBasicNetwork* network) const override;
    long GetLayerType() const override;  // 14
    // The distance object over (activation of i, weight from i to node) for
    // every neuron i below; without one, "No distance measure defined".
    double GetDistance(long node, TBasicConnections& weights, TBasicLayer& below) override;
    double GetAdditionalAct(long) override { return 0.0; }

    TNVornDistance* GetDistanceObject() const { return distance.get(); }
    void SetDistance(std::unique_ptr<TNVornDistance> d) { distance = std::move(d); }

private:
    TNVornDistance& RequireDistance() const;

    std::unique_ptr<TNVornDistance> distance;
};

class TNVorn : public TVorn {
public:
    // Four empty layer slots and empty sets, for the network-file reader.
    TNVorn();
    // The four layers and two dense sets (weights 0.0); the evolving layer
    // gets a clone of the prototype (none for a null one), bound to this
    // network.
    TNVorn(long inputs, long evolvingNodes, const TNVornDistance* prototype, long outputs);

    // An empty cell gets a dense set with weights 0.0; an existing set stays.
    void Connect(long from, long to) override;
    const char* GetNetworkNType() const override;  // "NVorn"
};

#endif
