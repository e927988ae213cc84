/*
 * Checks the per-example training records and the list that holds them. The tests cover how a
 * record's node count moves as nodes are added or aggregated, how the list grows and rejects bad
 * indices, and the log that writes one line per record. Records are built by a local helper and
 * passed in by unique_ptr, so the list owns them after Append.
 */
#include "Vorn/VornTrainStats.h"

#include <gtest/gtest.h>

#include <sstream>

#include "KQmessage/Exception.h"

namespace {

// Sets NumErrors to the length of the error list, because the log writes one ErrorN field per
// entry.
std::unique_ptr<TVornTrainStats> Record(std::vector<double> errors, double maxAct, double minAct, long nodes) {
    auto r = std::make_unique<TVornTrainStats>();
    r->NumErrors = static_cast<long>(errors.size());
    r->OutputErrors = std::move(errors);
    r->MaxAct = maxAct;
    r->MinAct = minAct;
    r->Nodes = nodes;
    return r;
}

}  // namespace

TEST(TVornMultiTrainStats, WritesOneLogLinePerRecord) {
    TVornMultiTrainStats list(4, 4);
    auto added = Record({0.25, -0.0}, 0.4, 0.1, 8);
    // Adding a node raises Nodes from 8 to 9, which is the count the log line shows.
    added->AddNode(5);
    auto merged = Record({-0.5, 1.0 / 3.0}, 0.95, 1e-7, 9);
    long three[] = {3, 4, 5};
    // Aggregating three nodes into one takes Nodes from 9 to 7.
    merged->AggregateNodes(3, three);
    list.Append(std::move(added));
    list.Append(std::move(merged));
    list.Append(Record({}, 1.0, 0.0, 7));
    std::ostringstream log;
    list.WriteStats(log);
    // Errors are written without sign (-0.5 as 0.5, -0.0 as 0) at the stream's default six digits,
    // and a record with no errors writes no Error fields.
    EXPECT_EQ(log.str(),
              "Pattern 0 Error0 0.25 Error1 0 MaxAct 0.4 MinAct 0.1 AddNode {5} Nodes 9\n"
              "Pattern 1 Error0 0.5 Error1 0.333333 MaxAct 0.95 MinAct 1e-07 AggregateNode {3, 4, 5} Nodes 7\n"
              "Pattern 2 MaxAct 1 MinAct 0 Nodes 7\n");
}

TEST(TVornMultiTrainStats, GrowsByItsStepAndChecksIndices) {
    TVornMultiTrainStats list(4, 4);
    list.Append(Record({}, 0, 0, 0));
    list.Append(Record({}, 0, 0, 0));
    EXPECT_EQ(list.Capacity(), 4);
    list.Append(Record({}, 0, 0, 0));
    // The third record already takes the list past its initial capacity of 4, which grows by the
    // step of 4.
    EXPECT_EQ(list.Capacity(), 8);

    TVornMultiTrainStats tiny(1, 1);  // never runs out of room
    for (int i = 0; i < 5; ++i) tiny.Append(Record({}, 0, 0, i));
    EXPECT_EQ(tiny.Get(4).Nodes, 4);

    TVornMultiTrainStats empty(0, 0);
    std::ostringstream log;
    empty.WriteStats(log);
    EXPECT_EQ(log.str(), "");
    // An index of -1 and one just past the fifth record both raise the same parameter error.
    for (long bad : {-1L, 5L}) {
        try {
            tiny.Get(bad);
            ADD_FAILURE() << bad;
        } catch (const TException& e) {
            EXPECT_EQ(*e.Message(), "invalid index");
            EXPECT_EQ(*e.Category(), "Bad Parameter");
            EXPECT_EQ(*e.Location(), "TVornMultiTrainStats:Get");
        }
    }
}

TEST(TVornTrainStats, HandsOutCopiesOfItsLists) {
    TVornTrainStats r;
    r.Nodes = 2;
    r.AddNode(1);
    long count = 0;
    std::vector<long> positions;
    r.GetAdded(count, positions);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(positions, std::vector<long>{1});
    EXPECT_EQ(r.Nodes, 3);
    long two[] = {0, 1};
    // Merging two nodes leaves one in their place, so Nodes drops from 3 to 2.
    r.AggregateNodes(2, two);
    r.GetAggregated(count, positions);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(r.Nodes, 2);
}
