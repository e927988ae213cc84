#include "FileHandler/NetworkFiler.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "FileHandler/NetworkLimits.h"
#include "FileHandler/OutputFile.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/BasicNetwork.h"
#include "NeuralNets/Connections.h"
#include "NeuralNets/Layer.h"
#include "NeuralNets/Neuron.h"
#include "Portable/Compiler.h"
#include "Portable/Portable.h"

// ------------------------------------------------------------ TNetworkFamily

std::unique_ptr<TBasicConnections> TNetworkFamily::MakeConnections(std::string_view, TBasicNetwork&, long, long) const {
    return nullptr;
}

void TNetworkFamily::CheckConnections(const TBasicNetwork&, long, long) const {}

void TNetworkFamily::CheckLoadedConnections(TBasicConnections&) const {}

SetKind TNetworkFamily::KindOfSet(const TBasicConnections& set) const {
    return Portable::EqualNoCase(set.GetConnectionsNType(), "FullyConnected") ||
                   dynamic_cast<const TConnectedConnections*>(&set)
               ? SetKind::Dense
               : SetKind::Pruneable;
}

void TNetworkFamily::AddActivationFunctions(TBasicNetwork&) const {}

void TNetworkFamily::CheckLoaded(TBasicNetwork&) const {}

void TNetworkFamily::CheckSavable(const TBasicNetwork&, const std::string&) const {}

TStatement TNetworkFamily::LoadLayerSections(TSectionReader&, TBasicNetwork&, TBasicLayer&, TStatement next) const {
    return next;
}

void TNetworkFamily::SaveLayerSections(std::ostream&, TBasicLayer&) const {}

bool TNetworkFamily::KeepsWeightsExactly(const TBasicNetwork&, long, long) const { return false; }

// ------------------------------------------------------------ TSectionReader

TStatement TSectionReader::Next(std::string_view block) { return tools.GetStatement(block, in, false); }

TStatement TSectionReader::Bare(std::string_view block) { return tools.GetStatement(block, in, true); }

void TSectionReader::Begin(std::string_view block, const char* tag) { FileTools::GetStateBegin(Next(block), in, tag); }

long TSectionReader::Long(std::string_view block, const char* tag) { return Long(Next(block), tag); }

double TSectionReader::Double(std::string_view block, const char* tag) { return Double(Next(block), tag); }

std::string TSectionReader::Text(std::string_view block, const char* tag) {
    return FileTools::GetStateTagValString(Next(block), in, tag);
}

void TSectionReader::End(std::string_view block) { FileTools::GetStateEnd(Next(block), in); }

void TSectionReader::End(const TStatement& s) { FileTools::GetStateEnd(s, in); }

void TSectionReader::Error(std::string message) { throw FileTools::Error(&in, std::move(message)); }

long TSectionReader::Long(const TStatement& s, const char* tag) { return FileTools::GetStateTagValLong(s, in, tag); }

double TSectionReader::Double(const TStatement& s, const char* tag) {
    return FileTools::GetStateTagValDouble(s, in, tag);
}

bool TSectionReader::Begins(const TStatement& s, const char* tag) { return FileTools::HasTag(s, StateBegin, tag); }

namespace {

using Portable::EqualNoCase;

const char* const kLoad = "NetworkFiler::LoadNetwork";
const char* const kSave = "NetworkFiler::SaveNetwork";
const char* const kNetworkBlock = "NeuralNetwork";

bool Is(const TStatement& s, int type, const char* tag) { return FileTools::HasTag(s, type, tag); }

std::size_t At(long i) { return static_cast<std::size_t>(i); }

// ------------------------------------------------------------------ reading

class Reader {
public:
    // The counts the input declares are bounded by what is left of it before
    // `end` (NetworkLimits), when that is known.
    Reader(FileTools& tools, std::istream& in, const TInputEnd& end, const TNetworkFamily& family)
        : tools(tools), in(in), end(end), family(family) {}

    std::unique_ptr<TBasicNetwork> Read();

private:
    // What a layer block has told so far.
    struct LayerBlock {
        long index = 0;
        std::optional<std::string> type;
        std::optional<long> count;
        TBasicLayer* layer = nullptr;
        ActFnPtr function = nullptr;  // the layer-wide function, when given
        std::vector<std::string> names;
        std::vector<double> pending;  // the parameter values last given
        std::vector<bool> given;      // given at layer level
    };
    struct Kind {
        bool weights;  // else TrainableInfo
    };
    // What a matrix token tells of its weight.
    enum class Token : char { Weight, Pruned, Trainable, UnTrainable, Other };
    // A matrix row read before its set is made: a token per cell and column
    // kind, and the values of the weight tokens.
    struct StagedRow {
        std::vector<Token> tokens;
        std::vector<double> values;
    };
    // What a connection block's header tells, and how the reader makes the
    // set and takes its weights.
    struct SetPlan {
        long from = 0;
        long to = 0;
        std::string type;
        long fromSize = 0;
        long toSize = 0;
        long cells = 0;           // the grid: fromSize * toSize
        bool connected = false;   // "FullyConnected"
        bool common = false;      // connected or "Pruneable"; else the family's
        bool matrix = false;      // the weights begin with a matrix
        std::vector<Kind> kinds;  // that matrix's column kinds
        bool staged = false;      // that matrix is read before the set is made
        bool listed = false;      // a pruneable set holding only what the file attaches
    };

    TStatement Next(std::string_view block) { return tools.GetStatement(block, in, false); }
    TStatement Bare(std::string_view block) { return tools.GetStatement(block, in, true); }
    long Long(const std::string& text) { return FileTools::str2long(in, text); }
    double Double(const std::string& text) { return FileTools::str2double(in, text); }

