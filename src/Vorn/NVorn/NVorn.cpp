/*
 * Implements the NVorn network: an input layer whose neurons each keep a sorted table of the
 * values seen as categories with their counts, distance measures that compare an input with
 * exemplar rows, an evolving layer that hands its rows to a distance, and the four-layer TNVorn
 * that ties them together. In a forward pass the input layer first records every value in its
 * neuron's table. The inverse-occurrence measure then reads those tables through layer 1 of the
 * network it is bound to, weighting a mismatch by how often each value occurred. A measure is
 * bound to its network by BindToNetwork, which DeepClone and the TNVorn constructor call once the
 * target's layer 1 exists.
 */
#include "Vorn/NVorn/NVorn.h"

#include <algorithm>

#include "KQmessage/Exception.h"
#include "Portable/Simd.h"

namespace {

// 0.0 and -0.0 are one category; it is kept (and written) as 0.0.
double CategoryKey(double category) { return category == 0.0 ? 0.0 : category; }

// Orders table entries by TCategoryLess for the lower_bound searches; the table is kept sorted by
// that order.
bool KeyBefore(const std::pair<double, double>& entry, double category) {
    return TCategoryLess()(entry.first, category);
}

}  // namespace

// ------------------------------------------------------------ TNVornInputNeuron

std::vector<std::pair<double, double>>::iterator TNVornInputNeuron::Find(double category) {
    // Gives the first entry not before the category, which is either its entry or the place to
    // insert one.
    return std::lower_bound(signalCounts.begin(), signalCounts.end(), category, KeyBefore);
}

// An entry equivalent to the category gains 1, otherwise a new entry with count 1 is inserted in
// order. Example: table {(1,2),(3,1)} and category 2 give {(1,2),(2,1),(3,1)} with total 4.
void TNVornInputNeuron::CountCategory(double category) {
    category = CategoryKey(category);
    auto it = Find(category);
    if (it != signalCounts.end() && !TCategoryLess()(category, it->first)) {
        it->second += 1.0;
    } else {
        signalCounts.insert(it, {category, 1.0});
    }
    total += 1.0;
}

// A new category simply adds its count to the total.
void TNVornInputNeuron::SetCategoryCount(double category, double count) {
    category = CategoryKey(category);
    auto it = Find(category);
    if (it != signalCounts.end() && !TCategoryLess()(category, it->first)) {
        it->second = count;
        // A replaced count: sum again rather than subtract, so the total is
        // exactly the sum of the table.
        total = 0.0;
        for (const auto& entry : signalCounts) total += entry.second;
    } else {
        signalCounts.insert(it, {category, count});
        total += count;
    }
}

// Merges the given entries into the sorted table in one pass and replaces the count of any
// category already there. Example: table {(1,5),(3,2)} and entries {(3,7),(2,1),(3,4)} give
// {(1,5),(2,1),(3,4)} with total 10.
void TNVornInputNeuron::SetCategoryCounts(std::vector<std::pair<double, double>> entries) {
    const TCategoryLess less;
    for (auto& entry : entries) entry.first = CategoryKey(entry.first);
    // The stable sort keeps the given order within a category, so "last" means last in the
    // caller's vector.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    std::vector<std::pair<double, double>> merged;
    merged.reserve(signalCounts.size() + entries.size());
    auto old = signalCounts.begin();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Of a run of one category only the last entry counts.
        if (i + 1 < entries.size() && !less(entries[i].first, entries[i + 1].first)) continue;
        while (old != signalCounts.end() && less(old->first, entries[i].first)) merged.push_back(*old++);
        // An old entry equivalent to the new one is dropped so that only the new count is kept.
        if (old != signalCounts.end() && !less(entries[i].first, old->first)) ++old;  // replaced
        merged.push_back(entries[i]);
    }
    // Old entries beyond the last new category keep their order at the end.
    merged.insert(merged.end(), old, signalCounts.end());
    signalCounts = std::move(merged);
    total = 0.0;
    for (const auto& entry : signalCounts) total += entry.second;
}

// The pointer points into the table, so any later insertion into the table can leave it dangling.
const double* TNVornInputNeuron::FindCount(double category) const {
    const long i = FindIndex(category);
    return i >= 0 ? &signalCounts[static_cast<std::size_t>(i)].second : nullptr;
}

