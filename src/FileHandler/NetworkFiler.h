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
// family, which plugs in through TNetworkFamily. A family (see NVornFiler.h
// for a whole one) derives from TNetworkFamily and answers:
//
//   class TMyFamily : public TNetworkFamily {
//       const char* GetNetworkNType() const override { return "My"; }
//       long GetNumLayers() const override { return 4; }
//       std::unique_ptr<TBasicNetwork> MakeNetwork() const override;    // empty slots
//       std::unique_ptr<TBasicLayer> MakeLayer(type, network, layer, neurons) const override;  // or null
//       void CheckNetwork(TBasicNetwork& network, const char* location) const override;  // shape programs rely on
//       // Optional: MakeConnections (the family's own connection types),
//       // CheckConnections, AddActivationFunctions, KindOfSet,
//       // CheckLoadedConnections, CheckLoaded, CheckSavable,
//       // LoadLayerSections and SaveLayerSections.
//   };
//
// A section hook reads with the TSectionReader it is handed (the reader's own
// tokenizer and position):
//
//   TStatement TMyFamily::LoadLayerSections(TSectionReader& reader, TBasicNetwork&, TBasicLayer& layer,
//                                           TStatement next) const {
//       if (!TSectionReader::Begins(next, "MySection")) return next;   // not ours
//       long n = reader.Long("MySection", "Count");                    // [Count = n]
//       if (n < 0) NetworkFiler::Refuse("Count out of range");         // at NetworkFiler::LoadNetwork
//       reader.End("MySection");                                       // [~MySection]
//       return reader.Next("Layer");                                   // what follows the section
//   }
//
// Programs load a network of the family, checked, with Programs::LoadNetwork
// (Programs/ProgramTools.h).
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

class TBasicConnections;
class TFnRegistry;
class TOutputGroup;

// How a connection set stands in the file: a dense set has every weight and
// all of them trainable ("UnPrunable UnFreezable", no "-", no "F"); a
// pruneable one lists the weights that exist, each with its trainable flag.
enum class SetKind { Dense, Pruneable };

// What a family's section hook reads with: the reader's own tokenizer on the
// file being read. Every error is the reader's ("Bad File" from the
// statement checkers).
class TSectionReader {
public:
    TSectionReader(FileTools& tools, std::istream& in) : tools(tools), in(in) {}

    // The next statement inside `block` (the block's name for errors).
    TStatement Next(std::string_view block);
    // The next item of a bracket left open (as [A=1 B=2 ]'s B=2).
    TStatement Bare(std::string_view block);
    // Reads [tag] (a block begin), [tag = n], [tag = x], [tag = text] or the
    // end of `block`; anything else raises.
    void Begin(std::string_view block, const char* tag);
    long Long(std::string_view block, const char* tag);
    double Double(std::string_view block, const char* tag);
    std::string Text(std::string_view block, const char* tag);
    void End(std::string_view block);
    // Checks that `s`, already read, ends the block being read.
    void End(const TStatement& s);
    // Raises the format's small error object (FileTools::Error) on the file
    // being read, for the few sections whose errors take that form.
    [[noreturn]] void Error(std::string message);
    // Reads a value of a statement already taken (an open bracket's items).
    long Long(const TStatement& s, const char* tag);
    double Double(const TStatement& s, const char* tag);

