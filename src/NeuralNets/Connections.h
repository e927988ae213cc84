// Connection sets: the weights from every neuron of one layer (the from
// layer) to every neuron of another (the to layer). A network keeps one set
// per ordered pair of layers; an empty set stands where there are no weights.
// Every per-weight operation takes (from node, to node) in that order.
#ifndef NEURALNETS_CONNECTIONS_H
#define NEURALNETS_CONNECTIONS_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "NeuralNets/WeightStores.h"
#include "Portable/Compiler.h"

class TBasicNetwork;
class TBasicLayer;
class TIterateObj;
class TIterateObj2;
class TIterateObj3;

// Which weights a walk visits. Any value other than AllWeights acts as
// TrainableWeights.
enum Trainability { TrainableWeights = 0, AllWeights = 1 };

class TBasicConnections {
public:
    TBasicConnections(TBasicNetwork* network, long from, long to);
    virtual ~TBasicConnections();
    TBasicConnections& operator=(const TBasicConnections&) = delete;

    void InitConnections(TBasicNetwork* network, long from, long to);
    TBasicNetwork* GetNetwork() const { return network; }
    long GetFromLayer() const { return fromLayer; }
    long GetToLayer() const { return toLayer; }
    // The current neuron counts of the two layers, read from the network.
    long GetFromLayerSize() const;
    long GetToLayerSize() const;

    virtual bool Exists() const;
    virtual long GetNumWeights(Trainability sel);
    // Copy the selected weights out / in, in the set's own order; answer the
    // number copied.
    virtual long GetWeights(double* out, Trainability sel);
    virtual long SetWeights(const double* in, Trainability sel);
    // Random values in [min, max) for the trainable weights; with min == max
    // they all become min and nothing is drawn.
    virtual void Randomize(double min, double max);
    virtual double* NWeight(long from, long to) = 0;
    // The weights into to node t side by side in from-node order, the same
    // values NWeight(f, t) addresses; null for a set that does not store them
    // so. Lets a per-node loop read a whole row without a call per weight.
    virtual const double* WeightsTo(long) const { return nullptr; }
    // WeightsTo(t) for every to node t below `count` into rows[t], in one
    // call for a whole layer's pass; false (rows left unspecified) when the
    // set does not keep its weights so.
    virtual bool RowsTo(const double** rows, long count) const;
    // Adds to toValues[t] the net input of every to node t.
    virtual void Aggregate(double* toValues);
    virtual bool IsValid(long from, long to) const = 0;
    virtual bool IsTrainable(long from, long to) const;
    // Flag changes; a kind without flags treats most of them as programming
    // errors (see each kind).
    virtual void Prune(long from, long to);
    virtual void Attach(long from, long to);
    virtual void MakeTrainable(long from, long to);
    virtual void MakeUnTrainable(long from, long to);
    virtual void IterateWeightsToNode(TIterateObj& visitor, long to, Trainability sel) = 0;
    virtual void IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability sel) = 0;
    virtual void IterateWeightsAll(TIterateObj& visitor, Trainability sel) = 0;
    virtual void IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) = 0;
    virtual void IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second, TBasicNetwork* third,
                                   Trainability sel) = 0;
    // The connection-type keyword of network files.
    virtual const char* GetConnectionsNType() const = 0;
    virtual char ReturnFlags(long from, long to) const;
    virtual void SetFlags(long from, long to, char value);
    // A copy with the same layers, weights and flags, belonging to `network`.
    virtual std::unique_ptr<TBasicConnections> DeepClone(TBasicNetwork* network) const = 0;
    // Called after the layer's neuron count has shrunk / grown.
    virtual void RemoveNodeFrom(long position) = 0;
    virtual void RemoveNodeTo(long position) = 0;
    virtual void AddNodeFrom(long position, double min, double max, bool attached);
    virtual void AddNodeTo(long position, double min, double max, bool attached);

    // The flags of all existing weights in walking order.
    std::vector<char> GetAllFlags();
    // Gives each existing weight, in walking order, the next flag byte.
    void SetAllFlags(const char* flags);
    void SetAllUntrainable();

protected:
    TBasicConnections(const TBasicConnections&) = default;

    TBasicNetwork* network;
    long fromLayer;
    long toLayer;
};

