/*
 * Holds a layered network: a vector of layers, plus a numLayers-by-numLayers grid of connection
 * sets, one per (from, to) pair, which init fills with empty sets. Whole-network weight operations
 * visit every cell and concatenate the sets' results. Adding or removing a layer rearranges the
 * grid with MoveSets and then calls Renumber, so that every set and layer learns its new numbers.
 * Copies clone layers and sets against the new network and rebuild the activation-function
 * registry, including functions added with AddFamilyActFn. TConnectedNetwork uses dense sets and
 * supplies the all-arcs iterator.
 */
#include "NeuralNets/BasicNetwork.h"

#include <cassert>

#include "NeuralNets/ArcsIterator.h"
#include "NeuralNets/IterateObj.h"

namespace {

// The answer of every arc-iterator factory of a network class without arc
// iterators: asking for one is a programming error.
template <class Iterator>
std::unique_ptr<Iterator> NoArcIterator() {
    // With NDEBUG the assertion vanishes and callers receive null.
    assert(!"a basic network has no arc iterator");
    return nullptr;
}

// Neurons are added to and removed from hidden layers only: the input and
// output layers keep the sizes of the data the network is used with.
void AssertHiddenLayer([[maybe_unused]] const TBasicNetwork& network, [[maybe_unused]] long layerNum) {
    assert(layerNum >= 0 && "LayerNum>=0");
    assert(layerNum < network.GetNumLayers() && "LayerNum<numLayers");
    assert(layerNum != network.GetInputLayer() && "LayerNum!=inLayer");
    assert(layerNum != network.GetOutputLayer() && "LayerNum!=outLayer");
}

}  // namespace

// -------------------------------------------------------------- TBasicNetwork

TBasicNetwork::TBasicNetwork() = default;

TBasicNetwork::TBasicNetwork(long n) { init(n); }

TBasicNetwork::TBasicNetwork(const TBasicNetwork& x) { CopyFrom(x); }

// Clears in the same order as the destructor, sets before layers. The registry is dropped here and
// rebuilt by CopyFrom.
TBasicNetwork& TBasicNetwork::operator=(const TBasicNetwork& x) {
    if (this != &x) {
        conns.clear();
        layers.clear();
        fnRegistry.reset();
        CopyFrom(x);
    }
    return *this;
}

TBasicNetwork::~TBasicNetwork() {
    // Sets first: they refer to the layers.
    conns.clear();
    layers.clear();
}

// Clones are made against `this`, so they refer to the new network; null slots stay null. Layers
// are cloned before the sets that refer to them.
void TBasicNetwork::CopyFrom(const TBasicNetwork& x) {
    numLayers = x.numLayers;
    inLayer = x.inLayer;
    outLayer = x.outLayer;
    layers.resize(x.layers.size());
    for (std::size_t i = 0; i < x.layers.size(); ++i) {
        if (x.layers[i]) {
            layers[i] = x.layers[i]->DeepClone(this);
        }
    }
    conns.resize(x.conns.size());
    for (std::size_t i = 0; i < x.conns.size(); ++i) {
        if (x.conns[i]) {
            conns[i] = x.conns[i]->DeepClone(this);
        }
    }
    familyFns = x.familyFns;
    MakeRegistry();
}

// Registers the standard functions first, then the family ones in the order they were added.
void TBasicNetwork::MakeRegistry() {
    fnRegistry = std::make_unique<TFnRegistry>();
    fnRegistry->RegisterActFnAll();
    for (const auto& [f, name] : familyFns) fnRegistry->RegisterActFn(f, name.c_str());
}

// Needs a registry, which only init or a copy creates. The pair is also recorded so that copies
// register it again.
void TBasicNetwork::AddFamilyActFn(ActFnPtr f, const char* name) {
    fnRegistry->RegisterActFn(f, name);
    familyFns.emplace_back(f, name);
}

