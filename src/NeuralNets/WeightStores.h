// Where a set with a weight for every (from node, to node) pair keeps its
// weights and flags: in a grid, or one by one. Both stores answer the same
// small set of operations alike, so a set's operations are written once over
// either; a pruneable set moves from the one-by-one form to the grid once its
// kept weights fill a sixteenth of the grid, never while a walk is on.
#ifndef NEURALNETS_WEIGHTSTORES_H
#define NEURALNETS_WEIGHTSTORES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

// Weight flags of a pruneable set. A pruned weight has flags 0 and value 0.0.
constexpr char FMaskExists = 1;     // the weight exists
constexpr char FMaskTrainable = 2;  // training and randomising may change it
constexpr char FMaskAll = 3;

// Which layer of a set a node lies in: the one its weights come from, or the
// one they lead to.
enum class NodeSide { From, To };

// The to nodes [toBegin, toEnd) and from nodes [fromBegin, fromEnd) a visit covers.
struct TWeightSpan {
    long toBegin;
    long toEnd;
    long fromBegin;
    long fromEnd;
};

// The shape of a store: one row of from-node weights per to node.
struct TWeightShape {
    long rows = 0;  // to nodes
    long cols = 0;  // from nodes

    std::size_t Cells() const { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols); }
    std::size_t Index(long from, long to) const {
        return static_cast<std::size_t>(to) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(from);
    }
};

// What every store offers (f is the from node, t the to node):
//   Flags(f, t)                  the weight's flags
//   Find(f, t)                   where the weight is kept, or null if it is not
//   Change(f, t, change)         change(weight, flags) on a copy of the weight,
//                                kept as it comes out
//   Visit(mask, span, fn, end)   fn(f, t, weight*, flags) for every weight of
//                                span whose flags hold all of mask, to nodes
//                                outer; end(t) after each to node. A weight's
//                                place and flags are read as the visit reaches
//                                it, so fn may change weights as it goes
//   Insert(side, p, values, flags), Erase(side, p)
//                                a new row (To) or column (From) at p, each
//                                weight the next of values (0.0 when values is
//                                empty) with the given flags; dropping row or
//                                column p

// Every weight in place: weight (f, t) at t * cols + f. A grid without flags
// (a fully connected set) holds only weights, each counting as FMaskAll.
class TWeightGrid : public TWeightShape {
public:
    // Whether each weight has flags of its own, all `flags` to begin with.
    enum class Flagging { None, PerWeight };
    TWeightGrid(long rows, long cols, Flagging flagging, char flags = FMaskAll);

    char Flags(long from, long to) const { return flagged ? masks[Index(from, to)] : FMaskAll; }
    double* Find(long from, long to) { return &weights[Index(from, to)]; }
    const double* Find(long from, long to) const { return &weights[Index(from, to)]; }
    // The weights into to node t side by side.
    double* Row(long to) { return weights.data() + Index(0, to); }
    const double* Row(long to) const { return weights.data() + Index(0, to); }

    template <class Op>
    void Change(long from, long to, Op change) {
        const std::size_t i = Index(from, to);
        char f = flagged ? masks[i] : FMaskAll;
        change(weights[i], f);
        if (flagged) masks[i] = f;
    }

    template <class Fn, class EndRow>
    void Visit(char mask, const TWeightSpan& span, Fn&& fn, EndRow&& end) {
        for (long t = span.toBegin; t < span.toEnd; ++t) {
            double* row = Row(t);
            const char* rowFlags = flagged ? masks.data() + Index(0, t) : nullptr;
            for (long f = span.fromBegin; f < span.fromEnd; ++f) {
                const char flags = rowFlags != nullptr ? rowFlags[f] : FMaskAll;
                if ((flags & mask) == mask) fn(f, t, row + f, flags);
            }
            end(t);
        }
    }

    void Insert(NodeSide side, long p, const std::vector<double>& values, char flags);
    void Erase(NodeSide side, long p);

