// Network files, read by every family's NetworkFiler as the programs read
// them (LoadNetwork on the file's name, then the family's CheckNetwork) and
// written back with SaveNetwork. Files of the common types ("Basic",
// "Connected") are read by every family, a family's own type by that family
// only; the base family below knows the common types alone and keeps every
// default of TNetworkFamily.
#include <memory>
#include <sstream>
#include <string>

#include "FileHandler/NetworkFiler.h"
#include "FuzzSupport.h"
#include "Vorn/EFuNN/EFuNNFiler.h"
#include "Vorn/NVorn/NVornFiler.h"
#include "Vorn/SVorn/SVornFiler.h"

namespace {

class TBaseFamily : public TNetworkFamily {
public:
    // The common "Basic" type is matched first, so this one is never made.
    const char* GetNetworkNType() const override { return "Basic"; }
    long GetNumLayers() const override { return 1; }
    std::unique_ptr<TBasicNetwork> MakeNetwork() const override {
        return std::make_unique<TBasicNetwork>(GetNumLayers());
    }
    std::unique_ptr<TBasicLayer> MakeLayer(std::string_view, TBasicNetwork&, long, long) const override {
        return nullptr;
    }
    void CheckNetwork(TBasicNetwork&, const char*) const override {}
};

void ReadWith(const TNetworkFamily& family, const std::string& file) {
    NetworkFiler filer(family);
    auto read = [&](const std::string& name) { return filer.LoadNetwork(name); };
    auto write = [&](const std::unique_ptr<TBasicNetwork>& network) {
        std::ostringstream out;
        filer.SaveNetwork(out, *network);
        return out.str();
    };
    auto network = Fuzz::Accepted([&] { return read(file); });
    if (!network) return;
    Fuzz::Accepted([&] {
        family.CheckNetwork(**network, "fuzz::network_file");
        return 0;
    });
    Fuzz::RoundTrip(*network, read, write);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TBaseFamily base;
    const std::string& file = Fuzz::AsFile(data, size);
    for (const TNetworkFamily* family : {&TNVornFiler::Family(), &TSVornFiler::Family(), &TEFuNNFiler::Family(),
                                         static_cast<const TNetworkFamily*>(&base)}) {
        ReadWith(*family, file);
    }
    return 0;
}
