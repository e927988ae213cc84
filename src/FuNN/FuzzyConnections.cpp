/*
 * Implements the two fuzzy connection sets, each holding at most one weight per neuron on one
 * side. TOneWeightConnections keeps one flag per slot and does the checking, flag access and
 * walks. Each subclass maps a slot to its (from, to) pair and to the weight's storage. The
 * input-to-condition set has a slot per condition neuron and uses that neuron's centre as the
 * weight. The action-to-output set has a slot per action neuron and keeps its own singleton array.
 * Both constructors throw unless the target layer has the right type and its MF split covers the
 * layer below.
 */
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

// AllWeights visits every slot with the exists bit. Any other selection visits only slots whose
// flags hold every bit of FMaskAll.
char WalkMask(Trainability sel) { return sel == AllWeights ? FMaskExists : FMaskAll; }

[[noreturn]] void RefuseShape(const char* message, const char* location) {
    throw TException(message, "Invalid Network Type", location, nullptr);
}

[[noreturn]] void RefuseWeight(long from, long to, const char* set, const std::string& location) {
    throw TException("No weight from node " + std::to_string(from) + " to node " + std::to_string(to) + " in the " +
                         set + " connection set",
                     "Bad Parameter", location);
}

[[noreturn]] void RefuseNode(long node, const std::string& location) {
    throw TException("Node " + std::to_string(node) + " is outside the layer", "Bad Parameter", location);
}

// An index outside the network answers null, so a missing layer is reported as a shape error.
TBasicLayer* LayerOrNull(TBasicNetwork* network, long i) {
    return i >= 0 && i < network->GetNumLayers() ? network->GetLayer(i) : nullptr;
}

}  // namespace

// ------------------------------------------------------ TOneWeightConnections

TOneWeightConnections::TOneWeightConnections(TBasicNetwork* network, long from, long to, const char* className,
                                             const char* setName)
    : TBasicConnections(network, from, to), className(className), setName(setName) {}

TOneWeightConnections::~TOneWeightConnections() = default;

// Runs in the subclass constructors' initialiser lists, after the base has stored the network and
// layer numbers. Errors are located at the constructor ("Class::Class").
template <class Layer>
Layer* TOneWeightConnections::ShapedLayer(const char* notLayer, const char* mismatch) const {
    const std::string where = std::string(className) + "::" + className;
    auto* layer = dynamic_cast<Layer*>(LayerOrNull(network, toLayer));
    const TBasicLayer* below = LayerOrNull(network, fromLayer);
    if (layer == nullptr || below == nullptr) RefuseShape(notLayer, where.c_str());
    if (!layer->Covers(below->GetNumNeurons())) RefuseShape(mismatch, where.c_str());
    return layer;
}

// Every per-weight accessor passes through here. An invalid pair raises an error located at the
// class and the operation, and a valid pair yields its slot.
long TOneWeightConnections::Require(long from, long to, const char* operation) const {
    if (!IsValid(from, to)) RefuseWeight(from, to, setName, std::string(className) + "::" + operation);
    return SlotOf(from, to);
}

double* TOneWeightConnections::NWeight(long from, long to) { return WeightOf(Require(from, to, "NWeight")); }

// Prune and Attach leave the flags unchanged, so they neither remove nor add a weight in these
// sets.
void TOneWeightConnections::Prune(long, long) {}

void TOneWeightConnections::Attach(long, long) {}

void TOneWeightConnections::MakeTrainable(long from, long to) {
    // Trainable means the full mask; MakeUnTrainable keeps only the exists bit.
    flags[static_cast<std::size_t>(Require(from, to, "MakeTrainable"))] = FMaskAll;
}

void TOneWeightConnections::MakeUnTrainable(long from, long to) {
    flags[static_cast<std::size_t>(Require(from, to, "MakeUnTrainable"))] = FMaskExists;
}

char TOneWeightConnections::ReturnFlags(long from, long to) const {
    return flags[static_cast<std::size_t>(Require(from, to, "ReturnFlags"))];
}

// The value is stored unchecked; a slot whose flags lose the exists bit is skipped by every walk.
void TOneWeightConnections::SetFlags(long from, long to, char value) {
    flags[static_cast<std::size_t>(Require(from, to, "SetFlags"))] = value;
}

// Visits each slot in [begin, end) whose flags hold every bit of `mask`. For each one it sets the
// visitor's nodes, lets `place` hand over the weight (or weights), marks the slot trainable from
// its trainable bit, and then steps the visitor.
template <class Visitor, class Place>
void TOneWeightConnections::Visit(Visitor& visitor, long begin, long end, char mask, Place place) {
    for (long slot = begin; slot < end; ++slot) {
        const char f = flags[static_cast<std::size_t>(slot)];
        if ((f & mask) != mask) continue;
        const long from = FromOf(slot);
        const long to = ToOf(slot);
        visitor.PrivSetToNode(to);
        visitor.PrivSetFromNode(from);
        place(from, to, WeightOf(slot));
        visitor.PrivSetTrainable((f & FMaskTrainable) != 0);
        visitor.Step();
    }
}

