// What the network-file families of the evolving networks (EFuNN, NVorn,
// SVorn) have in common: one family object each, a check that hands the
// programs the family's own network class, and an evolving layer that
// measures every input against its weights from the layer below.
#ifndef VORN_EVOLVINGFAMILY_H
#define VORN_EVOLVINGFAMILY_H

#include <memory>

#include "FileHandler/NetworkFiler.h"

namespace EvolvingFamily {

// The one object of family class F, made on first use.
template <class F>
const TNetworkFamily& Instance() {
    static const F family;
    return family;
}

// `network` as the family's class Network, which the family's check admits
// alone; what the check refuses raises "Invalid Network Type" at `location`.
template <class Network>
Network& Checked(const TNetworkFamily& family, TBasicNetwork& network, const char* location) {
    family.CheckNetwork(network, location);
    return static_cast<Network&>(network);
}

// A new evolving layer of class Layer at position `layer`. Its exemplars
// are the weights from the layer below, so position 0 is refused.
template <class Layer>
std::unique_ptr<TBasicLayer> MakeEvolvingLayer(TBasicNetwork& network, long layer, long neurons) {
    if (layer == 0) NetworkFiler::Refuse("Evolving layer without a layer below");
    return std::make_unique<Layer>(&network, layer, neurons);
}

// Refuses a set from an evolving layer of class Layer to itself: such a
// layer grows in training and measures against the layer below only.
template <class Layer>
void RefuseSetToItself(const TBasicNetwork& network, long from, long to) {
    if (from == to && dynamic_cast<const Layer*>(network.GetLayer(from)))
        NetworkFiler::Refuse("Evolving layer connected to itself");
}

}  // namespace EvolvingFamily

#endif
