/*
 * Both stores reshape when a node is inserted or removed on either side. The grid reshapes its
 * row-major weights and optional flags in place and bumps rows or cols only after both vectors are
 * done, as the helpers index by the current shape. The cell map keys weights by (to, from), so a
 * to row is one key range while a from column needs a full scan, and insertion or removal shifts
 * keys through extracted map nodes.
 */
#include "NeuralNets/WeightStores.h"

#include <climits>
#include <iterator>

// ---------------------------------------------------------------- TWeightGrid

TWeightGrid::TWeightGrid(long rowCount, long colCount, Flagging flagging, char flags)
    : TWeightShape{rowCount, colCount}, weights(Cells(), 0.0), flagged(flagging == Flagging::PerWeight) {
    if (flagged) masks.assign(Cells(), flags);
}

void TWeightGrid::Insert(NodeSide side, long p, const std::vector<double>& values, char flags) {
    const bool toAxis = side == NodeSide::To;
    const std::size_t n = static_cast<std::size_t>(toAxis ? cols : rows);
    // zeros is built only when values is empty; n is cols for a new row and rows for a new column.
    const std::vector<double> zeros = values.empty() ? std::vector<double>(n, 0.0) : std::vector<double>();
    const std::vector<double>& line = values.empty() ? zeros : values;
    if (toAxis) {
        InsertRow(weights, p, line);
        if (flagged) InsertRow(masks, p, std::vector<char>(n, flags));
        ++rows;
    } else {
        InsertColumn(weights, p, line);
        if (flagged) InsertColumn(masks, p, std::vector<char>(n, flags));
        ++cols;
    }
}

void TWeightGrid::Erase(NodeSide side, long p) {
    const bool toAxis = side == NodeSide::To;
    if (toAxis) {
        EraseRow(weights, p);
        if (flagged) EraseRow(masks, p);
        --rows;
    } else {
        EraseColumn(weights, p);
        if (flagged) EraseColumn(masks, p);
        --cols;
    }
}

template <class T>
void TWeightGrid::InsertColumn(std::vector<T>& v, long p, const std::vector<T>& column) const {
    // Widen every row by one in a single backward pass: an element only ever
    // moves to a higher index, so nothing is overwritten before it is read.
    const std::size_t oldCols = static_cast<std::size_t>(cols);
    const std::size_t newCols = oldCols + 1;
    const std::size_t pos = static_cast<std::size_t>(p);
    // Example: rows 2, cols 2, [a b | c d], p 1, column [x y] give [a x b | c y d] after the
    // resize to 6.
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
void TWeightGrid::InsertRow(std::vector<T>& v, long p, const std::vector<T>& row) const {
    v.insert(v.begin() + p * cols, row.begin(), row.end());
}

template <class T>
void TWeightGrid::EraseColumn(std::vector<T>& v, long p) const {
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
void TWeightGrid::EraseRow(std::vector<T>& v, long p) const {
    v.erase(v.begin() + p * cols, v.begin() + (p + 1) * cols);
}

// --------------------------------------------------------------- TWeightCells

TWeightCells::TWeightCells(long rowCount, long colCount) : TWeightShape{rowCount, colCount} {}

TWeightCells::TWeightCells(const TWeightCells& other)
    : TWeightShape(other), cells(other.cells), visits(0), loose(other.loose) {}

void TWeightCells::Insert(NodeSide side, long p, const std::vector<double>& values, char flags) {
    const bool toAxis = side == NodeSide::To;
    // Keys at p and above move up first, freeing line p; pristine values are not stored, so empty
    // values leave the new line all pruned.
    ShiftKeys(side, p, 1);
    for (std::size_t k = 0; k < values.size(); ++k) {
        const Cell cell{values[k], flags};
        if (Pristine(cell)) continue;
        const long other = static_cast<long>(k);
        cells.emplace(toAxis ? Key(p, other) : Key(other, p), cell);
    }
    ++(toAxis ? rows : cols);
}

void TWeightCells::Erase(NodeSide side, long p) {
    const bool toAxis = side == NodeSide::To;
    if (toAxis) {
        // Keys order by to first, so row p is the range from (p, LONG_MIN) to (p + 1, LONG_MIN).
        cells.erase(cells.lower_bound(Key(p, LONG_MIN)), cells.lower_bound(Key(p + 1, LONG_MIN)));
    } else {
        for (auto it = cells.begin(); it != cells.end();) {
            it = it->first.second == p ? cells.erase(it) : std::next(it);
        }
    }
    // Shifting after the erase lets the keys from p + 1 land on the emptied line p.
    ShiftKeys(side, p + 1, -1);
    --(toAxis ? rows : cols);
}

TWeightGrid TWeightCells::ToGrid() const {
    TWeightGrid grid(rows, cols, TWeightGrid::Flagging::PerWeight, char(0));
    for (const auto& [key, cell] : cells) {
        // key.second is the from node and key.first the to node; cells absent from the map keep
        // the grid's starting 0.0 and flags 0.
        const std::size_t i = Index(key.second, key.first);
        grid.weights[i] = cell.weight;
        grid.masks[i] = cell.flags;
    }
    return grid;
}

void TWeightCells::DropPristine() {
    for (auto it = cells.begin(); it != cells.end();) {
        it = Pristine(it->second) ? cells.erase(it) : std::next(it);
    }
    loose = false;
}

void TWeightCells::ShiftKeys(NodeSide side, long p, long by) {
    const bool toAxis = side == NodeSide::To;
    std::vector<decltype(cells)::node_type> moved;
    // Only rows from p can move on the To side, so the walk starts there. Nodes are extracted and
    // re-inserted after the walk, so the walk never meets a key it already shifted, and cells move
    // without being copied.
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
    for (auto& node : moved) {
        (toAxis ? node.key().first : node.key().second) += by;
        cells.insert(std::move(node));
    }
}