void TOneWeightConnections::VisitSlots(TIterateObj& visitor, long begin, long end, char mask) {
    Visit(visitor, begin, end, mask, [&visitor](long, long, double* w) { visitor.PrivSetWeight(w); });
}

void TOneWeightConnections::CheckNode(long node, long count, const char* operation) const {
    if (node < 0 || node >= count) RefuseNode(node, std::string(className) + "::" + operation);
}

void TOneWeightConnections::VisitNode(TIterateObj& visitor, NodeSide side, long node, long begin, long end) {
    // The fixed node is set first. The walk then covers only that node's slot range, with the
    // exists mask whatever selection the caller passed.
    visitor.SetLayers(network, fromLayer, toLayer);
    visitor.PrivSetConnection(this);
    if (side == NodeSide::To)
        visitor.PrivSetToNode(node);
    else
        visitor.PrivSetFromNode(node);
    VisitSlots(visitor, begin, end, FMaskExists);
}

void TOneWeightConnections::IterateWeightsAll(TIterateObj& visitor, Trainability sel) {
    visitor.SetLayers(network, fromLayer, toLayer);
    visitor.PrivSetConnection(this);
    VisitSlots(visitor, 0, static_cast<long>(flags.size()), WalkMask(sel));
}

void TOneWeightConnections::IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) {
    visitor.SetLayers(network, second, fromLayer, toLayer);
    // Each partner weight is fetched from the other networks' sets through their NWeight, by the
    // same node pair.
    TBasicConnections* other = visitor.GetConnection2();
    Visit(visitor, 0, static_cast<long>(flags.size()), WalkMask(sel), [&](long f, long t, double* w) {
        visitor.PrivSetWeight1(w);
        visitor.PrivSetWeight2(other->NWeight(f, t));
    });
}

void TOneWeightConnections::IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second, TBasicNetwork* third,
                                              Trainability sel) {
    visitor.SetLayers(network, second, third, fromLayer, toLayer);
    TBasicConnections* other2 = visitor.GetConnection2();
    TBasicConnections* other3 = visitor.GetConnection3();
    Visit(visitor, 0, static_cast<long>(flags.size()), WalkMask(sel), [&](long f, long t, double* w) {
        visitor.PrivSetWeight1(w);
        visitor.PrivSetWeight2(other2->NWeight(f, t));
        visitor.PrivSetWeight3(other3->NWeight(f, t));
    });
}

// ---------------------------------------------------- TToConditionConnections

TToConditionConnections::TToConditionConnections(TBasicNetwork* network, long from, long to)
    : TOneWeightConnections(network, from, to, "TToConditionConnections", "input-to-condition"),
      layer(ShapedLayer<TConditionLayer>("A ToConditionConnections set must lead to a condition layer",
                                         "The condition layer's MF counts do not match the layer below")) {
    // One slot per condition neuron, each starting as existing and trainable.
    flags.assign(static_cast<std::size_t>(layer->GetNumNeurons()), FMaskAll);
}

TToConditionConnections::~TToConditionConnections() = default;

bool TToConditionConnections::IsValid(long from, long to) const {
    // A pair is valid only when `from` is the input that condition neuron `to` belongs to. With MF
    // counts {2, 3}, neuron 3 is valid only from input 1.
    return to >= 0 && to < static_cast<long>(flags.size()) && from >= 0 &&
           layer->GetInputOfNode()[static_cast<std::size_t>(to)] == from;
}

long TToConditionConnections::SlotOf(long, long to) const { return to; }

long TToConditionConnections::FromOf(long slot) const {
    return layer->GetInputOfNode()[static_cast<std::size_t>(slot)];
}

long TToConditionConnections::ToOf(long slot) const { return slot; }

// The weight is the condition neuron's own centre, so a write through NWeight moves the centre.
double* TToConditionConnections::WeightOf(long slot) { return &layer->GetConditionNeuron(slot).Centre(); }

void TToConditionConnections::IterateWeightsToNode(TIterateObj& visitor, long to, Trainability) {
    CheckNode(to, static_cast<long>(flags.size()), "IterateWeightsToNode");
    VisitNode(visitor, NodeSide::To, to, to, to + 1);
}

