#include "NeuralNets/Connections.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <iterator>

#include "NeuralNets/BasicNetwork.h"
#include "NeuralNets/IterateObj.h"
#include "NeuralNets/Layer.h"
#include "Portable/Random.h"

namespace {

char WalkMask(Trainability sel) {
    return sel == AllWeights ? FMaskExists : FMaskAll;
}

std::vector<double> Draw(long n, double min, double max) {
    std::vector<double> values(static_cast<std::size_t>(n));
    for (double& v : values) {
        v = Portable::RandomWeight(min, max);
    }
    return values;
}

// Where a walk of this set alone points the visitor: at the weight.
auto PlaceOwn(TIterateObj& visitor) {
    return [&visitor](long, long, double* w) { visitor.PrivSetWeight(w); };
}

// Where a walk of networks in step points the visitor: at this set's weight
// and at the other networks' weights of the same cell. Made once the
// visitor's layers are set.
auto PlaceInStep(TIterateObj2& visitor) {
    TBasicConnections* other = visitor.GetConnection2();
    return [&visitor, other](long f, long t, double* w) {
        visitor.PrivSetWeight1(w);
        visitor.PrivSetWeight2(other->NWeight(f, t));
    };
}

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

void TBasicConnections::InitConnections(TBasicNetwork* owner, long from, long to) {
    network = owner;
    fromLayer = from;
    toLayer = to;
}

long TBasicConnections::GetFromLayerSize() const {
    return network->GetLayer(fromLayer)->GetNumNeurons();
}

long TBasicConnections::GetToLayerSize() const {
    return network->GetLayer(toLayer)->GetNumNeurons();
}

bool TBasicConnections::Exists() const {
    return true;
}

long TBasicConnections::GetNumWeights(Trainability sel) {
    TIterateObjGetNumWeights counter;
    IterateWeightsAll(counter, sel);
    return counter.GetCount();
}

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

void TBasicConnections::Aggregate(double* toValues) {
    const long toCount = GetToLayerSize();
    for (long t = 0; t < toCount; ++t) {
        TIterateObjAggregate sum;
        IterateWeightsToNode(sum, t, AllWeights);
        toValues[t] += sum.GetSum();
    }
}

bool TBasicConnections::IsTrainable(long from, long to) const {
    return IsValid(from, to);
}

void TBasicConnections::Prune(long, long) {
    assert(!"this connection set cannot prune");
}

void TBasicConnections::Attach(long, long) {
    assert(!"this connection set cannot attach");
}

void TBasicConnections::MakeTrainable(long, long) {
    assert(!"this connection set has no trainable flags");
}

void TBasicConnections::MakeUnTrainable(long, long) {
    assert(!"this connection set cannot freeze");
}

char TBasicConnections::ReturnFlags(long, long) const {
    return FMaskAll;
}

void TBasicConnections::SetFlags(long, long, char value) {
    assert(((value == FMaskAll) || (value == FMaskExists)) &&
           "(val==FMaskAll) || (val==FMaskExists)");
    (void)value;
}

void TBasicConnections::AddNodeFrom(long, double, double, bool) {
    assert(!"this connection set cannot grow");
}

void TBasicConnections::AddNodeTo(long, double, double, bool) {
    assert(!"this connection set cannot grow");
}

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

bool TEmptyConnections::Exists() const {
    return false;
}

long TEmptyConnections::GetNumWeights(Trainability) {
    return 0;
}

long TEmptyConnections::GetWeights(double*, Trainability) {
    return 0;
}

long TEmptyConnections::SetWeights(const double*, Trainability) {
    return 0;
}

void TEmptyConnections::Randomize(double, double) {}

double* TEmptyConnections::NWeight(long, long) {
    assert(!"an empty connection set has no weights");
    return &dummyWeight;
}

void TEmptyConnections::Aggregate(double*) {}

bool TEmptyConnections::IsValid(long, long) const {
    return false;
}

void TEmptyConnections::IterateWeightsToNode(TIterateObj&, long, Trainability) {}

void TEmptyConnections::IterateWeightsFromNode(TIterateObj&, long, Trainability) {}

void TEmptyConnections::IterateWeightsAll(TIterateObj&, Trainability) {}

void TEmptyConnections::IterateWeightsAll(TIterateObj2&, TBasicNetwork*, Trainability) {}

void TEmptyConnections::IterateWeightsAll(TIterateObj3&, TBasicNetwork*, TBasicNetwork*,
                                          Trainability) {}

const char* TEmptyConnections::GetConnectionsNType() const {
    return "Empty";
}

std::unique_ptr<TBasicConnections> TEmptyConnections::DeepClone(TBasicNetwork* target) const {
    return std::make_unique<TEmptyConnections>(target, fromLayer, toLayer);
}

void TEmptyConnections::RemoveNodeFrom(long) {}

void TEmptyConnections::RemoveNodeTo(long) {}

void TEmptyConnections::AddNodeFrom(long, double, double, bool) {}

void TEmptyConnections::AddNodeTo(long, double, double, bool) {}

// ---------------------------------------------------------- TDenseConnections

TDenseConnections::TDenseConnections(TBasicNetwork* network, long from, long to)
    : TBasicConnections(network, from, to), rows(GetToLayerSize()), cols(GetFromLayerSize()) {
    weights.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0);
}

