/*
 * Implements the connection-set kinds declared in Connections.h. The base class builds counting,
 * copying, randomizing and flag operations on visitor walks. The empty set answers with nothing.
 * The dense base runs each operation through Use on whichever store is current, the grid or the
 * one-by-one cells. Before touching the cells, Settle takes in any value left in NWeight's slot;
 * after weights may have been attached, GrowIfFull can replace the cells with a grid. Each walk
 * step gives the visitor its to node, from node, weight pointer and trainable bit, and then calls
 * Step.
 */
#include "NeuralNets/Connections.h"

#include <cassert>
#include <cmath>
#include <utility>

#include "NeuralNets/BasicNetwork.h"
#include "NeuralNets/IterateObj.h"
#include "NeuralNets/Layer.h"
#include "Portable/Random.h"

namespace {

// The mask passed to the store's Visit: FMaskExists when every existing weight is wanted, FMaskAll
// for any other value, so such values select as TrainableWeights does.
char WalkMask(Trainability sel) { return sel == AllWeights ? FMaskExists : FMaskAll; }

// Draws n values in order from Portable::RandomWeight; n == 0 gives an empty vector and draws
// nothing.
std::vector<double> Draw(long n, double min, double max) {
    std::vector<double> values(static_cast<std::size_t>(n));
    for (double& v : values) {
        v = Portable::RandomWeight(min, max);
    }
    return values;
}

// Where a walk of this set alone points the visitor: at the weight.
auto PlaceOwn(TIterateObj& visitor) {
    // The closure holds the visitor by reference, so it must not outlive the walk; the node
    // indexes are ignored because Walk has already set them.
    return [&visitor](long, long, double* w) { visitor.PrivSetWeight(w); };
}

// Where a walk of networks in step points the visitor: at this set's weight
// and at the other networks' weights of the same cell. Made once the
// visitor's layers are set.
auto PlaceInStep(TIterateObj2& visitor) {
    // The other network's set is read once, when the closure is made, so visitor.SetLayers must
    // run first. Each step then addresses that set's weight at the same (f, t).
    TBasicConnections* other = visitor.GetConnection2();
    return [&visitor, other](long f, long t, double* w) {
        visitor.PrivSetWeight1(w);
        visitor.PrivSetWeight2(other->NWeight(f, t));
    };
}

// As above, for a third network.
auto PlaceInStep(TIterateObj3& visitor) {
    TBasicConnections* other2 = visitor.GetConnection2();
    TBasicConnections* other3 = visitor.GetConnection3();
    return [&visitor, other2, other3](long f, long t, double* w) {
        visitor.PrivSetWeight1(w);
        visitor.PrivSetWeight2(other2->NWeight(f, t));
        visitor.PrivSetWeight3(other3->NWeight(f, t));
    };
}

}  // namespace

// ---------------------------------------------------------- TBasicConnections

TBasicConnections::TBasicConnections(TBasicNetwork* network, long from, long to)
    : network(network), fromLayer(from), toLayer(to) {}

TBasicConnections::~TBasicConnections() = default;

// Rebinds the set to an owner and a layer pair; each DeepClone uses it so the copy refers to the
// target network.
void TBasicConnections::InitConnections(TBasicNetwork* owner, long from, long to) {
    network = owner;
    fromLayer = from;
    toLayer = to;
}

// Sizes are read live from the network, so they follow neurons added to or removed from either
// layer.
long TBasicConnections::GetFromLayerSize() const { return network->GetLayer(fromLayer)->GetNumNeurons(); }

long TBasicConnections::GetToLayerSize() const { return network->GetLayer(toLayer)->GetNumNeurons(); }

bool TBasicConnections::Exists() const { return true; }

// The generic count costs one visitor step per selected weight; TConnectedConnections answers
// directly from its grid instead.
long TBasicConnections::GetNumWeights(Trainability sel) {
    TIterateObjGetNumWeights counter;
    IterateWeightsAll(counter, sel);
    return counter.GetCount();
}

// out must hold GetNumWeights(sel) values; the count returned is the number of steps the copier
// took.
long TBasicConnections::GetWeights(double* out, Trainability sel) {
    TIterateObjGetWeights copier(out);
    IterateWeightsAll(copier, sel);
    return copier.GetCount();
}

