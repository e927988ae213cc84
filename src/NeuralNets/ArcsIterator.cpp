/*
 * Provides the shared behaviour of arc iterators and the two iterators over a connected network's
 * dense connection sets. TConnArcsIterator keeps the position: StandBefore fixes the to side and
 * clears the from side, and StandOn moves to one from node of the current set and fetches its
 * weight pointer. The all-layers iterator crosses from one from layer to the next through Extend,
 * while the one-layer iterator stays inside the set chosen in Initialize. IsValid reports whether
 * a set is current.
 */
#include "NeuralNets/ArcsIterator.h"

#include <cassert>

#include "NeuralNets/BasicNetwork.h"

// -------------------------------------------------------------- TArcsIterator

void TArcsIterator::Prune() { assert(!"arc iterators cannot prune"); }

// True exactly while a connection set is current.
bool TArcsIterator::IsTrainable() const { return IsValid(); }

// With NDEBUG these assertions vanish and the calls do nothing.
void TArcsIterator::MakeTrainable() { assert(!"arc iterators cannot change trainability"); }

void TArcsIterator::MakeUnTrainable() { assert(!"arc iterators cannot change trainability"); }

// --------------------------------------------------------- TInAllArcsIterator

void TInAllArcsIterator::Initialize(long, long) {}

// Initialize is virtual, so a connected iterator sets its own position here.
void TInAllArcsIterator::InitByNeuron(TBasicNeuron& neuron) { Initialize(neuron.GetLayer(), neuron.GetIndex()); }

// The network decides the concrete type: a connected network returns a TConnInAllArcsIterator,
// while the basic network asserts and returns null.
std::unique_ptr<TInAllArcsIterator> TInAllArcsIterator::CreateNew(TBasicNetwork* network) {
    return network->CreateItNewInAll();
}

// ------------------------------------------------------- TInLayerArcsIterator

void TInLayerArcsIterator::Initialize(long, long, long) {}

void TInLayerArcsIterator::InitByNeuron(TBasicNeuron& neuron) { Initialize(neuron.GetLayer(), neuron.GetIndex(), 0); }

std::unique_ptr<TInAllArcsIterator> TInLayerArcsIterator::CreateNew(TBasicNetwork* network) {
    return network->CreateItNewInAll();
}

// ---------------------------------------------------------- TConnArcsIterator

template <class Base>
void TConnArcsIterator<Base>::StandBefore(long toLayerNum, long toNodeNum) {
    // Leaves fromLayer and connection to the caller; until StandOn runs, Weight() and FromNeuron()
    // are null and FromNode() is -1.
    this->toLayer = toLayerNum;
    this->toNode = toNodeNum;
    this->toNeuron = this->network->GetLayer(toLayerNum)->GetNeuron(toNodeNum);
    this->fromNode = -1;
    this->fromNeuron = nullptr;
    this->weight = nullptr;
}

template <class Base>
void TConnArcsIterator<Base>::StandOn(long node) {
    this->fromNode = node;
    this->fromNeuron = this->network->GetLayer(this->fromLayer)->GetNeuron(node);
    this->weight = connection->NWeight(node, this->toNode);
}

// Needed because the member templates are defined in this file.
template class TConnArcsIterator<TInAllArcsIterator>;
template class TConnArcsIterator<TInLayerArcsIterator>;

// ----------------------------------------------------- TConnInAllArcsIterator

TConnInAllArcsIterator::TConnInAllArcsIterator(TConnectedNetwork* network) : TConnArcsIterator(network) {}

// fromLayer -1 makes the first Extend(+1) try layer 0, while Extend(-1) from here fails at once,
// so Prev before any Next returns false.
void TConnInAllArcsIterator::Initialize(long toLayerNum, long toNodeNum) {
    StandBefore(toLayerNum, toNodeNum);
    fromLayer = -1;
    lastIndex = -1;
    connection = nullptr;
}

bool TConnInAllArcsIterator::Next() {
    // Without a current set (before the first arc, or after a walk ran off
    // either end) there is nothing to step along: look for the next set.
    if (connection != nullptr && fromNode < lastIndex) {
        StandOn(fromNode + 1);
        return true;
    }
    return Extend(+1);
}

bool TConnInAllArcsIterator::Prev() {
    if (connection != nullptr && fromNode > 0) {
        StandOn(fromNode - 1);
        return true;
    }
    return Extend(-1);
}

// Example: with 3 layers and to layer 2, where layer 0 has no set into it and layer 1 has one with
// 4 neurons, Next reaches layer 1 node 0; after node 3, the next call tries layer 2 and then stops
// and returns false.
bool TConnInAllArcsIterator::Extend(long step) {
    fromNode = -1;
    connection = nullptr;
    for (;;) {
        // Checked before moving, so fromLayer never leaves 0..numLayers-1 while searching.
        const bool atEnd = step > 0 ? fromLayer >= network->GetNumLayers() - 1 : fromLayer <= 0;
        if (atEnd) {
            return false;
        }
        fromLayer += step;
        TBasicConnections* set = network->NConnections(fromLayer, toLayer);
        const long count = network->GetLayer(fromLayer)->GetNumNeurons();
        if (set->Exists() && count > 0) {
            connection = set;
            lastIndex = count - 1;
            // A forward walk enters a set at its first arc, a backward one at its last.
            StandOn(step > 0 ? 0 : lastIndex);
            return true;
        }
    }
}

// --------------------------------------------------- TConnInLayerArcsIterator

TConnInLayerArcsIterator::TConnInLayerArcsIterator(TConnectedNetwork* network) : TConnArcsIterator(network) {}

// No layer crossing happens later, so the set chosen here is the only one walked. When it is
// missing, lastIndex -1 makes Next fail at once.
void TConnInLayerArcsIterator::Initialize(long toLayerNum, long toNodeNum, long fromLayerNum) {
    StandBefore(toLayerNum, toNodeNum);
    fromLayer = fromLayerNum;
    TBasicConnections* set = network->NConnections(fromLayer, toLayer);
    if (set->Exists()) {
        connection = set;
        lastIndex = network->GetLayer(fromLayer)->GetNumNeurons() - 1;
    } else {
        connection = nullptr;
        lastIndex = -1;
    }
}

bool TConnInLayerArcsIterator::Next() {
    // Starting from fromNode -1, the first call stands on node 0.
    if (fromNode < lastIndex) {
        StandOn(fromNode + 1);
        return true;
    }
    return false;
}

bool TConnInLayerArcsIterator::Prev() {
    if (fromNode > 0) {
        StandOn(fromNode - 1);
        return true;
    }
    return false;
}