long TNVornInputNeuron::FindIndex(double category) const {
    // Both routes return the lower-bound position of the category when the entry there is
    // equivalent to it, and -1 otherwise.
    if (signalCounts.size() <= 16) {
        // A short table is counted through without branches: a recall looks
        // categories up for every node, and mispredicted halvings cost more
        // than the few extra comparisons.
        const bool nanCategory = std::isnan(category);
        std::size_t below = 0;
        for (const auto& entry : signalCounts) {
            const double key = entry.first;
            // Counts the keys that are not NaN and lie below the category. For a NaN category
            // every number counts, so its search starts after all of them.
            below += static_cast<std::size_t>((!std::isnan(key)) & (nanCategory | (key < category)));
        }
        if (below < signalCounts.size() && !TCategoryLess()(category, signalCounts[below].first)) {
            return static_cast<long>(below);
        }
        return -1;
    }
    auto it = std::lower_bound(signalCounts.begin(), signalCounts.end(), category, KeyBefore);
    if (it != signalCounts.end() && !TCategoryLess()(category, it->first)) return it - signalCounts.begin();
    return -1;
}

// Fills two parallel vectors in table order and clears them first, so earlier contents never
// remain.
void TNVornInputNeuron::GetCategoriesCounts(std::vector<double>& categories, std::vector<double>& counts) const {
    categories.clear();
    counts.clear();
    categories.reserve(signalCounts.size());
    counts.reserve(signalCounts.size());
    for (const auto& entry : signalCounts) {
        categories.push_back(entry.first);
        counts.push_back(entry.second);
    }
}

// ------------------------------------------------------------- TNVornInputLayer

TNVornInputLayer::TNVornInputLayer(TBasicNetwork* network, long layerNumber, long count)
    : TBasicLayer(network, layerNumber, count) {
    MakeNeurons(neurons, ActLinear);
    layerFn = ActLinear;
}

// The check in GetInputNeuron throws for an out-of-range index.
TBasicNeuron* TNVornInputLayer::GetNeuron(long i) const { return &GetInputNeuron(i); }

TNVornInputNeuron& TNVornInputLayer::GetInputNeuron(long i) const {
    if (i < 0 || i >= static_cast<long>(neurons.size())) {
        throw TException("Neuron index is out of range", "Bad Parameter", "TNVornInputLayer::GetNeuron", nullptr);
    }
    return *neurons[static_cast<std::size_t>(i)];
}

// Every propagation adds each input value to its neuron's table, so the tables grow with each
// pattern passed through.
void TNVornInputLayer::ForwardPropagate(const double* in) {
    for (std::size_t i = 0; i < neurons.size(); ++i) {
        activations[i] = in[i];
        neurons[i]->CountCategory(in[i]);
    }
    ApplyActivationFnAll(activations.data());
}

const char* TNVornInputLayer::GetLayerNType() const { return "NVornInputLayer"; }

long TNVornInputLayer::GetLayerType() const { return 12; }

// Only the base neuron fields are copied. The clone's neurons are then pointed at the clone's
// layer and activation slots, not the source's.
std::unique_ptr<TBasicLayer> TNVornInputLayer::DeepClone(TBasicNetwork* target) const {
    auto clone = std::make_unique<TNVornInputLayer>(target, layerNum, numNeurons);
    PartClone(clone.get());
    for (std::size_t i = 0; i < neurons.size(); ++i) {
        TBasicNeuron& copy = *clone->neurons[i];
        copy = static_cast<const TBasicNeuron&>(*neurons[i]);  // base fields; the table starts empty
        copy.SetLayerObject(clone.get());
        copy.SetActivationSlot(clone->activation(static_cast<long>(i)));
    }
    return clone;
}

// A node removal leaves the input layer unchanged, so its neurons and tables always match the
// input width.
void TNVornInputLayer::RemoveNode(long) {}

void TNVornInputLayer::init(long n) {
    for (long i = 0; i < n; ++i) {
        TNVornInputNeuron& neuron = GetInputNeuron(i);
        neuron.SetIndex(i);
        neuron.SetLayerObject(this);
        neuron.SetActivationSlot(activation(i));
        neuron.SetLayerNumber(layerNum);
        neuron.SetActivationFn(ActLinear);
    }
    layerFn = ActLinear;  // setting a neuron's function dropped it
}

// --------------------------------------------------------------- TNVornDistance

TNVornDistance::~TNVornDistance() = default;

void TNVornDistance::BindToNetwork(TBasicNetwork&) {}