TDenseConnections::TDenseConnections(TBasicNetwork* network, long from, long to, NoGrid)
    : TBasicConnections(network, from, to), rows(GetToLayerSize()), cols(GetFromLayerSize()) {}

template <class Visitor, class Place>
void TDenseConnections::Walk(Visitor& visitor, Trainability sel, long toBegin, long toEnd,
                             long fromBegin, long fromEnd, Place place) {
    const char mask = WalkMask(sel);
    for (long t = toBegin; t < toEnd; ++t) {
        for (long f = fromBegin; f < fromEnd; ++f) {
            const std::size_t i = Index(f, t);
            if (Selected(i, mask)) {
                visitor.PrivSetToNode(t);
                visitor.PrivSetFromNode(f);
                place(f, t, &weights[i]);
                visitor.PrivSetTrainable(TrainableAt(i));
                visitor.Step();
            }
        }
    }
}

void TDenseConnections::WalkOwn(TIterateObj& visitor, Trainability sel, long toBegin, long toEnd,
                                long fromBegin, long fromEnd) {
    StartOwnWalk(visitor);
    Walk(visitor, sel, toBegin, toEnd, fromBegin, fromEnd, PlaceOwn(visitor));
}

void TDenseConnections::StartOwnWalk(TIterateObj& visitor) {
    visitor.SetLayers(*network->GetLayer(fromLayer), *network->GetLayer(toLayer));
    visitor.PrivSetConnection(this);
}

void TDenseConnections::IterateWeightsToNode(TIterateObj& visitor, long to, Trainability sel) {
    visitor.PrivSetToNode(to);  // even when no weight is walked
    WalkOwn(visitor, sel, to, to + 1, 0, cols);
}

void TDenseConnections::IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability sel) {
    visitor.PrivSetFromNode(from);
    WalkOwn(visitor, sel, 0, rows, from, from + 1);
}

void TDenseConnections::IterateWeightsAll(TIterateObj& visitor, Trainability sel) {
    WalkOwn(visitor, sel, 0, rows, 0, cols);
}

void TDenseConnections::IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second,
                                          Trainability sel) {
    visitor.SetLayers(network, second, fromLayer, toLayer);
    Walk(visitor, sel, 0, rows, 0, cols, PlaceInStep(visitor));
}

void TDenseConnections::IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second,
                                          TBasicNetwork* third, Trainability sel) {
    visitor.SetLayers(network, second, third, fromLayer, toLayer);
    Walk(visitor, sel, 0, rows, 0, cols, PlaceInStep(visitor));
}

template <class T>
void TDenseConnections::InsertColumn(std::vector<T>& v, long p, const std::vector<T>& column) const {
    // Widen every row by one in a single backward pass: an element only ever
    // moves to a higher index, so nothing is overwritten before it is read.
    const std::size_t oldCols = static_cast<std::size_t>(cols);
    const std::size_t newCols = oldCols + 1;
    const std::size_t pos = static_cast<std::size_t>(p);
    v.resize(static_cast<std::size_t>(rows) * newCols);
    for (std::size_t t = static_cast<std::size_t>(rows); t-- > 0;) {
        for (std::size_t f = oldCols; f-- > pos;) {
            v[t * newCols + f + 1] = v[t * oldCols + f];
        }
        v[t * newCols + pos] = column[t];
        for (std::size_t f = pos; f-- > 0;) {
            v[t * newCols + f] = v[t * oldCols + f];
        }
    }
}

template <class T>
void TDenseConnections::InsertRow(std::vector<T>& v, long p, const std::vector<T>& row) const {
    v.insert(v.begin() + p * cols, row.begin(), row.end());
}