    void ReadInformation();
    void MakeNetwork(const std::string& type);
    void ReadLayer(long index);
    void LayerItem(LayerBlock& block, const std::string& tag, const std::string& value);
    void MakeLayer(LayerBlock& block);
    void ReadNeurons(LayerBlock& block);
    void ReadConnections();
    SetPlan ReadSetHeader(TStatement& s);
    void CountWeights(SetPlan& plan);
    std::unique_ptr<TBasicConnections> PrepareSet(const SetPlan& plan);
    bool CheckBacking(const SetPlan& plan);
    TBasicConnections& PlaceSet(const SetPlan& plan, std::unique_ptr<TBasicConnections> made);
    void ReadWeights(TBasicConnections& set, SetKind kind, const SetPlan& plan, std::vector<StagedRow>& rows,
                     TStatement s);
    std::vector<Kind> ReadMatrixKinds(const TStatement& begin);
    void ReadMatrix(TBasicConnections& set, SetKind kind, const std::vector<Kind>& kinds);
    Token ReadToken(const Kind& kind, double& value);
    template <class Set>
    static void Apply(Set& set, long i, long j, Token token, double value, bool dense);
    std::vector<StagedRow> StageMatrix(long fromSize, long toSize, bool dense, const std::vector<Kind>& kinds);
    static void ApplyStaged(TBasicConnections& set, SetKind kind, const std::vector<Kind>& kinds,
                            std::vector<StagedRow>& rows);
    void ReadWeightList(TBasicConnections& set, SetKind kind);

    FileTools& tools;
    std::istream& in;
    const TInputEnd end;
    const TNetworkFamily& family;
    std::unique_ptr<TBasicNetwork> network;
    bool ofFamily = false;  // the file's type is the family's own

