#include "Vorn/NVorn/NVorn.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "KQmessage/Exception.h"

namespace {

// 0.0 and -0.0 are one category; it is kept (and written) as 0.0.
double CategoryKey(double category) {
    return category == 0.0 ? 0.0 : category;
}

bool KeyBefore(const std::pair<double, double>& entry, double category) {
    return TCategoryLess()(entry.first, category);
}

}  // namespace

// ------------------------------------------------------------ TNVornInputNeuron

std::vector<std::pair<double, double>>::iterator TNVornInputNeuron::Find(double category) {
    return std::lower_bound(signalCounts.begin(), signalCounts.end(), category, KeyBefore);
}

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

void TNVornInputNeuron::SetCategoryCounts(std::vector<std::pair<double, double>> entries) {
    const TCategoryLess less;
    for (auto& entry : entries) entry.first = CategoryKey(entry.first);
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    std::vector<std::pair<double, double>> merged;
    merged.reserve(signalCounts.size() + entries.size());
    auto old = signalCounts.begin();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Of a run of one category only the last entry counts.
        if (i + 1 < entries.size() && !less(entries[i].first, entries[i + 1].first)) continue;
        while (old != signalCounts.end() && less(old->first, entries[i].first)) merged.push_back(*old++);
        if (old != signalCounts.end() && !less(entries[i].first, old->first)) ++old;  // replaced
        merged.push_back(entries[i]);
    }
    merged.insert(merged.end(), old, signalCounts.end());
    signalCounts = std::move(merged);
    total = 0.0;
    for (const auto& entry : signalCounts) total += entry.second;
}

const double* TNVornInputNeuron::FindCount(double category) const {
    const long i = FindIndex(category);
    return i >= 0 ? &signalCounts[static_cast<std::size_t>(i)].second : nullptr;
}