// The one-input route is Reset, then n calls to Accumulate, then GetDistance for each row; rows[j]
// holds exemplar j's weights in input order.
void TNVornDistance::NodeDistances(const double* inputs, long n, const double* const* rows, long count, double* out) {
    for (long j = 0; j < count; ++j) {
        Reset();
        for (long k = 0; k < n; ++k) Accumulate(inputs[k], rows[j][k]);
        out[j] = GetDistance();
    }
}

// ---------------------------------------------------------- TSimilarityDistance

TSimilarityDistance::TSimilarityDistance(long n) : numVariables(n) {
    if (n <= 0) {
        throw TException("NumVariables must be at least 1", "Bad Parameter", "TSimilarityDistance::TSimilarityDistance",
                         nullptr);
    }
}

const char* TSimilarityDistance::GetNType() const { return "SimilarityCoefficient"; }

double TSimilarityDistance::GetDistance() const { return DistanceOf(matches); }

// The clone carries only the variable count and none of the match state.
std::unique_ptr<TNVornDistance> TSimilarityDistance::Clone() const {
    return std::make_unique<TSimilarityDistance>(numVariables);
}

// Inputs are compared two at a time in lanes, with a scalar tail when n is odd. Nodes left over
// after the groups of four go one by one. Example: with count 6, nodes 0 to 3 run together and
// nodes 4 and 5 run singly.
void TSimilarityDistance::NodeDistances(const double* x, long n, const double* const* rows, long count, double* out) {
    using namespace Portable::Simd;
    // Four nodes at a time keep independent counts in flight.
    long j = 0;
    long m = matches;
    for (; j + 4 <= count; j += 4) {
        const double* w0 = rows[j];
        const double* w1 = rows[j + 1];
        const double* w2 = rows[j + 2];
        const double* w3 = rows[j + 3];
        CountPair c0{}, c1{}, c2{}, c3{};
        long k = 0;
        for (; k + 2 <= n; k += 2) {
            const DoublePair v = LoadPair(x + k);
            CountEqual(c0, v, LoadPair(w0 + k));
            CountEqual(c1, v, LoadPair(w1 + k));
            CountEqual(c2, v, LoadPair(w2 + k));
            CountEqual(c3, v, LoadPair(w3 + k));
        }
        long m0 = SumLanes(c0), m1 = SumLanes(c1), m2 = SumLanes(c2), m3 = SumLanes(c3);
        for (; k < n; ++k) {
            const double v = x[k];
            m0 += v == w0[k];
            m1 += v == w1[k];
            m2 += v == w2[k];
            m3 += v == w3[k];
        }
        out[j] = DistanceOf(m0);
        out[j + 1] = DistanceOf(m1);
        out[j + 2] = DistanceOf(m2);
        out[j + 3] = DistanceOf(m3);
        m = m3;
    }
    for (; j < count; ++j) {
        const double* w = rows[j];
        m = 0;
        for (long k = 0; k < n; ++k) m += x[k] == w[k];
        out[j] = DistanceOf(m);
    }
    // Keeps the last node's match count, so GetDistance afterwards gives that node's distance;
    // with count 0 the earlier value stays.
    matches = m;
}

// -------------------------------------------------- TInverseOccurrenceFrequency

TInverseOccurrenceFrequency::TInverseOccurrenceFrequency(TNVornInputLayer* layer)
    : numVariables(layer != nullptr ? layer->GetNumNeurons() : 0), categoryLayer(layer) {}

// Binds to layer 1 of the network and throws when that layer is not an NVorn input layer.
TInverseOccurrenceFrequency::TInverseOccurrenceFrequency(TBasicNetwork& network) {
    BindToNetwork(network);
    if (categoryLayer == nullptr) {
        throw TException("Layer 1 is not an NVorn input layer", "Bad Parameter",
                         "TInverseOccurrenceFrequency::TInverseOccurrenceFrequency", nullptr);
    }
}

void TInverseOccurrenceFrequency::BindToNetwork(TBasicNetwork& network) {
    // A network with one layer or fewer leaves the measure unbound and its variable count 0.
    categoryLayer = network.GetNumLayers() > 1 ? dynamic_cast<TNVornInputLayer*>(network.GetLayer(1)) : nullptr;
    numVariables = categoryLayer != nullptr ? categoryLayer->GetNumNeurons() : 0;
}

