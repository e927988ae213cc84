/*
 * Unit tests for TLabelList and for Data, a fixed-capacity ring of rows that each hold inputs,
 * outputs and an optional label list. Data also keeps a cursor, input and output column
 * selections, block reads and writes, a change count and clones. Numbered builds sets whose rows
 * can be told apart by their append number. Walk records the first input of each row the cursor
 * visits, so a test can compare the path with a list of numbers. Failures are checked through the
 * TException each operation raises.
 */
#include "DataObject/Data.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "KQmessage/Exception.h"
#include "support/Raised.h"

using TestSupport::Raised;
using TestSupport::Text;

namespace {

// A set of `rows` rows, 1 input and 1 output, filled by `appends` rows whose
// input is the append's number (1, 2, ...) and whose output is ten times it.
std::unique_ptr<Data> Numbered(long rows, long appends, bool labels = false) {
    auto d = std::make_unique<Data>(rows, 1, 1, labels);
    for (long k = 1; k <= appends; ++k) {
        // Output ten times the input ties each row to its append, so the values a walk reads show
        // which appends survived wrapping.
        double in = static_cast<double>(k), out = 10.0 * k;
        d->AppendRow(&in, &out, nullptr);
    }
    return d;
}

// Steps `steps` times forward or backward and collects only input column 0 of each row reached.
// GetPreviousRow is called without a label argument.
std::vector<double> Walk(Data& d, int steps, bool backwards = false) {
    std::vector<double> seen;
    for (int i = 0; i < steps; ++i) {
        // -1 starts each value, so a call that writes nothing shows up as -1 in the result.
        double in = -1, out = -1;
        if (backwards)
            d.GetPreviousRow(&in, &out);
        else
            d.GetNextRow(&in, &out, nullptr);
        seen.push_back(in);
    }
    return seen;
}

}  // namespace

// Add sums values under a name that matches exactly, case included. "a" twice becomes one entry of
// 2.0, while "A" gets its own entry: three in all.
TEST(TLabelList, AddSumsExactNamesAndAppendsOthersInOrder) {
    TLabelList list;
    list.Add("a", 1.0);
    list.Add("a", 1.0);
    list.Add("A", 1.0);
    list.Add("b", 0.25);
    ASSERT_EQ(list.LabelNum(), 3);
    EXPECT_EQ(list.LabelIndex(0).name, "a");
    EXPECT_EQ(list.LabelIndex(0).value, 2.0);
    EXPECT_EQ(list.LabelIndex(1).name, "A");
    EXPECT_EQ(list.LabelIndex(2).value, 0.25);

    // Both the copy constructor and assignment are checked, so neither may share entries with the
    // source.
    TLabelList copy(list);
    copy.LabelIndex(0).value = 9.0;
    EXPECT_EQ(list.LabelIndex(0).value, 2.0) << "copies are deep";
    copy = list;
    EXPECT_EQ(copy.LabelIndex(0).value, 2.0);
    copy.Clear();
    EXPECT_EQ(copy.LabelNum(), 0);
    EXPECT_EQ(TLabelList("x", 0.5).LabelIndex(0).value, 0.5);
}

// A new set reports its capacity of 4 rows but 0 data rows, and its unfilled rows read back as
// zeros.
TEST(Data, NewSetHoldsZerosAndCountsChanges) {
    Data d(4, 2, 1, false);
    EXPECT_EQ(d.GetNumRows(), 4);
    EXPECT_EQ(d.GetNumDataRows(), 0);
    EXPECT_EQ(d.GetChangeCount(), 0);
    EXPECT_FALSE(d.LabelsExist());
    for (long r = 0; r < 4; ++r) {
        double in[2] = {-1, -1}, out = -1;
        d.GetRow(r, in, &out, nullptr);
        EXPECT_EQ(in[0], 0.0);
        EXPECT_EQ(in[1], 0.0);
        EXPECT_EQ(out, 0.0);
    }

    double in[2] = {1, 2}, out = 3;
    d.AppendRow(in, &out, nullptr);  // the append and its row write
    EXPECT_EQ(d.GetChangeCount(), 2);
    d.SetInputDatum(0, 1, 7.5);
    double v = 0;
    d.GetInputDatum(0, 1, v);
    EXPECT_EQ(v, 7.5);
    d.SetOutputDatum(0, 0, -2);
    d.GetOutputDatum(0, 0, v);
    EXPECT_EQ(v, -2.0);

    Data labelled(2, 1, 0, true);
    TLabelList list("a", 0.5);
    labelled.AppendRow(in, nullptr, &list);  // ... and once more for the labels
    EXPECT_EQ(labelled.GetChangeCount(), 3);
    TLabelList* got = nullptr;
    labelled.GetLabels(0, &got);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->LabelIndex(0).name, "a");
    EXPECT_NE(got, &list) << "the row keeps its own copy";
}

