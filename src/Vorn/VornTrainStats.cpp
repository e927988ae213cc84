/*
 * Keeps what one training example did to the rule layer, and a list of such records for the whole
 * pass. AddNode and AggregateNodes update the node count as they record positions. WriteStats
 * turns a record into a log-line fragment, and the list's WriteStats prefixes each fragment with
 * its index. The list tracks its own capacity beside the vector and grows it by growBy.
 */
#include "Vorn/VornTrainStats.h"

#include <cmath>
#include <ostream>
#include <string>

#include "KQmessage/Exception.h"
#include "Portable/Portable.h"
#include "Tessel4/ParseFunctions/ParseFunction.h"

void TVornTrainStats::AddNode(long position) {
    ++Nodes;
    Added.push_back(position);
}

void TVornTrainStats::GetAdded(long& count, std::vector<long>& positions) const {
    count = NumAdded();
    positions = Added;
}

void TVornTrainStats::AggregateNodes(long count, const long* nodes) {
    // A merge replaces count nodes with one, so merging three lowers Nodes by two.
    Nodes += 1 - count;
    // assign replaces the list, so a record keeps only its last merge.
    Aggregated.assign(nodes, nodes + count);
}

void TVornTrainStats::GetAggregated(long& count, std::vector<long>& nodes) const {
    count = NumAggregated();
    nodes = Aggregated;
}

void TVornTrainStats::WriteStats(std::ostream& out) const {
    std::string line;
    for (long j = 0; j < NumErrors; ++j) {
        line += "Error";
        Portable::AppendLong(line, j);
        line += ' ';
        // The magnitude is written, so an error of -0.25 appears as 0.25.
        Portable::AppendGeneral(line, std::fabs(OutputErrors[static_cast<std::size_t>(j)]), 6);
        line += ' ';
    }
    line += "MaxAct ";
    Portable::AppendGeneral(line, MaxAct, 6);
    line += " MinAct ";
    Portable::AppendGeneral(line, MinAct, 6);
    line += ' ';
    if (!Added.empty()) line += "AddNode " + TParseFunction::ArrayToArray(Added) + ' ';
    if (!Aggregated.empty()) line += "AggregateNode " + TParseFunction::ArrayToArray(Aggregated) + ' ';
    line += "Nodes ";
    Portable::AppendLong(line, Nodes);
    out << line;
}

TVornMultiTrainStats::TVornMultiTrainStats(long capacity_, long growBy_)
    : capacity(capacity_ < 0 ? 0 : capacity_), growBy(growBy_ < 0 ? 0 : growBy_) {
    Items.reserve(static_cast<std::size_t>(capacity));
}

void TVornMultiTrainStats::Append(std::unique_ptr<TVornTrainStats> record) {
    // A full list grows even when the step would not have made room in time.
    if (Count() >= capacity) capacity = Count() + (growBy > 0 ? growBy : 1);
    Items.push_back(std::move(record));
    // The list grows when one slot is left: with capacity 3 and growBy 3, capacity reaches 6 after
    // the second record.
    if (Count() == capacity - 1) Resize();
}

void TVornMultiTrainStats::Resize() {
    capacity += growBy;
    Items.reserve(static_cast<std::size_t>(capacity));
}

TVornTrainStats& TVornMultiTrainStats::Get(long index) const {
    if (index < 0 || index >= Count())
        throw TException("invalid index", "Bad Parameter", "TVornMultiTrainStats:Get", nullptr);
    return *Items[static_cast<std::size_t>(index)];
}

void TVornMultiTrainStats::WriteStats(std::ostream& out) const {
    for (long i = 0; i < Count(); ++i) {
        out << "Pattern " << Portable::FormatLong(i) << ' ';
        Items[static_cast<std::size_t>(i)]->WriteStats(out);
        out << '\n';
        out.flush();
    }
}