    long numLayers = 0;
    long inLayer = 1;
    long outLayer = 0;
    std::optional<long> numInputs;
    std::optional<long> numOutputs;
    std::vector<bool> described;
    long neurons = 0;  // in the layers made so far
    long weights = 0;  // room in the sets made so far
};

std::unique_ptr<TBasicNetwork> Reader::Read() {
    FileTools::GetStateBegin(Next({}), in, kNetworkBlock);
    std::string type = FileTools::GetStateTagValString(Next(kNetworkBlock), in, "NetworkType");
    FileTools::GetStateBegin(Next(kNetworkBlock), in, "NetworkInformation");
    ReadInformation();
    MakeNetwork(type);

    TStatement s = Next(kNetworkBlock);
    while (Is(s, StateTagVal, "Layer")) {
        ReadLayer(FileTools::GetStateTagValLong(s, in, "Layer"));
        s = Next(kNetworkBlock);
    }
    while (Is(s, StateBegin, "ConnectionLayer")) {
        ReadConnections();
        s = Next(kNetworkBlock);
    }
    FileTools::GetStateEnd(s, in);
    // Only the end of the input may follow.
    FileTools::GetStateEnd(Next({}), in);

    for (long i = 0; i < numLayers; ++i) {
        if (!described[At(i)]) NetworkFiler::Refuse("Layer " + Portable::FormatLong(i) + " not defined");
    }
    if (ofFamily) family.CheckLoaded(*network);
    return std::move(network);
}

void Reader::ReadInformation() {
    std::optional<long> layers;
    std::optional<long> output;
    TStatement s = Next("NetworkInformation");
    while (s.type == StateTagVal) {
        if (s.open) NetworkFiler::Refuse("Too complicated statement");
        long value = Long(*s.value);
        const std::string& tag = *s.tag;
        if (EqualNoCase(tag, "NumberOfLayers")) {
            layers = value;
        } else if (EqualNoCase(tag, "InputLayer")) {
            inLayer = value;
        } else if (EqualNoCase(tag, "OutputLayer")) {
            output = value;
        } else if (EqualNoCase(tag, "NumberOfInputs")) {
            numInputs = value;
        } else if (EqualNoCase(tag, "NumberOfOutputs")) {
            numOutputs = value;
        } else if (!EqualNoCase(tag, "BiasLayer")) {  // the writer's note; not needed to read
            NetworkFiler::Refuse("Unknown keyword");
        }
        s = Next("NetworkInformation");
    }
    FileTools::GetStateEnd(s, in);

    if (!layers) NetworkFiler::Refuse("Must specify number of layers");
    if (*layers < 1 || *layers > NetworkLimits::kMaxLayers) NetworkFiler::Refuse("Number of layers out of range");
    numLayers = *layers;
    outLayer = output ? *output : numLayers - 1;
    if (inLayer < 0 || inLayer >= numLayers) NetworkFiler::Refuse("Input layer out of range");
    if (outLayer < 0 || outLayer >= numLayers) NetworkFiler::Refuse("Output layer out of range");
}

void Reader::MakeNetwork(const std::string& type) {
    if (EqualNoCase(type, "Basic")) {
        network = std::make_unique<TBasicNetwork>(numLayers);
    } else if (EqualNoCase(type, "Connected")) {
        network = std::make_unique<TConnectedNetwork>(numLayers);
    } else if (EqualNoCase(type, family.GetNetworkNType())) {
        if (numLayers != family.GetNumLayers()) NetworkFiler::Refuse("Number of layers does not match network type");
        network = family.MakeNetwork();
        ofFamily = true;
        assert(network && network->GetNumLayers() == numLayers);
        family.AddActivationFunctions(*network);
    } else {
        NetworkFiler::Refuse("Unknown network type");
    }
    network->SetInputLayer(inLayer);
    network->SetOutputLayer(outLayer);
    described.assign(At(numLayers), false);
}

void Reader::ReadLayer(long index) {
    if (index < 0 || index >= numLayers) NetworkFiler::Refuse("Layer index out of range");
    if (described[At(index)]) NetworkFiler::Refuse("Layer already defined");
    LayerBlock block;
    block.index = index;

    // Items: [Tag = Value] or [All Tag=Value ], in any order.
    TStatement s = Next("Layer");
    for (;;) {
        if (s.type == StateTagVal) {
            if (s.open) NetworkFiler::Refuse("Too complicated statement");
            LayerItem(block, *s.tag, *s.value);
        } else if (Is(s, StateBegin, "All")) {
            if (!s.open) NetworkFiler::Refuse("[ALL] is incomplete statement");
            TStatement item = Bare("Layer");
            if (item.type != StateTagVal) NetworkFiler::Refuse("Required syntax is [ALL <keyword>=<val>");
            if (item.open) NetworkFiler::Refuse("Too complicated statement");
            LayerItem(block, *item.tag, *item.value);
        } else {
            break;
        }
        s = Next("Layer");
    }
    if (!block.layer) NetworkFiler::Refuse("Layer type or number of neurons missing");
    TBasicLayer& layer = *block.layer;
    if (block.function) layer.SetActivationFnAll(block.function);

    TSectionReader sections(tools, in);
    s = family.LoadLayerSections(sections, *network, layer, std::move(s));

    if (Is(s, StateBegin, "Neurons")) {
        ReadNeurons(block);
        s = Next("Layer");
    } else {
        for (bool g : block.given) {
            if (!g) NetworkFiler::Refuse("Incomplete Layer information");
        }
        if (!block.pending.empty()) {
            for (long i = 0; i < layer.GetNumNeurons(); ++i) layer.GetNeuron(i)->SetParameters(block.pending.data());
        }
    }
    FileTools::GetStateEnd(s, in);
    described[At(index)] = true;
}

void Reader::LayerItem(LayerBlock& block, const std::string& tag, const std::string& value) {
    if (EqualNoCase(tag, "LayerType")) {
        if (block.layer) NetworkFiler::Refuse("Layer already defined");
        block.type = value;
        MakeLayer(block);
    } else if (EqualNoCase(tag, "NumberOfNeurons")) {
        if (block.layer) NetworkFiler::Refuse("Layer already defined");
        long count = Long(value);
        if (count < 0) NetworkFiler::Refuse("Number of neurons out of range");
        if (!NetworkLimits::NeuronsFit(neurons, count)) NetworkFiler::Refuse("Too many neurons in the network");
        block.count = count;
        MakeLayer(block);
    } else if (EqualNoCase(tag, "ActivationFunction")) {
        block.function = network->GetFnRegistry().StringToActFn(value.c_str());
    } else {
        if (!block.layer) NetworkFiler::Refuse("Neuron parameter before layer type and number of neurons");
        if (block.layer->GetNumNeurons() == 0) NetworkFiler::Refuse("Neuron parameter in a layer without neurons");
        std::size_t k = 0;
        while (k < block.names.size() && !EqualNoCase(block.names[k], tag)) ++k;
        if (k == block.names.size()) NetworkFiler::Refuse("Unknown neuron parameter");
        block.pending[k] = Double(value);
        block.given[k] = true;
    }
}

void Reader::MakeLayer(LayerBlock& block) {
    if (!block.type || !block.count) return;
    const long index = block.index;
    const long count = *block.count;
    const std::string& type = *block.type;
    if (index == network->GetInputLayer() && numInputs && *numInputs != count)
        NetworkFiler::Refuse("wrong number of inputs in header");
    if (index == network->GetOutputLayer() && numOutputs && *numOutputs != count)
        NetworkFiler::Refuse("wrong number outputs in header");
    // A layer of many neurons takes little of the file (one item may describe
    // it whole); the rest of the file must stand for them.
    const long total = neurons + count;
    if (!NetworkLimits::NeuronsBacked(total, end.BytesLeft(in))) NetworkFiler::Refuse("Layer larger than the file");

    TBasicNetwork* net = network.get();
    std::unique_ptr<TBasicLayer> layer;
    if (EqualNoCase(type, "Simple")) {
        layer = std::make_unique<TSimpleLayer>(net, index, count);
    } else if (EqualNoCase(type, "Input")) {
        layer = std::make_unique<TSimpleInputLayer>(net, index, count);
    } else if (EqualNoCase(type, "Gain")) {
        layer = std::make_unique<TGainLayer>(net, index, count, 1.0);
    } else {
        layer = family.MakeLayer(type, *net, index, count);
        if (!layer) NetworkFiler::Refuse("Unknown layer type", type);
    }
    block.layer = layer.get();
    net->SetLayer(index, std::move(layer));
    neurons += count;

    // Every neuron of a layer has the same parameters; take the names from
    // one with the most.
    long most = -1;
    long parameters = 0;
    for (long i = 0; i < count; ++i) {
        long p = block.layer->GetNeuron(i)->GetParameterNumber();
        if (p > parameters) {
            parameters = p;
            most = i;
        }
    }
    for (long k = 0; k < parameters; ++k) block.names.push_back(block.layer->GetNeuron(most)->GetParamName(k));
    block.pending.assign(At(parameters), 0.0);
    block.given.assign(At(parameters), false);
}

void Reader::ReadNeurons(LayerBlock& block) {
    TBasicLayer& layer = *block.layer;
    const long count = layer.GetNumNeurons();
    std::vector<bool> seen(At(count), false);
    TFnRegistry& registry = network->GetFnRegistry();

    TStatement s = Next("Neurons");
    while (Is(s, StateTagVal, "Neuron")) {
        long i = Long(*s.value);
        if (i < 0 || i >= count) NetworkFiler::Refuse("Neuron index out of range");
        if (seen[At(i)]) NetworkFiler::Refuse("repeated neuron");
        seen[At(i)] = true;
        TBasicNeuron* neuron = layer.GetNeuron(i);

        ActFnPtr own = nullptr;
        for (bool more = s.open; more;) {
            TStatement item = Bare("Neurons");
            if (item.type != StateTagVal) NetworkFiler::Refuse("Equals clause expected in neuron parameter");
            more = item.open;
            if (EqualNoCase(*item.tag, "ActivationFunction")) {
                own = registry.StringToActFn(item.value->c_str());
                continue;
            }
            std::size_t k = 0;
            while (k < block.names.size() && !EqualNoCase(block.names[k], *item.tag)) ++k;
            if (k == block.names.size()) NetworkFiler::Refuse("Unknown neuron parameter");
            block.pending[k] = Double(*item.value);
        }
        // Parameters not named here keep the value they last received.
        if (!block.pending.empty()) neuron->SetParameters(block.pending.data());
        if (!block.function) {
            if (!own) NetworkFiler::Refuse("No activation function defined");
            neuron->SetActivationFn(own);
        }
        s = Next("Neurons");
    }
    FileTools::GetStateEnd(s, in);
    for (bool b : seen) {
        if (!b) NetworkFiler::Refuse("Neuron not defined");
    }
}

// A connection block: its header (the two layers, the type and attribute
// words), then the set's weights as matrices and weight lists. The steps
// below run in this order, so that a file is refused for the first thing
// wrong with it, and before the set's memory is taken where it can be.
void Reader::ReadConnections() {
    TStatement s = Next("ConnectionLayer");
    SetPlan plan = ReadSetHeader(s);
    CountWeights(plan);
    std::unique_ptr<TBasicConnections> made = PrepareSet(plan);
    plan.matrix = Is(s, StateBegin, "Matrix");
    if (plan.matrix) plan.kinds = ReadMatrixKinds(s);
    plan.staged = CheckBacking(plan);
    std::vector<StagedRow> rows;
    if (plan.staged) rows = StageMatrix(plan.fromSize, plan.toSize, plan.connected, plan.kinds);
    // A pruneable set given as a list, or as a matrix without columns, keeps
    // what the list attaches, not its grid, until the weights fill it.
    plan.listed = plan.common && !plan.connected && (!plan.matrix || plan.kinds.empty());

    TBasicConnections& set = PlaceSet(plan, std::move(made));
    const SetKind kind = family.KindOfSet(set);
    // No weight of a pruneable set exists until the file attaches it.
    if (kind == SetKind::Pruneable && !plan.listed) {
        for (long j = 0; j < plan.toSize; ++j) {
            for (long i = 0; i < plan.fromSize; ++i) set.Prune(i, j);
        }
    }
    ReadWeights(set, kind, plan, rows, std::move(s));
}

// Reads the header items, in any order, up to the first statement that is
// none of them (left in `s`), and refuses a header that does not name two
// layers already described and a type.
Reader::SetPlan Reader::ReadSetHeader(TStatement& s) {
    std::optional<long> from;
    std::optional<long> to;
    std::optional<std::string> type;
    for (;; s = Next("ConnectionLayer")) {
        if (s.type == StateTagVal) {
            if (s.open) NetworkFiler::Refuse("Too complicated statement");
            if (EqualNoCase(*s.tag, "LayerFrom")) {
                from = Long(*s.value);
            } else if (EqualNoCase(*s.tag, "LayerTo")) {
                to = Long(*s.value);
            } else if (EqualNoCase(*s.tag, "ConnectionType")) {
                type = *s.value;
            } else {
                NetworkFiler::Refuse("Unknown keyword in connections");
            }
        } else if (Is(s, StateBegin, "Attributes")) {
            // The attributes follow from the type; their words are not read.
            for (bool more = s.open; more;) more = Bare("ConnectionLayer").open;
        } else {
            break;
        }
    }

    if (!from || !to || !type) NetworkFiler::Refuse("Insufficient information to construct layer");
    if (*from < 0 || *from >= numLayers) NetworkFiler::Refuse("LayerFrom out of range");
    if (*to < 0 || *to >= numLayers) NetworkFiler::Refuse("LayerTo out of range");
    if (!described[At(*from)] || !described[At(*to)]) NetworkFiler::Refuse("Connections between layers not defined");
    SetPlan plan;
    plan.from = *from;
    plan.to = *to;
    plan.type = std::move(*type);
    plan.connected = EqualNoCase(plan.type, "FullyConnected");
    plan.common = plan.connected || EqualNoCase(plan.type, "Pruneable");
    return plan;
}

// Every set counts as its full grid against the network's weight limit,
// whatever form its weights come in: the limit bounds the memory the sets
// may take, and a set may attach every weight of its grid.
void Reader::CountWeights(SetPlan& plan) {
    plan.fromSize = network->GetLayer(plan.from)->GetNumNeurons();
    plan.toSize = network->GetLayer(plan.to)->GetNumNeurons();
    if (!NetworkLimits::WeightsFit(weights, plan.fromSize, plan.toSize))
        NetworkFiler::Refuse("Too many weights in the network");
    plan.cells = plan.fromSize * plan.toSize;
    weights += plan.cells;
}

// A family's own type is made at once (a type no one knows is refused
// here); a common set only once the file has shown it can fill it
// (PlaceSet). Either way the two layers must have no set yet, and the family
// must accept one between them.
std::unique_ptr<TBasicConnections> Reader::PrepareSet(const SetPlan& plan) {
    TBasicNetwork& net = *network;
    std::unique_ptr<TBasicConnections> made;
    if (!plan.common) {
        made = family.MakeConnections(plan.type, net, plan.from, plan.to);
        if (!made) NetworkFiler::Refuse("Insufficient information to construct layer");
    }
    if (net.NConnections(plan.from, plan.to)->Exists()) NetworkFiler::Refuse("Connections already defined");
    family.CheckConnections(net, plan.from, plan.to);
    return made;
}

// A large grid must show that the input holds it before it is made. Of an
// input whose size is known, a first matrix and a fully connected set must
// fit in the rest of it (a pruneable set's list may rightly be short, as the
// writer lists a sparse set; it costs what it lists). Of an input whose size
// is unknown (a pipe) only the weights themselves can show it: a common
// set's first matrix is then read in full, into rows that grow as they
// arrive, before the set is made, so that an input cut short costs what it
// delivered, and a fully connected set must come as such a matrix. Answers
// whether the first matrix is to be read so.
bool Reader::CheckBacking(const SetPlan& plan) {
    if (!NetworkLimits::NeedsBacking(plan.cells)) return false;
    if (const std::optional<long> remaining = end.BytesLeft(in)) {
        if (plan.matrix && !NetworkLimits::MatrixBacked(plan.cells, plan.kinds.size(), *remaining))
            NetworkFiler::Refuse("Matrix larger than the file");
        if (plan.connected && !NetworkLimits::DenseSetBacked(plan.cells, *remaining))
            NetworkFiler::Refuse("Connection set larger than the file");
        return false;
    }
    const bool staged = plan.common && plan.matrix && !plan.kinds.empty();
    if (plan.connected && !staged) NetworkFiler::Refuse("Connection set larger than the file");
    return staged;
}

// Puts the set into the network: the family's set made already, or the
// common set the plan calls for. Answers the set in its place.
TBasicConnections& Reader::PlaceSet(const SetPlan& plan, std::unique_ptr<TBasicConnections> made) {
    TBasicNetwork* net = network.get();
    if (plan.connected) {
        made = std::make_unique<TConnectedConnections>(net, plan.from, plan.to);
    } else if (plan.listed) {
        made = TPrunedConnections::Unattached(net, plan.from, plan.to);
    } else if (plan.common) {
        made = std::make_unique<TPrunedConnections>(net, plan.from, plan.to);
    }
    TBasicConnections& set = *made;
    net->SetConnections(plan.from, plan.to, std::move(made));
    return set;
}

// Reads the weights, from `s` on: matrices and weight lists, any number in
// any order (a later one overrides), the first matrix perhaps staged
// already; then the block's end. A family's set is then checked whole.
void Reader::ReadWeights(TBasicConnections& set, SetKind kind, const SetPlan& plan, std::vector<StagedRow>& rows,
                         TStatement s) {
    for (bool first = true;; first = false) {
        if (Is(s, StateBegin, "Matrix")) {
            if (first && plan.staged) {
                ApplyStaged(set, kind, plan.kinds, rows);
            } else {
                ReadMatrix(set, kind, first ? plan.kinds : ReadMatrixKinds(s));
            }
        } else if (Is(s, StateBegin, "WeightList")) {
            ReadWeightList(set, kind);
        } else {
            break;
        }
        s = Next("ConnectionLayer");
    }
    FileTools::GetStateEnd(s, in);
    if (!plan.common) family.CheckLoadedConnections(set);
}

std::vector<Reader::Kind> Reader::ReadMatrixKinds(const TStatement& begin) {
    std::vector<Kind> kinds;
    for (bool more = begin.open; more;) {
        TStatement item = Bare("Matrix");
        if (item.type != StateBegin) NetworkFiler::Refuse("Keyword expected in matrix parameter");
        more = item.open;
        Kind kind;
        if (EqualNoCase(*item.tag, "Weights")) {
            kind.weights = true;
        } else if (EqualNoCase(*item.tag, "TrainableInfo")) {
            kind.weights = false;
        } else {
            NetworkFiler::Refuse("Unknown matric attribute");
        }
        if (kinds.size() == NetworkLimits::kMaxMatrixKinds) NetworkFiler::Refuse("Too many matrix attributes");
        kinds.push_back(kind);
    }
    return kinds;
}

// Both inline into the matrix loops: matrices are most of what a network
// file holds, and a call per token shows in reading time.
PORTABLE_ALWAYS_INLINE Reader::Token Reader::ReadToken(const Kind& kind, double& value) {
    TStatement token = Next("Matrix");
    if (token.type != StateToken) NetworkFiler::Refuse("Token Expected");
    const std::string& text = *token.tag;
    if (kind.weights) {
        if (text == "-") return Token::Pruned;
        value = Double(text);
        return Token::Weight;
    }
    if (EqualNoCase(text, "T")) return Token::Trainable;
    if (EqualNoCase(text, "F")) return Token::UnTrainable;
    return Token::Other;
}

template <class Set>
PORTABLE_ALWAYS_INLINE void Reader::Apply(Set& set, long i, long j, Token token, double value, bool dense) {
    switch (token) {
        case Token::Weight:
            set.Attach(i, j);
            *set.NWeight(i, j) = value;
            break;
        case Token::Pruned:
            if (dense) NetworkFiler::Refuse("Pruned weight in a fully connected set");
            set.Prune(i, j);
            break;
        case Token::Trainable: set.MakeTrainable(i, j); break;
        case Token::UnTrainable:
            if (dense) NetworkFiler::Refuse("Untrainable weight in a fully connected set");
            set.MakeUnTrainable(i, j);
            break;
        case Token::Other:
            if (set.IsValid(i, j)) NetworkFiler::Refuse("Trainable flag expected for an existing weight");
            break;
    }
}

void Reader::ReadMatrix(TBasicConnections& set, SetKind setKind, const std::vector<Kind>& kinds) {
    const bool dense = setKind == SetKind::Dense;
    const long fromSize = set.GetFromLayerSize();
    const long toSize = kinds.empty() ? 0 : set.GetToLayerSize();
    for (long i = 0; i < fromSize; ++i) {
        for (long j = 0; j < toSize; ++j) {
            for (const Kind& kind : kinds) {
                double value = 0.0;
                const Token token = ReadToken(kind, value);
                Apply(set, i, j, token, value, dense);
            }
        }
    }
    FileTools::GetStateEnd(Next("Matrix"), in);
}

// One weight of a set not made yet, as far as reading its matrix can tell:
// a dense set's weights all exist, a new pruneable set's once attached.
struct FreshWeight {
    bool exists;
    double value = 0.0;
    void Attach(long, long) { exists = true; }
    void Prune(long, long) { exists = false; }
    double* NWeight(long, long) { return &value; }
    void MakeTrainable(long, long) {}
    void MakeUnTrainable(long, long) {}
    bool IsValid(long, long) const { return exists; }
};

// Reads a whole matrix of a set that is not made yet, refusing what the set
// would refuse on the way, as ReadMatrix does.
std::vector<Reader::StagedRow> Reader::StageMatrix(long fromSize, long toSize, bool dense,
                                                   const std::vector<Kind>& kinds) {
    std::vector<StagedRow> rows;
    for (long i = 0; i < fromSize; ++i) {
        StagedRow& row = rows.emplace_back();
        for (long j = 0; j < toSize; ++j) {
            FreshWeight weight{dense};
            for (const Kind& kind : kinds) {
                double value = 0.0;
                const Token token = ReadToken(kind, value);
                Apply(weight, i, j, token, value, dense);
                row.tokens.push_back(token);
                if (token == Token::Weight) row.values.push_back(value);
            }
        }
        row.tokens.shrink_to_fit();
        row.values.shrink_to_fit();
    }
    FileTools::GetStateEnd(Next("Matrix"), in);
    return rows;
}

// Gives the new set the staged matrix, releasing each row once it is in.
void Reader::ApplyStaged(TBasicConnections& set, SetKind setKind, const std::vector<Kind>& kinds,
                         std::vector<StagedRow>& rows) {
    const bool dense = setKind == SetKind::Dense;
    const std::size_t perCell = kinds.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        StagedRow row = std::move(rows[i]);
        std::size_t v = 0;
        for (std::size_t k = 0; k < row.tokens.size(); ++k) {
            const Token token = row.tokens[k];
            const double value = token == Token::Weight ? row.values[v++] : 0.0;
            Apply(set, static_cast<long>(i), static_cast<long>(k / perCell), token, value, dense);
        }
    }
    rows.clear();
}