long TBasicConnections::SetWeights(const double* in, Trainability sel) {
    TIterateObjSetWeights copier(in);
    IterateWeightsAll(copier, sel);
    return copier.GetCount();
}

void TBasicConnections::Randomize(double min, double max) {
    TIterateObjRandomize randomizer(min, max);
    IterateWeightsAll(randomizer, TrainableWeights);
}

// Stops at the first null row and answers false; rows already written stay, and later entries are
// left as they were.
bool TBasicConnections::RowsTo(const double** rows, long count) const {
    for (long t = 0; t < count; ++t)
        if ((rows[t] = WeightsTo(t)) == nullptr) return false;
    return true;
}

// One to-node walk per to node, with a fresh summing visitor each time. Results are added, not
// stored, so several sets feeding the same layer accumulate into toValues.
void TBasicConnections::Aggregate(double* toValues) {
    const long toCount = GetToLayerSize();
    for (long t = 0; t < toCount; ++t) {
        TIterateObjAggregate sum;
        IterateWeightsToNode(sum, t, AllWeights);
        toValues[t] += sum.GetSum();
    }
}

// Without flags, every valid weight counts as trainable.
bool TBasicConnections::IsTrainable(long from, long to) const { return IsValid(from, to); }

// These four flag changes assert; without assertions they return having changed nothing.
void TBasicConnections::Prune(long, long) { assert(!"this connection set cannot prune"); }

void TBasicConnections::Attach(long, long) { assert(!"this connection set cannot attach"); }

void TBasicConnections::MakeTrainable(long, long) { assert(!"this connection set has no trainable flags"); }

void TBasicConnections::MakeUnTrainable(long, long) { assert(!"this connection set cannot freeze"); }

// A set without flags reports FMaskAll for every weight.
char TBasicConnections::ReturnFlags(long, long) const { return FMaskAll; }

// Only FMaskAll or FMaskExists pass the assertion; nothing is stored either way.
void TBasicConnections::SetFlags(long, long, char value) {
    assert(((value == FMaskAll) || (value == FMaskExists)) && "(val==FMaskAll) || (val==FMaskExists)");
    (void)value;
}

void TBasicConnections::AddNodeFrom(long, double, double, bool) { assert(!"this connection set cannot grow"); }

void TBasicConnections::AddNodeTo(long, double, double, bool) { assert(!"this connection set cannot grow"); }

// The buffer is sized by a count of all existing weights and then filled in the same walk order,
// which is the order SetAllFlags reads back.
std::vector<char> TBasicConnections::GetAllFlags() {
    std::vector<char> flags(static_cast<std::size_t>(GetNumWeights(AllWeights)));
    TIterateObjGetFlags collector(flags.data());
    IterateWeightsAll(collector, AllWeights);
    return flags;
}

void TBasicConnections::SetAllFlags(const char* flags) {
    TIterateObjSetFlags setter(flags);
    IterateWeightsAll(setter, AllWeights);
}

void TBasicConnections::SetAllUntrainable() {
    TIterateObjAllUntrainable freezer;
    IterateWeightsAll(freezer, AllWeights);
}

// ---------------------------------------------------------- TEmptyConnections

TEmptyConnections::TEmptyConnections(TBasicNetwork* network, long from, long to)
    : TBasicConnections(network, from, to) {}

// ConnectWith tests this to decide whether a cell's set is replaced.
bool TEmptyConnections::Exists() const { return false; }

long TEmptyConnections::GetNumWeights(Trainability) { return 0; }

long TEmptyConnections::GetWeights(double*, Trainability) { return 0; }

long TEmptyConnections::SetWeights(const double*, Trainability) { return 0; }

void TEmptyConnections::Randomize(double, double) {}

// Outside assertion builds, the pointer goes to a member that no other method reads.
double* TEmptyConnections::NWeight(long, long) {
    assert(!"an empty connection set has no weights");
    return &dummyWeight;
}

void TEmptyConnections::Aggregate(double*) {}

bool TEmptyConnections::IsValid(long, long) const { return false; }

void TEmptyConnections::IterateWeightsToNode(TIterateObj&, long, Trainability) {}

void TEmptyConnections::IterateWeightsFromNode(TIterateObj&, long, Trainability) {}

void TEmptyConnections::IterateWeightsAll(TIterateObj&, Trainability) {}

