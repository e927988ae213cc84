#include "FuNN/FuzzyConnections.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNNOutputLayer.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/BasicNetwork.h"
#include "NeuralNets/IterateObj.h"

namespace {

char WalkMask(Trainability sel) {
    return sel == AllWeights ? FMaskExists : FMaskAll;
}

[[noreturn]] void RefuseShape(const char* message, const char* location) {
    throw TException(message, "Invalid Network Type", location, nullptr);
}

[[noreturn]] void RefuseWeight(long from, long to, const char* set, const char* location) {
    throw TException("No weight from node " + std::to_string(from) + " to node " + std::to_string(to) +
                         " in the " + set + " connection set",
                     "Bad Parameter", location);
}

[[noreturn]] void RefuseNode(long node, const char* location) {
    throw TException("Node " + std::to_string(node) + " is outside the layer", "Bad Parameter", location);
}

TBasicLayer* LayerOrNull(TBasicNetwork* network, long i) {
    return i >= 0 && i < network->GetNumLayers() ? network->GetLayer(i) : nullptr;
}

}  // namespace

// ---------------------------------------------------- TToConditionConnections

TToConditionConnections::TToConditionConnections(TBasicNetwork* network, long from, long to)
    : TBasicConnections(network, from, to),
      layer(dynamic_cast<TConditionLayer*>(LayerOrNull(network, to))) {
    const char* where = "TToConditionConnections::TToConditionConnections";
    const TBasicLayer* inputs = LayerOrNull(network, from);
    if (layer == nullptr || inputs == nullptr) {
        RefuseShape("A ToConditionConnections set must lead to a condition layer", where);
    }
    if (!layer->IsComplete() || layer->GetNumInputs() != inputs->GetNumNeurons()) {
        RefuseShape("The condition layer's MF counts do not match the layer below", where);
    }
    flags.assign(static_cast<std::size_t>(layer->GetNumNeurons()), FMaskAll);
}

TToConditionConnections::~TToConditionConnections() = default;

bool TToConditionConnections::IsValid(long from, long to) const {
    return to >= 0 && to < static_cast<long>(flags.size()) && from >= 0 &&
           layer->GetInputOfNode()[static_cast<std::size_t>(to)] == from;
}

void TToConditionConnections::Require(long from, long to, const char* location) const {
    if (!IsValid(from, to)) RefuseWeight(from, to, "input-to-condition", location);
}

double* TToConditionConnections::NWeight(long from, long to) {
    Require(from, to, "TToConditionConnections::NWeight");
    return &layer->GetConditionNeuron(to).Centre();
}

void TToConditionConnections::Prune(long, long) {}

void TToConditionConnections::Attach(long, long) {}

void TToConditionConnections::MakeTrainable(long from, long to) {
    Require(from, to, "TToConditionConnections::MakeTrainable");
    flags[static_cast<std::size_t>(to)] = FMaskAll;
}

void TToConditionConnections::MakeUnTrainable(long from, long to) {
    Require(from, to, "TToConditionConnections::MakeUnTrainable");
    flags[static_cast<std::size_t>(to)] = FMaskExists;
}

char TToConditionConnections::ReturnFlags(long from, long to) const {
    Require(from, to, "TToConditionConnections::ReturnFlags");
    return flags[static_cast<std::size_t>(to)];
}

void TToConditionConnections::SetFlags(long from, long to, char value) {
    Require(from, to, "TToConditionConnections::SetFlags");
    flags[static_cast<std::size_t>(to)] = value;
}

template <class Visitor, class Place>
void TToConditionConnections::Visit(Visitor& visitor, long begin, long end, char mask, Place place) {
    const std::vector<long>& inputOf = layer->GetInputOfNode();
    for (long j = begin; j < end; ++j) {
        const char f = flags[static_cast<std::size_t>(j)];
        if ((f & mask) != mask) continue;
        const long input = inputOf[static_cast<std::size_t>(j)];
        visitor.PrivSetToNode(j);
        visitor.PrivSetFromNode(input);
        place(input, j, &layer->GetConditionNeuron(j).Centre());
        visitor.PrivSetTrainable((f & FMaskTrainable) != 0);
        visitor.Step();
    }
}

void TToConditionConnections::IterateWeightsToNode(TIterateObj& visitor, long to, Trainability) {
    if (to < 0 || to >= static_cast<long>(flags.size())) RefuseNode(to, "TToConditionConnections::IterateWeightsToNode");
    visitor.SetLayers(network, fromLayer, toLayer);
    visitor.PrivSetConnection(this);
    visitor.PrivSetToNode(to);
    Visit(visitor, to, to + 1, FMaskExists, [&visitor](long, long, double* w) { visitor.PrivSetWeight(w); });
}