void Reader::ReadWeightList(TBasicConnections& set, SetKind kind) {
    const bool dense = kind == SetKind::Dense;
    const long fromSize = set.GetFromLayerSize();
    const long toSize = set.GetToLayerSize();
    TStatement s = Next("WeightList");
    while (s.type == StateBegin || s.type == StateTagVal) {
        std::optional<long> from;
        std::optional<long> to;
        double weight = 0.0;
        bool trainable = true;
        // The entry's first item came with its bracket; the others are bare.
        for (TStatement item = std::move(s);;) {
            if (item.type == StateTagVal && EqualNoCase(*item.tag, "From")) {
                from = Long(*item.value);
            } else if (item.type == StateTagVal && EqualNoCase(*item.tag, "To")) {
                to = Long(*item.value);
            } else if (item.type == StateTagVal && EqualNoCase(*item.tag, "Weight")) {
                weight = Double(*item.value);
            } else if (Is(item, StateBegin, "Trainable")) {
                trainable = true;
            } else if (Is(item, StateBegin, "UnTrainable")) {
                trainable = false;
            } else {
                NetworkFiler::Refuse("Unknown keyword in weights list");
            }
            if (!item.open) break;
            item = Bare("WeightList");
        }
        if (!from || !to) NetworkFiler::Refuse("Insufficient information in weights list");
        if (*from < 0 || *from >= fromSize) NetworkFiler::Refuse("From node out of range in weights list");
        if (*to < 0 || *to >= toSize) NetworkFiler::Refuse("To node out of range in weights list");
        if (dense && !trainable) NetworkFiler::Refuse("Untrainable weight in a fully connected set");
        set.Attach(*from, *to);
        if (trainable) {
            set.MakeTrainable(*from, *to);
        } else {
            set.MakeUnTrainable(*from, *to);
        }
        *set.NWeight(*from, *to) = weight;
        s = Next("WeightList");
    }
    FileTools::GetStateEnd(s, in);
}