void TEmptyConnections::IterateWeightsAll(TIterateObj2&, TBasicNetwork*, Trainability) {}

void TEmptyConnections::IterateWeightsAll(TIterateObj3&, TBasicNetwork*, TBasicNetwork*, Trainability) {}

const char* TEmptyConnections::GetConnectionsNType() const { return "Empty"; }

// The copy is a fresh empty set for the same layer pair, owned by target.
std::unique_ptr<TBasicConnections> TEmptyConnections::DeepClone(TBasicNetwork* target) const {
    return std::make_unique<TEmptyConnections>(target, fromLayer, toLayer);
}

// Node changes have nothing to resize.
void TEmptyConnections::RemoveNodeFrom(long) {}

void TEmptyConnections::RemoveNodeTo(long) {}

void TEmptyConnections::AddNodeFrom(long, double, double, bool) {}

void TEmptyConnections::AddNodeTo(long, double, double, bool) {}

// ---------------------------------------------------------- TDenseConnections

namespace {

// Used in constructor initializers, before a base object exists, so it reads the network directly.
long LayerSize(TBasicNetwork* network, long layer) { return network->GetLayer(layer)->GetNumNeurons(); }

}  // namespace

TDenseConnections::TDenseConnections(TBasicNetwork* network, long from, long to, TStore store)
    : TBasicConnections(network, from, to), store(std::move(store)) {}

// The grid holds every weight, so it answers at once; the one-by-one path is kept out of line.
double* TDenseConnections::NWeight(long from, long to) {
    // The grid has a place for every weight.
    if (TWeightGrid* grid = std::get_if<TWeightGrid>(&store)) return grid->Find(from, to);
    return CellWeight(from, to);
}

// Settle runs first so that a value still in the slot is committed before the slot is pointed at a
// different weight. Example: writing 0.5 through NWeight(2, 3) of a pruned weight leaves slot =
// 0.5 aimed at (2, 3), and the next Settle writes 0.5 to that weight.
double* TDenseConnections::CellWeight(long from, long to) {
    Settle();
    if (double* w = In<TWeightCells>().Find(from, to)) return w;
    slotFrom = from;
    slotTo = to;
    return &slot;
}

// A const read cannot settle, so a pending slot value is reported for the weight it is aimed at;
// any other weight with no stored place reads 0.0.
double TDenseConnections::Weight(long from, long to) const {
    if (const double* w = Use([from, to](const auto& s) { return s.Find(from, to); })) return *w;
    // A pruned weight kept nowhere: what the slot holds if it stands for it.
    return from == slotFrom && to == slotTo ? slot : 0.0;
}

const double* TDenseConnections::WeightsTo(long to) const {
    // Weights kept one by one have no rows.
    const TWeightGrid* grid = std::get_if<TWeightGrid>(&store);
    return grid != nullptr ? grid->Row(to) : nullptr;
}

// Fills all count rows from the grid in one pass; with cells nothing is written.
bool TDenseConnections::RowsTo(const double** rows, long count) const {
    const TWeightGrid* grid = std::get_if<TWeightGrid>(&store);
    if (grid == nullptr) return false;
    for (long t = 0; t < count; ++t) rows[t] = grid->Row(t);
    return true;
}

char TDenseConnections::Flags(long from, long to) const {
    return Use([from, to](const auto& s) { return s.Flags(from, to); });
}

// Settle before the change keeps a pending slot value from overwriting the result later.
// GrowIfFull afterwards covers an Attach that fills the cells.
template <class Op>
void TDenseConnections::Change(long from, long to, Op change) {
    Settle();
    Use([from, to, change](auto& s) { s.Change(from, to, change); });
    GrowIfFull();
}

// The slot is cleared before the write so a later Settle finds +0.0 and does nothing. The op sets
// only the value, so the weight's flags stay as they were, for example still pruned.
void TDenseConnections::SettleSlot() {
    const double value = slot;
    slot = 0.0;
    Use([&](auto& s) { s.Change(slotFrom, slotTo, [value](double& w, char&) { w = value; }); });
}

