// Connection sets: the weights from every neuron of one layer (the from
// layer) to every neuron of another (the to layer). A network keeps one set
// per ordered pair of layers; an empty set stands where there are no weights.
// Every per-weight operation takes (from node, to node) in that order.
#ifndef NEURALNETS_CONNECTIONS_H
#define NEURALNETS_CONNECTIONS_H

#include <map>
#include <memory>
#include <utility>
#include <vector>

class TBasicNetwork;
class TBasicLayer;
class TIterateObj;
class TIterateObj2;
class TIterateObj3;

// Which weights a walk visits. Any value other than AllWeights acts as
// TrainableWeights.
enum Trainability { TrainableWeights = 0, AllWeights = 1 };

// Weight flags of a pruneable set. A pruned weight has flags 0 and value 0.0.
constexpr char FMaskExists = 1;     // the weight exists
constexpr char FMaskTrainable = 2;  // training and randomising may change it
constexpr char FMaskAll = 3;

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
    virtual void IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second,
                                   TBasicNetwork* third, Trainability sel) = 0;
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

// Dense storage shared by the fully connected and the pruneable sets: one
// contiguous block with one row per to node, weight (f, t) at t * from count
// + f, so the weights into a node lie side by side.
class TDenseConnections : public TBasicConnections {
public:
    double* NWeight(long from, long to) override { return &weights[Index(from, to)]; }
    virtual double Weight(long from, long to) const { return weights[Index(from, to)]; }
    const double* WeightsTo(long to) const override { return Row(to); }

    // Walks visit to nodes outer, from nodes inner.
    void IterateWeightsToNode(TIterateObj& visitor, long to, Trainability sel) override;
    void IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability sel) override;
    void IterateWeightsAll(TIterateObj& visitor, Trainability sel) override;
    void IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) override;
    void IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second, TBasicNetwork* third,
                           Trainability sel) override;

protected:
    TDenseConnections(TBasicNetwork* network, long from, long to);
    // The shape only: the arrays stay empty.
    struct NoGrid {};
    TDenseConnections(TBasicNetwork* network, long from, long to, NoGrid);
    TDenseConnections(const TDenseConnections&) = default;

    // The weights into to node t side by side.
    double* Row(long to) { return weights.data() + static_cast<std::size_t>(to) * static_cast<std::size_t>(cols); }
    const double* Row(long to) const { return weights.data() + static_cast<std::size_t>(to) * static_cast<std::size_t>(cols); }

    std::size_t Index(long from, long to) const {
        return static_cast<std::size_t>(to) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(from);
    }
    // The flag bytes (same shape as the weights), or null for a set without.
    virtual const char* Masks() const { return nullptr; }
    // Whether the weight at index i is walked under `mask`, and its trainable bit.
    bool Selected(std::size_t i, char mask) const {
        const char* m = Masks();
        return m == nullptr || (m[i] & mask) == mask;
    }
    bool TrainableAt(std::size_t i) const {
        const char* m = Masks();
        return m == nullptr || (m[i] & FMaskTrainable) != 0;
    }
    // Visits the selected weights (f, t) of to nodes [toBegin, toEnd) and from
    // nodes [fromBegin, fromEnd), to nodes outer; place(f, t, w) points the
    // visitor at the weight w of this set (and those of the other networks).
    template <class Visitor, class Place>
    void Walk(Visitor& visitor, Trainability sel, long toBegin, long toEnd, long fromBegin,
              long fromEnd, Place place);
    // The same for a visitor of this set alone.
    void StartOwnWalk(TIterateObj& visitor);  // its layers and set
    void WalkOwn(TIterateObj& visitor, Trainability sel, long toBegin, long toEnd, long fromBegin,
                 long fromEnd);

    // Reshaping in one pass over the block; the shape is the one the arrays
    // have now (a set from a layer to itself grows one axis per call).
    template <class T>
    void InsertColumn(std::vector<T>& v, long p, const std::vector<T>& column) const;
    template <class T>
    void InsertRow(std::vector<T>& v, long p, const std::vector<T>& row) const;
    template <class T>
    void EraseColumn(std::vector<T>& v, long p) const;
    template <class T>
    void EraseRow(std::vector<T>& v, long p) const;

    std::vector<double> weights;
    long rows;  // to nodes the arrays hold
    long cols;  // from nodes the arrays hold
};

class TConnectedConnections : public TDenseConnections {
public:
    // Every weight 0.0.
    TConnectedConnections(TBasicNetwork* network, long from, long to);