template <class T>
void TDenseConnections::EraseColumn(std::vector<T>& v, long p) const {
    const std::size_t oldCols = static_cast<std::size_t>(cols);
    const std::size_t pos = static_cast<std::size_t>(p);
    std::size_t w = 0;
    for (std::size_t t = 0; t < static_cast<std::size_t>(rows); ++t) {
        for (std::size_t f = 0; f < oldCols; ++f) {
            if (f != pos) {
                v[w++] = v[t * oldCols + f];
            }
        }
    }
    v.resize(w);
}

template <class T>
void TDenseConnections::EraseRow(std::vector<T>& v, long p) const {
    v.erase(v.begin() + p * cols, v.begin() + (p + 1) * cols);
}

// ------------------------------------------------------ TConnectedConnections

TConnectedConnections::TConnectedConnections(TBasicNetwork* network, long from, long to)
    : TDenseConnections(network, from, to) {}

long TConnectedConnections::GetNumWeights(Trainability) {
    return rows * cols;
}

long TConnectedConnections::GetWeights(double* out, Trainability) {
    for (long f = 0; f < cols; ++f) {
        for (long t = 0; t < rows; ++t) {
            *out++ = weights[Index(f, t)];
        }
    }
    return rows * cols;
}

long TConnectedConnections::SetWeights(const double* in, Trainability) {
    for (long f = 0; f < cols; ++f) {
        for (long t = 0; t < rows; ++t) {
            weights[Index(f, t)] = *in++;
        }
    }
    return rows * cols;
}

void TConnectedConnections::Randomize(double min, double max) {
    if (min == max) {
        std::fill(weights.begin(), weights.end(), min);
        return;
    }
    for (double& w : weights) {
        w = Portable::RandomWeight(min, max);
    }
}

void TConnectedConnections::Aggregate(double* toValues) {
    const double* in = network->GetLayer(fromLayer)->ActivationData();
    const std::size_t n = static_cast<std::size_t>(cols);
    long t = 0;
    // Four rows at a time for instruction-level parallelism; each row still
    // sums its terms in ascending from-node order, so results are unchanged.
    for (; t + 4 <= rows; t += 4) {
        const double* r0 = Row(t);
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
        const double* r = Row(t);
        double sum = 0.0;
        for (std::size_t f = 0; f < n; ++f) {
            sum += r[f] * in[f];
        }
        toValues[t] += sum;
    }
}

bool TConnectedConnections::IsValid(long, long) const {
    return true;
}

void TConnectedConnections::Attach(long, long) {}

void TConnectedConnections::MakeTrainable(long, long) {}

const char* TConnectedConnections::GetConnectionsNType() const {
    return "FullyConnected";
}

std::unique_ptr<TBasicConnections> TConnectedConnections::DeepClone(TBasicNetwork* target) const {
    std::unique_ptr<TConnectedConnections> clone(new TConnectedConnections(*this));
    clone->InitConnections(target, fromLayer, toLayer);
    return clone;
}

void TConnectedConnections::RemoveNodeFrom(long position) {
    EraseColumn(weights, position);
    --cols;
}

void TConnectedConnections::RemoveNodeTo(long position) {
    EraseRow(weights, position);
    --rows;
}

void TConnectedConnections::AddNodeFrom(long position, double min, double max, bool attached) {
    assert(attached && "attached");
    (void)attached;
    InsertColumn(weights, position, Draw(rows, min, max));
    ++cols;
}

void TConnectedConnections::AddNodeTo(long position, double min, double max, bool attached) {
    assert(attached && "attached");
    (void)attached;
    InsertRow(weights, position, Draw(cols, min, max));
    ++rows;
}

// --------------------------------------------------------- TPrunedConnections

TPrunedConnections::TPrunedConnections(TBasicNetwork* network, long from, long to)
    : TDenseConnections(network, from, to), masks(weights.size(), FMaskAll) {}

TPrunedConnections::TPrunedConnections(TBasicNetwork* network, long from, long to, NoGrid)
    : TDenseConnections(network, from, to, NoGrid{}), sparse(true) {}

std::unique_ptr<TPrunedConnections> TPrunedConnections::Unattached(TBasicNetwork* network, long from, long to) {
    return std::unique_ptr<TPrunedConnections>(new TPrunedConnections(network, from, to, NoGrid{}));
}