long TNVornInputNeuron::FindIndex(double category) const {
    if (signalCounts.size() <= 16) {
        // A short table is counted through without branches: a recall looks
        // categories up for every node, and mispredicted halvings cost more
        // than the few extra comparisons.
        const bool nanCategory = std::isnan(category);
        std::size_t below = 0;
        for (const auto& entry : signalCounts) {
            const double key = entry.first;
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
    neurons.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        neurons.push_back(std::make_unique<TNVornInputNeuron>(layerNumber, i, activation(i), this, ActLinear));
    }
    layerFn = ActLinear;
}

TBasicNeuron* TNVornInputLayer::GetNeuron(long i) const {
    return &GetInputNeuron(i);
}

TNVornInputNeuron& TNVornInputLayer::GetInputNeuron(long i) const {
    if (i < 0 || i >= static_cast<long>(neurons.size())) {
        throw TException("Neuron index is out of range", "Bad Parameter", "TNVornInputLayer::GetNeuron", nullptr);
    }
    return *neurons[static_cast<std::size_t>(i)];
}

void TNVornInputLayer::ForwardPropagate(const double* in) {
    for (std::size_t i = 0; i < neurons.size(); ++i) {
        activations[i] = in[i];
        neurons[i]->CountCategory(in[i]);
    }
    ApplyActivationFnAll(activations.data());
}

const char* TNVornInputLayer::GetLayerNType() const {
    return "NVornInputLayer";
}

long TNVornInputLayer::GetLayerType() const {
    return 12;
}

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

void TNVornDistance::Prepare(const double*, long) {}

double TNVornDistance::NodeDistance(const double* inputs, const double* weights, long n) {
    Reset();
    for (long k = 0; k < n; ++k) Accumulate(inputs[k], weights[k]);
    return GetDistance();
}

// ---------------------------------------------------------- TSimilarityDistance

TSimilarityDistance::TSimilarityDistance(long n) : numVariables(n) {
    if (n <= 0) {
        throw TException("NumVariables must be at least 1", "Bad Parameter",
                         "TSimilarityDistance::TSimilarityDistance", nullptr);
    }
}

const char* TSimilarityDistance::GetNType() const {
    return "SimilarityCoefficient";
}

double TSimilarityDistance::GetDistance() const {
    return 1.0 - static_cast<double>(matches) / static_cast<double>(numVariables);
}

std::unique_ptr<TNVornDistance> TSimilarityDistance::Clone() const {
    return std::make_unique<TSimilarityDistance>(numVariables);
}

double TSimilarityDistance::NodeDistance(const double* inputs, const double* weights, long n) {
    long m = 0;
    for (long k = 0; k < n; ++k) m += inputs[k] == weights[k] ? 1 : 0;
    matches = m;
    return GetDistance();
}

// -------------------------------------------------- TInverseOccurrenceFrequency

TInverseOccurrenceFrequency::TInverseOccurrenceFrequency(TNVornInputLayer* layer)
    : numVariables(layer != nullptr ? layer->GetNumNeurons() : 0), categoryLayer(layer) {}

TInverseOccurrenceFrequency::TInverseOccurrenceFrequency(TBasicNetwork& network) {
    BindToNetwork(network);
    if (categoryLayer == nullptr) {
        throw TException("Layer 1 is not an NVorn input layer", "Bad Parameter",
                         "TInverseOccurrenceFrequency::TInverseOccurrenceFrequency", nullptr);
    }
}

void TInverseOccurrenceFrequency::BindToNetwork(TBasicNetwork& network) {
    categoryLayer = network.GetNumLayers() > 1 ? dynamic_cast<TNVornInputLayer*>(network.GetLayer(1)) : nullptr;
    numVariables = categoryLayer != nullptr ? categoryLayer->GetNumNeurons() : 0;
    preparedCount = -1;
}

void TInverseOccurrenceFrequency::Reset() {
    sum = 0.0;
    nextInput = 0;
}

const char* TInverseOccurrenceFrequency::GetNType() const {
    return "InverseOccurrenceFrequency";
}

const TNVornInputNeuron& TInverseOccurrenceFrequency::Neuron(long k) const {
    if (categoryLayer == nullptr) {
        throw TException("No category layer defined", "Bad Parameter", "TInverseOccurrenceFrequency::Accumulate",
                         nullptr);
    }
    return categoryLayer->GetInputNeuron(k);
}

double TInverseOccurrenceFrequency::LogFrequency(const TNVornInputNeuron& neuron, double category) {
    const double* count = neuron.FindCount(category);
    return count != nullptr ? std::log(*count / neuron.GetTotalCount()) : std::log(0.0);
}

void TInverseOccurrenceFrequency::Accumulate(double input, double weight) {
    if (input == weight) {
        sum += 1.0;
    } else {
        const TNVornInputNeuron& neuron = Neuron(nextInput);
        sum += Similarity(LogFrequency(neuron, input), LogFrequency(neuron, weight));
    }
    ++nextInput;
}

double TInverseOccurrenceFrequency::GetDistance() const {
    // Without inputs every exemplar equals the input.
    return numVariables > 0 ? 1.0 - sum / static_cast<double>(numVariables) : 0.0;
}

std::unique_ptr<TNVornDistance> TInverseOccurrenceFrequency::Clone() const {
    auto clone = std::make_unique<TInverseOccurrenceFrequency>(categoryLayer);
    clone->numVariables = numVariables;
    return clone;
}

void TInverseOccurrenceFrequency::Prepare(const double* inputs, long n) {
    // A layer shorter than the inputs raises its range error at the first
    // mismatch beyond it: leave that to the one-input route.
    if (categoryLayer == nullptr || n > categoryLayer->GetNumNeurons()) {
        preparedCount = -1;
        return;
    }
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
    preparedCount = n;
}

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

double TInverseOccurrenceFrequency::NodeDistance(const double* inputs, const double* weights, long n) {
    if (n != preparedCount) return TNVornDistance::NodeDistance(inputs, weights, n);
    double s = 0.0;
    for (long k = 0; k < n; ++k) {
        if (inputs[k] == weights[k]) {
            s += 1.0;
        } else {
            Prepared& p = prepared[static_cast<std::size_t>(k)];
            s += CachedSimilarity(p, weights[k]);
        }
    }
    sum = s;
    nextInput = n;
    return GetDistance();
}

namespace {

// Two doubles compared at once; exact equality as ==, a NaN matches nothing.
using Pair = double __attribute__((vector_size(16)));
using Lanes = long long __attribute__((vector_size(16)));

inline Pair LoadPair(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// --------------------------------------------------------- TNVornEvolvingLayer

TNVornEvolvingLayer::TNVornEvolvingLayer(TBasicNetwork* network, long layerNumber, long neurons,
                                         std::unique_ptr<TNVornDistance> d)
    : TVornRule(network, layerNumber, neurons), distance(std::move(d)) {}

const char* TNVornEvolvingLayer::GetLayerNType() const {
    return "NVornEvolvingLayer";
}

long TNVornEvolvingLayer::GetLayerType() const {
    return 14;
}

TNVornDistance& TNVornEvolvingLayer::RequireDistance() const {
    if (!distance) {
        throw TException("No distance measure defined", "Bad Parameter", "TNVornEvolvingLayer::GetDistance", nullptr);
    }
    return *distance;
}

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

void TNVornEvolvingLayer::ForwardPropagate(const double* in) {
    EnsureResting();
    if (numNeurons == 0) return;
    TNVornDistance& d = RequireDistance();
    const TBasicLayer& below = *network->GetLayer(layerNum - 1);
    const TBasicConnections& weights = *network->NConnections(layerNum - 1, layerNum);
    if (!weights.Exists() || weights.WeightsTo(0) == nullptr) {
        TVornRule::ForwardPropagate(in);
        return;
    }
    // Dense weights: each node's exemplar is one contiguous row.
    const long n = below.GetNumNeurons();
    const double* x = below.ActivationData();
    d.Prepare(x, n);
    if (typeid(d) == typeid(TSimilarityDistance) && n > 0) {
        // The similarity coefficient counted for four nodes at a time, the
        // usual saturated-linear function applied in the same pass. Each
        // distance is the one NodeDistance gives, bit for bit.
        const double variables = static_cast<double>(d.GetNumVariables());
        const bool satLin = layerFn == ActSatLin;
        auto place = [&](long i, long matches) {
            SetNodeActivation(i, 1.0 - static_cast<double>(matches) / variables,
                              TNVornEvolvingLayer::GetAdditionalAct(i));
            if (satLin) {
                // As ActSatLin: above 1.0 (or NaN) is 1.0, at or below 0.0 is 0.0.
                double& v = activations[static_cast<std::size_t>(i)];
                v = !(v <= 1.0) ? 1.0 : (v <= 0.0 ? 0.0 : v);
            }
        };
        long i = 0;
        for (; i + 4 <= numNeurons; i += 4) {
            const double* w0 = weights.WeightsTo(i);
            const double* w1 = weights.WeightsTo(i + 1);
            const double* w2 = weights.WeightsTo(i + 2);
            const double* w3 = weights.WeightsTo(i + 3);
            // Two inputs per step: a lane that matches compares to -1.
            Lanes c0 = {0, 0}, c1 = {0, 0}, c2 = {0, 0}, c3 = {0, 0};
            long k = 0;
            for (; k + 2 <= n; k += 2) {
                const Pair v = LoadPair(x + k);
                c0 -= v == LoadPair(w0 + k);
                c1 -= v == LoadPair(w1 + k);
                c2 -= v == LoadPair(w2 + k);
                c3 -= v == LoadPair(w3 + k);
            }
            long m0 = static_cast<long>(c0[0] + c0[1]), m1 = static_cast<long>(c1[0] + c1[1]);
            long m2 = static_cast<long>(c2[0] + c2[1]), m3 = static_cast<long>(c3[0] + c3[1]);
            for (; k < n; ++k) {
                const double v = x[k];
                m0 += v == w0[k];
                m1 += v == w1[k];
                m2 += v == w2[k];
                m3 += v == w3[k];
            }
            place(i, m0);
            place(i + 1, m1);
            place(i + 2, m2);
            place(i + 3, m3);
        }
        for (; i < numNeurons; ++i) {
            const double* w = weights.WeightsTo(i);
            long m = 0;
            for (long k = 0; k < n; ++k) m += x[k] == w[k];
            place(i, m);
        }
        // The measure is left as after the last node.
        d.NodeDistance(x, weights.WeightsTo(numNeurons - 1), n);
        if (!satLin) ApplyActivationFnAll(activations.data());
        return;
    }
    for (long i = 0; i < numNeurons; ++i) {
        SetNodeActivation(i, d.NodeDistance(x, weights.WeightsTo(i), n), TNVornEvolvingLayer::GetAdditionalAct(i));
    }
    ApplyActivationFnAll(activations.data());
}

std::unique_ptr<TBasicLayer> TNVornEvolvingLayer::DeepClone(TBasicNetwork* target) const {
    auto clone = std::make_unique<TNVornEvolvingLayer>(target, layerNum, numNeurons);
    PartClone(clone.get());
    CopyAllTheNodeStuff(clone.get());
    CopyVornState(*clone);
    if (distance) {
        clone->distance = distance->Clone();
        clone->distance->BindToNetwork(*target);
    }
    return clone;
}

// ------------------------------------------------------------------------ TNVorn

TNVorn::TNVorn() : TVorn(3, NVORN_RECALL_ORDER, 2) {
    init(4);
}

TNVorn::TNVorn(long inputs, long evolvingNodes, const TNVornDistance* prototype, long outputs)
    : TNVorn() {
    SetLayer(0, std::make_unique<TSimpleLayer>(this, 0, 0));
    SetLayer(1, std::make_unique<TNVornInputLayer>(this, 1, inputs));
    auto evolving = std::make_unique<TNVornEvolvingLayer>(this, 2, evolvingNodes);
    evolving->SetActivationFnAll(ActSatLin);
    auto output = std::make_unique<TGainLayer>(this, 3, outputs, 1.0);
    output->SetActivationFnAll(ActSatLin);
    TNVornEvolvingLayer* rule = evolving.get();
    SetLayer(2, std::move(evolving));
    SetLayer(3, std::move(output));
    SetInputLayer(1);
    SetOutputLayer(3);
    Connect(1, 2);
    Connect(2, 3);
    if (prototype != nullptr) {
        auto d = prototype->Clone();
        d->BindToNetwork(*this);
        rule->SetDistance(std::move(d));
    }
}

void TNVorn::Connect(long from, long to) {
    if (!NConnections(from, to)->Exists()) {
        SetConnections(from, to, std::make_unique<TConnectedConnections>(this, from, to));
    }
}

const char* TNVorn::GetNetworkNType() const {
    return "NVorn";
}