    long GetNumWeights(Trainability sel) override;  // every weight
    // Every weight, from node outer, to node inner.
    long GetWeights(double* out, Trainability sel) override;
    long SetWeights(const double* in, Trainability sel) override;
    void Randomize(double min, double max) override;
    void Aggregate(double* toValues) override;
    bool IsValid(long from, long to) const override;  // true
    void Attach(long from, long to) override;         // nothing
    void MakeTrainable(long from, long to) override;  // nothing
    const char* GetConnectionsNType() const override;  // "FullyConnected"
    std::unique_ptr<TBasicConnections> DeepClone(TBasicNetwork* network) const override;
    void RemoveNodeFrom(long position) override;
    void RemoveNodeTo(long position) override;
    // The new weights are random in [min, max); `attached` must be true.
    void AddNodeFrom(long position, double min, double max, bool attached) override;
    void AddNodeTo(long position, double min, double max, bool attached) override;

protected:
    TConnectedConnections(const TConnectedConnections&) = default;
};

// A pruneable set keeps its weights in the dense grid, or, while few of a
// large grid's weights are attached, one by one: a set that a file lists
// sparsely then costs memory in proportion to its list, not to its grid.
// Both forms behave alike weight for weight; the grid is made once the
// weights kept one by one fill a sixteenth of it.
class TPrunedConnections : public TDenseConnections {
public:
    // Every weight 0.0 with flags FMaskAll.
    TPrunedConnections(TBasicNetwork* network, long from, long to);
    // Every weight pruned, kept one by one until attaching fills the grid.
    static std::unique_ptr<TPrunedConnections> Unattached(TBasicNetwork* network, long from, long to);
    // Whether the weights are kept one by one (no grid yet).
    bool Sparse() const { return sparse; }

    // While sparse, a pruned weight reads as 0.0 and what is written to it
    // through NWeight is not kept (a pruned weight is 0.0 by rule).
    double* NWeight(long from, long to) override;
    double Weight(long from, long to) const override;
    const double* WeightsTo(long to) const override;  // null while sparse
    void IterateWeightsToNode(TIterateObj& visitor, long to, Trainability sel) override;
    void IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability sel) override;
    void IterateWeightsAll(TIterateObj& visitor, Trainability sel) override;
    void IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) override;
    void IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second, TBasicNetwork* third,
                           Trainability sel) override;
    void Randomize(double min, double max) override;  // weights with the trainable bit
    void Aggregate(double* toValues) override;        // existing weights
    bool IsValid(long from, long to) const override;  // exists bit
    bool IsTrainable(long from, long to) const override;
    void Prune(long from, long to) override;
    void Attach(long from, long to) override;
    void MakeTrainable(long from, long to) override;
    void MakeUnTrainable(long from, long to) override;
    const char* GetConnectionsNType() const override;  // "Pruneable"
    char ReturnFlags(long from, long to) const override;
    void SetFlags(long from, long to, char value) override;
    std::unique_ptr<TBasicConnections> DeepClone(TBasicNetwork* network) const override;
    void RemoveNodeFrom(long position) override;
    void RemoveNodeTo(long position) override;
    // Attached: random weights with FMaskAll; else pruned weights, no draws.
    void AddNodeFrom(long position, double min, double max, bool attached) override;
    void AddNodeTo(long position, double min, double max, bool attached) override;

protected:
    TPrunedConnections(const TPrunedConnections&) = default;
    const char* Masks() const override { return masks.data(); }

private:
    TPrunedConnections(TBasicNetwork* network, long from, long to, NoGrid);

    // A weight kept one by one: any weight whose value or flags differ from
    // a pruned one's (0.0, no flags).
    struct Cell {
        double weight;
        char flags;
    };
    using Key = std::pair<long, long>;  // (to, from): the walking order
    using Cells = std::map<Key, Cell>;

    // Makes the grid when `more` further weights would fill a sixteenth of
    // it (the grid of `futureCells` cells); deferred while a walk is on.
    void GrowIfFull(std::size_t more, std::size_t futureCells);
    char Flags(long from, long to) const;
    void MakeGrid();
    // Drops a kept weight that has become a pruned one.
    void Tidy(Cells::iterator it);
    // Moves every kept weight whose to (or from) node is at least p by `by`.
    void ShiftKeys(bool toAxis, long p, long by);
    template <class Visitor, class Place>
    void SparseWalk(Visitor& visitor, Trainability sel, long toBegin, long toEnd, long fromBegin, long fromEnd,
                    Place place);
    void SparseWalkOwn(TIterateObj& visitor, Trainability sel, long toBegin, long toEnd, long fromBegin,
                       long fromEnd);

    std::vector<char> masks;
    bool sparse = false;
    Cells cells;        // while sparse
    double scratch = 0.0;  // what NWeight gives for a pruned weight while sparse
    int walking = 0;       // walks under way
    bool growDue = false;  // the grid is to be made when they end
};

#endif