// After Cue, GetNextRow walks the filled rows from the oldest and wraps to the
// oldest again; GetPreviousRow walks the other way and wraps to the newest.
TEST(Data, CursorOrder) {
    // Appends fill rows 0, 1, 2 and on, wrapping when full. The backward lists start one row
    // before the newest. For 3 rows and 5 appends, rows 0..2 hold 4, 5, 3. The newest is row 1, so
    // the walk reads row 0 (4), row 2 (3), row 1 (5), then row 0 (4).
    struct Case {
        long rows, appends;
        std::vector<double> forward, backward;
    } cases[] = {
        {3, 5, {3, 4, 5, 3, 4}, {4, 3, 5, 4}},  // rows 0..2 hold appends 4, 5, 3
        {4, 6, {3, 4, 5, 6, 3}, {5, 4, 3, 6}},  // appends 3 to 6 are kept
        {4, 2, {1, 2, 1, 2}, {1, 2, 1}},        // half full: wraps within the filled rows
        {4, 4, {1, 2, 3, 4, 1}, {3, 2, 1, 4}},  // exactly full
        {1, 3, {3, 3}, {3, 3}},
    };
    // The case {4, 6} traces the same way: rows hold 5, 6, 3, 4. Forward starts at the oldest, row
    // 2, and backward starts at row 0, one before row 1, the newest.
    for (const Case& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows) + ", appends " + std::to_string(c.appends));
        auto d = Numbered(c.rows, c.appends);
        d->Cue();
        EXPECT_EQ(Walk(*d, static_cast<int>(c.forward.size())), c.forward);
        d->ResetForGetNext();
        EXPECT_EQ(Walk(*d, static_cast<int>(c.backward.size()), true), c.backward);
    }

    // Two of four rows filled, cursor at row 1: the next row is row 0.
    auto d = Numbered(4, 2);
    d->AdvanceCurrent(1);
    EXPECT_EQ(Walk(*d, 1), std::vector<double>{1});
    // After the read above the cursor is on row 0. Seven steps over two filled rows end on row 1,
    // as one step would, so the next read is row 0's value 1 again.
    d->AdvanceCurrent(7);  // large moves stay within the filled rows
    EXPECT_EQ(Walk(*d, 1), std::vector<double>{1});
}

