#include "NeuralNets/IterateObj.h"

#include <cassert>
#include <string_view>

#include "NeuralNets/BasicNetwork.h"
#include "NeuralNets/Connections.h"
#include "NeuralNets/Layer.h"
#include "Portable/Random.h"

namespace {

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
    connection = from.GetNetwork()->NConnections(fromLayer, toLayer);
}

void TIterateObj::SetLayers(TBasicNetwork* network, long from, long to) {
    SetLayers(*network->GetLayer(from), *network->GetLayer(to));
}

TIterateObj2::TIterateObj2(TBasicNetwork* first, TBasicNetwork* second, long from, long to,
                           long fromNode, long toNode) {
    SetLayers(first, second, from, to);
    this->fromNode = fromNode;
    this->toNode = toNode;
}

void TIterateObj2::SetLayers(TBasicNetwork* first, TBasicNetwork* second, long from, long to) {
    fromLayer = from;
    toLayer = to;
    connection1 = first->NConnections(from, to);
    connection2 = second->NConnections(from, to);
    assert(SameType(connection1, connection2) &&
           "conn1 -> GetConnectionsNType() == conn2 -> GetConnectionsNType()");
    fromLayerObject1 = first->GetLayer(from);
    toLayerObject1 = first->GetLayer(to);
    fromLayerObject2 = second->GetLayer(from);
    toLayerObject2 = second->GetLayer(to);
    fromActivations1 = fromLayerObject1->ActivationData();
    toActivations1 = toLayerObject1->ActivationData();
    fromActivations2 = fromLayerObject2->ActivationData();
    toActivations2 = toLayerObject2->ActivationData();
}

TIterateObj3::TIterateObj3(TBasicNetwork* first, TBasicNetwork* second, TBasicNetwork* third,
                           long from, long to, long fromNode, long toNode) {
    SetLayers(first, second, third, from, to);
    this->fromNode = fromNode;
    this->toNode = toNode;
}

void TIterateObj3::SetLayers(TBasicNetwork* first, TBasicNetwork* second, TBasicNetwork* third,
                             long from, long to) {
    fromLayer = from;
    toLayer = to;
    connection1 = first->NConnections(from, to);
    connection2 = second->NConnections(from, to);
    connection3 = third->NConnections(from, to);
    assert(SameType(connection1, connection2) &&
           "conn1 -> GetConnectionsNType() == conn2 -> GetConnectionsNType()");
    assert(SameType(connection1, connection3) &&
           "conn1 -> GetConnectionsNType() == conn3 -> GetConnectionsNType()");
    fromLayerObject1 = first->GetLayer(from);
    toLayerObject1 = first->GetLayer(to);
    fromLayerObject2 = second->GetLayer(from);
    toLayerObject2 = second->GetLayer(to);
    fromLayerObject3 = third->GetLayer(from);
    toLayerObject3 = third->GetLayer(to);
    fromActivations1 = fromLayerObject1->ActivationData();
    toActivations1 = toLayerObject1->ActivationData();
    fromActivations2 = fromLayerObject2->ActivationData();
    toActivations2 = toLayerObject2->ActivationData();
    fromActivations3 = fromLayerObject3->ActivationData();
    toActivations3 = toLayerObject3->ActivationData();
}

void TIterateObjRandomize::Step() {
    if (min == max) {
        *weight = min;
    } else {
        *weight = Portable::RandomWeight(min, max);
    }
}

void TIterateObjGetFlags::Step() {
    flags[length++] = connection->ReturnFlags(fromNode, toNode);
}

void TIterateObjSetFlags::Step() {
    connection->SetFlags(fromNode, toNode, flags[position++]);
}

void TIterateObjAllUntrainable::Step() {
    connection->MakeUnTrainable(fromNode, toNode);
}