// ------------------------------------------------------------------ writing

void Pad(std::string& out, std::string_view text, std::size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out.append(text);
}

const char* FunctionName(const TBasicNetwork& network, ActFnPtr f) {
    const char* name = network.GetFnRegistry().ActFnToString(f);
    if (!name) throw TException("Unregistered activation function", "", kSave);
    return name;
}

void WriteLayer(std::ostream& out, TBasicNetwork& network, long j, const TNetworkFamily& family) {
    TBasicLayer& layer = *network.GetLayer(j);
    const long count = layer.GetNumNeurons();
    FileTools::PutBlankLine(out);
    FileTools::PutStateTagVal(out, "Layer", j, true);
    FileTools::PutStateTagVal(out, "LayerType", layer.GetLayerNType(), true);
    FileTools::PutStateTagVal(out, "NumberOfNeurons", count, true);
    const ActFnPtr common = layer.GetActAll();
    if (common) {
        FileTools::PutStateOpenBracket(out, true);
        FileTools::PutStateBegin(out, "All", false);
        FileTools::PutStateTagVal(out, "ActivationFunction", FunctionName(network, common), false);
        FileTools::PutStateCloseBracket(out, true, true);
    }
    family.SaveLayerSections(out, layer);

    // A parameter is written once at layer level when every neuron has the
    // same value under the same name (a NaN is never the same).
    std::vector<std::string> names;
    std::vector<double> reference;
    std::vector<bool> shared;
    bool allShared = true;
    if (count > 0) {
        TBasicNeuron& first = *layer.GetNeuron(0);
        const long parameters = first.GetParameterNumber();
        reference.resize(At(parameters));
        first.GetParameters(reference.data());
        for (long k = 0; k < parameters; ++k) names.push_back(first.GetParamName(k));
        shared.assign(At(parameters), true);
        std::vector<double> values(At(parameters));
        for (long l = 1; l < count; ++l) {
            TBasicNeuron& neuron = *layer.GetNeuron(l);
            neuron.GetParameters(values.data());
            for (long k = 0; k < parameters; ++k) {
                if (shared[At(k)] &&
                    (!(values[At(k)] == reference[At(k)]) || !EqualNoCase(neuron.GetParamName(k), names[At(k)])))
                    shared[At(k)] = false;
            }
        }
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (!shared[k]) {
                allShared = false;
                continue;
            }
            FileTools::PutStateOpenBracket(out, true);
            FileTools::PutStateBegin(out, "All", false);
            FileTools::PutStateTagVal(out, names[k], reference[k], 15, false);
            FileTools::PutStateCloseBracket(out, true, true);
        }
    }

    if (!common || !allShared) {
        FileTools::PutStateBegin(out, "Neurons", true);
        std::vector<double> values(names.size());
        for (long l = 0; l < count; ++l) {
            TBasicNeuron& neuron = *layer.GetNeuron(l);
            FileTools::PutStateOpenBracket(out, true);
            FileTools::PutStateTagVal(out, "Neuron", l, false);
            if (!common)
                FileTools::PutStateTagVal(out, "ActivationFunction", FunctionName(network, neuron.GetActivationFn()),
                                          false);
            neuron.GetParameters(values.data());
            for (std::size_t k = 0; k < names.size(); ++k) {
                if (!shared[k]) FileTools::PutStateTagVal(out, names[k], values[k], 15, false);
            }
            FileTools::PutStateCloseBracket(out, true, true);
        }
        FileTools::PutStateEnd(out, "Neurons");
    }
    FileTools::PutStateEnd(out, "Layer");
}