    // True when `s` is the begin statement [tag] (tag in any case).
    static bool Begins(const TStatement& s, const char* tag);

private:
    FileTools& tools;
    std::istream& in;
};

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
    // or null. Both layers exist. By default null: the family has no
    // connection types of its own.
    virtual std::unique_ptr<TBasicConnections> MakeConnections(std::string_view type, TBasicNetwork& network, long from,
                                                               long to) const;
    // Refuses (TException) a connection set the family's networks cannot
    // carry. Called once both layers exist, before the set is made.
    virtual void CheckConnections(const TBasicNetwork& network, long from, long to) const;
    // Called by the reader once a set that MakeConnections made has read its
    // weights, whatever the network's type; refuses (NetworkFiler::Refuse)
    // one the file left incomplete. By default nothing.
    virtual void CheckLoadedConnections(TBasicConnections& set) const;
    // The one answer, for reader and writer alike, whether a set is dense or
    // pruneable. By default: "FullyConnected" and any set derived from
    // TConnectedConnections are dense, every other set pruneable.
    virtual SetKind KindOfSet(const TBasicConnections& set) const;
    // Adds the family's own activation functions to a new network of the
    // family, through network.AddFamilyActFn (copies keep them). The reader
    // calls it on every network MakeNetwork makes; code that builds a family
    // network without the reader calls it too. By default nothing.
    virtual void AddActivationFunctions(TBasicNetwork& network) const;
    // Refuses, with "Invalid Network Type" at `location`, a network that is
    // not of the family and the shape its programs rely on.
    virtual void CheckNetwork(TBasicNetwork& network, const char* location) const = 0;
    // Called by the reader once a whole network of the family's own type has
    // been read; refuses (TException, such as NetworkFiler::Refuse) one that
    // the family's code could not run on. By default nothing.
    virtual void CheckLoaded(TBasicNetwork& network) const;
    // Called by the writer before anything is created or written; refuses
    // (NetworkFiler::RefuseToWrite) a network whose file the family's reader
    // would refuse. By default nothing.
    virtual void CheckSavable(const TBasicNetwork& network, const std::string& fileName) const;
    // `next` is the statement that ended the items of `layer`'s block. When it
    // begins one of the family's sections for this layer, reads the section
    // with `reader` and returns the statement after it; otherwise returns
    // `next` untouched.
    virtual TStatement LoadLayerSections(TSectionReader& reader, TBasicNetwork& network, TBasicLayer& layer,
                                         TStatement next) const;
    // Writes the family's sections of `layer`.
    virtual void SaveLayerSections(std::ostream& out, TBasicLayer& layer) const;
    // True when the family compares the weights of the set from `from` to
    // `to` by equality, so that each must read back as the very double it
    // is: they are then written with as many more digits as that takes
    // (AppendGeneralExact, AppendFixedExact). By default false.
    virtual bool KeepsWeightsExactly(const TBasicNetwork& network, long from, long to) const;

    // For shape checks: true when the set from `from` to `to` is a
    // "FullyConnected" or "Pruneable" one (weights a program may read as a
    // dense row).
    static bool HasWeightMatrix(const TBasicNetwork& network, long from, long to);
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
    // holding a weight or neuron parameter that is not a finite number, or
    // one the family refuses (CheckSavable), is refused before anything is
    // written (see CheckFinite).
    void SaveNetwork(const std::string& fileName, TBasicNetwork& network,
                     std::unique_ptr<TKQstructure> params = nullptr);
    void SaveNetwork(std::ostream& out, TBasicNetwork& network, std::unique_ptr<TKQstructure> params = nullptr);
    // Writes the network as one output of `outputs`, replaced with the
    // others when the group commits: refused like the file form (not finite,
    // "Unable to create file <fileName>: <reason>") before anything is written.
    void SaveNetwork(TOutputGroup& outputs, const std::string& fileName, TBasicNetwork& network);
    // Raises "Unable to write file <fileName>: the network holds a weight
    // that is not a finite number" (or a neuron parameter), message-only.
    static void CheckFinite(const std::string& fileName, TBasicNetwork& network);
    // The writer's refusal: "Unable to write file <fileName>: <why>" (or
    // "Unable to write network: <why>" without a name), message-only.
    [[noreturn]] static void RefuseToWrite(const std::string& fileName, const std::string& why);

    // The reader's refusal: a TException with `message` (and `category`,
    // empty by default) at "NetworkFiler::LoadNetwork". For families too.
    [[noreturn]] static void Refuse(std::string message, std::string category = std::string());

    // What the reader takes is bounded as FileHandler/NetworkLimits.h says.

private:
    // `end`: where the input ends, when known; what is left of it bounds
    // what its declared counts may make.
    std::unique_ptr<TBasicNetwork> Load(std::istream& in, const TInputEnd& end);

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
    // `exact`: a weight that `decimals` do not hold gets the digits it needs.
    TIterateObjSaveWeights(std::ostream& out, bool trainableInfo, long decimals = 15, bool exact = false)
        : out(out), trainableInfo(trainableInfo), decimals(decimals), exact(exact) {}
    void Step() override;

private:
    std::ostream& out;
    bool trainableInfo;
    long decimals;
    bool exact;
    std::string text;
};

#endif