TEST(Data, InputSelectionPicksColumnsInOrderAndHidesLabelsFromGetNextRow) {
    Data d(2, 3, 2, true);
    double in[3] = {1, 2, 3}, out[2] = {10, 20};
    TLabelList labels("x", 1.0);
    d.AppendRow(in, out, &labels);
    long cols[2] = {2, 0};
    // Columns 2 then 0 fill the caller's first two input slots in that order; the third slot is
    // not touched.
    d.SetFeatures(2, cols);

    // With one filled row, the first GetNextRow after Cue reads that row.
    d.Cue();
    double gotIn[3] = {-1, -1, -1}, gotOut[2] = {-1, -1};
    TLabelList marker;
    TLabelList* got = &marker;
    d.GetNextRow(gotIn, gotOut, &got);
    EXPECT_EQ(gotIn[0], 3.0);
    EXPECT_EQ(gotIn[1], 1.0);
    EXPECT_EQ(gotIn[2], -1.0) << "only the selected columns are written";
    EXPECT_EQ(gotOut[0], 10.0);
    EXPECT_EQ(gotOut[1], 20.0);
    EXPECT_EQ(got, &marker) << "labels are left as they were";
    // Unlike GetNextRow here, GetCurrentRow does return the row's labels.
    d.GetCurrentRow(gotIn, gotOut, &got);
    ASSERT_NE(got, &marker);
    EXPECT_EQ(got->LabelIndex(0).name, "x");

    // The output selection takes effect beside the input selection; a count
    // of 0 leaves the input selection as it was.
    long outCols[1] = {1};
    d.SetFeatures(0, nullptr, 1, outCols);
    double sel[2] = {-1, -1};
    // Output column 1 lands in sel[0], and the input selection still applies, so gotIn[0] is
    // column 2's value 3.
    d.GetCurrentRow(gotIn, sel, nullptr);
    EXPECT_EQ(gotIn[0], 3.0);
    EXPECT_EQ(sel[0], 20.0);
    EXPECT_EQ(sel[1], -1.0);

    long n = -1;
    std::vector<long> features;
    // GetFeatures reports the input selection, {2, 0}, and not the output selection set since.
    d.GetFeatures(n, features);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(features, (std::vector<long>{2, 0}));

    // A selection of no columns returns no inputs and all outputs.
    Data e(1, 2, 1, false);
    double row[2] = {5, 6}, o = 7;
    e.AppendRow(row, &o, nullptr);
    e.SetFeatures(0, nullptr);
    double none[2] = {-1, -1}, oo = -1;
    e.GetNextRow(none, &oo, nullptr);
    EXPECT_EQ(none[0], -1.0);
    EXPECT_EQ(oo, 7.0);
    // ... and is dropped by a clone.
    auto copy = e.Clone();
    // The clone has no selection, so all inputs are written and none[0] receives column 0's value
    // 5.
    copy->GetNextRow(none, &oo, nullptr);
    EXPECT_EQ(none[0], 5.0);
}

TEST(Data, LabelOperations) {
    Data d(2, 0, 0, true);
    // The two appends under the same name are summed: 1.0 + 0.5 = 1.5 in a single entry.
    d.AppendLabel(0, 1.0, "a");
    d.AppendLabel(0, 0.5, "a");
    TLabelList* got = nullptr;
    d.GetLabels(0, &got);
    ASSERT_EQ(got->LabelNum(), 1);
    EXPECT_EQ(got->LabelIndex(0).value, 1.5);
    // The pointer GetLabels gave still shows the change, so it refers to the row's own list; a
    // null list empties that list in place.
    d.SetLabels(0, nullptr);
    EXPECT_EQ(got->LabelNum(), 0);
    TLabelList two;
    two.Add("p", 1);
    two.Add("q", 2);
    d.SetLabels(1, &two);
    d.GetLabels(1, &got);
    EXPECT_EQ(got->LabelNum(), 2);
    d.ClearLabels(1);
    EXPECT_EQ(got->LabelNum(), 0);

    Data plain(1, 1, 0, false);
    // A set made without labels hands back null for any row.
    plain.GetLabels(0, &got);
    EXPECT_EQ(got, nullptr);
}