void TInverseOccurrenceFrequency::Reset() {
    sum = 0.0;
    nextInput = 0;
}

const char* TInverseOccurrenceFrequency::GetNType() const { return "InverseOccurrenceFrequency"; }

// GetInputNeuron adds a range check on k.
const TNVornInputNeuron& TInverseOccurrenceFrequency::Neuron(long k) const {
    if (categoryLayer == nullptr) {
        throw TException("No category layer defined", "Bad Parameter", "TInverseOccurrenceFrequency::Accumulate",
                         nullptr);
    }
    return categoryLayer->GetInputNeuron(k);
}

// Gives the log of the category's share of the neuron's values; a category never counted gives
// log(0), which is minus infinity.
double TInverseOccurrenceFrequency::LogFrequency(const TNVornInputNeuron& neuron, double category) {
    const double* count = neuron.FindCount(category);
    return count != nullptr ? std::log(*count / neuron.GetTotalCount()) : std::log(0.0);
}

// Each call reads neuron nextInput, so Reset must come before each exemplar and the calls must
// follow input order.
void TInverseOccurrenceFrequency::Accumulate(double input, double weight) {
    if (input == weight) {
        sum += 1.0;
    } else {
        const TNVornInputNeuron& neuron = Neuron(nextInput);
        sum += Similarity(LogFrequency(neuron, input), LogFrequency(neuron, weight));
    }
    ++nextInput;
}

// Example: 4 variables with 3 equal pairs and one mismatch scoring 0.5 give sum 3.5 and distance
// 0.125.
double TInverseOccurrenceFrequency::GetDistance() const {
    // Without inputs every exemplar equals the input.
    return numVariables > 0 ? 1.0 - sum / static_cast<double>(numVariables) : 0.0;
}

// The clone shares the source's layer pointer until BindToNetwork points it at another network.
std::unique_ptr<TNVornDistance> TInverseOccurrenceFrequency::Clone() const {
    auto clone = std::make_unique<TInverseOccurrenceFrequency>(categoryLayer);
    clone->numVariables = numVariables;
    return clone;
}

// Raising the pass makes every cached similarity from earlier calls stale. The caches grow to each
// table's current size, and resize leaves the stamps of existing slots unchanged.
void TInverseOccurrenceFrequency::Prepare(const double* inputs, long n) {
    ++pass;
    prepared.resize(static_cast<std::size_t>(n));
    for (long k = 0; k < n; ++k) {
        Prepared& p = prepared[static_cast<std::size_t>(k)];
        p.neuron = &categoryLayer->GetInputNeuron(k);
        p.lnInput = LogFrequency(*p.neuron, inputs[k]);
        p.absent = Similarity(p.lnInput, std::log(0.0));
        // Entries shifted by a new category carry stamps of earlier passes.
        const std::size_t size = p.neuron->GetSignalCounts().size();
        p.similarity.resize(size);
        p.stamp.resize(size, 0);
    }
}

// Computes the similarity for a table entry once per pass. The share is the same count over total
// that LogFrequency uses; a category absent from the table gets the similarity precomputed against
// log(0).
double TInverseOccurrenceFrequency::CachedSimilarity(Prepared& p, double category) const {
    const long i = p.neuron->FindIndex(category);
    if (i < 0) return p.absent;
    const auto at = static_cast<std::size_t>(i);
    if (p.stamp[at] != pass) {
        const double share = p.neuron->GetSignalCounts()[at].second / p.neuron->GetTotalCount();
        p.similarity[at] = Similarity(p.lnInput, std::log(share));
        p.stamp[at] = pass;
    }
    return p.similarity[at];
}

void TInverseOccurrenceFrequency::NodeDistances(const double* inputs, long n, const double* const* rows, long count,
                                                double* out) {
    // A layer shorter than the inputs raises its range error at the first
    // mismatch beyond it: leave that to the one-input route.
    if (categoryLayer == nullptr || n > categoryLayer->GetNumNeurons()) {
        TNVornDistance::NodeDistances(inputs, n, rows, count, out);
        return;
    }
    // No rows means nothing to prepare and no distance state is changed.
    if (count == 0) return;
    Prepare(inputs, n);
    for (long j = 0; j < count; ++j) {
        const double* w = rows[j];
        double s = 0.0;
        for (long k = 0; k < n; ++k) {
            if (inputs[k] == w[k]) {
                s += 1.0;
            } else {
                Prepared& p = prepared[static_cast<std::size_t>(k)];
                s += CachedSimilarity(p, w[k]);
            }
        }
        // Sets sum so that GetDistance reads this node's value. Together with nextInput below,
        // this leaves the same state the one-input route would.
        sum = s;
        out[j] = TInverseOccurrenceFrequency::GetDistance();
    }
    nextInput = n;
}

