/*
 * Binds weight visitors to the layers and connection sets they walk, and gives the bodies of the
 * visitors whose Step is not inline. A single-network visitor takes its two layers, their
 * activation arrays and the network's set between them. The in-step template does the same for N
 * networks at once, and the two- and three-network classes also check that all their sets share
 * one type. Node positions are set only by the constructors here; the walking set writes them
 * before each Step.
 */
#include "NeuralNets/IterateObj.h"

#include <cassert>
#include <string_view>

#include "NeuralNets/BasicNetwork.h"
#include "NeuralNets/Connections.h"
#include "NeuralNets/Layer.h"
#include "Portable/Random.h"

namespace {

// Compares the type names by text rather than by pointer. It is marked maybe_unused because its
// only callers are asserts, which vanish under NDEBUG.
[[maybe_unused]] bool SameType(const TBasicConnections* a, const TBasicConnections* b) {
    return std::string_view(a->GetConnectionsNType()) == std::string_view(b->GetConnectionsNType());
}

}  // namespace

void TIterateObj::SetLayers(TBasicLayer& from, TBasicLayer& to) {
    fromLayer = from.GetLayerNum();
    toLayer = to.GetLayerNum();
    fromLayerObject = &from;
    toLayerObject = &to;
    fromActivations = from.ActivationData();
    toActivations = to.ActivationData();
    // The set is fetched from the from layer's network, so both layers are taken to belong to that
    // network.
    connection = from.GetNetwork()->NConnections(fromLayer, toLayer);
}

void TIterateObj::SetLayers(TBasicNetwork* network, long from, long to) {
    SetLayers(*network->GetLayer(from), *network->GetLayer(to));
}

template <int N>
void TIterateInStep<N>::SetNetworks(TBasicNetwork* const (&networks)[N], long from, long to) {
    fromLayer = from;
    toLayer = to;
    for (int k = 0; k < N; ++k) {
        connection[k] = networks[k]->NConnections(from, to);
        fromLayerObject[k] = networks[k]->GetLayer(from);
        toLayerObject[k] = networks[k]->GetLayer(to);
        fromActivations[k] = fromLayerObject[k]->ActivationData();
        toActivations[k] = toLayerObject[k]->ActivationData();
    }
}

// SetNetworks is defined in this file, so only the sizes instantiated here, 2 and 3, can be linked
// from elsewhere.
template class TIterateInStep<2>;
template class TIterateInStep<3>;

TIterateObj2::TIterateObj2(TBasicNetwork* first, TBasicNetwork* second, long from, long to, long fromNode,
                           long toNode) {
    SetLayers(first, second, from, to);
    this->fromNode = fromNode;
    this->toNode = toNode;
}

void TIterateObj2::SetLayers(TBasicNetwork* first, TBasicNetwork* second, long from, long to) {
    // The braced list binds to the array-reference parameter, so its length must equal N.
    SetNetworks({first, second}, from, to);
    assert(SameType(connection[0], connection[1]) &&
           "conn1 -> GetConnectionsNType() == conn2 -> GetConnectionsNType()");
}

TIterateObj3::TIterateObj3(TBasicNetwork* first, TBasicNetwork* second, TBasicNetwork* third, long from, long to,
                           long fromNode, long toNode) {
    SetLayers(first, second, third, from, to);
    this->fromNode = fromNode;
    this->toNode = toNode;
}

void TIterateObj3::SetLayers(TBasicNetwork* first, TBasicNetwork* second, TBasicNetwork* third, long from, long to) {
    SetNetworks({first, second, third}, from, to);
    assert(SameType(connection[0], connection[1]) &&
           "conn1 -> GetConnectionsNType() == conn2 -> GetConnectionsNType()");
    assert(SameType(connection[0], connection[2]) &&
           "conn1 -> GetConnectionsNType() == conn3 -> GetConnectionsNType()");
}

void TIterateObjRandomize::Step() {
    // With equal bounds, RandomWeight is not called at all.
    if (min == max) {
        *weight = min;
    } else {
        *weight = Portable::RandomWeight(min, max);
    }
}

// The caller's array needs one byte per visited weight; length serves as both the write index and
// the final count.
void TIterateObjGetFlags::Step() { flags[length++] = connection->ReturnFlags(fromNode, toNode); }

void TIterateObjSetFlags::Step() { connection->SetFlags(fromNode, toNode, flags[position++]); }

void TIterateObjAllUntrainable::Step() { connection->MakeUnTrainable(fromNode, toNode); }