// Layer 0 lies before the input layer; for example, n=4 gives input 1, output 3 and 16 cells.
// Layer slots stay null until SetLayer fills them.
void TBasicNetwork::init(long n) {
    numLayers = n;
    inLayer = 1;
    outLayer = n - 1;
    layers.clear();
    layers.resize(static_cast<std::size_t>(n));
    conns.clear();
    conns.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (long to = 0; to < n; ++to) {
        for (long from = 0; from < n; ++from) {
            conns[Cell(from, to)] = std::make_unique<TEmptyConnections>(this, from, to);
        }
    }
    MakeRegistry();
}

void TBasicNetwork::SetLayer(long i, std::unique_ptr<TBasicLayer> layer) {
    assert(i >= 0 && i < numLayers);
    layers[static_cast<std::size_t>(i)] = std::move(layer);
}

void TBasicNetwork::SetConnections(long from, long to, std::unique_ptr<TBasicConnections> set) {
    assert(from >= 0 && from < numLayers && to >= 0 && to < numLayers);
    conns[Cell(from, to)] = std::move(set);
}

long TBasicNetwork::GetNumWeights(Trainability sel) {
    long total = 0;
    for (const auto& set : conns) {
        total += set->GetNumWeights(sel);
    }
    return total;
}

// Visits cells from-major, and each set writes at the running offset and reports how many values
// it wrote. `out` needs room for GetNumWeights(sel) values, and SetWeights reads back in the same
// order.
long TBasicNetwork::GetWeights(double* out, Trainability sel) {
    long total = 0;
    for (long from = 0; from < numLayers; ++from) {
        for (long to = 0; to < numLayers; ++to) {
            total += NConnections(from, to)->GetWeights(out + total, sel);
        }
    }
    return total;
}

long TBasicNetwork::SetWeights(const double* in, Trainability sel) {
    long total = 0;
    for (long from = 0; from < numLayers; ++from) {
        for (long to = 0; to < numLayers; ++to) {
            total += NConnections(from, to)->SetWeights(in + total, sel);
        }
    }
    return total;
}

void TBasicNetwork::RandomizeAll(double min, double max) {
    for (long from = 0; from < numLayers; ++from) {
        for (long to = 0; to < numLayers; ++to) {
            NConnections(from, to)->Randomize(min, max);
        }
    }
}

// The basic network gets pruned sets; TConnectedNetwork overrides this with connected ones.
void TBasicNetwork::Connect(long from, long to) { ConnectWith<TPrunedConnections>(from, to); }

// The old set is released; the replacement holds no weights.
void TBasicNetwork::Disconnect(long from, long to) {
    conns[Cell(from, to)] = std::make_unique<TEmptyConnections>(this, from, to);
}

// Every layer propagates in index order, each given the raw input, so every slot must hold a
// layer. `output` needs one value per output neuron, and the structure argument is ignored.
void TBasicNetwork::ForwardRecall(const double* input, double* output, TKQstructure*) {
    for (const auto& layer : layers) {
        layer->ForwardPropagate(input);
    }
    const TBasicLayer* out = GetLayer(outLayer);
    for (long j = 0; j < out->GetNumNeurons(); ++j) {
        output[j] = *out->activation(j);
    }
}

const char* TBasicNetwork::GetNetworkNType() const { return "Basic"; }

std::unique_ptr<TInAllArcsIterator> TBasicNetwork::CreateItNewInAll() { return NoArcIterator<TInAllArcsIterator>(); }

std::unique_ptr<TArcsIterator> TBasicNetwork::CreateItNewOutAll() { return NoArcIterator<TArcsIterator>(); }

std::unique_ptr<TInLayerArcsIterator> TBasicNetwork::CreateItNewInLayer() {
    return NoArcIterator<TInLayerArcsIterator>();
}

std::unique_ptr<TArcsIterator> TBasicNetwork::CreateItNewOutLayer() { return NoArcIterator<TArcsIterator>(); }

