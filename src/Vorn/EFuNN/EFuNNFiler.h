// The EFuNN family of network files: the "EFuNN" network type, its layer
// types "FuzzyCondition", "EFuNNRule" and "Defuzzify", its connection types
// "ToConditionConnections" and "ToOutputConnections", and the MF-count blocks
// that follow the header of a condition and of a defuzzifying layer:
//
//   [Layer = 2]
//   [LayerType = FuzzyCondition]
//   [NumberOfNeurons = 5]
//   [All ActivationFunction=FuNN-condition ]
//   [InputMF]
//   [Input=0 MF=3 ]                 one line per input, in index order
//   [Input=1 MF=2 ]
//   [~InputMF]
//   [~Layer]
//
//   ... [LayerType = Defuzzify] ... [OutputMF] [Output=0 MF=2 ] [~OutputMF] ...
//
// The centres are the weights of the input-to-condition set, the output
// singletons those of the action-to-output set. A centre the file leaves out
// keeps its evenly spaced place; a singleton has no such default, so every
// one must be in the file.
//
// A network of the "EFuNN" type is checked once read (CheckLoaded): six
// layers, layer 1 "Input" or "Simple", 2 "FuzzyCondition", 3 "EFuNNRule", 4
// "Simple", 5 "Defuzzify"; input layer 1, output layer 5; MF counts that fit
// the input, condition and action layers; sets 1->2 input-to-condition, 2->3
// and 3->4 weight matrices, 4->5 action-to-output. No rule nodes, and no
// outputs, are valid.
//
// The EFuNN programs read, check and write their networks so:
//   std::unique_ptr<TEFuNN> efunn = Programs::LoadNetwork<TEFuNN>(TEFuNNFiler::Family(), file, kLocation);
//   ...
//   NetworkFiler(TEFuNNFiler::Family()).SaveNetwork(destination, *efunn);
#ifndef VORN_EFUNN_EFUNNFILER_H
#define VORN_EFUNN_EFUNNFILER_H

#include <iosfwd>
#include <memory>
#include <string_view>

#include "FileHandler/NetworkFiler.h"

class TBasicLayer;
class TBasicNetwork;
class TConditionLayer;
class TEFuNN;
class TFuNNOutputLayer;

class TEFuNNFiler {
public:
    // The InputMF block of a condition layer ([Input=i MF=m ] per input).
    static void SaveConditionMFInfo(std::ostream& out, TConditionLayer& layer);
    // The OutputMF block of a defuzzifying layer ([Output=o MF=m ] per output).
    static void SaveFuNNOutputLayerMFInfo(std::ostream& out, TFuNNOutputLayer& layer);
    // Reads the block whose begin statement (tag "InputMF" or "OutputMF")
    // the caller has read, up to and including its end statement, into a
    // condition or defuzzifying layer. An entry not led by "Input" ("Output")
    // raises FileTools::Error "invalid tag in membership1", one whose second
    // item is not a closing "MF" "invalid tag in membership2". Every index
    // 0 .. n-1 must come exactly once and every count be at least 2; a
    // condition layer's counts must sum to its neuron count (refused at
    // "NetworkFiler::LoadNetwork" before anything is stored).
    static void GetFuNNMembershipInfo(TSectionReader& reader, TBasicLayer* layer, std::string_view tag);

    // The network as the EFuNN programs use it: a TEFuNN of the shape the
    // load check admits. Anything else raises "Not an EFuNN network: ..."
    // (category "Invalid Network Type") at `location` (the family's
    // CheckNetwork).
    static TEFuNN& CheckEFuNN(TBasicNetwork& network, const char* location);

    // The family the EFuNN programs' NetworkFiler is built with.
    static const TNetworkFamily& Family();
};

class TEFuNNFamily : public TNetworkFamily {
public:
    const char* GetNetworkNType() const override { return "EFuNN"; }
    long GetNumLayers() const override { return 6; }
    // A TEFuNN with six empty slots.
    std::unique_ptr<TBasicNetwork> MakeNetwork() const override;
    // "FuzzyCondition" (MF structure from its InputMF block), "EFuNNRule",
    // "Defuzzify" (MF structure from its OutputMF block).
    std::unique_ptr<TBasicLayer> MakeLayer(std::string_view type, TBasicNetwork& network, long layer,
                                           long neurons) const override;
    // "ToConditionConnections" into a condition layer whose MF structure
    // covers exactly the from layer's neurons as inputs, "ToOutputConnections"
    // into a defuzzifying layer whose counts sum to the from layer's size;
    // any other pair is refused at "NetworkFiler::LoadNetwork".
    std::unique_ptr<TBasicConnections> MakeConnections(std::string_view type, TBasicNetwork& network, long from,
                                                       long to) const override;
    // An action-to-output set that leaves an action neuron without its
    // singleton: "Singleton missing for action neuron a", empty category, at
    // "NetworkFiler::LoadNetwork".
    void CheckLoadedConnections(TBasicConnections& set) const override;
    // "cog" and "FuNN-condition", through network.AddFamilyActFn.
    void AddActivationFunctions(TBasicNetwork& network) const override;
    // As TEFuNNFiler::CheckEFuNN.
    void CheckNetwork(TBasicNetwork& network, const char* location) const override;
    // The shape of the header comment, refused with an empty category at
    // "NetworkFiler::LoadNetwork".
    void CheckLoaded(TBasicNetwork& network) const override;
    // The MF-count block after a condition or defuzzifying layer's header;
    // "membership array missing in condition layer" ("... in output layer")
    // when it is not there.
    TStatement LoadLayerSections(TSectionReader& reader, TBasicNetwork& network, TBasicLayer& layer,
                                 TStatement next) const override;
    void SaveLayerSections(std::ostream& out, TBasicLayer& layer) const override;
};

#endif