// --------------------------------------------------------- TNVornEvolvingLayer

TNVornEvolvingLayer::TNVornEvolvingLayer(TBasicNetwork* network, long layerNumber, long neurons,
                                         std::unique_ptr<TNVornDistance> d)
    : TVornRule(network, layerNumber, neurons), distance(std::move(d)) {}

const char* TNVornEvolvingLayer::GetLayerNType() const { return "NVornEvolvingLayer"; }

long TNVornEvolvingLayer::GetLayerType() const { return 14; }

// Every propagation and distance query goes through here, so a layer without a distance measure
// throws.
TNVornDistance& TNVornEvolvingLayer::RequireDistance() const {
    if (!distance) {
        throw TException("No distance measure defined", "Bad Parameter", "TNVornEvolvingLayer::GetDistance", nullptr);
    }
    return *distance;
}

// Measures one node against the activations of the layer below, reading the node's weight from
// each input.
double TNVornEvolvingLayer::GetDistance(long node, TBasicConnections& weights, TBasicLayer& below) {
    TNVornDistance& d = RequireDistance();
    d.Reset();
    const long n = below.GetNumNeurons();
    // A missing set (no weights at all) reads as weights 0.0.
    const bool exists = weights.Exists();
    for (long i = 0; i < n; ++i) {
        d.Accumulate(*below.activation(i), exists ? *weights.NWeight(i, node) : 0.0);
    }
    return d.GetDistance();
}

// Hands each batch of rows that PropagateByRows builds to the measure's NodeDistances, so a
// measure's batched route replaces the per-input one.
void TNVornEvolvingLayer::ForwardPropagate(const double* in) {
    PropagateByRows(in, [this](const double* x, long n, const double* const* rows, long count, double* out) {
        RequireDistance().NodeDistances(x, n, rows, count, out);
    });
}

// The cloned measure is rebound to the target, so an inverse-occurrence measure reads the clone's
// input tables rather than the source's.
std::unique_ptr<TBasicLayer> TNVornEvolvingLayer::DeepClone(TBasicNetwork* target) const {
    auto clone = CloneRule<TNVornEvolvingLayer>(target);
    if (distance) {
        clone->distance = distance->Clone();
        clone->distance->BindToNetwork(*target);
    }
    return clone;
}

// ------------------------------------------------------------------------ TNVorn

TNVorn::TNVorn() : TVorn(3, NVORN_RECALL_ORDER, 2) { init(4); }

// Builds the layers in the order 0 empty, 1 NVorn input, 2 evolving, 3 gain output. With no
// prototype the evolving layer has no distance measure, and propagation then throws.
TNVorn::TNVorn(long inputs, long evolvingNodes, const TNVornDistance* prototype, long outputs) : TNVorn() {
    SetLayer(0, std::make_unique<TSimpleLayer>(this, 0, 0));
    SetLayer(1, std::make_unique<TNVornInputLayer>(this, 1, inputs));
    auto evolving = std::make_unique<TNVornEvolvingLayer>(this, 2, evolvingNodes);
    evolving->SetActivationFnAll(ActSatLin);
    auto output = std::make_unique<TGainLayer>(this, 3, outputs, 1.0);
    output->SetActivationFnAll(ActSatLin);
    // The raw pointer is taken before the layer is moved into its slot and is used below to hand
    // it the distance.
    TNVornEvolvingLayer* rule = evolving.get();
    SetLayer(2, std::move(evolving));
    SetLayer(3, std::move(output));
    SetInputLayer(1);
    SetOutputLayer(3);
    Connect(1, 2);
    Connect(2, 3);
    if (prototype != nullptr) {
        auto d = prototype->Clone();
        // Binding comes after layer 1 is set, since an inverse-occurrence measure looks up layer 1
        // when it binds.
        d->BindToNetwork(*this);
        rule->SetDistance(std::move(d));
    }
}

void TNVorn::Connect(long from, long to) { ConnectWith<TConnectedConnections>(from, to); }

const char* TNVorn::GetNetworkNType() const { return "NVorn"; }