// Growth waits while a walk is visiting, since replacing the store would invalidate the pointers
// the walk holds; Walk grows when it ends. Settle before conversion carries a pending slot value
// into the grid.
void TDenseConnections::GrowCells() {
    const TWeightCells& cells = In<TWeightCells>();
    if (cells.Visiting() || !cells.Full()) return;
    Settle();
    TWeightGrid grid = cells.ToGrid();
    store = std::move(grid);
}

// A span is to begin, to end, from begin, from end; rows are to nodes and cols are from nodes.
TWeightSpan TDenseConnections::Whole() const {
    return Use([](const auto& s) { return TWeightSpan{0, s.rows, 0, s.cols}; });
}

// Only weights whose flags pass FMaskTrainable are visited; the visit order fixes which draw each
// weight gets, so a seeded generator reproduces the weights.
void TDenseConnections::Randomize(double min, double max) {
    const TWeightSpan whole = Whole();
    Use([&](auto& s) {
        // With min == max nothing is drawn.
        if (min == max) {
            s.Visit(
                FMaskTrainable, whole, [min](long, long, double* w, char) { *w = min; }, [](long) {});
        } else {
            const auto draw = [min, max](long, long, double* w, char) { *w = Portable::RandomWeight(min, max); };
            s.Visit(FMaskTrainable, whole, draw, [](long) {});
        }
    });
}

// The sum runs across a to node's existing weights and is added when that node's row ends, then
// reset. Example: weights 0.5 and 1.0 from inputs 2.0 and 1.0 add 2.0.
void TDenseConnections::Aggregate(double* toValues) {
    const double* in = network->GetLayer(fromLayer)->ActivationData();
    double sum = 0.0;
    Use([&](auto& s) {
        s.Visit(
            FMaskExists, Whole(), [&](long f, long, double* w, char) { sum += *w * in[f]; },
            [&](long t) {
                // Every to node gets its sum, 0.0 when it has no weight.
                toValues[t] += sum;
                sum = 0.0;
            });
    });
}

bool TDenseConnections::IsValid(long from, long to) const { return (Flags(from, to) & FMaskExists) != 0; }

bool TDenseConnections::IsTrainable(long from, long to) const { return (Flags(from, to) & FMaskTrainable) != 0; }

char TDenseConnections::ReturnFlags(long from, long to) const { return Flags(from, to); }

// Each step sets to node, from node, weight and trainable bit before Step, so Step sees all four
// for the same weight.
template <class Visitor, class Place>
void TDenseConnections::Walk(Visitor& visitor, Trainability sel, const TWeightSpan& span, Place place) {
    const char mask = WalkMask(sel);
    Use([&](auto& s) {
        s.Visit(
            mask, span,
            [&](long f, long t, double* w, char flags) {
                visitor.PrivSetToNode(t);
                visitor.PrivSetFromNode(f);
                place(f, t, w);
                visitor.PrivSetTrainable((flags & FMaskTrainable) != 0);
                visitor.Step();
            },
            [](long) {});
    });
    // A visitor that attached weights may have filled the one-by-one form.
    GrowIfFull();
}

// The visitor gets its layers and this set before any step.
void TDenseConnections::WalkOwn(TIterateObj& visitor, Trainability sel, const TWeightSpan& span) {
    visitor.SetLayers(*network->GetLayer(fromLayer), *network->GetLayer(toLayer));
    visitor.PrivSetConnection(this);
    Walk(visitor, sel, span, PlaceOwn(visitor));
}

// The to node is set in advance so that a visitor sees it even when the row has no selected
// weight. Example: to = 3 with 4 from nodes walks span {3, 4, 0, 4}.
void TDenseConnections::IterateWeightsToNode(TIterateObj& visitor, long to, Trainability sel) {
    visitor.PrivSetToNode(to);  // even when no weight is walked
    const TWeightSpan whole = Whole();
    WalkOwn(visitor, sel, {to, to + 1, 0, whole.fromEnd});
}

void TDenseConnections::IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability sel) {
    visitor.PrivSetFromNode(from);
    const TWeightSpan whole = Whole();
    WalkOwn(visitor, sel, {0, whole.toEnd, from, from + 1});
}

void TDenseConnections::IterateWeightsAll(TIterateObj& visitor, Trainability sel) { WalkOwn(visitor, sel, Whole()); }

// SetLayers picks the second network's set for the same layer pair, and PlaceInStep is built only
// after that.
void TDenseConnections::IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) {
    visitor.SetLayers(network, second, fromLayer, toLayer);
    Walk(visitor, sel, Whole(), PlaceInStep(visitor));
}

