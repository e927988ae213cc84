// Network files: any layered network written as a document of the bracketed
// structured-text format, and read back into the network, layer and
// connection-set objects that its type keywords name.
//
//   [FormatVersion = 1.0]
//   [NeuralNetwork]  [NetworkType = ...]
//   [NetworkInformation] layer count, input/output/bias layers [~NetworkInformation]
//   [Layer = j] type, count, [All ...] items, family sections, [Neurons] [~Layer]
//   [ConnectionLayer] layers, type, [Attributes ...], [Matrix ...] or [WeightList] [~ConnectionLayer]
//   [~NeuralNetwork]
//
// The reader knows the common types ("Basic", "Connected"; "Simple", "Input",
// "Gain"; "FullyConnected", "Pruneable") and those of exactly one network
// family, which plugs in through TNetworkFamily.
#ifndef FILEHANDLER_NETWORKFILER_H
#define FILEHANDLER_NETWORKFILER_H

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "FileHandler/FileTools.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/BasicNetwork.h"
#include "NeuralNets/IterateObj.h"


// What one network family adds to the common grammar: its network type, the
// layer and connection types it makes, and the sections it keeps inside layer
// blocks. Types that a family does not know are refused as unknown.
class TNetworkFamily {
public:
    virtual ~TNetworkFamily() = default;

    // The family's network-type keyword ("NVorn").
    virtual const char* GetNetworkNType() const = 0;
    // The layer count every network of the family has.
    virtual long GetNumLayers() const = 0;
    // A new network of the family with GetNumLayers() empty layer slots and
    // empty connection sets.
    virtual std::unique_ptr<TBasicNetwork> MakeNetwork() const = 0;
    // A new layer for one of the family's layer-type keywords (any case), or
    // null when `type` is not one of them.
    virtual std::unique_ptr<TBasicLayer> MakeLayer(std::string_view type, TBasicNetwork& network, long layer,
                                                   long neurons) const = 0;
    // A new connection set for one of the family's connection-type keywords,
    // or null. Both layers exist.
    virtual std::unique_ptr<TBasicConnections> MakeConnections(std::string_view type, TBasicNetwork& network,
                                                               long from, long to) const = 0;
    // Refuses (TException) a connection set the family's networks cannot
    // carry. Called once both layers exist, before the set is made.
    virtual void CheckConnections(const TBasicNetwork& network, long from, long to) const;
    // `next` is the statement that ended the items of `layer`'s block. When it
    // begins one of the family's sections for this layer, reads the section and
    // returns the statement after it; otherwise returns `next` untouched.
    virtual TStatement LoadLayerSections(std::istream& in, TBasicNetwork& network, TBasicLayer& layer,
                                         TStatement next) const;
    // Writes the family's sections of `layer`.
    virtual void SaveLayerSections(std::ostream& out, TBasicLayer& layer) const;
};

class NetworkFiler {
public:
    // The filer keeps a reference: the family must outlive it.
    explicit NetworkFiler(const TNetworkFamily& family) : family(family) {}
    explicit NetworkFiler(const TNetworkFamily&& family) = delete;

    // Reads a network; the caller owns it. Every error is a TException (the
    // half-read network is released). A non-null `params` is released unread.
    std::unique_ptr<TBasicNetwork> LoadNetwork(const std::string& fileName,
                                               std::unique_ptr<TKQstructure> params = nullptr);
    std::unique_ptr<TBasicNetwork> LoadNetwork(std::istream& in, std::unique_ptr<TKQstructure> params = nullptr);

    // Writes the network through a temporary file renamed over `fileName`
    // when complete; nothing is left behind when writing fails. A network
    // holding a weight or neuron parameter that is not a finite number is
    // refused before anything is written (see CheckFinite).
    void SaveNetwork(const std::string& fileName, TBasicNetwork& network,
                     std::unique_ptr<TKQstructure> params = nullptr);
    void SaveNetwork(std::ostream& out, TBasicNetwork& network, std::unique_ptr<TKQstructure> params = nullptr);
    // Raises "Unable to write file <fileName>: the network holds a weight
    // that is not a finite number" (or a neuron parameter), message-only.
    static void CheckFinite(const std::string& fileName, TBasicNetwork& network);

    // Reader limits for one network: larger counts are refused before
    // anything is allocated.
    static constexpr long kMaxLayers = 1024;
    static constexpr long kMaxNeurons = 1L << 24;  // all layers together
    static constexpr long kMaxWeights = 1L << 28;  // all connection sets together

private:
    const TNetworkFamily& family;
    FileTools tools;
};

// Counts the weights it visits (the network file's name for the counter).
class TIterateObjCount : public TIterateObjGetNumWeights {};

// Writes one weight-list entry per visited weight:
//   [From=f To=t Weight=w Trainable ]
// the weight with `decimals` decimals, the trainable word only when asked for.
class TIterateObjSaveWeights : public TIterateObj {
public:
    TIterateObjSaveWeights(std::ostream& out, bool trainableInfo, long decimals = 15)
        : out(out), trainableInfo(trainableInfo), decimals(decimals) {}
    void Step() override;

private:
    std::ostream& out;
    bool trainableInfo;
    long decimals;
};

#endif
