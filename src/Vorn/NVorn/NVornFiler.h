// The NVorn family of network files: the "NVorn" network type, its two layer
// types and the two sections an NVorn keeps inside its layer blocks.
//
//   [NVornInputLayer]                       in a "NVornInputLayer" block
//   [NVornInputNeuron]
//   [Index = 0]
//   [NumberOfCategories = 2]
//   [SignalCounts]
//   [Category=0.5000000 Count=1.0000000 ]   ascending by category; a category
//   [Category=2.0000000 Count=3.0000000 ]   seven decimals do not hold gets the
//                                           digits it needs (1e-10)
//   [~SignalCounts]
//   [~NVornInputNeuron]                     ... one block per input neuron
//   [~NVornInputLayer]
//
//   [NVornEvolvingLayer]                    in a "NVornEvolvingLayer" block
//   [DistanceMeasure = SimilarityCoefficient]
//   [NumVariables = 16]                     the neuron count of layer 1
//   [~NVornEvolvingLayer]
//
// The NVorn programs read, check and write their networks so:
//   std::unique_ptr<TNVorn> nvorn = Programs::LoadNetwork<TNVorn>(TNVornFiler::Family(), file, "program::main");
//   ...
//   NetworkFiler(TNVornFiler::Family()).SaveNetwork(destination, *nvorn);
#ifndef VORN_NVORN_NVORNFILER_H
#define VORN_NVORN_NVORNFILER_H

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "FileHandler/NetworkFiler.h"

class TBasicNetwork;
class TNVorn;
class TNVornInputLayer;
class TNVornEvolvingLayer;

class TNVornFiler {
public:
    // The input layer's category tables.
    static void SaveNVornInputLayer(std::ostream& out, TNVornInputLayer& layer);
    // The evolving layer's distance measure; nothing for a layer without one.
    static void SaveNVornEvolvingLayer(std::ostream& out, TNVornEvolvingLayer& layer);
    // Read the section whose begin statement (tag `tag`) the caller has read,
    // up to and including its end statement.
    static void LoadNVornInputLayer(TSectionReader& reader, TNVornInputLayer* layer, std::string_view tag);
    static void LoadNVornEvolvingLayer(TSectionReader& reader, TNVornEvolvingLayer* layer, std::string_view tag);

    // The network as the NVorn programs use it: a TNVorn of four layers, an
    // NVorn input layer 1 (the input layer), an NVorn evolving layer 2, an
    // output layer 3 and sets 1->2 and 2->3 that are "FullyConnected" or
    // "Pruneable". Anything else raises "Not an NVorn network" (category
    // "Invalid Network Type") at `location` (the family's CheckNetwork).
    static TNVorn& CheckNVorn(TBasicNetwork& network, const char* location);

    // The family the NVorn programs' NetworkFiler is built with.
    static const TNetworkFamily& Family();
};

class TNVornFamily : public TNetworkFamily {
public:
    const char* GetNetworkNType() const override { return "NVorn"; }
    long GetNumLayers() const override { return 4; }
    std::unique_ptr<TBasicNetwork> MakeNetwork() const override;
    // "NVornInputLayer" and "NVornEvolvingLayer" (the latter without a
    // distance measure until its section is read).
    std::unique_ptr<TBasicLayer> MakeLayer(std::string_view type, TBasicNetwork& network, long layer,
                                           long neurons) const override;
    // An evolving layer grows in training: it takes no set to itself.
    void CheckConnections(const TBasicNetwork& network, long from, long to) const override;
    // As TNVornFiler::CheckNVorn.
    void CheckNetwork(TBasicNetwork& network, const char* location) const override;
    // A similarity measure whose NumVariables is not the neuron count of the
    // layer below its evolving layer: "NumVariables <n> of layer <j> does not
    // match the <m> neurons of layer <j-1>", refused by the reader ("Bad
    // File", "TNVornFamily::CheckLoaded") and by the writer, so that no such
    // file is written.
    void CheckLoaded(TBasicNetwork& network) const override;
    void CheckSavable(const TBasicNetwork& network, const std::string& fileName) const override;
    TStatement LoadLayerSections(TSectionReader& reader, TBasicNetwork& network, TBasicLayer& layer,
                                 TStatement next) const override;
    void SaveLayerSections(std::ostream& out, TBasicLayer& layer) const override;
    // The weights into an evolving layer: the exemplars, which recall
    // compares with the inputs by equality.
    bool KeepsWeightsExactly(const TBasicNetwork& network, long from, long to) const override;
};

#endif