TEST(Data, GetBlockStopsAtTheNewestRow) {
    auto d = Numbered(10, 6);  // newest row 5
    std::vector<std::vector<double>> in(10, std::vector<double>(1, -1)), out = in;
    std::vector<double*> inRows, outRows;
    for (auto& r : in) inRows.push_back(r.data());
    for (auto& r : out) outRows.push_back(r.data());
    long count = -1;
    // Rows 0..5 hold appends 1..6. Reading rows 2 to 10 stops after row 5, the newest, so four
    // rows (3 to 6) are copied, and in[4] keeps its -1.
    d->GetBlock(inRows.data(), outRows.data(), 2, 10, count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(in[0][0], 3.0);
    EXPECT_EQ(in[3][0], 6.0);
    EXPECT_EQ(out[3][0], 60.0);
    EXPECT_EQ(in[4][0], -1.0);
}

TEST(Data, CloneCopiesEverythingAndIsIndependent) {
    auto d = Numbered(3, 4, true);  // wrapped ring
    d->AppendLabel(1, 0.5, "z");
    d->Cue();
    auto c = d->Clone();
    EXPECT_EQ(c->GetNumDataRows(), 3);
    EXPECT_EQ(c->GetChangeCount(), d->GetChangeCount());
    // With 3 rows and 4 appends the rows hold 4, 2, 3. The oldest is row 1, so the cued walk reads
    // 2, 3, 4.
    EXPECT_EQ(Walk(*c, 3), (std::vector<double>{2, 3, 4}));
    TLabelList* got = nullptr;
    c->GetLabels(1, &got);
    EXPECT_EQ(got->LabelIndex(0).name, "z");
    // Row 0 holds append 4 in both sets; writing 99 into the clone must leave the original's 4.
    c->SetInputDatum(0, 0, 99);
    double v = 0;
    d->GetInputDatum(0, 0, v);
    EXPECT_EQ(v, 4.0);
}

TEST(Data, InitialiseFillsWithZerosAndPurgeEmpties) {
    auto d = Numbered(3, 2);
    // Initialise marks all 3 rows as data, so 3 rows count even though only 2 were appended.
    d->Initialise();
    EXPECT_EQ(d->GetNumDataRows(), 3);
    double v = -1;
    d->GetInputDatum(0, 0, v);
    EXPECT_EQ(v, 0.0);
    long changes = d->GetChangeCount();
    d->Purge();
    EXPECT_EQ(d->GetNumDataRows(), 0);
    EXPECT_EQ(d->GetChangeCount(), changes + 6) << "purging does not reset the count";
    double in = 8, out = 80;
    d->AppendRow(&in, &out, nullptr);
    d->Cue();
    // After the purge the single appended row is both oldest and newest, so each forward step
    // returns to it.
    EXPECT_EQ(Walk(*d, 2), (std::vector<double>{8, 8}));
}

// Failures raise "Bad Parameter" at the operation and change nothing.
TEST(Data, Errors) {
    struct Case {
        const char* what;
        std::function<void(Data&)> op;
        const char* message;
        const char* location;
    } cases[] = {
        {"row past the end",
         [](Data& d) {
             double v;
             d.GetInputDatum(4, 0, v);
         },
         "Invalid Data Row", "Data::GetInputDatum"},
        {"column past the end",
         [](Data& d) {
             double v;
             d.GetInputDatum(0, 2, v);
         },
         "Invalid Input Data Column", "Data::GetInputDatum"},
        {"row before column",
         [](Data& d) {
             double v;
             // An invalid row and an invalid column together report the row, so the row is checked
             // first.
             d.GetInputDatum(-1, 9, v);
         },
         "Invalid Data Row", "Data::GetInputDatum"},
        {"output column", [](Data& d) { d.SetOutputDatum(0, 1, 1.0); }, "Invalid Output Data Column",
         "Data::SetOutputDatum"},
        {"row of SetRow", [](Data& d) { d.SetRow(4, nullptr, nullptr, nullptr); }, "Invalid Data Row", "Data::SetRow"},
        {"row of GetInputRow",
         [](Data& d) {
             double v[2];
             d.GetInputRow(-1, v);
         },
         "Invalid Data Row", "Data::GetInputRow"},
        {"listed column",
         [](Data& d) {
             double v[2];
             long c[1] = {2};
             d.GetInputRow(0, v, 1, c);
         },
         "Invalid Input Data Column", "Data::GetInputRow"},
        {"row of GetOutputRow",
         [](Data& d) {
             double v[1];
             d.GetOutputRow(4, v);
         },
         "Invalid Data Row", "Data::GetOutputRow"},
        {"listed output column",
         [](Data& d) {
             double v[1];
             long c[1] = {1};
             d.GetOutputRow(0, v, 1, c);
         },
         "Invalid Output Data Column", "Data::GetOutputRow"},
        {"row of GetLabels",
         [](Data& d) {
             TLabelList* labels = nullptr;
             d.GetLabels(-1, &labels);
         },
         "Invalid Data Row", "Data::GetLabels"},
        {"block below 0",
         [](Data& d) {
             long n;
             d.GetBlock(nullptr, nullptr, -1, 2, n);
         },
         "Data Block Fault", "Data::GetBlock"},
        {"block past the end",
         [](Data& d) {
             long n;
             // Rows 5 to 6 lie past the 4-row set, which fails just as a negative start does.
             d.GetBlock(nullptr, nullptr, 5, 6, n);
         },
         "Data Block Fault", "Data::GetBlock"},
        {"input selection",
         [](Data& d) {
             long c[2] = {0, 2};
             d.SetFeatures(2, c);
         },
         "Invalid Input Data Column", "Data::SetFeatures"},
        {"output selection",
         [](Data& d) {
             long c[1] = {0}, o[1] = {1};
             d.SetFeatures(1, c, 1, o);
         },
         "Invalid Output Data Column", "Data::SetFeatures"},
        {"labels on an unlabelled set", [](Data& d) { d.SetLabels(0, nullptr); }, "Data Set Has No Labels",
         "Data::SetLabels"},
        {"clear labels", [](Data& d) { d.ClearLabels(0); }, "Data Set Has No Labels", "Data::ClearLabels"},
        {"append a label", [](Data& d) { d.AppendLabel(0, 1.0, "a"); }, "Data Set Has No Labels", "Data::AppendLabel"},
        {"cursor on an empty set",
         [](Data& d) {
             double v[2], o;
             // The error's location shows that an empty set fails while the cursor is being moved,
             // before any read.
             d.GetNextRow(v, &o, nullptr);
         },
         "Invalid Data Row", "Data::AdvanceCurrent"},
        {"cursor back on an empty set",
         [](Data& d) {
             double v[2], o;
             d.GetPreviousRow(v, &o);
         },
         "Invalid Data Row", "Data::AdvanceCurrent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh set of 4 rows, 2 inputs and 1 output, so no failure can affect
        // another.
        Data d(4, 2, 1, false);
        TException e = Raised([&] { c.op(d); });
        EXPECT_EQ(Text(e.Message()), c.message);
        EXPECT_EQ(Text(e.Category()), "Bad Parameter");
        EXPECT_EQ(Text(e.Location()), c.location);
        // A refused operation must not count a change.
        EXPECT_EQ(d.GetChangeCount(), 0);
        long n = -1;
        std::vector<long> features;
        d.GetFeatures(n, features);
        EXPECT_EQ(n, 0) << "a refused selection is not taken";
    }

    // A set of zero rows has no room for an append; it must stay empty.
    Data none(0, 1, 1, false);
    TException e = Raised([&] {
        double v = 1;
        none.AppendRow(&v, &v, nullptr);
    });
    EXPECT_EQ(Text(e.Message()), "Invalid Data Row");
    EXPECT_EQ(none.GetNumDataRows(), 0);

    // Each row count is paired with 3 inputs, except 0, which asks for 2^60 inputs; every request
    // must be refused before storage is allocated.
    for (long rows : {LONG_MAX, LONG_MAX / 16, 1L << 40, 0L}) {
        long inputs = rows == 0 ? (1L << 60) : 3;  // not even one row fits
        TException big = Raised([&] { Data huge(rows, inputs, 1, true); });
        EXPECT_EQ(Text(big.Message()), "Data Set Too Large For Memory");
        EXPECT_EQ(Text(big.Location()), "Data::Data");
    }
}

TEST(Data, AppendBlockAppendsEachRowWithItsOwnLabelsAndWrapsWhenFull) {
    // Three rows into a set of two: the first is overwritten by the third.
    double in0[2] = {1, 2}, in1[2] = {3, 4}, in2[2] = {5, 6};
    double out0 = 10, out1 = 30, out2 = 50;
    double* ins[3] = {in0, in1, in2};
    double* outs[3] = {&out0, &out1, &out2};
    TLabelList labels[3] = {TLabelList("a", 1.0), TLabelList("b", 0.5), TLabelList("c", 2.0)};
    Data d(2, 2, 1, true);
    // Three rows into two: the third overwrites row 0. The cued walk reads the oldest, row 1 ("b",
    // 3, 30), then row 0 ("c", 5, 50), so each label list follows its own row.
    d.AppendBlock(ins, outs, 3, labels);
    ASSERT_EQ(d.GetNumDataRows(), 2);
    d.Cue();
    const std::string names[2] = {"b", "c"};
    const double firsts[2] = {3, 5}, outputs[2] = {30, 50};
    for (int k = 0; k < 2; ++k) {
        double gotIn[2] = {-1, -1}, gotOut = -1;
        TLabelList* got = nullptr;
        d.GetNextRow(gotIn, &gotOut, &got);
        EXPECT_EQ(gotIn[0], firsts[k]);
        EXPECT_EQ(gotOut, outputs[k]);
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got->LabelNum(), 1);
        EXPECT_EQ(got->LabelIndex(0).name, names[k]) << "each row keeps the list of its own position";
    }

    // Without outputs or labels only the inputs are written.
    Data e(2, 2, 1, false);
    // With null outputs, the outputs keep their initial zeros; the second read is row 1, whose
    // second input is 4.
    e.AppendBlock(ins, nullptr, 2, nullptr);
    double gotIn[2] = {-1, -1}, gotOut = -1;
    e.Cue();
    e.GetNextRow(gotIn, &gotOut, nullptr);
    e.GetNextRow(gotIn, &gotOut, nullptr);
    EXPECT_EQ(gotIn[1], 4.0);
    EXPECT_EQ(gotOut, 0.0);
}

TEST(Data, CursorMovesWithExplicitColumnsReadThoseColumnsOnly) {
    // Rows k = 1, 2, 3 hold inputs {k, 10k, 100k} and outputs {-k, -10k}.
    Data d(3, 3, 2, false);
    for (double k = 1; k <= 3; ++k) {
        double in[3] = {k, 10 * k, 100 * k}, out[2] = {-k, -10 * k};
        d.AppendRow(in, out, nullptr);
    }
    const long cols[2] = {2, 0}, outCols[1] = {1};
    struct Read {
        double in[3] = {-7, -7, -7};
        double out[2] = {-7, -7};
    };
    d.Cue();
    Read next;
    // An explicit column list overrides the set's own selection for this read. Inputs follow {2,
    // 0}, and with no output list every output is written.
    d.GetNextRow(next.in, next.out, 2, cols);  // row 1: the listed inputs, every output
    EXPECT_EQ(std::vector<double>(next.in, next.in + 3), (std::vector<double>{100, 1, -7}));
    EXPECT_EQ(std::vector<double>(next.out, next.out + 2), (std::vector<double>{-1, -10}));

    Read both;
    d.GetNextRow(both.in, both.out, 2, cols, 1, outCols);  // row 2: listed inputs and outputs
    EXPECT_EQ(std::vector<double>(both.in, both.in + 3), (std::vector<double>{200, 2, -7}));
    EXPECT_EQ(std::vector<double>(both.out, both.out + 2), (std::vector<double>{-20, -7}));

    Read current;
    // The four-argument form takes its list as input columns, so the array's value 1 selects input
    // column 1 (20), and both outputs come back.
    d.GetCurrentRow(current.in, current.out, 1, outCols);  // still row 2: input column 1
    EXPECT_EQ(std::vector<double>(current.in, current.in + 3), (std::vector<double>{20, -7, -7}));
    EXPECT_EQ(std::vector<double>(current.out, current.out + 2), (std::vector<double>{-2, -20}));
    Read currentBoth;
    // Inputs follow {2, 0} with a count of 1, giving only column 2 (200); output column 1 gives
    // -20.
    d.GetCurrentRow(currentBoth.in, currentBoth.out, 1, cols, 1, outCols);
    EXPECT_EQ(currentBoth.in[0], 200.0);
    EXPECT_EQ(currentBoth.out[0], -20.0);

    Read previous;
    d.GetPreviousRow(previous.in, previous.out, 2, cols);  // back to row 1
    EXPECT_EQ(std::vector<double>(previous.in, previous.in + 3), (std::vector<double>{100, 1, -7}));
    EXPECT_EQ(previous.out[1], -10.0);
    Read wrapped;
    // Stepping back from row 1 wraps to row 3. Only the first listed input (column 2, 300) and
    // output column 1 (-30) are written.
    d.GetPreviousRow(wrapped.in, wrapped.out, 1, cols, 1, outCols);  // wraps to row 3
    EXPECT_EQ(std::vector<double>(wrapped.in, wrapped.in + 3), (std::vector<double>{300, -7, -7}));
    EXPECT_EQ(std::vector<double>(wrapped.out, wrapped.out + 2), (std::vector<double>{-30, -7}));
}