void TPrunedConnections::GrowIfFull(std::size_t more, std::size_t futureCells) {
    if (!sparse || (cells.size() + more) * 16 < futureCells) return;
    // A visitor may hold a pointer into the kept weights until its walk ends.
    if (walking > 0) {
        growDue = true;
        return;
    }
    MakeGrid();
}

void TPrunedConnections::MakeGrid() {
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    std::vector<double> grid(n, 0.0);
    std::vector<char> flags(n, char(0));
    for (const auto& [key, cell] : cells) {
        const std::size_t i = Index(key.second, key.first);
        grid[i] = cell.weight;
        flags[i] = cell.flags;
    }
    weights.swap(grid);
    masks.swap(flags);
    Cells().swap(cells);
    sparse = false;
    growDue = false;
}

void TPrunedConnections::Tidy(Cells::iterator it) {
    const Cell& cell = it->second;
    if (cell.flags == 0 && cell.weight == 0.0 && !std::signbit(cell.weight)) cells.erase(it);
}

void TPrunedConnections::ShiftKeys(bool toAxis, long p, long by) {
    std::vector<Cells::node_type> moved;
    auto it = toAxis ? cells.lower_bound(Key(p, LONG_MIN)) : cells.begin();
    while (it != cells.end()) {
        const long k = toAxis ? it->first.first : it->first.second;
        if (k >= p) {
            moved.push_back(cells.extract(it++));
        } else {
            ++it;
        }
    }
    // The moved keys cannot meet the others: those stay below p, these go to
    // p + by or above, and by is +1, or -1 after p - 1 was emptied.
    for (Cells::node_type& node : moved) {
        (toAxis ? node.key().first : node.key().second) += by;
        cells.insert(std::move(node));
    }
}

template <class Visitor, class Place>
void TPrunedConnections::SparseWalk(Visitor& visitor, Trainability sel, long toBegin, long toEnd, long fromBegin,
                                    long fromEnd, Place place) {
    const char mask = WalkMask(sel);
    struct Guard {
        int& n;
        ~Guard() { --n; }
    } guard{++walking};
    // Each step looks the next weight up afresh, so a visitor may prune,
    // attach or re-flag weights as it goes, as it may in the grid.
    Key key(toBegin, fromBegin);
    for (;;) {
        const auto it = cells.lower_bound(key);
        if (it == cells.end() || it->first.first >= toEnd) break;
        const long t = it->first.first;
        const long f = it->first.second;
        if (f < fromBegin) {
            key = Key(t, fromBegin);
            continue;
        }
        if (f >= fromEnd) {
            key = Key(t + 1, fromBegin);
            continue;
        }
        key = Key(t, f + 1);
        Cell& cell = it->second;
        if ((cell.flags & mask) != mask) continue;
        visitor.PrivSetToNode(t);
        visitor.PrivSetFromNode(f);
        place(f, t, &cell.weight);
        visitor.PrivSetTrainable((cell.flags & FMaskTrainable) != 0);
        visitor.Step();
    }
    if (walking == 1 && growDue) MakeGrid();
}

void TPrunedConnections::SparseWalkOwn(TIterateObj& visitor, Trainability sel, long toBegin, long toEnd,
                                       long fromBegin, long fromEnd) {
    StartOwnWalk(visitor);
    SparseWalk(visitor, sel, toBegin, toEnd, fromBegin, fromEnd, PlaceOwn(visitor));
}

double* TPrunedConnections::NWeight(long from, long to) {
    if (!sparse) return TDenseConnections::NWeight(from, to);
    const auto it = cells.find(Key(to, from));
    if (it != cells.end()) return &it->second.weight;
    scratch = 0.0;
    return &scratch;
}

double TPrunedConnections::Weight(long from, long to) const {
    if (!sparse) return TDenseConnections::Weight(from, to);
    const auto it = cells.find(Key(to, from));
    return it == cells.end() ? 0.0 : it->second.weight;
}

const double* TPrunedConnections::WeightsTo(long to) const {
    return sparse ? nullptr : Row(to);
}

void TPrunedConnections::IterateWeightsToNode(TIterateObj& visitor, long to, Trainability sel) {
    if (!sparse) return TDenseConnections::IterateWeightsToNode(visitor, to, sel);
    visitor.PrivSetToNode(to);  // even when no weight is walked
    SparseWalkOwn(visitor, sel, to, to + 1, 0, cols);
}

void TPrunedConnections::IterateWeightsFromNode(TIterateObj& visitor, long from, Trainability sel) {
    if (!sparse) return TDenseConnections::IterateWeightsFromNode(visitor, from, sel);
    visitor.PrivSetFromNode(from);
    SparseWalkOwn(visitor, sel, 0, rows, from, from + 1);
}