void TToConditionConnections::IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability) {
    CheckNode(from, layer->GetNumInputs(), "IterateWeightsFromNode");
    // An input's slots are the contiguous block of its condition neurons. With counts {2, 3},
    // input 1 covers slots 2 to 4, from GetFirstNeuronOfInput(1) = 2 up to
    // GetFirstNeuronOfInput(2) = 5.
    VisitNode(visitor, NodeSide::From, from, layer->GetFirstNeuronOfInput(from),
              layer->GetFirstNeuronOfInput(from + 1));
}

const char* TToConditionConnections::GetConnectionsNType() const { return "ToConditionConnections"; }

std::unique_ptr<TBasicConnections> TToConditionConnections::DeepClone(TBasicNetwork* target) const {
    // The centres live in the target's condition layer, so nothing is copied here. The clone's
    // flags start again at FMaskAll.
    return std::make_unique<TToConditionConnections>(target, fromLayer, toLayer);
}

void TToConditionConnections::RemoveNodeFrom(long) { assert(!"the input-to-condition set cannot shrink"); }

void TToConditionConnections::RemoveNodeTo(long) { assert(!"the input-to-condition set cannot shrink"); }

// ------------------------------------------------------- TToOutputConnections

TToOutputConnections::TToOutputConnections(TBasicNetwork* network, long from, long to)
    : TOneWeightConnections(network, from, to, "TToOutputConnections", "action-to-output"),
      layer(ShapedLayer<TFuNNOutputLayer>("A ToOutputConnections set must lead to a defuzzifying layer",
                                          "The defuzzifying layer's MF counts do not match the layer below")) {
    // One singleton per action neuron, each starting at 0.0 and flagged as existing and trainable.
    weights.assign(static_cast<std::size_t>(layer->GetNumActions()), 0.0);
    flags.assign(weights.size(), FMaskAll);
}

TToOutputConnections::~TToOutputConnections() = default;

bool TToOutputConnections::IsValid(long from, long to) const {
    // A pair is valid only when `from` is an action neuron and `to` is the output whose block
    // contains it.
    return from >= 0 && from < static_cast<long>(weights.size()) && to >= 0 && to < layer->GetNumNeurons() &&
           layer->GetOutputOfNode()[static_cast<std::size_t>(from)] == to;
}

long TToOutputConnections::SlotOf(long from, long) const { return from; }

long TToOutputConnections::FromOf(long slot) const { return slot; }

long TToOutputConnections::ToOf(long slot) const { return layer->GetOutputOfNode()[static_cast<std::size_t>(slot)]; }

double* TToOutputConnections::WeightOf(long slot) { return &weights[static_cast<std::size_t>(slot)]; }

void TToOutputConnections::IterateWeightsToNode(TIterateObj& visitor, long to, Trainability) {
    CheckNode(to, layer->GetNumNeurons(), "IterateWeightsToNode");
    // An output's slots are its block of action neurons, bounded by two adjacent prefix sums.
    VisitNode(visitor, NodeSide::To, to, layer->GetFirstActionOfOutput(to), layer->GetFirstActionOfOutput(to + 1));
}

void TToOutputConnections::IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability) {
    CheckNode(from, static_cast<long>(weights.size()), "IterateWeightsFromNode");
    VisitNode(visitor, NodeSide::From, from, from, from + 1);
}

const char* TToOutputConnections::GetConnectionsNType() const { return "ToOutputConnections"; }

std::unique_ptr<TBasicConnections> TToOutputConnections::DeepClone(TBasicNetwork* target) const {
    auto clone = std::make_unique<TToOutputConnections>(target, fromLayer, toLayer);
    // Copies as many singletons as both sets hold, since the clone's size comes from the target
    // network's layer. The flags are not copied.
    const std::size_t n = std::min(clone->weights.size(), weights.size());
    std::copy(weights.begin(), weights.begin() + static_cast<std::ptrdiff_t>(n), clone->weights.begin());
    return clone;
}

void TToOutputConnections::RemoveNodeFrom(long) { assert(!"the action-to-output set cannot shrink"); }

void TToOutputConnections::RemoveNodeTo(long) { assert(!"the action-to-output set cannot shrink"); }

// Spaces each output's singletons evenly over its own block, by index k among that output's
// counts[o] MFs. The constructor's Covers test ensures the blocks fill the singleton array
// exactly.
void TToOutputConnections::Init() {
    const std::vector<long>& counts = layer->GetMFPerOutput();
    for (std::size_t o = 0; o < counts.size(); ++o) {
        const long first = layer->GetFirstActionOfOutput(static_cast<long>(o));
        for (long k = 0; k < counts[o]; ++k) {
            weights[static_cast<std::size_t>(first + k)] = EvenlySpacedMF(k, counts[o]);
        }
    }
}