// Visits the sets into `layer` from every layer; the From variant below visits the sets out of it.
void TBasicNetwork::IterateWeightsToNodeAll(TIterateObj& visitor, long layer, long node, Trainability sel) {
    for (long i = 0; i < numLayers; ++i) {
        NConnections(i, layer)->IterateWeightsToNode(visitor, node, sel);
    }
}

void TBasicNetwork::IterateWeightsFromNodeAll(TIterateObj& visitor, long layer, long node, Trainability sel) {
    for (long i = 0; i < numLayers; ++i) {
        NConnections(layer, i)->IterateWeightsFromNode(visitor, node, sel);
    }
}

long TBasicNetwork::GetNumNeurons() const {
    long total = 0;
    for (const auto& layer : layers) {
        total += layer->GetNumNeurons();
    }
    return total;
}

// Walks the layers, subtracting their sizes. For sizes 2, 3, 1 and k=3: 3 is not below 2, so k
// becomes 1, which lies in layer 1, giving neuron 1 of layer 1.
TBasicNeuron* TBasicNetwork::GetNeuron(long k) const {
    assert(k >= 0 && "index>=0");
    assert(k < GetNumNeurons() && "index<GetNumNeurons()");
    for (const auto& layer : layers) {
        if (k < layer->GetNumNeurons()) {
            return layer->GetNeuron(k);
        }
        k -= layer->GetNumNeurons();
    }
    return nullptr;
}

// The layer grows first, then every set out of and into the layer is told of the new position; the
// self set (layerNum, layerNum) gets both calls.
void TBasicNetwork::AddNode(long layerNum, long position, double min, double max, bool attached) {
    AssertHiddenLayer(*this, layerNum);
    TBasicLayer* layer = GetLayer(layerNum);
    assert(position >= 0 && "node>=0");
    assert(position <= layer->GetNumNeurons() && "node<=GetNumNeurons()");
    layer->AddNode(position);
    layer->SetNumNeurons(layer->GetNumNeurons() + 1);
    for (long i = 0; i < numLayers; ++i) {
        NConnections(layerNum, i)->AddNodeFrom(position, min, max, attached);
        NConnections(i, layerNum)->AddNodeTo(position, min, max, attached);
    }
}

void TBasicNetwork::RemoveNode(long layerNum, long position) {
    AssertHiddenLayer(*this, layerNum);
    TBasicLayer* layer = GetLayer(layerNum);
    assert(position >= 0 && "node>=0");
    assert(position < layer->GetNumNeurons() && "node<GetNumNeurons()");
    layer->RemoveNode(position);
    layer->SetNumNeurons(layer->GetNumNeurons() - 1);
    for (long i = 0; i < numLayers; ++i) {
        NConnections(layerNum, i)->RemoveNodeFrom(position);
        NConnections(i, layerNum)->RemoveNodeTo(position);
    }
}

// Walks down from the layer below the output layer to layer 0, skipping the input layer. A node is
// removed when no weight leaves it.
long TBasicNetwork::RemoveAllUnconnectedNodes() {
    long removed = 0;
    for (long l = outLayer - 1; l >= 0; --l) {
        if (l == inLayer) {
            continue;
        }
        // Downwards, so a removal never shifts a position still to be examined.
        for (long p = GetLayer(l)->GetNumNeurons() - 1; p >= 0; --p) {
            TIterateObjPruneNode counter;
            IterateWeightsFromNodeAll(counter, l, p, AllWeights);
            if (counter.GetCount() == 0) {
                RemoveNode(l, p);
                ++removed;
            }
        }
    }
    return removed;
}