// `exact`: every weight is written so that it reads back as the same double;
// otherwise with 15 digits, more only where those would read back beyond the
// largest double.
void WriteMatrix(std::ostream& out, TBasicConnections& set, long fromSize, long toSize, bool flags, bool exact) {
    FileTools::PutStateOpenBracket(out, true);
    FileTools::PutStateBegin(out, "Matrix", false);
    FileTools::PutStateBegin(out, "Weights", false);
    if (flags) FileTools::PutStateBegin(out, "TrainableInfo", false);
    FileTools::PutStateCloseBracket(out, true, true);

    // The column numbers line up with each weight's last character (with
    // flags: with the flag letter).
    std::string line = "/* To->";
    for (long j = 0; j < toSize; ++j) {
        Pad(line, Portable::FormatLong(j), j == 0 ? (flags ? 15 : 13) : (flags ? 23 : 21));
    }
    line += "  From */\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));

    std::string number;
    for (long i = 0; i < fromSize; ++i) {
        line.clear();
        for (long j = 0; j < toSize; ++j) {
            const bool exists = set.IsValid(i, j);
            if (exists) {
                number.clear();
                if (exact)
                    Portable::AppendGeneralExact(number, *set.NWeight(i, j), 15);
                else
                    Portable::AppendGeneralInRange(number, *set.NWeight(i, j), 15);
                Pad(line, number, 20);
            } else {
                Pad(line, "-", 20);
            }
            line += ' ';
            if (flags) line += !exists ? "- " : set.IsTrainable(i, j) ? "T " : "F ";
        }
        line += " /* ";
        Portable::AppendLong(line, i);
        line += " */\n";
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    FileTools::PutStateEnd(out, "Matrix");
}

void WriteConnections(std::ostream& out, TBasicNetwork& network, long f, long t, const TNetworkFamily& family) {
    TBasicConnections& set = *network.NConnections(f, t);
    const char* type = set.GetConnectionsNType();
    const bool dense = family.KindOfSet(set) == SetKind::Dense;
    FileTools::PutBlankLine(out);
    FileTools::PutStateBegin(out, "ConnectionLayer", true);
    FileTools::PutStateTagVal(out, "LayerFrom", f, true);
    FileTools::PutStateTagVal(out, "LayerTo", t, true);
    FileTools::PutStateTagVal(out, "ConnectionType", type, true);
    FileTools::PutStateOpenBracket(out, true);
    FileTools::PutStateBegin(out, "Attributes", false);
    FileTools::PutStateBegin(out, dense ? "UnPrunable" : "Pruneable", false);
    FileTools::PutStateBegin(out, dense ? "UnFreezable" : "Freezable", false);
    FileTools::PutStateCloseBracket(out, true, true);

    const long fromSize = network.GetLayer(f)->GetNumNeurons();
    const long toSize = network.GetLayer(t)->GetNumNeurons();
    TIterateObjCount counter;
    set.IterateWeightsAll(counter, AllWeights);
    const bool exact = family.KeepsWeightsExactly(network, f, t);
    if (counter.GetCount() >= 0.35 * toSize * fromSize) {
        WriteMatrix(out, set, fromSize, toSize, !dense, exact);
    } else {
        FileTools::PutStateBegin(out, "WeightList", true);
        TIterateObjSaveWeights writer(out, !dense, 15, exact);
        set.IterateWeightsAll(writer, AllWeights);
        FileTools::PutStateEnd(out, "WeightList");
    }
    FileTools::PutStateEnd(out, "ConnectionLayer");
}

}  // namespace