void TDenseConnections::IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second, TBasicNetwork* third,
                                          Trainability sel) {
    visitor.SetLayers(network, second, third, fromLayer, toLayer);
    Walk(visitor, sel, Whole(), PlaceInStep(visitor));
}

// Settle comes before the erase because erasing shifts positions, which would leave the slot aimed
// at the wrong weight.
void TDenseConnections::RemoveNodeFrom(long position) {
    Settle();
    Use([&](auto& s) { s.Erase(NodeSide::From, position); });
}

void TDenseConnections::RemoveNodeTo(long position) {
    Settle();
    Use([&](auto& s) { s.Erase(NodeSide::To, position); });
}

void TDenseConnections::AddNodeFrom(long position, double min, double max, bool attached) {
    InsertNode(NodeSide::From, position, min, max, attached);
}

void TDenseConnections::AddNodeTo(long position, double min, double max, bool attached) {
    InsertNode(NodeSide::To, position, min, max, attached);
}

// The sizes are read before the insert, so count covers the existing nodes. Example: 3 from and 4
// to nodes; AddNodeTo draws 3 weights. Unattached weights get flags 0 and no draws. Only attached
// weights can fill the cells, so only then is growth checked.
void TDenseConnections::InsertNode(NodeSide side, long position, double min, double max, bool attached) {
    Settle();
    const TWeightSpan whole = Whole();
    // The new row holds a weight per from node, the new column one per to node.
    const long count = side == NodeSide::To ? whole.fromEnd : whole.toEnd;
    const std::vector<double> drawn = attached ? Draw(count, min, max) : std::vector<double>();
    Use([&](auto& s) { s.Insert(side, position, drawn, attached ? FMaskAll : char(0)); });
    if (attached) GrowIfFull();
}

// ------------------------------------------------------ TConnectedConnections

TConnectedConnections::TConnectedConnections(TBasicNetwork* network, long from, long to)
    : TDenseConnections(network, from, to,
                        TWeightGrid(LayerSize(network, to), LayerSize(network, from), TWeightGrid::Flagging::None)) {}

// sel is ignored: every grid cell counts, with no walk.
long TConnectedConnections::GetNumWeights(Trainability) { return static_cast<long>(Grid().Cells()); }

// From node outer, to node inner, which is not the walks' to-outer order. Example with 2 from and
// 3 to nodes: (0,0), (0,1), (0,2), (1,0), and so on. SetWeights reads in the same order.
long TConnectedConnections::GetWeights(double* out, Trainability) {
    const TWeightGrid& grid = Grid();
    for (long f = 0; f < grid.cols; ++f) {
        for (long t = 0; t < grid.rows; ++t) {
            *out++ = grid.weights[grid.Index(f, t)];
        }
    }
    return static_cast<long>(grid.Cells());
}

long TConnectedConnections::SetWeights(const double* in, Trainability) {
    TWeightGrid& grid = Grid();
    for (long f = 0; f < grid.cols; ++f) {
        for (long t = 0; t < grid.rows; ++t) {
            grid.weights[grid.Index(f, t)] = *in++;
        }
    }
    return static_cast<long>(grid.Cells());
}

// r1 to r3 are taken as r0 plus multiples of n, so the grid's rows must lie back to back. Example:
// 10 rows run as blocks at t = 0 and t = 4, then rows 8 and 9 singly.
void TConnectedConnections::Aggregate(double* toValues) {
    const TWeightGrid& grid = Grid();
    const long rows = grid.rows;
    const double* in = network->GetLayer(fromLayer)->ActivationData();
    const std::size_t n = static_cast<std::size_t>(grid.cols);
    long t = 0;
    // Four rows at a time for instruction-level parallelism; each row still
    // sums its terms in ascending from-node order, so results are unchanged.
    for (; t + 4 <= rows; t += 4) {
        const double* r0 = grid.Row(t);
        const double* r1 = r0 + n;
        const double* r2 = r1 + n;
        const double* r3 = r2 + n;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (std::size_t f = 0; f < n; ++f) {
            const double a = in[f];
            s0 += r0[f] * a;
            s1 += r1[f] * a;
            s2 += r2[f] * a;
            s3 += r3[f] * a;
        }
        toValues[t] += s0;
        toValues[t + 1] += s1;
        toValues[t + 2] += s2;
        toValues[t + 3] += s3;
    }
    for (; t < rows; ++t) {
        const double* r = grid.Row(t);
        double sum = 0.0;
        for (std::size_t f = 0; f < n; ++f) {
            sum += r[f] * in[f];
        }
        toValues[t] += sum;
    }
}