class TEmptyConnections : public TBasicConnections {
public:
    TEmptyConnections(TBasicNetwork* network, long from, long to);

    bool Exists() const override;  // false
    long GetNumWeights(Trainability sel) override;
    long GetWeights(double* out, Trainability sel) override;
    long SetWeights(const double* in, Trainability sel) override;
    void Randomize(double min, double max) override;
    double* NWeight(long from, long to) override;  // a programming error
    void Aggregate(double* toValues) override;
    bool IsValid(long from, long to) const override;
    void IterateWeightsToNode(TIterateObj& visitor, long to, Trainability sel) override;
    void IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability sel) override;
    void IterateWeightsAll(TIterateObj& visitor, Trainability sel) override;
    void IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) override;
    void IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second, TBasicNetwork* third,
                           Trainability sel) override;
    const char* GetConnectionsNType() const override;  // "Empty"
    std::unique_ptr<TBasicConnections> DeepClone(TBasicNetwork* network) const override;
    void RemoveNodeFrom(long position) override;
    void RemoveNodeTo(long position) override;
    void AddNodeFrom(long position, double min, double max, bool attached) override;
    void AddNodeTo(long position, double min, double max, bool attached) override;

private:
    double dummyWeight = 0.0;
};

// A set with a weight for every (from node, to node) pair: the fully
// connected and the pruneable sets. Its weights and flags lie in a store,
// either the grid or, for a pruneable set with few attached weights, one by
// one (see WeightStores.h); every operation below is written once over both.
class TDenseConnections : public TBasicConnections {
public:
    // While the weights are kept one by one, a pruned weight has no place of
    // its own: NWeight then points at a slot, and the set takes in what was
    // written there as that weight's value at its next call. So a value
    // written to a pruned weight is kept in either form.
    double* NWeight(long from, long to) override;
    double Weight(long from, long to) const;
    const double* WeightsTo(long to) const override;  // null while kept one by one
    bool RowsTo(const double** rows, long count) const override;
    // Whether the weights are kept one by one (no grid yet).
    bool Sparse() const { return std::holds_alternative<TWeightCells>(store); }

    // Random values for the weights with the trainable bit (a set without
    // flags: every weight), in walking order.
    void Randomize(double min, double max) override;
    // The existing weights' terms, each to node's summed on their own.
    void Aggregate(double* toValues) override;
    bool IsValid(long from, long to) const override;  // exists bit
    bool IsTrainable(long from, long to) const override;
    char ReturnFlags(long from, long to) const override;

    // Walks visit to nodes outer, from nodes inner.
    void IterateWeightsToNode(TIterateObj& visitor, long to, Trainability sel) override;
    void IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability sel) override;
    void IterateWeightsAll(TIterateObj& visitor, Trainability sel) override;
    void IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) override;
    void IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second, TBasicNetwork* third,
                           Trainability sel) override;

    void RemoveNodeFrom(long position) override;
    void RemoveNodeTo(long position) override;
    // Attached: random weights with FMaskAll; else pruned weights, no draws.
    void AddNodeFrom(long position, double min, double max, bool attached) override;
    void AddNodeTo(long position, double min, double max, bool attached) override;

protected:
    using TStore = std::variant<TWeightGrid, TWeightCells>;
    TDenseConnections(TBasicNetwork* network, long from, long to, TStore store);
    TDenseConnections(const TDenseConnections&) = default;

    // The grid of a set that is never kept one by one (so no test is made).
    TWeightGrid& Grid() { return In<TWeightGrid>(); }
    const TWeightGrid& Grid() const { return const_cast<TDenseConnections*>(this)->In<TWeightGrid>(); }
    // change(weight, flags) on weight (f, t).
    template <class Op>
    void Change(long from, long to, Op change);