// ------------------------------------------------------------- NetworkFiler

bool TNetworkFamily::HasWeightMatrix(const TBasicNetwork& network, long from, long to) {
    const TBasicConnections* set = network.NConnections(from, to);
    if (!set) return false;
    const char* type = set->GetConnectionsNType();
    return Portable::EqualNoCase(type, "FullyConnected") || Portable::EqualNoCase(type, "Pruneable");
}

void NetworkFiler::Refuse(std::string message, std::string category) {
    throw TException(std::move(message), std::move(category), kLoad);
}

std::unique_ptr<TBasicNetwork> NetworkFiler::LoadNetwork(const std::string& fileName,
                                                         std::unique_ptr<TKQstructure> params) {
    params.reset();
    std::ifstream in;
    TInputEnd end;
    if (!FileTools::OpenInput(in, fileName, end)) Refuse("Error on file open");
    return Load(in, end);
}

std::unique_ptr<TBasicNetwork> NetworkFiler::LoadNetwork(std::istream& in, std::unique_ptr<TKQstructure> params) {
    params.reset();
    const std::optional<TInputEnd> end = TInputEnd::Measure(in);
    if (!end) Refuse("Error on file open");
    return Load(in, *end);
}

std::unique_ptr<TBasicNetwork> NetworkFiler::Load(std::istream& in, const TInputEnd& end) {
    return Reader(tools, in, end, family).Read();
}

