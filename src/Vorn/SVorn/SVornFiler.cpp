/*
 * Defines the SVorn family used by the network filer. It makes an empty TSVorn for a file reader,
 * builds an evolving layer only for the type "SVornRule", refuses a set from that layer to itself,
 * and checks the finished network's shape. TSVornFiler gives the programs the family's shared
 * instance and a checked cast to TSVorn that goes through that family's CheckNetwork.
 */
#include "Vorn/SVorn/SVornFiler.h"

#include "KQmessage/Exception.h"
#include "NeuralNets/BasicNetwork.h"
#include "Portable/Portable.h"
#include "Vorn/EvolvingFamily.h"
#include "Vorn/SVorn/SVorn.h"

namespace {

using Portable::EqualNoCase;

}  // namespace

// --------------------------------------------------------------- TSVornFiler

TSVorn& TSVornFiler::CheckSVorn(TBasicNetwork& network, const char* location) {
    return EvolvingFamily::Checked<TSVorn>(Family(), network, location);
}

const TNetworkFamily& TSVornFiler::Family() { return EvolvingFamily::Instance<TSVornFamily>(); }

// -------------------------------------------------------------- TSVornFamily

std::unique_ptr<TBasicNetwork> TSVornFamily::MakeNetwork() const { return std::make_unique<TSVorn>(); }

std::unique_ptr<TBasicLayer> TSVornFamily::MakeLayer(std::string_view type, TBasicNetwork& network, long layer,
                                                     long neurons) const {
    // The type is compared ignoring case, so "svornrule" also makes a layer. Any other type gives
    // nullptr.
    if (!EqualNoCase(type, "SVornRule")) return nullptr;
    return EvolvingFamily::MakeEvolvingLayer<TSVornRule>(network, layer, neurons);
}

void TSVornFamily::CheckConnections(const TBasicNetwork& network, long from, long to) const {
    EvolvingFamily::RefuseSetToItself<TSVornRule>(network, from, to);
}

// The checks run in order: the network's class, layer count, input and output layers, layers 0, 1
// and 3 present, layer 2 an SVorn rule, then both sets dense as HasWeightMatrix judges them.
// Example: a TSVorn with five layers fails at the count.
void TSVornFamily::CheckNetwork(TBasicNetwork& network, const char* location) const {
    auto dense = [&](long from, long to) { return HasWeightMatrix(network, from, to); };
    if (!dynamic_cast<TSVorn*>(&network) || network.GetNumLayers() != 4 || network.GetInputLayer() != 1 ||
        network.GetOutputLayer() != 3 || !network.GetLayer(0) || !network.GetLayer(1) ||
        !dynamic_cast<TSVornRule*>(network.GetLayer(2)) || !network.GetLayer(3) || !dense(1, 2) || !dense(2, 3))
        throw TException("Not an SVorn network", "Invalid Network Type", location);
}