void TToConditionConnections::IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability) {
    if (from < 0 || from >= layer->GetNumInputs()) RefuseNode(from, "TToConditionConnections::IterateWeightsFromNode");
    visitor.SetLayers(network, fromLayer, toLayer);
    visitor.PrivSetConnection(this);
    visitor.PrivSetFromNode(from);
    Visit(visitor, layer->GetFirstNeuronOfInput(from), layer->GetFirstNeuronOfInput(from + 1), FMaskExists,
          [&visitor](long, long, double* w) { visitor.PrivSetWeight(w); });
}

void TToConditionConnections::IterateWeightsAll(TIterateObj& visitor, Trainability sel) {
    visitor.SetLayers(network, fromLayer, toLayer);
    visitor.PrivSetConnection(this);
    Visit(visitor, 0, static_cast<long>(flags.size()), WalkMask(sel),
          [&visitor](long, long, double* w) { visitor.PrivSetWeight(w); });
}

void TToConditionConnections::IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) {
    visitor.SetLayers(network, second, fromLayer, toLayer);
    TBasicConnections* other = visitor.GetConnection2();
    Visit(visitor, 0, static_cast<long>(flags.size()), WalkMask(sel), [&](long f, long t, double* w) {
        visitor.PrivSetWeight1(w);
        visitor.PrivSetWeight2(other->NWeight(f, t));
    });
}

void TToConditionConnections::IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second,
                                                TBasicNetwork* third, Trainability sel) {
    visitor.SetLayers(network, second, third, fromLayer, toLayer);
    TBasicConnections* other2 = visitor.GetConnection2();
    TBasicConnections* other3 = visitor.GetConnection3();
    Visit(visitor, 0, static_cast<long>(flags.size()), WalkMask(sel), [&](long f, long t, double* w) {
        visitor.PrivSetWeight1(w);
        visitor.PrivSetWeight2(other2->NWeight(f, t));
        visitor.PrivSetWeight3(other3->NWeight(f, t));
    });
}

const char* TToConditionConnections::GetConnectionsNType() const {
    return "ToConditionConnections";
}

std::unique_ptr<TBasicConnections> TToConditionConnections::DeepClone(TBasicNetwork* target) const {
    return std::make_unique<TToConditionConnections>(target, fromLayer, toLayer);
}

void TToConditionConnections::RemoveNodeFrom(long) {
    assert(!"the input-to-condition set cannot shrink");
}

void TToConditionConnections::RemoveNodeTo(long) {
    assert(!"the input-to-condition set cannot shrink");
}

// ------------------------------------------------------- TToOutputConnections

TToOutputConnections::TToOutputConnections(TBasicNetwork* network, long from, long to)
    : TBasicConnections(network, from, to),
      layer(dynamic_cast<TFuNNOutputLayer*>(LayerOrNull(network, to))) {
    const char* where = "TToOutputConnections::TToOutputConnections";
    const TBasicLayer* actions = LayerOrNull(network, from);
    if (layer == nullptr || actions == nullptr) {
        RefuseShape("A ToOutputConnections set must lead to a defuzzifying layer", where);
    }
    if (!layer->IsComplete() || layer->GetNumActions() != actions->GetNumNeurons()) {
        RefuseShape("The defuzzifying layer's MF counts do not match the layer below", where);
    }
    weights.assign(static_cast<std::size_t>(actions->GetNumNeurons()), 0.0);
    flags.assign(weights.size(), FMaskAll);
}

TToOutputConnections::~TToOutputConnections() = default;

bool TToOutputConnections::IsValid(long from, long to) const {
    return from >= 0 && from < static_cast<long>(weights.size()) && to >= 0 && to < layer->GetNumNeurons() &&
           layer->GetOutputOfNode()[static_cast<std::size_t>(from)] == to;
}

void TToOutputConnections::Require(long from, long to, const char* location) const {
    if (!IsValid(from, to)) RefuseWeight(from, to, "action-to-output", location);
}

double* TToOutputConnections::NWeight(long from, long to) {
    Require(from, to, "TToOutputConnections::NWeight");
    return &weights[static_cast<std::size_t>(from)];
}

void TToOutputConnections::Prune(long, long) {}

void TToOutputConnections::Attach(long, long) {}

void TToOutputConnections::MakeTrainable(long from, long to) {
    Require(from, to, "TToOutputConnections::MakeTrainable");
    flags[static_cast<std::size_t>(from)] = FMaskAll;
}

void TToOutputConnections::MakeUnTrainable(long from, long to) {
    Require(from, to, "TToOutputConnections::MakeUnTrainable");
    flags[static_cast<std::size_t>(from)] = FMaskExists;
}