void TPrunedConnections::IterateWeightsAll(TIterateObj& visitor, Trainability sel) {
    if (!sparse) return TDenseConnections::IterateWeightsAll(visitor, sel);
    SparseWalkOwn(visitor, sel, 0, rows, 0, cols);
}

void TPrunedConnections::IterateWeightsAll(TIterateObj2& visitor, TBasicNetwork* second, Trainability sel) {
    if (!sparse) return TDenseConnections::IterateWeightsAll(visitor, second, sel);
    visitor.SetLayers(network, second, fromLayer, toLayer);
    SparseWalk(visitor, sel, 0, rows, 0, cols, PlaceInStep(visitor));
}

void TPrunedConnections::IterateWeightsAll(TIterateObj3& visitor, TBasicNetwork* second, TBasicNetwork* third,
                                           Trainability sel) {
    if (!sparse) return TDenseConnections::IterateWeightsAll(visitor, second, third, sel);
    visitor.SetLayers(network, second, third, fromLayer, toLayer);
    SparseWalk(visitor, sel, 0, rows, 0, cols, PlaceInStep(visitor));
}

void TPrunedConnections::Randomize(double min, double max) {
    const bool same = min == max;
    if (sparse) {
        // Key order is the grid's index order: the same draws for the same weights.
        for (auto& entry : cells) {
            Cell& cell = entry.second;
            if ((cell.flags & FMaskTrainable) != 0) cell.weight = same ? min : Portable::RandomWeight(min, max);
        }
        return;
    }
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if ((masks[i] & FMaskTrainable) != 0) {
            weights[i] = same ? min : Portable::RandomWeight(min, max);
        }
    }
}

void TPrunedConnections::Aggregate(double* toValues) {
    const double* in = network->GetLayer(fromLayer)->ActivationData();
    if (sparse) {
        // Every to node gets its sum, 0.0 when it has no weight, as in the grid.
        auto it = cells.begin();
        for (long t = 0; t < rows; ++t) {
            double sum = 0.0;
            for (; it != cells.end() && it->first.first == t; ++it) {
                if ((it->second.flags & FMaskExists) != 0) sum += it->second.weight * in[it->first.second];
            }
            toValues[t] += sum;
        }
        return;
    }
    const std::size_t n = static_cast<std::size_t>(cols);
    for (long t = 0; t < rows; ++t) {
        const double* r = Row(t);
        const char* m = masks.data() + static_cast<std::size_t>(t) * n;
        double sum = 0.0;
        for (std::size_t f = 0; f < n; ++f) {
            if ((m[f] & FMaskExists) != 0) {
                sum += r[f] * in[f];
            }
        }
        toValues[t] += sum;
    }
}

char TPrunedConnections::Flags(long from, long to) const {
    if (sparse) {
        const auto it = cells.find(Key(to, from));
        return it == cells.end() ? char(0) : it->second.flags;
    }
    return masks[Index(from, to)];
}

bool TPrunedConnections::IsValid(long from, long to) const {
    return (Flags(from, to) & FMaskExists) != 0;
}

bool TPrunedConnections::IsTrainable(long from, long to) const {
    return (Flags(from, to) & FMaskTrainable) != 0;
}

void TPrunedConnections::Prune(long from, long to) {
    if (sparse) {
        cells.erase(Key(to, from));
        return;
    }
    const std::size_t i = Index(from, to);
    masks[i] = 0;
    weights[i] = 0.0;
}