private:
    // op(store) on the store in use: the grid or the one-by-one form. The
    // latter out of line, so that the grid's path stays short.
    template <class Op>
    decltype(auto) Use(Op&& op) {
        if (TWeightGrid* grid = std::get_if<TWeightGrid>(&store)) return op(*grid);
        return UseCells(op);
    }
    template <class Op>
    decltype(auto) Use(Op&& op) const {
        if (const TWeightGrid* grid = std::get_if<TWeightGrid>(&store)) return op(*grid);
        return UseCells(op);
    }
    template <class Op>
    PORTABLE_NOINLINE decltype(auto) UseCells(Op& op) {
        return op(In<TWeightCells>());
    }
    template <class Op>
    PORTABLE_NOINLINE decltype(auto) UseCells(Op& op) const {
        return op(const_cast<TDenseConnections*>(this)->In<TWeightCells>());
    }
    // The store of the form the caller knows is in use.
    template <class Store>
    Store& In() {
        Store* s = std::get_if<Store>(&store);
        if (s == nullptr) Portable::Unreachable();
        return *s;
    }
    char Flags(long from, long to) const;
    // Visits the selected weights of span, to nodes outer; place(f, t, w)
    // points the visitor at the weight w of this set (and those of the other
    // networks).
    template <class Visitor, class Place>
    void Walk(Visitor& visitor, Trainability sel, const TWeightSpan& span, Place place);
    void WalkOwn(TIterateObj& visitor, Trainability sel, const TWeightSpan& span);
    TWeightSpan Whole() const;
    void InsertNode(NodeSide side, long position, double min, double max, bool attached);
    // NWeight of weights kept one by one: the kept weight, or the slot.
    PORTABLE_NOINLINE double* CellWeight(long from, long to);
    // Takes in what was written to NWeight's slot. The slot holds +0.0,
    // which leaves the pruned weight it stands for as it is, until something
    // else is written there.
    void Settle() {
        std::uint64_t bits;
        std::memcpy(&bits, &slot, sizeof bits);
        if (bits != 0) SettleSlot();
    }
    void SettleSlot();
    // Makes the grid once the weights kept one by one fill a sixteenth of
    // it; while a walk is on, when it ends.
    void GrowIfFull() {
        if (!std::holds_alternative<TWeightGrid>(store)) GrowCells();
    }
    void GrowCells();

    TStore store;
    double slot = 0.0;  // stands for weight (slotFrom, slotTo)
    long slotFrom = -1;
    long slotTo = -1;
};

class TConnectedConnections : public TDenseConnections {
public:
    // Every weight 0.0.
    TConnectedConnections(TBasicNetwork* network, long from, long to);

    // Straight to the grid, which such a set always has: recall loops call these per node.
    double* NWeight(long from, long to) override { return Grid().Find(from, to); }
    const double* WeightsTo(long to) const override { return Grid().Row(to); }
    long GetNumWeights(Trainability sel) override;  // every weight
    // Every weight, from node outer, to node inner.
    long GetWeights(double* out, Trainability sel) override;
    long SetWeights(const double* in, Trainability sel) override;
    void Aggregate(double* toValues) override;
    void Attach(long from, long to) override;          // nothing
    void MakeTrainable(long from, long to) override;   // nothing
    const char* GetConnectionsNType() const override;  // "FullyConnected"
    std::unique_ptr<TBasicConnections> DeepClone(TBasicNetwork* network) const override;
    // The new weights are random in [min, max); `attached` must be true.
    void AddNodeFrom(long position, double min, double max, bool attached) override;
    void AddNodeTo(long position, double min, double max, bool attached) override;

protected:
    TConnectedConnections(const TConnectedConnections&) = default;
};

// A pruneable set keeps its weights in the grid, or, while few of a large
// grid's weights are attached, one by one: a set that a file lists sparsely
// then costs memory in proportion to its list, not to its grid.
class TPrunedConnections : public TDenseConnections {
public:
    // Every weight 0.0 with flags FMaskAll.
    TPrunedConnections(TBasicNetwork* network, long from, long to);
    // Every weight pruned, kept one by one until attaching fills the grid.
    static std::unique_ptr<TPrunedConnections> Unattached(TBasicNetwork* network, long from, long to);

    void Prune(long from, long to) override;
    void Attach(long from, long to) override;
    void MakeTrainable(long from, long to) override;
    void MakeUnTrainable(long from, long to) override;
    const char* GetConnectionsNType() const override;  // "Pruneable"
    void SetFlags(long from, long to, char value) override;
    std::unique_ptr<TBasicConnections> DeepClone(TBasicNetwork* network) const override;

protected:
    TPrunedConnections(const TPrunedConnections&) = default;

private:
    TPrunedConnections(TBasicNetwork* network, long from, long to, TStore store);
};

#endif