// Every weight of a fully connected set already exists and is trainable, so these change nothing.
void TConnectedConnections::Attach(long, long) {}

void TConnectedConnections::MakeTrainable(long, long) {}

const char* TConnectedConnections::GetConnectionsNType() const { return "FullyConnected"; }

// The copy constructor copies the grid and its weights; InitConnections then binds the copy to
// target.
std::unique_ptr<TBasicConnections> TConnectedConnections::DeepClone(TBasicNetwork* target) const {
    std::unique_ptr<TConnectedConnections> clone(new TConnectedConnections(*this));
    clone->InitConnections(target, fromLayer, toLayer);
    return clone;
}

// true is forwarded even without assertions, so the new weights are always drawn and attached.
void TConnectedConnections::AddNodeFrom(long position, double min, double max, bool attached) {
    assert(attached && "attached");
    (void)attached;
    TDenseConnections::AddNodeFrom(position, min, max, true);
}

void TConnectedConnections::AddNodeTo(long position, double min, double max, bool attached) {
    assert(attached && "attached");
    (void)attached;
    TDenseConnections::AddNodeTo(position, min, max, true);
}

// --------------------------------------------------------- TPrunedConnections

TPrunedConnections::TPrunedConnections(TBasicNetwork* network, long from, long to)
    : TPrunedConnections(
          network, from, to,
          TWeightGrid(LayerSize(network, to), LayerSize(network, from), TWeightGrid::Flagging::PerWeight, FMaskAll)) {}

TPrunedConnections::TPrunedConnections(TBasicNetwork* network, long from, long to, TStore store)
    : TDenseConnections(network, from, to, std::move(store)) {}

// Starts with nothing kept, every weight pruned; attaching through Change grows it into a grid
// once GrowIfFull finds the cells full.
std::unique_ptr<TPrunedConnections> TPrunedConnections::Unattached(TBasicNetwork* network, long from, long to) {
    return std::unique_ptr<TPrunedConnections>(
        new TPrunedConnections(network, from, to, TWeightCells(LayerSize(network, to), LayerSize(network, from))));
}

// A pruned weight reads 0.0 and has no flags set.
void TPrunedConnections::Prune(long from, long to) {
    Change(from, to, [](double& w, char& flags) {
        w = 0.0;
        flags = 0;
    });
}

// Only a weight without the exists bit is reset to 0.0 with FMaskAll; an attached weight keeps its
// value and its trainable bit.
void TPrunedConnections::Attach(long from, long to) {
    Change(from, to, [](double& w, char& flags) {
        if ((flags & FMaskExists) == 0) {
            w = 0.0;
            flags = FMaskAll;
        }
    });
}

// A pruned weight cannot become trainable; the bit is set only where the exists bit is.
void TPrunedConnections::MakeTrainable(long from, long to) {
    Change(from, to, [](double&, char& flags) {
        if ((flags & FMaskExists) != 0) flags = static_cast<char>(flags | FMaskTrainable);
    });
}

// Clears the trainable bit whether or not the weight exists.
void TPrunedConnections::MakeUnTrainable(long from, long to) {
    Change(from, to, [](double&, char& flags) { flags = static_cast<char>(flags & ~FMaskTrainable); });
}

const char* TPrunedConnections::GetConnectionsNType() const { return "Pruneable"; }

// Stores value as given, without checking it.
void TPrunedConnections::SetFlags(long from, long to, char value) {
    Change(from, to, [value](double&, char& flags) { flags = value; });
}

// The copy keeps the store's form, cells or grid, and also copies the slot with any value still
// waiting in it.
std::unique_ptr<TBasicConnections> TPrunedConnections::DeepClone(TBasicNetwork* target) const {
    std::unique_ptr<TPrunedConnections> clone(new TPrunedConnections(*this));
    clone->InitConnections(target, fromLayer, toLayer);
    return clone;
}
