// The layered network model: numbered layers, an input and an output layer, a
// square table of connection sets (one per ordered pair of layers, an empty
// set where there are no weights) and the network's own activation registry.
#ifndef NEURALNETS_BASICNETWORK_H
#define NEURALNETS_BASICNETWORK_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NeuralNets/Connections.h"
#include "NeuralNets/FnRegistry.h"
#include "NeuralNets/Layer.h"

class TKQstructure;
class TIterateObj;
class TArcsIterator;
class TInAllArcsIterator;
class TInLayerArcsIterator;

class TBasicNetwork {
public:
    // Sets nothing up: a derived network calls init itself.
    TBasicNetwork();
    // init(n); the layer slots stay empty for the caller to fill.
    explicit TBasicNetwork(long n);
    // A deep copy: layers and sets cloned (activations zero), a fresh registry
    // with the standard functions and those the network's family added.
    TBasicNetwork(const TBasicNetwork& x);
    TBasicNetwork& operator=(const TBasicNetwork& x);
    virtual ~TBasicNetwork();

    // n layer slots (empty), input layer 1, output layer n-1, an empty set in
    // every cell, a new registry with the standard functions.
    void init(long n);

    virtual long GetNumWeights(Trainability sel);
    // Sets by from layer (outer) and to layer (inner), each in its own order.
    virtual long GetWeights(double* out, Trainability sel);
    virtual long SetWeights(const double* in, Trainability sel);
    virtual void RandomizeAll(double min, double max);
    // An empty cell gets a new pruneable set (dense in TConnectedNetwork) with
    // zero weights; an existing set stays.
    virtual void Connect(long from, long to);
    virtual void Disconnect(long from, long to);
    // Every layer in ascending order gets the raw input; then the output
    // layer's activations are copied to output. params is not read here.
    virtual void ForwardRecall(const double* input, double* output, TKQstructure* params);
    virtual const char* GetNetworkNType() const;  // "Basic"
    // Arc-iterator factories; a basic network has none (programming error).
    virtual std::unique_ptr<TInAllArcsIterator> CreateItNewInAll();
    virtual std::unique_ptr<TArcsIterator> CreateItNewOutAll();
    virtual std::unique_ptr<TInLayerArcsIterator> CreateItNewInLayer();
    virtual std::unique_ptr<TArcsIterator> CreateItNewOutLayer();

    long GetNumLayers() const { return numLayers; }
    TBasicLayer* GetLayer(long i) const { return layers[static_cast<std::size_t>(i)].get(); }
    TBasicConnections* NConnections(long from, long to) const { return conns[Cell(from, to)].get(); }
    long GetInputLayer() const { return inLayer; }
    void SetInputLayer(long i) { inLayer = i; }
    long GetOutputLayer() const { return outLayer; }
    void SetOutputLayer(long i) { outLayer = i; }
    TFnRegistry& GetFnRegistry() const { return *fnRegistry; }
    // Registers a function of the network's family (TNetworkFamily::
    // AddActivationFunctions): unlike entries set through the registry
    // itself, copies of the network register it too.
    void AddFamilyActFn(ActFnPtr f, const char* name);

    // Filling the tables while a network is built (family constructors, the
    // network-file reader): the slot or cell takes over the object.
    void SetLayer(long i, std::unique_ptr<TBasicLayer> layer);
    void SetConnections(long from, long to, std::unique_ptr<TBasicConnections> set);

    void IterateWeightsToNodeAll(TIterateObj& visitor, long layer, long node, Trainability sel);
    void IterateWeightsFromNodeAll(TIterateObj& visitor, long layer, long node, Trainability sel);

    long GetNumNeurons() const;
    // Neuron k of the whole network, layer 0's first.
    TBasicNeuron* GetNeuron(long k) const;
    // Inserts a neuron at `position` of a hidden layer and grows every set
    // into and out of it (random weights in [min, max) when attached).
    void AddNode(long layer, long position, double min, double max, bool attached);
    void RemoveNode(long layer, long position);
    // Removes every neuron below the output layer (input layer excepted)
    // without outgoing weights; answers how many.
    long RemoveAllUnconnectedNodes();
    // Inserts a layer at `position` (taking it over) with empty sets to and
    // from it; later layers and sets are renumbered.
    void AddLayer(long position, std::unique_ptr<TBasicLayer> layer);
    void RemoveLayer(long position);

protected:
    std::size_t Cell(long from, long to) const { return CellOf(from, to, numLayers); }
    // Connect with sets of class Set: an empty cell gets a new one, an
    // existing set stays.
    template <class Set>
    void ConnectWith(long from, long to) {
        if (!NConnections(from, to)->Exists()) SetConnections(from, to, std::make_unique<Set>(this, from, to));
    }

private:
    // The cell of the set from `from` to `to` in a table of n layers.
    static std::size_t CellOf(long from, long to, long n) {
        return static_cast<std::size_t>(to) * static_cast<std::size_t>(n) + static_cast<std::size_t>(from);
    }

    void CopyFrom(const TBasicNetwork& x);
    void MakeRegistry();
    // A set table of n layers, each set moved from (from, to) to
    // (place(from), place(to)); a set with either end placed at -1 is
    // released, and a cell no set moves to is left empty.
    template <class Place>
    void MoveSets(long n, Place place);
    // Tells every set and every layer its number after layers have moved.
    void Renumber();

    long numLayers = 0;
    std::vector<std::unique_ptr<TBasicLayer>> layers;  // a slot is empty while being built
    long inLayer = 1;
    long outLayer = 0;
    // Cell to * numLayers + from holds the set from `from` to `to`.
    std::vector<std::unique_ptr<TBasicConnections>> conns;
    std::unique_ptr<TFnRegistry> fnRegistry;
    std::vector<std::pair<ActFnPtr, std::string>> familyFns;  // in the order added
};

// A generic network whose connections are dense ("Connected").
class TConnectedNetwork : public TBasicNetwork {
public:
    TConnectedNetwork() = default;
    explicit TConnectedNetwork(long n);
    // Layer i is a TSimpleInputLayer of sizes[i] neurons for the input layer,
    // a TSimpleLayer otherwise; no connections.
    TConnectedNetwork(long n, const long* sizes);

    void Connect(long from, long to) override;     // dense sets
    const char* GetNetworkNType() const override;  // "Connected"
    std::unique_ptr<TInAllArcsIterator> CreateItNewInAll() override;
};

// Kept for completeness: no network supports it (a programming error).
void RemoveAllZeroLengthLayers();

#endif
