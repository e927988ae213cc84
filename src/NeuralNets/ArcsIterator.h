// Arc iterators: walk the incoming arcs (weights) of one neuron forwards and
// backwards, from one given layer or from every layer, exposing at each
// position the from and to layer, node and neuron and the weight.
#ifndef NEURALNETS_ARCSITERATOR_H
#define NEURALNETS_ARCSITERATOR_H

#include <memory>

class TBasicNetwork;
class TConnectedNetwork;
class TBasicNeuron;
class TBasicConnections;

class TArcsIterator {
public:
    virtual ~TArcsIterator() = default;

    virtual long FromLayer() const = 0;
    virtual long ToLayer() const = 0;
    virtual long FromNode() const = 0;
    virtual long ToNode() const = 0;
    virtual TBasicNeuron* ToNeuron() const = 0;
    virtual TBasicNeuron* FromNeuron() const = 0;
    // Points into the set's weights: writing through it changes the weight.
    virtual double* Weight() const = 0;
    // The iterators walk dense weights: pruning and freezing are programming
    // errors, and every arc counts as trainable.
    virtual void Prune();
    virtual bool IsTrainable() const;  // IsValid()
    virtual void MakeTrainable();
    virtual void MakeUnTrainable();
    virtual bool IsValid() const = 0;
    virtual bool Next() = 0;
    virtual bool Prev() = 0;

protected:
    long fromLayer = -1;
    long fromNode = -1;
    long toLayer = -1;
    long toNode = -1;
    TBasicNeuron* fromNeuron = nullptr;
    TBasicNeuron* toNeuron = nullptr;
    double* weight = nullptr;
};

// The arcs into one neuron from every layer.
class TInAllArcsIterator : public TArcsIterator {
public:
    explicit TInAllArcsIterator(TBasicNetwork* network) : network(network) {}

    virtual void Initialize(long toLayer, long toNode);
    // Initialize on the neuron's layer number and index.
    void InitByNeuron(TBasicNeuron& neuron);
    // The network's all-arcs iterator (null for a network without one).
    static std::unique_ptr<TInAllArcsIterator> CreateNew(TBasicNetwork* network);

protected:
    TBasicNetwork* network;
};

// The arcs into one neuron from one given layer.
class TInLayerArcsIterator : public TArcsIterator {
public:
    explicit TInLayerArcsIterator(TBasicNetwork* network) : network(network) {}

    virtual void Initialize(long toLayer, long toNode, long fromLayer);
    // Initialize on the neuron's layer number and index, arcs from layer 0.
    void InitByNeuron(TBasicNeuron& neuron);
    // Like TInAllArcsIterator::CreateNew: the network's all-arcs iterator.
    static std::unique_ptr<TInAllArcsIterator> CreateNew(TBasicNetwork* network);

protected:
    TBasicNetwork* network;
};

// What the iterators over a connected network share: the current position,
// and the set whose arcs they walk (none when there is none).
template <class Base>
class TConnArcsIterator : public Base {
public:
    long FromLayer() const override { return this->fromLayer; }
    long ToLayer() const override { return this->toLayer; }
    long FromNode() const override { return this->fromNode; }
    long ToNode() const override { return this->toNode; }
    TBasicNeuron* ToNeuron() const override { return this->toNeuron; }
    TBasicNeuron* FromNeuron() const override { return this->fromNeuron; }
    double* Weight() const override { return this->weight; }
    bool IsValid() const override { return connection != nullptr; }

protected:
    explicit TConnArcsIterator(TBasicNetwork* network) : Base(network) {}

    // Stands on the to node of the current set in to layer `toLayer`,
    // before any from node.
    void StandBefore(long toLayer, long toNode);
    // Stands on from node `node` of the current set.
    void StandOn(long node);

    long lastIndex = -1;
    TBasicConnections* connection = nullptr;
};

class TConnInAllArcsIterator : public TConnArcsIterator<TInAllArcsIterator> {
public:
    explicit TConnInAllArcsIterator(TConnectedNetwork* network);

    // Stands before the first arc: IsValid() is false until a step succeeds.
    void Initialize(long toLayer, long toNode) override;
    // Ascending from layers whose set into the to layer exists and whose from
    // layer has neurons; inside each, ascending from nodes.
    bool Next() override;
    bool Prev() override;

private:
    // Moves to the next (step +1) or previous (step -1) from layer with arcs
    // and stands on its first or last arc; false when there is none.
    bool Extend(long step);
};

class TConnInLayerArcsIterator : public TConnArcsIterator<TInLayerArcsIterator> {
public:
    explicit TConnInLayerArcsIterator(TConnectedNetwork* network);

    // Stands just before from node 0 of the given from layer. An empty set
    // has no arcs.
    void Initialize(long toLayer, long toNode, long fromLayer) override;
    bool Next() override;
    bool Prev() override;
};

#endif
