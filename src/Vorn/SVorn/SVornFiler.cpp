#include "Vorn/SVorn/SVornFiler.h"

#include "KQmessage/Exception.h"
#include "NeuralNets/BasicNetwork.h"
#include "Portable/Portable.h"
#include "Vorn/SVorn/SVorn.h"

namespace {

using Portable::EqualNoCase;

}  // namespace

// --------------------------------------------------------------- TSVornFiler

TSVorn& TSVornFiler::CheckSVorn(TBasicNetwork& network, const char* location) {
    auto dense = [&](long from, long to) {
        const char* type = network.NConnections(from, to)->GetConnectionsNType();
        return EqualNoCase(type, "FullyConnected") || EqualNoCase(type, "Pruneable");
    };
    auto* svorn = dynamic_cast<TSVorn*>(&network);
    if (!svorn || network.GetNumLayers() != 4 || network.GetInputLayer() != 1 || network.GetOutputLayer() != 3 ||
        !network.GetLayer(0) || !network.GetLayer(1) || !dynamic_cast<TSVornRule*>(network.GetLayer(2)) ||
        !network.GetLayer(3) || !dense(1, 2) || !dense(2, 3))
        throw TException("Not an SVorn network", "Invalid Network Type", location);
    return *svorn;
}

const TNetworkFamily& TSVornFiler::Family() {
    static const TSVornFamily family;
    return family;
}

// -------------------------------------------------------------- TSVornFamily

const char* TSVornFamily::GetNetworkNType() const { return "SVorn"; }

long TSVornFamily::GetNumLayers() const { return 4; }

std::unique_ptr<TBasicNetwork> TSVornFamily::MakeNetwork() const { return std::make_unique<TSVorn>(); }

std::unique_ptr<TBasicLayer> TSVornFamily::MakeLayer(std::string_view type, TBasicNetwork& network, long layer,
                                                     long neurons) const {
    if (!EqualNoCase(type, "SVornRule")) return nullptr;
    // Its exemplars are the weights from the layer below.
    if (layer == 0) throw TException("Evolving layer without a layer below", "", "NetworkFiler::LoadNetwork");
    return std::make_unique<TSVornRule>(&network, layer, neurons);
}

std::unique_ptr<TBasicConnections> TSVornFamily::MakeConnections(std::string_view, TBasicNetwork&, long,
                                                                 long) const {
    return nullptr;
}

void TSVornFamily::CheckConnections(const TBasicNetwork& network, long from, long to) const {
    if (from == to && dynamic_cast<const TSVornRule*>(network.GetLayer(from)))
        throw TException("Evolving layer connected to itself", "", "NetworkFiler::LoadNetwork");
}