void TPrunedConnections::Attach(long from, long to) {
    if (sparse) {
        Cell& cell = cells.try_emplace(Key(to, from), Cell{0.0, 0}).first->second;
        if ((cell.flags & FMaskExists) == 0) cell = Cell{0.0, FMaskAll};
        GrowIfFull(0, static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
        return;
    }
    const std::size_t i = Index(from, to);
    if ((masks[i] & FMaskExists) == 0) {
        masks[i] = FMaskAll;
        weights[i] = 0.0;
    }
}

void TPrunedConnections::MakeTrainable(long from, long to) {
    if (sparse) {
        const auto it = cells.find(Key(to, from));
        if (it != cells.end() && (it->second.flags & FMaskExists) != 0) it->second.flags |= FMaskTrainable;
        return;
    }
    const std::size_t i = Index(from, to);
    if ((masks[i] & FMaskExists) != 0) {
        masks[i] = static_cast<char>(masks[i] | FMaskTrainable);
    }
}

void TPrunedConnections::MakeUnTrainable(long from, long to) {
    if (sparse) {
        const auto it = cells.find(Key(to, from));
        if (it != cells.end()) {
            it->second.flags = static_cast<char>(it->second.flags & ~FMaskTrainable);
            Tidy(it);
        }
        return;
    }
    const std::size_t i = Index(from, to);
    masks[i] = static_cast<char>(masks[i] & ~FMaskTrainable);
}

const char* TPrunedConnections::GetConnectionsNType() const {
    return "Pruneable";
}

char TPrunedConnections::ReturnFlags(long from, long to) const {
    return Flags(from, to);
}

void TPrunedConnections::SetFlags(long from, long to, char value) {
    if (sparse) {
        if (value == 0) {
            const auto it = cells.find(Key(to, from));
            if (it == cells.end()) return;
            it->second.flags = 0;
            Tidy(it);
            return;
        }
        cells.try_emplace(Key(to, from), Cell{0.0, 0}).first->second.flags = value;
        GrowIfFull(0, static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
        return;
    }
    masks[Index(from, to)] = value;
}

std::unique_ptr<TBasicConnections> TPrunedConnections::DeepClone(TBasicNetwork* target) const {
    std::unique_ptr<TPrunedConnections> clone(new TPrunedConnections(*this));
    clone->InitConnections(target, fromLayer, toLayer);
    clone->walking = 0;
    clone->growDue = false;
    return clone;
}

void TPrunedConnections::RemoveNodeFrom(long position) {
    if (sparse) {
        for (auto it = cells.begin(); it != cells.end();) {
            it = it->first.second == position ? cells.erase(it) : std::next(it);
        }
        ShiftKeys(false, position + 1, -1);
        --cols;
        return;
    }
    EraseColumn(weights, position);
    EraseColumn(masks, position);
    --cols;
}

void TPrunedConnections::RemoveNodeTo(long position) {
    if (sparse) {
        cells.erase(cells.lower_bound(Key(position, LONG_MIN)), cells.lower_bound(Key(position + 1, LONG_MIN)));
        ShiftKeys(true, position + 1, -1);
        --rows;
        return;
    }
    EraseRow(weights, position);
    EraseRow(masks, position);
    --rows;
}

void TPrunedConnections::AddNodeFrom(long position, double min, double max, bool attached) {
    if (attached) {
        GrowIfFull(static_cast<std::size_t>(rows),
                   static_cast<std::size_t>(rows) * (static_cast<std::size_t>(cols) + 1));
    }
    if (sparse) {
        const std::vector<double> drawn = attached ? Draw(rows, min, max) : std::vector<double>();
        ShiftKeys(false, position, 1);
        for (std::size_t t = 0; t < drawn.size(); ++t) {
            cells.emplace(Key(static_cast<long>(t), position), Cell{drawn[t], FMaskAll});
        }
        ++cols;
        return;
    }
    if (attached) {
        InsertColumn(weights, position, Draw(rows, min, max));
        InsertColumn(masks, position, std::vector<char>(static_cast<std::size_t>(rows), FMaskAll));
    } else {
        InsertColumn(weights, position, std::vector<double>(static_cast<std::size_t>(rows), 0.0));
        InsertColumn(masks, position, std::vector<char>(static_cast<std::size_t>(rows), char(0)));
    }
    ++cols;
}

void TPrunedConnections::AddNodeTo(long position, double min, double max, bool attached) {
    if (attached) {
        GrowIfFull(static_cast<std::size_t>(cols),
                   (static_cast<std::size_t>(rows) + 1) * static_cast<std::size_t>(cols));
    }
    if (sparse) {
        const std::vector<double> drawn = attached ? Draw(cols, min, max) : std::vector<double>();
        ShiftKeys(true, position, 1);
        for (std::size_t f = 0; f < drawn.size(); ++f) {
            cells.emplace(Key(position, static_cast<long>(f)), Cell{drawn[f], FMaskAll});
        }
        ++rows;
        return;
    }
    if (attached) {
        InsertRow(weights, position, Draw(cols, min, max));
        InsertRow(masks, position, std::vector<char>(static_cast<std::size_t>(cols), FMaskAll));
    } else {
        InsertRow(weights, position, std::vector<double>(static_cast<std::size_t>(cols), 0.0));
        InsertRow(masks, position, std::vector<char>(static_cast<std::size_t>(cols), char(0)));
    }
    ++rows;
}