    std::vector<double> weights;
    std::vector<char> masks;  // same shape as weights, when flagged

private:
    // Reshaping in one pass over the block, in the shape it has now.
    template <class T>
    void InsertColumn(std::vector<T>& v, long p, const std::vector<T>& column) const;
    template <class T>
    void InsertRow(std::vector<T>& v, long p, const std::vector<T>& row) const;
    template <class T>
    void EraseColumn(std::vector<T>& v, long p) const;
    template <class T>
    void EraseRow(std::vector<T>& v, long p) const;

    bool flagged;
};

// Only the weights that differ from a pruned one (0.0, no flags), keyed by
// (to, from), the walking order: a large set with few attached weights costs
// memory in proportion to those.
class TWeightCells : public TWeightShape {
public:
    TWeightCells(long rows, long cols);       // every weight pruned
    TWeightCells(const TWeightCells& other);  // a copy is not being visited
    TWeightCells& operator=(const TWeightCells&) = delete;

    char Flags(long from, long to) const {
        const auto it = cells.find(Key(to, from));
        return it == cells.end() ? char(0) : it->second.flags;
    }
    double* Find(long from, long to) {
        const auto it = cells.find(Key(to, from));
        return it == cells.end() ? nullptr : &it->second.weight;
    }
    const double* Find(long from, long to) const { return const_cast<TWeightCells*>(this)->Find(from, to); }

    template <class Op>
    void Change(long from, long to, Op change) {
        const Key key(to, from);
        const auto it = cells.lower_bound(key);
        const bool kept = it != cells.end() && it->first == key;
        Cell cell = kept ? it->second : Cell{0.0, 0};
        change(cell.weight, cell.flags);
        if (!Pristine(cell)) {
            if (kept) {
                it->second = cell;
            } else {
                cells.emplace_hint(it, key, cell);
            }
        } else if (kept) {
            // A visitor may still hold this weight: it goes when the visits end.
            if (visits > 0) {
                it->second = cell;
                loose = true;
            } else {
                cells.erase(it);
            }
        }
    }

    template <class Fn, class EndRow>
    void Visit(char mask, const TWeightSpan& span, Fn&& fn, EndRow&& end) {
        struct Guard {
            TWeightCells& store;
            ~Guard() {
                if (--store.visits == 0 && store.loose) store.DropPristine();
            }
        } guard{*this};
        ++visits;
        // No weight leaves the map while a visit is on, and a weight that fn
        // adds is found in its place: stepping along the map meets what fn
        // leaves behind, as a grid's visit does.
        auto it = cells.lower_bound(Key(span.toBegin, span.fromBegin));
        for (long t = span.toBegin; t < span.toEnd;) {
            // it: the first kept weight at or after (t, fromBegin).
            for (; it != cells.end() && it->first.first == t && it->first.second < span.fromEnd; ++it) {
                Cell& cell = it->second;
                if ((cell.flags & mask) == mask) fn(it->first.second, t, &cell.weight, cell.flags);
            }
            end(t);
            ++t;
            if (it != cells.end() && it->first.first < t) it = cells.lower_bound(Key(t, span.fromBegin));
            // The rows up to the next kept weight's are empty.
            const long next = it == cells.end() ? span.toEnd : std::min(it->first.first, span.toEnd);
            for (; t < next; ++t) end(t);
            if (t < span.toEnd && it->first.second < span.fromBegin) it = cells.lower_bound(Key(t, span.fromBegin));
        }
    }

    void Insert(NodeSide side, long p, const std::vector<double>& values, char flags);
    void Erase(NodeSide side, long p);

    bool Visiting() const { return visits > 0; }
    // Whether the kept weights fill a sixteenth of the grid.
    bool Full() const { return cells.size() * 16 >= Cells(); }
    TWeightGrid ToGrid() const;

private:
    struct Cell {
        double weight;
        char flags;
    };
    using Key = std::pair<long, long>;  // (to, from)

    static bool Pristine(const Cell& cell) {
        return cell.flags == 0 && cell.weight == 0.0 && !std::signbit(cell.weight);
    }
    void DropPristine();
    // Moves every kept weight whose to (or from) node is at least p by `by`.
    void ShiftKeys(NodeSide side, long p, long by);

    std::map<Key, Cell> cells;
    int visits = 0;      // visits under way
    bool loose = false;  // pristine weights kept for them
};

#endif