void NetworkFiler::SaveNetwork(const std::string& fileName, TBasicNetwork& network,
                               std::unique_ptr<TKQstructure> params) {
    params.reset();
    TOutputGroup outputs;
    SaveNetwork(outputs, fileName, network);
    if (!outputs.Commit()) throw outputs.Error();
}

void NetworkFiler::SaveNetwork(TOutputGroup& outputs, const std::string& fileName, TBasicNetwork& network) {
    CheckFinite(fileName, network);
    family.CheckSavable(network, fileName);
    TOutputFile& file = outputs.Add(fileName);
    if (!file.IsOpen()) throw file.CreateError();
    SaveNetwork(file.Stream(), network);
}

namespace {

// Stops at the first weight that is not a finite number.
class TIterateObjFinite : public TIterateObj {
public:
    void Step() override {
        if (!std::isfinite(*weight)) finite = false;
    }
    bool finite = true;
};

}  // namespace

void NetworkFiler::RefuseToWrite(const std::string& fileName, const std::string& why) {
    std::string message = fileName.empty() ? "Unable to write network" : "Unable to write file " + fileName;
    throw TException(message + ": " + why);
}

void NetworkFiler::CheckFinite(const std::string& fileName, TBasicNetwork& network) {
    // No reader takes inf or nan back: such a file could never be read.
    auto refuse = [&fileName](const char* what) {
        RefuseToWrite(fileName, std::string(what) + " that is not a finite number");
    };
    const long layers = network.GetNumLayers();
    std::vector<double> values;
    for (long j = 0; j < layers; ++j) {
        TBasicLayer* layer = network.GetLayer(j);
        if (!layer) continue;
        for (long l = 0; l < layer->GetNumNeurons(); ++l) {
            TBasicNeuron& neuron = *layer->GetNeuron(l);
            values.resize(At(neuron.GetParameterNumber()));
            if (values.empty()) continue;
            neuron.GetParameters(values.data());
            for (double v : values)
                if (!std::isfinite(v)) refuse("the network holds a neuron parameter");
        }
    }
    for (long f = 0; f < layers; ++f) {
        for (long t = 0; t < layers; ++t) {
            TBasicConnections* set = network.NConnections(f, t);
            if (!set || !set->Exists()) continue;
            TIterateObjFinite visitor;
            set->IterateWeightsAll(visitor, AllWeights);
            if (!visitor.finite) refuse("the network holds a weight");
        }
    }
}

void NetworkFiler::SaveNetwork(std::ostream& out, TBasicNetwork& network, std::unique_ptr<TKQstructure> params) {
    params.reset();
    CheckFinite(std::string(), network);
    family.CheckSavable(network, std::string());
    const long layers = network.GetNumLayers();
    FileTools::PutStateVersion(out);
    FileTools::PutStateBegin(out, kNetworkBlock, true);
    FileTools::PutStateTagVal(out, "NetworkType", network.GetNetworkNType(), true);
    FileTools::PutBlankLine(out);

    FileTools::PutStateBegin(out, "NetworkInformation", true);
    FileTools::PutStateTagVal(out, "NumberOfLayers", layers, true);
    FileTools::PutStateTagVal(out, "InputLayer", network.GetInputLayer(), true);
    FileTools::PutStateTagVal(out, "OutputLayer", network.GetOutputLayer(), true);
    FileTools::PutStateTagVal(out, "NumberOfInputs", network.GetLayer(network.GetInputLayer())->GetNumNeurons(), true);
    FileTools::PutStateTagVal(out, "NumberOfOutputs", network.GetLayer(network.GetOutputLayer())->GetNumNeurons(),
                              true);
    for (long i = 0; i < layers; ++i) {
        TBasicLayer& layer = *network.GetLayer(i);
        if (layer.GetActAll() == ActBias && layer.GetNumNeurons() >= 1) {
            if (layer.GetNumNeurons() > 1) throw TException("Illegal number of bias nodes", "", kSave);
            FileTools::PutStateTagVal(out, "BiasLayer", i, true);
        }
    }
    FileTools::PutStateEnd(out, "NetworkInformation");

    for (long j = 0; j < layers; ++j) WriteLayer(out, network, j, family);
    for (long f = 0; f < layers; ++f) {
        for (long t = 0; t < layers; ++t) {
            if (network.NConnections(f, t)->Exists()) WriteConnections(out, network, f, t, family);
        }
    }
    FileTools::PutBlankLine(out);
    FileTools::PutStateEnd(out, kNetworkBlock);
}

// ------------------------------------------------------------------ visitors

void TIterateObjSaveWeights::Step() {
    FileTools::PutStateOpenBracket(out, true);
    FileTools::PutStateTagVal(out, "From", fromNode, false);
    FileTools::PutStateTagVal(out, "To", toNode, false);
    if (exact) {
        text.clear();
        Portable::AppendFixedExact(text, *weight, static_cast<int>(decimals));
        FileTools::PutStateTagVal(out, "Weight", std::string_view(text), false);
    } else {
        FileTools::PutStateTagVal(out, "Weight", *weight, decimals, false);
    }
    if (trainableInfo) FileTools::PutStateBegin(out, trainable ? "Trainable" : "UnTrainable", false);
    FileTools::PutStateCloseBracket(out, true, true);
}