// Cells whose index `place` maps below 0 are not moved and are freed with `old`. Cells of the new
// grid with no source stay null, and the caller must fill them.
template <class Place>
void TBasicNetwork::MoveSets(long n, Place place) {
    std::vector<std::unique_ptr<TBasicConnections>> old = std::move(conns);
    const long oldN = numLayers;
    conns = std::vector<std::unique_ptr<TBasicConnections>>(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    numLayers = n;
    for (long to = 0; to < oldN; ++to) {
        for (long from = 0; from < oldN; ++from) {
            const long newFrom = place(from);
            const long newTo = place(to);
            if (newFrom >= 0 && newTo >= 0) conns[Cell(newFrom, newTo)] = std::move(old[CellOf(from, to, oldN)]);
        }
    }
}

// Must follow MoveSets and any change to the layer vector. Every cell must hold a set, while null
// layer slots are skipped.
void TBasicNetwork::Renumber() {
    for (long to = 0; to < numLayers; ++to) {
        for (long from = 0; from < numLayers; ++from) {
            conns[Cell(from, to)]->InitConnections(this, from, to);
        }
    }
    for (long i = 0; i < numLayers; ++i) {
        if (layers[static_cast<std::size_t>(i)]) {
            layers[static_cast<std::size_t>(i)]->SetLayerNum(i);
        }
    }
}

// Example: 4 layers, position 2. Old index 0 stays 0, 1 stays 1, 2 becomes 3 and 3 becomes 4; row
// and column 2 get empty sets, with the self cell (2,2) made once. The output layer moves from 3
// to 4, and inserting at the input index also shifts the input layer.
void TBasicNetwork::AddLayer(long position, std::unique_ptr<TBasicLayer> layer) {
    assert(position >= 0 && "LayerNum>=0");
    assert(position <= numLayers && "LayerNum<=numLayers");
    MoveSets(numLayers + 1, [position](long i) { return i >= position ? i + 1 : i; });
    for (long j = 0; j < numLayers; ++j) {
        conns[Cell(position, j)] = std::make_unique<TEmptyConnections>(this, position, j);
        if (j != position) {
            conns[Cell(j, position)] = std::make_unique<TEmptyConnections>(this, j, position);
        }
    }
    layers.insert(layers.begin() + position, std::move(layer));
    Renumber();
    if (inLayer >= position) {
        ++inLayer;
    }
    if (outLayer >= position) {
        ++outLayer;
    }
}

// Example: 5 layers, position 2. Old index 2 is dropped, 3 becomes 2, 4 becomes 3, and the output
// layer moves from 4 to 3.
void TBasicNetwork::RemoveLayer(long position) {
    AssertHiddenLayer(*this, position);
    // The sets into and out of the layer are released here.
    MoveSets(numLayers - 1, [position](long i) { return i == position ? -1 : i > position ? i - 1 : i; });
    layers.erase(layers.begin() + position);
    Renumber();
    if (inLayer > position) {
        --inLayer;
    }
    if (outLayer > position) {
        --outLayer;
    }
}

// ---------------------------------------------------------- TConnectedNetwork

TConnectedNetwork::TConnectedNetwork(long n) : TBasicNetwork(n) {}

// `sizes` must hold n entries; only the input index gets an input layer, while layer 0 and the
// output layer get simple layers.
TConnectedNetwork::TConnectedNetwork(long n, const long* sizes) : TBasicNetwork(n) {
    for (long i = 0; i < n; ++i) {
        if (i == GetInputLayer()) {
            SetLayer(i, std::make_unique<TSimpleInputLayer>(this, i, sizes[i]));
        } else {
            SetLayer(i, std::make_unique<TSimpleLayer>(this, i, sizes[i]));
        }
    }
}

void TConnectedNetwork::Connect(long from, long to) { ConnectWith<TConnectedConnections>(from, to); }

const char* TConnectedNetwork::GetNetworkNType() const { return "Connected"; }

// Only the all-arcs factory is overridden; the others keep the basic network's asserting versions.
std::unique_ptr<TInAllArcsIterator> TConnectedNetwork::CreateItNewInAll() {
    return std::make_unique<TConnInAllArcsIterator>(this);
}

// Only an assertion; with NDEBUG the call does nothing.
void RemoveAllZeroLengthLayers() { assert(!"RemoveAllZeroLengthLayers is not supported"); }