char TToOutputConnections::ReturnFlags(long from, long to) const {
    Require(from, to, "TToOutputConnections::ReturnFlags");
    return flags[static_cast<std::size_t>(from)];
}

void TToOutputConnections::SetFlags(long from, long to, char value) {
    Require(from, to, "TToOutputConnections::SetFlags");
    flags[static_cast<std::size_t>(from)] = value;
}

template <class Visitor, class Place>
void TToOutputConnections::Visit(Visitor& visitor, long begin, long end, char mask, Place place) {
    const std::vector<long>& outputOf = layer->GetOutputOfNode();
    for (long a = begin; a < end; ++a) {
        const char f = flags[static_cast<std::size_t>(a)];
        if ((f & mask) != mask) continue;
        const long output = outputOf[static_cast<std::size_t>(a)];
        visitor.PrivSetToNode(output);
        visitor.PrivSetFromNode(a);
        place(a, output, &weights[static_cast<std::size_t>(a)]);
        visitor.PrivSetTrainable((f & FMaskTrainable) != 0);
        visitor.Step();
    }
}

void TToOutputConnections::IterateWeightsToNode(TIterateObj& visitor, long to, Trainability) {
    if (to < 0 || to >= layer->GetNumNeurons()) RefuseNode(to, "TToOutputConnections::IterateWeightsToNode");
    visitor.SetLayers(network, fromLayer, toLayer);
    visitor.PrivSetConnection(this);
    visitor.PrivSetToNode(to);
    Visit(visitor, layer->GetFirstActionOfOutput(to), layer->GetFirstActionOfOutput(to + 1), FMaskExists,
          [&visitor](long, long, double* w) { visitor.PrivSetWeight(w); });
}

void TToOutputConnections::IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability) {
    if (from < 0 || from >= static_cast<long>(weights.size())) {
        RefuseNode(from, "TToOutputConnections::IterateWeightsFromNode");
    }
    visitor.SetLayers(network, fromLayer, toLayer);
    visitor.PrivSetConnection(this);
    visitor.PrivSetFromNode(from);
    Visit(visitor, from, from + 1, FMaskExists, [&visitor](long, long, double* w) { visitor.PrivSetWeight(w); });
}

void TToOutputConnections::IterateWeightsAll(TIterateObj& visitor, Trainability sel) {
    visitor.SetLayers(network, fromLayer, toLayer);
    visitor.PrivSetConnection(this);
    Visit(visitor, 0, static_cast<long>(weights.size()), WalkMask(sel),
          [&visitor](long, long, double* w) { visitor.PrivSetWeight(w); });
}

void TToOutputConnections::IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) {
    visitor.SetLayers(network, second, fromLayer, toLayer);
    TBasicConnections* other = visitor.GetConnection2();
    Visit(visitor, 0, static_cast<long>(weights.size()), WalkMask(sel), [&](long f, long t, double* w) {
        visitor.PrivSetWeight1(w);
        visitor.PrivSetWeight2(other->NWeight(f, t));
    });
}

void TToOutputConnections::IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second,
                                             TBasicNetwork* third, Trainability sel) {
    visitor.SetLayers(network, second, third, fromLayer, toLayer);
    TBasicConnections* other2 = visitor.GetConnection2();
    TBasicConnections* other3 = visitor.GetConnection3();
    Visit(visitor, 0, static_cast<long>(weights.size()), WalkMask(sel), [&](long f, long t, double* w) {
        visitor.PrivSetWeight1(w);
        visitor.PrivSetWeight2(other2->NWeight(f, t));
        visitor.PrivSetWeight3(other3->NWeight(f, t));
    });
}

const char* TToOutputConnections::GetConnectionsNType() const {
    return "ToOutputConnections";
}

std::unique_ptr<TBasicConnections> TToOutputConnections::DeepClone(TBasicNetwork* target) const {
    auto clone = std::make_unique<TToOutputConnections>(target, fromLayer, toLayer);
    const std::size_t n = std::min(clone->weights.size(), weights.size());
    std::copy(weights.begin(), weights.begin() + static_cast<std::ptrdiff_t>(n), clone->weights.begin());
    return clone;
}

void TToOutputConnections::RemoveNodeFrom(long) {
    assert(!"the action-to-output set cannot shrink");
}

void TToOutputConnections::RemoveNodeTo(long) {
    assert(!"the action-to-output set cannot shrink");
}

void TToOutputConnections::Init() {
    const std::vector<long>& counts = layer->GetMFPerOutput();
    for (std::size_t o = 0; o < counts.size(); ++o) {
        const long first = layer->GetFirstActionOfOutput(static_cast<long>(o));
        for (long k = 0; k < counts[o]; ++k) {
            weights[static_cast<std::size_t>(first + k)] = EvenlySpacedMF(k, counts[o]);
        }
    }
}
