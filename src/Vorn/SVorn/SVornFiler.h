// The SVorn family of network files: the "SVorn" network type and its
// evolving-layer type "SVornRule". An SVorn keeps no sections of its own:
// its exemplars are the weights of the common connection blocks.
//
// The SVorn programs read, check and write their networks so:
//   std::unique_ptr<TSVorn> svorn = Programs::LoadNetwork<TSVorn>(TSVornFiler::Family(), file, kLocation);
//   ...
//   NetworkFiler(TSVornFiler::Family()).SaveNetwork(destination, *svorn);
#ifndef VORN_SVORN_SVORNFILER_H
#define VORN_SVORN_SVORNFILER_H

#include <memory>
#include <string_view>

#include "FileHandler/NetworkFiler.h"

class TBasicNetwork;
class TSVorn;

class TSVornFiler {
public:
    // The network as the SVorn programs use it: a TSVorn of four layers,
    // layers 0, 1 (the input layer) and 3 (the output layer) present, an
    // SVorn evolving layer 2, and sets 1->2 and 2->3 that are
    // "FullyConnected" or "Pruneable". Anything else raises "Not an SVorn
    // network" (category "Invalid Network Type") at `location` (the
    // family's CheckNetwork).
    static TSVorn& CheckSVorn(TBasicNetwork& network, const char* location);

    // The family the SVorn programs' NetworkFiler is built with.
    static const TNetworkFamily& Family();
};

class TSVornFamily : public TNetworkFamily {
public:
    const char* GetNetworkNType() const override { return "SVorn"; }
    long GetNumLayers() const override { return 4; }
    std::unique_ptr<TBasicNetwork> MakeNetwork() const override;
    // "SVornRule".
    std::unique_ptr<TBasicLayer> MakeLayer(std::string_view type, TBasicNetwork& network, long layer,
                                           long neurons) const override;
    // An evolving layer measures against the layer below: no set to itself.
    void CheckConnections(const TBasicNetwork& network, long from, long to) const override;
    // As TSVornFiler::CheckSVorn.
    void CheckNetwork(TBasicNetwork& network, const char* location) const override;
};

#endif
