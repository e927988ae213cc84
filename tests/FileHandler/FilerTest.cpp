/*
 * Exercises Filer, the reader and writer of the bracketed data set text format, against fixture
 * files, hand-written malformed texts and sets built in memory. Saved sets are compared byte for
 * byte with expected text, and loaded sets are checked through their values, labels and shape.
 * Malformed input is checked through the message, category and location of the thrown TException
 * and through what the reader prints. Further tests cover the header reader, the label list reader
 * and writer, stepwise writing with WriteHeader, SaveBlock and WriteFooter, resumable block
 * loading by offset, GetInfo summaries, and memory bounds when a header declares huge counts.
 */
#include "FileHandler/Filer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include <sys/resource.h>
#include <string>
#include <vector>

#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "support/DataRows.h"
#include "support/Raised.h"
#include "support/RunProgram.h"

using TestSupport::DataFile;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::Text;
using TestSupport::WriteFile;

namespace {

using TestSupport::InputsOf;
using TestSupport::OutputsOf;

// Header the writer emits for one set of 2 rows, 2 inputs, 1 expected output and no generated or
// error columns; find("2]") meets "[Rows = 2]" before "[Inputs = 2]", so later tests swap that
// digit to reuse this text for other row counts.
const char kHeader[] =
    "[FormatVersion = 1.0]\n\n[DataSet]\n[Rows = 2]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n"
    "[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n";
const char kFooter[] = "[~Data]\n\n[~DataSet]\n";

// Writes both sets to a string stream with a null fourth argument; a non-SUCCESS code is recorded
// as a nonfatal failure and the text written so far is still returned.
std::string Saved(const Data* first, const Data* second) {
    std::ostringstream out;
    Filer filer;
    EXPECT_EQ(filer.SaveData(out, first, second, nullptr), Filer::SUCCESS);
    return out.str();
}

// "name=value ..." of a row's labels.
std::string Labels(Data& d, long row) {
    // GetLabels fills the pointer; each value goes through std::to_string, which prints six
    // decimals, so a label a with value 0.5 reads "a=0.500000".
    TLabelList* list = nullptr;
    d.GetLabels(row, &list);
    std::string text;
    for (long i = 0; i < list->LabelNum(); ++i) {
        if (!text.empty()) text += ' ';
        text += list->LabelIndex(i).name + "=" + std::to_string(list->LabelIndex(i).value);
    }
    return text;
}

// Two rows, 2 inputs, 1 output: (0.5, 1; 0) and (0.25, 2; 1).
std::unique_ptr<Data> ExampleSet() {
    // The saved text in WritesTheExampleSetByteForByte confirms this shape: 2 rows, 2 input
    // columns and 1 output column.
    auto d = std::make_unique<Data>(2, 2, 1, false);
    double in0[2] = {0.5, 1}, out0 = 0, in1[2] = {0.25, 2}, out1 = 1;
    d->AppendRow(in0, &out0, nullptr);
    d->AppendRow(in1, &out1, nullptr);
    return d;
}

}  // namespace

TEST(Filer, WritesTheExampleSetByteForByte) {
    auto set = ExampleSet();
    // Inputs are separated by one blank, three blanks come before the outputs and each value is
    // followed by a blank, so row 0 becomes "0.5 1   0 \n".
    EXPECT_EQ(Saved(set.get(), nullptr), std::string(kHeader) + "0.5 1   0 \n0.25 2   1 \n" + kFooter);
    EXPECT_EQ(Saved(set.get(), nullptr), ReadFile(DataFile("data_two_inputs_one_output.dat")));
}

// Every fixture reads and is written back byte for byte.
TEST(Filer, FixturesReadBackUnchanged) {
    // Each fixture is loaded as two sets and saved again; equality with the file shows that
    // reading and writing lose and add nothing for these layouts.
    for (const char* name :
         {"data_two_inputs_one_output.dat", "data_two_sets.dat", "data_labels.dat", "data_labels_only.dat"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<Data> first, second;
        Filer filer;
        ASSERT_EQ(filer.LoadData(DataFile(name), first, second, nullptr), Filer::SUCCESS);
        EXPECT_EQ(Saved(first.get(), second.get()), ReadFile(DataFile(name)));
    }
}

TEST(Filer, ReadsValuesLabelsAndShape) {
    Filer filer;
    std::unique_ptr<Data> set;
    // The two-argument overload loads a file that holds a single set.
    ASSERT_EQ(filer.LoadData(DataFile("data_two_inputs_one_output.dat"), set), Filer::SUCCESS);
    EXPECT_EQ(set->GetNumRows(), 2);
    EXPECT_EQ(set->GetNumDataRows(), 2);
    EXPECT_EQ(InputsOf(*set, 1), (std::vector<double>{0.25, 2}));
    EXPECT_EQ(OutputsOf(*set, 1), (std::vector<double>{1}));
    // The cursor stands at row 0: a walker cues first.
    double in[2], out;
    // GetCurrentRow reads row 0 without moving the cursor, and Cue followed by GetNextRow yields
    // row 0 again, so Cue places the cursor before the first row.
    set->GetCurrentRow(in, &out, nullptr);
    EXPECT_EQ(in[0], 0.5);
    set->Cue();
    set->GetNextRow(in, &out, nullptr);
    EXPECT_EQ(in[0], 0.5);

    std::unique_ptr<Data> first, second;
    ASSERT_EQ(filer.LoadData(DataFile("data_two_sets.dat"), first, second, nullptr), Filer::SUCCESS);
    // Fifteen significant digits, the form the writer uses for most values.
    EXPECT_EQ(InputsOf(*first, 0), (std::vector<double>{0.333333333333333, -2.5}));
    EXPECT_EQ(OutputsOf(*first, 0), (std::vector<double>{1e-05}));
    // Index 2 on the second set shows it has at least three rows, each with a single input.
    EXPECT_EQ(InputsOf(*second, 2), (std::vector<double>{3}));
    EXPECT_EQ(OutputsOf(*second, 0), (std::vector<double>{-0.25}));

    ASSERT_EQ(filer.LoadData(DataFile("data_labels.dat"), first, second, nullptr), Filer::SUCCESS);
    ASSERT_TRUE(first->LabelsExist());
    // Where a set's outputs are labels it reports no output columns; row 1 has an empty list and
    // so renders as an empty string.
    EXPECT_EQ(first->GetNumOutputs(), 0);
    EXPECT_EQ(Labels(*first, 0), "a=0.500000 b=1.000000");
    EXPECT_EQ(Labels(*first, 1), "");
    EXPECT_EQ(Labels(*first, 2), "x_1=-2.000000");
    EXPECT_EQ(OutputsOf(*second, 2), (std::vector<double>{0}));

    // A first set of labels alone, and labels in place of generated outputs.
    ASSERT_EQ(filer.LoadData(DataFile("data_labels_only.dat"), first, second, nullptr), Filer::SUCCESS);
    // The first set has labels but no input columns.
    EXPECT_EQ(first->GetNumInputs(), 0);
    EXPECT_EQ(Labels(*first, 0), "hot=1.000000");
    EXPECT_EQ(Labels(*second, 0), "cold=0.250000");
    EXPECT_EQ(Labels(*second, 1), "hot=1.000000 cold=1.000000");
    // Besides its labels, the second set still reports two output values in row 1.
    EXPECT_EQ(OutputsOf(*second, 1), (std::vector<double>{3, 4}));
}

// Label lists after all numbers of their row (with comments and CR LF line
// ends) read the same as where the writer puts them.
TEST(Filer, LabelListsMayFollowAllNumbersOfTheRow) {
    Filer filer;
    std::unique_ptr<Data> first, second;
    // Saving what was read yields the canonical fixture, so the writer always puts the lists in
    // one place and drops comments and CR characters.
    ASSERT_EQ(filer.LoadData(DataFile("data_labels_after_numbers.dat"), first, second, nullptr), Filer::SUCCESS);
    EXPECT_EQ(Saved(first.get(), second.get()), ReadFile(DataFile("data_labels.dat")));
}

TEST(Filer, OneSetForm) {
    TempDir dir;
    Filer filer;
    std::unique_ptr<Data> set;
    std::string two = dir.File("two.dat");
    WriteFile(two, ReadFile(DataFile("data_two_sets.dat")));
    // The one-set overload returns FILER_BAD_HEADER on a file holding two sets, rather than
    // loading only the first.
    EXPECT_EQ(filer.LoadData(two, set), Filer::FILER_BAD_HEADER);

    // The example rows beside a second set of 0 inputs and 1 output.
    auto example = ExampleSet();
    // A second set with no inputs and one output column; its rows are appended with null inputs.
    Data errors(2, 0, 1, false);
    double e = 0.5;
    errors.AppendRow(nullptr, &e, nullptr);
    errors.AppendRow(nullptr, &e, nullptr);
    // Saving by path replaces the copied fixture with two sets of different shapes, which the
    // one-set loader also refuses.
    ASSERT_EQ(filer.SaveData(two, example.get(), &errors, nullptr), Filer::SUCCESS);
    EXPECT_EQ(filer.LoadData(two, set), Filer::FILER_BAD_HEADER);

    std::string none = dir.File("none.dat");
    // A header with a row count but no column counts holds no set; the load fails and the pointer
    // is left null.
    WriteFile(none, "[DataSet]\n[Rows = 0]\n\n[Data]\n[~Data]\n[~DataSet]\n");
    EXPECT_EQ(filer.LoadData(none, set), Filer::FILER_BAD_HEADER) << "no columns: no set";
    EXPECT_EQ(set, nullptr);

    // A missing file is reported as a return code, not as an exception.
    EXPECT_EQ(filer.LoadData(dir.File("missing.dat"), set), Filer::FILER_CANNOT_OPEN);
}

// Malformed files: each fails with the reader's own error.
TEST(Filer, MalformedFiles) {
    const std::string head = kHeader;
    const std::string foot = kFooter;
    const std::string rows = "0.5 1   0 \n0.25 2   1 \n";
    std::string labelHead =
        "[DataSet]\n[Rows = 1]\n[Inputs = 1]\n[ExpectedOutputs = Labels]\n[GeneratedOutputs = 0]\n[Error = 0]\n[Data]\n";
    std::string labelHead2 =
        "[DataSet]\n[Rows = 2]\n[Inputs = 1]\n[ExpectedOutputs = Labels]\n[GeneratedOutputs = 0]\n[Error = 1]\n[Data]\n";
    // Expected texts of the thrown exception; a null category or location means that field is
    // absent, compared as "<absent>", which differs from an empty string. printed is what the
    // reader writes to standard output, such as "p=x1\n" for a bad token.
    struct Case {
        const char* what;
        std::string text;
        const char* message;
        const char* category;
        const char* location;
        const char* printed;
    } cases[] = {
        {"not a data file", "[Network]\n", "[DATASET] expected", "Bad File", "FileTools::GetStateBegin", ""},
        {"empty file", "", "[DATASET] expected", "Bad File", "FileTools::GetStateBegin", ""},
        {"no row count", "[DataSet]\n[Inputs = 2]\n[Data]\n[~Data]\n[~DataSet]\n", "[Rows = <integer>] expected",
         "Bad File", "Filer::LoadData", ""},
        {"columns out of order", "[DataSet]\n[Rows = 2]\n[ExpectedOutputs = 1]\n[Inputs = 2]\n[Data]\n" + rows + foot,
         "[DATA] expected", "Bad File", "FileTools::GetStateBegin", ""},
        {"repeated column count", "[DataSet]\n[Rows = 2]\n[Inputs = 2]\n[Inputs = 2]\n[Data]\n" + rows + foot,
         "[DATA] expected", "Bad File", "FileTools::GetStateBegin", ""},
        {"unknown header tag", "[DataSet]\n[Rows = 2]\n[Outputs = 1]\n[Data]\n" + rows + foot, "[DATA] expected",
         "Bad File", "FileTools::GetStateBegin", ""},
        {"labels as inputs", "[DataSet]\n[Rows = 2]\n[Inputs = Labels]\n[Data]\n", "No labels in inputs", "",
         "Filer::ReadHeader", ""},
        {"negative rows", "[DataSet]\n[Rows = -2]\n[Inputs = 1]\n[Data]\n", "No labels in inputs", "",
         "Filer::ReadHeader", ""},
        {"row count not a number", "[DataSet]\n[Rows = many]\n", "integer-expected", nullptr, nullptr, ""},
        {"too few values", head + "0.5 1   0 \n0.25 2 \n" + foot, "Token (number) expected", "Bad File",
         "FileTools::GetStateTokenDouble", ""},
        {"value not a number", head + "0.5 x1   0 \n" + rows + foot, "number-expected", nullptr, nullptr, "p=x1\n"},
        {"too many rows", head + rows + "1 2 3\n" + foot, "End Tag expected", "Bad File", "FileTools::GetStateEnd", ""},
        {"data after the set", head + rows + foot + "[DataSet]\n", "End Tag expected", "Bad File",
         "FileTools::GetStateEnd", ""},
        {"cut short", head + "0.5 1   0 \n0.25", "Unexpected end of file", "Bad File", "FileTools::GetStatement", ""},
        {"newer format", "[FormatVersion = 2.0]\n[DataSet]\n", "Illegal Format Version", "Bad File",
         "FileTools::GetStatement", ""},
        {"label list missing", labelHead + "0.5 7\n" + foot, "Label list expected", "Bad File", "Filer::GetLabelList",
         ""},
        {"label list cut off", labelHead + "0.5 [a=1 b", "Unexpected end of file", "Bad File", "Filer::GetLabelList",
         ""},
        {"label file ends before the list", labelHead + "0.5 ", "Unexpected end of file", "Bad File",
         "Filer::GetLabelList", ""},
        // A label list may stand before the numbers that follow it; an end tag
        // or a stray character there is still reported as a misplaced value.
        {"labelled row cut short", labelHead2 + "0.5 [a] 1\n0.7\n" + foot, "Token (number) expected", "Bad File",
         "FileTools::GetStateTokenDouble", ""},
        {"stray character before a value", labelHead2 + "0.5 / 1 [a]\n" + foot, "number-expected", nullptr, nullptr,
         "p=/\n"},
        {"label value not a number", labelHead + "0.5 [a=high]\n" + foot, "number-expected", nullptr, nullptr,
         "p=high\n"},
        {"rows beyond memory", "[DataSet]\n[Rows = 4611686018427387903]\n[Inputs = 2]\n[Data]\n",
         "Data Set Too Large For Memory", "Bad File", "Filer::LoadData", ""},
        {"columns beyond memory", "[DataSet]\n[Rows = 0]\n[Inputs = 1152921504606846976]\n[Data]\n",
         "Data Set Too Large For Memory", "Bad File", "Filer::LoadData", ""},
    };
    TempDir dir;
    // Each case gets a fresh file, Filer and pair of sets, so no state carries between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = dir.File("bad.dat");
        WriteFile(file, c.text);
        Filer filer;
        std::unique_ptr<Data> first, second;
        // Standard output is captured so that cases expecting nothing printed also fail if
        // anything is printed.
        testing::internal::CaptureStdout();
        try {
            filer.LoadData(file, first, second, nullptr);
            // Reached only when LoadData returns instead of throwing, which every case here counts
            // as a failure.
            ADD_FAILURE() << "no error";
        } catch (const TException& e) {
            EXPECT_EQ(Text(e.Message()), c.message);
            EXPECT_EQ(Text(e.Category()), c.category ? c.category : "<absent>");
            EXPECT_EQ(Text(e.Location()), c.location ? c.location : "<absent>");
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST(Filer, ReadHeaderOrderAndValues) {
    struct Case {
        const char* text;
        // rc is ReadHeader's return code, 0 for success; a count of -1 stands for "Labels", and a
        // rows value of -1 means no Rows tag was read.
        long rc, inputs, expected, generated, errors, rows;
    } cases[] = {
        {"[Inputs = 2][ExpectedOutputs = 1][GeneratedOutputs = 0][Error = 0][Rows = 2][Data]", 0, 2, 1, 0, 0, 2},
        {"[rows = 5][inputs = 3][expectedoutputs = labels][Rows = 7][Data]", 0, 3, -1, 0, 0, 7},
        {"[GeneratedOutputs = Labels][Error = 4][Data]", 0, 0, 0, -1, 4, -1},
        {"[Data]", 0, 0, 0, 0, 0, -1},
        {"[ExpectedOutputs = 1][Inputs = 2][Data]", -82, 0, 1, 0, 0, -1},
        {"[Inputs = 2][Weights = 1][Data]", -82, 2, 0, 0, 0, -1},
        {"[Inputs = 2 [Data]", -82, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        Filer filer;
        // Every out-value starts at -9, so the table shows that ReadHeader sets each one: absent
        // counts come back 0 and absent rows -1. In the second case tags match regardless of case
        // and the later Rows = 7 replaces 5. In failing cases the values read before the fault are
        // kept, as Inputs = 2 is before the unknown Weights tag.
        long i = -9, e = -9, g = -9, x = -9, r = -9;
        TStatement last;
        EXPECT_EQ(filer.ReadHeader(in, i, e, g, x, r, last), c.rc);
        EXPECT_EQ(i, c.inputs);
        EXPECT_EQ(e, c.expected);
        EXPECT_EQ(g, c.generated);
        EXPECT_EQ(x, c.errors);
        EXPECT_EQ(r, c.rows);
        // On success last holds the Data tag that ended the header; on failure it holds the
        // statement that stopped the reader, whose type is StateTagVal.
        if (c.rc == 0)
            EXPECT_EQ(Text(last.tag ? &*last.tag : nullptr), "Data");
        else
            EXPECT_EQ(last.type, StateTagVal);
    }
}

TEST(Filer, GetLabelList) {
    // Duplicate names add up, so a=0.5 and a=0.25 give 0.75; a bare name counts as 1; comments
    // nest; commas separate labels as blanks do.
    struct Case {
        const char* text;
        const char* labels;
    } cases[] = {
        {"[a=0.5 a=0.25 b]", "a=0.750000 b=1.000000"},
        {"  []", ""},
        {"[ ]", ""},
        {"/* c /* nested */ */ [x]", "x=1.000000"},
        {"/*/ [y=2]", "y=2.000000"},  // "/*/" closes at once here
        {"[p=-1,q=3]", "p=-1.000000 q=3.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        Filer filer;
        TLabelList list = filer.GetLabelList(in);
        std::string text;
        for (long i = 0; i < list.LabelNum(); ++i)
            text += (i ? " " : "") + list.LabelIndex(i).name + "=" + std::to_string(list.LabelIndex(i).value);
        EXPECT_EQ(text, c.labels);
    }
}

TEST(Filer, WritesLabelListsAndRowsInIndexOrder) {
    Filer filer;
    std::ostringstream out;
    TLabelList list;
    list.Add("a", 0.5);
    list.Add("b", 1.0);
    // The writer uses nine decimals, writes a name with value 1 bare, and follows each name and
    // each list with a blank; an empty list is written as "[] ".
    filer.PutLabelList(out, &list);
    TLabelList empty;
    filer.PutLabelList(out, &empty);
    EXPECT_EQ(out.str(), "[a=0.500000000 b ] [] ");

    // A wrapped ring is written in row-index order, not by age.
    Data ring(2, 1, 0, true);
    for (double v : {1.0, 2.0, 3.0}) ring.AppendRow(&v, nullptr, &list);
    std::ostringstream rows;
    EXPECT_EQ(filer.SaveBlock(rows, &ring, nullptr, nullptr), Filer::SUCCESS);
    EXPECT_EQ(rows.str(), "3   [a=0.500000000 b ] \n2   [a=0.500000000 b ] \n");
}

// Writers refuse what would not read back, before touching the file.
TEST(Filer, SaveDataRefusals) {
    auto two = ExampleSet();
    // Three rows beside the two-row example make the row counts differ.
    Data three(3, 1, 1, false);
    double v = 1;
    for (int i = 0; i < 3; ++i) three.AppendRow(&v, &v, nullptr);
    // Labelled sets that also declare an output column; they stay empty because the refusal
    // depends only on their shape.
    Data labelledWithOutputs(2, 1, 1, true);
    Data labelledGenerated(2, 1, 1, true);
    Data badName(2, 1, 0, true);
    badName.AppendRow(&v, nullptr, nullptr);
    badName.AppendRow(&v, nullptr, nullptr);
    // AppendLabel takes row, value and name; the refused names are a name containing a blank, an
    // empty name and a name containing "=".
    badName.AppendLabel(1, 1.0, "two words");
    Data emptyName(1, 1, 0, true);
    emptyName.AppendRow(&v, nullptr, nullptr);
    emptyName.AppendLabel(0, 1.0, "");
    Data special(1, 1, 0, true);
    special.AppendRow(&v, nullptr, nullptr);
    special.AppendLabel(0, 1.0, "a=b");
    struct Case {
        const char* what;
        const Data* first;
        const Data* second;
    } cases[] = {
        {"no set", nullptr, nullptr},
        {"different row counts", two.get(), &three},
        {"labels beside outputs", &labelledWithOutputs, nullptr},
        {"labels beside generated outputs", nullptr, &labelledGenerated},
        {"name with a blank", &badName, nullptr},
        {"empty name", &emptyName, nullptr},
        {"name with a special character", &special, nullptr},
    };
    TempDir dir;
    std::string file = dir.File("kept.dat");
    // The file is reset before each case, so the check after the refused save shows that nothing
    // was written or truncated.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, "old contents");
        Filer filer;
        EXPECT_EQ(filer.SaveData(file, c.first, c.second, nullptr), Filer::FILER_BAD_SETS);
        EXPECT_EQ(ReadFile(file), "old contents");
        std::ostringstream out;
        // Both writers refuse these sets the same way, whether the target is a stream or a path,
        // and nothing reaches the stream.
        EXPECT_EQ(filer.SaveData(out, c.first, c.second, nullptr), Filer::FILER_BAD_SETS);
        EXPECT_EQ(filer.SaveBlock(out, c.first, c.second, nullptr), Filer::FILER_BAD_SETS);
        EXPECT_EQ(filer.SaveBlock(file, c.first, c.second, nullptr), Filer::FILER_BAD_SETS);
        EXPECT_EQ(out.str(), "");
    }
    Filer filer;
    // A path inside a missing folder cannot be opened by any of the three writers.
    EXPECT_EQ(filer.SaveData(dir.File("no/such/dir/x.dat"), two.get(), nullptr, nullptr), Filer::FILER_CANNOT_OPEN);
    EXPECT_EQ(filer.SaveBlock(dir.File("no/such/dir/x.dat"), two.get(), nullptr, nullptr), Filer::FILER_CANNOT_OPEN);
    EXPECT_EQ(filer.WriteFooter(dir.File("no/such/dir/x.dat")), Filer::FILER_CANNOT_OPEN);
    // A row count of -1 is refused, and the check that follows shows the file was not created.
    EXPECT_EQ(filer.WriteHeader(dir.File("x.dat"), 1, 1, 0, 0, -1), Filer::FILER_BAD_SETS);
    EXPECT_FALSE(TestSupport::FileExists(dir.File("x.dat")));
}

// A label list read in place, where numbers follow it in the row, meets "[~"
// as an end tag: such a list beginning with "~a" is refused before anything
// is written. At the end of the row, or not first in its list, "~a" reads back.
TEST(Filer, LabelListsThatWouldReadBackAsEndTagsAreRefused) {
    double v = 0.5;
    TLabelList tilde, later;
    tilde.Add("~a", 1.0);
    later.Add("b", 1.0);
    later.Add("~a", 1.0);
    // One set per layout: a list beginning with "~a", a list whose second label is "~a", an error
    // set with one output, and a set with one output and labels.
    Data labelled(1, 1, 0, true), laterLabelled(1, 1, 0, true), errors(1, 0, 1, false), generated(1, 0, 1, true);
    labelled.AppendRow(&v, nullptr, &tilde);
    laterLabelled.AppendRow(&v, nullptr, &later);
    errors.AppendRow(nullptr, &v, nullptr);
    generated.AppendRow(nullptr, &v, &tilde);

    TempDir dir;
    const std::string file = dir.File("kept.dat");
    const std::string why =
        ": the data set holds a label list beginning with \"~a\", which would read back as an end tag";
    const struct {
        const char* what;
        const Data* first;
        const Data* second;
    } refused[] = {
        {"first set's labels before the errors", &labelled, &errors},
        {"generated labels before the errors", nullptr, &generated},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        WriteFile(file, "old contents");
        Filer filer;
        EXPECT_EQ(TestSupport::RaisedTexts([&] { filer.SaveData(file, c.first, c.second, nullptr); }),
                  "Unable to write file " + file + why + " | <none> | <none>");
        EXPECT_EQ(ReadFile(file), "old contents");
        std::ostringstream out;
        EXPECT_EQ(TestSupport::RaisedTexts([&] { filer.SaveData(out, c.first, c.second, nullptr); }),
                  "Unable to write data" + why + " | <none> | <none>");
        // SaveBlock refuses the same sets with FILER_BAD_SETS instead of throwing.
        EXPECT_EQ(filer.SaveBlock(out, c.first, c.second, nullptr), Filer::FILER_BAD_SETS);
        EXPECT_EQ(out.str(), "");
    }

    const struct {
        const char* what;
        const Data* first;
        const Data* second;
        const char* labels;
    } kept[] = {
        {"a list that ends the row", &labelled, nullptr, "~a=1.000000"},
        {"\"~a\" after the list's first label", &laterLabelled, &errors, "b=1.000000 ~a=1.000000"},
    };
    // These layouts save and load again with the "~a" label intact.
    for (const auto& c : kept) {
        SCOPED_TRACE(c.what);
        Filer filer;
        EXPECT_EQ(filer.SaveData(file, c.first, c.second, nullptr), Filer::SUCCESS);
        std::unique_ptr<Data> first, second;
        EXPECT_EQ(filer.LoadData(file, first, second, nullptr), Filer::SUCCESS);
        EXPECT_EQ(Labels(*first, 0), c.labels);
    }
}

TEST(Filer, SetsWithoutRowsReadBack) {
    TempDir dir;
    std::string file = dir.File("empty.dat");
    // A set with no rows still records its columns; the file holds the usual header with Rows = 0
    // and an empty Data block.
    Data none(0, 2, 1, false);
    Filer filer;
    ASSERT_EQ(filer.SaveData(file, &none, nullptr, nullptr), Filer::SUCCESS);
    EXPECT_EQ(ReadFile(file), std::string(kHeader).replace(std::string(kHeader).find("2]"), 1, "0") + kFooter);
    std::unique_ptr<Data> set;
    ASSERT_EQ(filer.LoadData(file, set), Filer::SUCCESS);
    EXPECT_EQ(set->GetNumRows(), 0);
    EXPECT_EQ(set->GetNumInputs(), 2);
}

// A file written in steps equals one written whole, and reads back in blocks.
TEST(Filer, StepwiseWritingAndBlockReading) {
    TempDir dir;
    std::string file = dir.File("steps.dat");
    auto set = ExampleSet();
    Filer filer;
    // WriteHeader declares 2 inputs, 1 output, no generated or error columns and 4 rows; each
    // SaveBlock then appends the two example rows, and WriteFooter closes the blocks.
    ASSERT_EQ(filer.WriteHeader(file, 2, 1, 0, 0, 4), Filer::SUCCESS);
    ASSERT_EQ(filer.SaveBlock(file, set.get(), nullptr, nullptr), Filer::SUCCESS);
    ASSERT_EQ(filer.SaveBlock(file, set.get(), nullptr, nullptr), Filer::SUCCESS);
    ASSERT_EQ(filer.WriteFooter(file), Filer::SUCCESS);
    std::string rows = "0.5 1   0 \n0.25 2   1 \n";
    std::string whole = std::string(kHeader).replace(std::string(kHeader).find("2]"), 1, "4") + rows + rows + kFooter;
    EXPECT_EQ(ReadFile(file), whole);

    // LoadBlock reads count rows starting at offset, counted from the end of the [Data] tag, and
    // advances offset so that the next call resumes there.
    long offset = 0, count = 3;
    std::unique_ptr<Data> block;
    ASSERT_EQ(filer.LoadBlock(file, offset, count, block), Filer::SUCCESS);
    // Rows 0 to 2 of the file: the example pair and then its first row again, as the input check
    // on index 2 shows.
    EXPECT_EQ(block->GetNumRows(), 3);
    EXPECT_EQ(block->GetNumDataRows(), 3);
    EXPECT_EQ(InputsOf(*block, 2), (std::vector<double>{0.5, 1}));
    // The line break after [Data], two whole rows and the third up to the
    // blank after its last value.
    EXPECT_EQ(offset, 1 + 11 + 12 + 10);
    count = 1;
    // Resuming at the stored offset reads the fourth row of the file, the example's second row.
    ASSERT_EQ(filer.LoadBlock(file, offset, count, block), Filer::SUCCESS);
    EXPECT_EQ(InputsOf(*block, 0), (std::vector<double>{0.25, 2}));
    EXPECT_EQ(OutputsOf(*block, 0), (std::vector<double>{1}));
    count = 1;
    // The file declares and holds only four rows, so asking for another throws.
    EXPECT_THROW(filer.LoadBlock(file, offset, count, block), TException) << "no fifth row";

    std::unique_ptr<Data> first, second;
    offset = 0;
    count = 1;
    // The five-argument overload loads into two sets and, like the others, reports a missing file
    // as a code.
    EXPECT_EQ(filer.LoadBlock(dir.File("missing.dat"), offset, count, first, second), Filer::FILER_CANNOT_OPEN);
}

TEST(Filer, GetInfo) {
    TempDir dir;
    struct Case {
        const char* text;
        const char* info;
    } cases[] = {
        {"[FormatVersion = 1.0]\n[DataSet]\n[Rows = 3]\n[Inputs = 2]\n[ExpectedOutputs = Labels]\n[Data]\n",
         "(data :rows 3 :inputs 2 :actual-outputs -1 :calc-outputs 0 :errors 0)"},
        {"[DataSet]\n[Error = 1]\n[Inputs = 2]\n", "(error :type bad-header)"},
        {"[network]\n", "network"},
        {"[Rules]\n", "(error :type unknown-header :header Rules)"},
    };
    Filer filer;
    std::string file = dir.File("info.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(file, c.text);
        EXPECT_EQ(filer.GetInfo(file)->ToString(), c.info);
    }
    // A missing file comes back as an error summary, while text with no opening bracket throws.
    EXPECT_EQ(filer.GetInfo(dir.File("missing.dat"))->ToString(), "(error :type file-read-error)");
    WriteFile(file, "DataSet\n");
    try {
        filer.GetInfo(file);
        ADD_FAILURE() << "no error";
    } catch (const TException& e) {
        EXPECT_EQ(Text(e.Message()), "start of block expected");
    }
}

// A set that holds inf or nan is refused before the file is touched; a
// failed write is an error, never success.
TEST(Filer, SaveDataRefusesNumbersThatCannotBeReadBack) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double one = 1;
    // Three sets that cannot be read back: an infinite input, a NaN output, and a label of minus
    // infinity.
    Data input(1, 2, 1, false);
    const double row[] = {1, inf};
    input.AppendRow(row, &one, nullptr);
    Data output(1, 1, 1, false);
    output.AppendRow(&one, &nan, nullptr);
    Data label(1, 1, 0, true);
    label.AppendRow(&one, nullptr, nullptr);
    label.AppendLabel(0, -inf, "a");
    struct Case {
        const Data* first;
        const Data* second;
        const char* what;
    } cases[] = {
        {&input, nullptr, "a value"},
        {&output, nullptr, "a value"},
        {nullptr, &output, "a value"},
        {&label, nullptr, "a label"},
    };
    TempDir dir;
    const std::string file = dir.File("kept.dat");
    // Each non-finite value is refused before the file is opened, in either set position, with the
    // kind of value named in the message.
    for (const Case& c : cases) {
        WriteFile(file, "old contents");
        Filer filer;
        EXPECT_EQ(TestSupport::RaisedTexts([&] { filer.SaveData(file, c.first, c.second, nullptr); }),
                  "Unable to write file " + file + ": the data set holds " + c.what +
                      " that is not a finite number | <none> | <none>");
        EXPECT_EQ(ReadFile(file), "old contents");
        std::ostringstream out;
        EXPECT_EQ(TestSupport::RaisedTexts([&] { filer.SaveData(out, c.first, c.second, nullptr); }),
                  std::string("Unable to write data: the data set holds ") + c.what +
                      " that is not a finite number | <none> | <none>");
        EXPECT_EQ(out.str(), "");
    }
    // The refusal text here, not a device error, shows that the finiteness check runs before
    // anything is written to /dev/full.
    EXPECT_EQ(TestSupport::RaisedTexts([&] { Filer().SaveData("/dev/full", &output, nullptr, nullptr); }),
              "Unable to write file /dev/full: the data set holds a value that is not a finite number | <none> | "
              "<none>");
    Data fine(1, 1, 1, false);
    fine.AppendRow(&one, &one, nullptr);
    // A finite set reaches the device, and the failed write is raised with the system's error text
    // instead of returning SUCCESS.
    EXPECT_EQ(TestSupport::RaisedTexts([&] { Filer().SaveData("/dev/full", &fine, nullptr, nullptr); }),
              "Unable to write file /dev/full: No space left on device | <none> | <none>");
}

// Fifteen digits would write the doubles just below the largest one as a
// number beyond it; they get the digits that read back, and nothing else
// changes.
TEST(Filer, TheLargestDoublesAreWrittenSoThatTheyReadBack) {
    const double max = std::numeric_limits<double>::max();
    // The next double above 1.797693134862315e308, used negated as an input.
    const double near = std::nextafter(1.797693134862315e308, max);
    Data set(2, 2, 1, false);
    const double in0[] = {max, -near}, in1[] = {1.0 / 3.0, 1.797693134862315e308};
    const double out0 = -max, out1 = 0.5;
    set.AppendRow(in0, &out0, nullptr);
    set.AppendRow(in1, &out1, nullptr);
    const std::string text = Saved(&set, nullptr);
    // max, -near and -max get seventeen significant digits; 1/3 and 1.797693134862315e308 keep the
    // fifteen-digit form.
    EXPECT_EQ(text, std::string(kHeader) +
                        "1.7976931348623157e+308 -1.7976931348623151e+308   -1.7976931348623157e+308 \n"
                        "0.333333333333333 1.79769313486231e+308   0.5 \n" +
                        kFooter);
    TempDir dir;
    WriteFile(dir.File("max.dat"), text);
    std::unique_ptr<Data> back;
    ASSERT_EQ(Filer().LoadData(dir.File("max.dat"), back), Filer::SUCCESS);
    // The seventeen-digit values read back as exactly the same doubles.
    EXPECT_EQ(InputsOf(*back, 0), (std::vector<double>{max, -near}));
    EXPECT_EQ(OutputsOf(*back, 0), (std::vector<double>{-max}));
}

// The largest memory this process has held so far, in KiB.
long PeakKiB() {
    struct rusage usage;
    // ru_maxrss is the peak resident size; because it only grows, tests compare its increase
    // across a load.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A declared row count reserves only what the rest of the file could fill:
// a tiny file that claims a hundred million labelled rows (gigabytes) fails
// on its rows, costing no more than the file, also when it ends inside its
// "[Data" statement.
TEST(Filer, DeclaredRowsReserveNoMoreThanTheFileCouldHold) {
    TempDir dir;
    const std::string file = dir.File("claims.dat");
    const std::string header =
        "[DataSet]\n[Rows = 100000000]\n[Inputs = 2]\n[ExpectedOutputs = Labels]\n[GeneratedOutputs = 0]\n"
        "[Error = 0]\n\n";
    const struct {
        const char* rest;
        const char* error;
    } cases[] = {
        {"[Data]\n1 2  [a ] \n[~Data]\n\n[~DataSet]\n",
         "Token (number) expected | Bad File | FileTools::GetStateTokenDouble"},
        {"[Data ", "Unexpected end of file | Bad File | FileTools::GetStatement"},
    };
    Filer filer;
    std::unique_ptr<Data> set;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        WriteFile(file, header + c.rest);
        const long before = PeakKiB();
        EXPECT_EQ(TestSupport::RaisedTexts([&] { filer.LoadData(file, set); }), c.error);
        // LoadBlock asked for all declared rows must respect the same bound as LoadData.
        long offset = 0, rows = 100000000;
        EXPECT_EQ(TestSupport::RaisedTexts([&] { filer.LoadBlock(file, offset, rows, set); }), c.error);
        // The peak may rise by at most 64 MiB across both loads, far below what the declared rows
        // would take.
        EXPECT_LT(PeakKiB() - before, 64 * 1024) << "KiB more at the peak";
    }

    // The same rows, declared truly, load as ever.
    WriteFile(file,
              "[DataSet]\n[Rows = 1]\n[Inputs = 2]\n[ExpectedOutputs = Labels]\n[GeneratedOutputs = 0]\n"
              "[Error = 0]\n\n[Data]\n1 2  [a ] \n[~Data]\n\n[~DataSet]\n");
    ASSERT_EQ(filer.LoadData(file, set), Filer::SUCCESS);
    EXPECT_EQ(set->GetNumRows(), 1);
    EXPECT_EQ(set->GetNumDataRows(), 1);
}

// The width declares memory as the row count does: a small file that claims
// a hundred million inputs or error columns (800 MB for one row) fails on
// its rows, costing no more than the file.
TEST(Filer, DeclaredColumnsReserveNoMoreThanTheFileCouldHold) {
    TempDir dir;
    const std::string file = dir.File("wide.dat");
    // One header claims a hundred million inputs and the other as many error columns; the single
    // row "1 2  3" runs out of numbers on the first row.
    for (const char* header : {"[Rows = 5]\n[Inputs = 100000000]\n[ExpectedOutputs = 1]\n",
                               "[Rows = 5]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n[GeneratedOutputs = 0]\n"
                               "[Error = 100000000]\n"}) {
        SCOPED_TRACE(header);
        WriteFile(file, std::string("[DataSet]\n") + header + "\n[Data]\n1 2  3\n[~Data]\n\n[~DataSet]\n");
        Filer filer;
        std::unique_ptr<Data> first, second;
        const long before = PeakKiB();
        EXPECT_EQ(TestSupport::RaisedTexts([&] { filer.LoadData(file, first, second, nullptr); }),
                  "Token (number) expected | Bad File | FileTools::GetStateTokenDouble");
        long offset = 0, rows = 5;
        EXPECT_EQ(TestSupport::RaisedTexts([&] { filer.LoadBlock(file, offset, rows, first, second); }),
                  "Token (number) expected | Bad File | FileTools::GetStateTokenDouble");
        // As with rows, the declared width may not be reserved before the file supplies the
        // values.
        EXPECT_LT(PeakKiB() - before, 64 * 1024) << "KiB more at the peak";
    }
}

// A count near the largest integer, in any field of the header, is a data
// set too large for memory: the counts are added up without overflowing.
TEST(Filer, CountsNearTheLargestIntegerAreTooLargeForMemory) {
    const char* const fields[] = {"Rows", "Inputs", "ExpectedOutputs", "GeneratedOutputs", "Error"};
    TempDir dir;
    const std::string file = dir.File("huge.dat");
    // Each field in turn gets the largest signed 64-bit value while the rest are 1, so an overflow
    // in any one count, or in their sum, would go unnoticed.
    for (const char* huge : fields) {
        SCOPED_TRACE(huge);
        std::string text = "[DataSet]\n";
        for (const char* field : fields)
            text += std::string("[") + field + " = " + (field == huge ? "9223372036854775807" : "1") + "]\n";
        WriteFile(file, text + "\n[Data]\n1 1  1  1  1\n[~Data]\n\n[~DataSet]\n");
        Filer filer;
        std::unique_ptr<Data> first, second;
        EXPECT_EQ(TestSupport::RaisedTexts([&] { filer.LoadData(file, first, second, nullptr); }),
                  "Data Set Too Large For Memory | Bad File | Filer::LoadData");
    }
}

// A folder is a file that cannot be read, not one that holds nothing.
TEST(Filer, AFolderCannotBeOpened) {
    TempDir dir;
    Filer filer;
    std::unique_ptr<Data> set;
    // Both loaders return FILER_CANNOT_OPEN for a folder path instead of reading it as an empty
    // file.
    EXPECT_EQ(filer.LoadData(dir.Path(), set), Filer::FILER_CANNOT_OPEN);
    long offset = 0, rows = 1;
    EXPECT_EQ(filer.LoadBlock(dir.Path(), offset, rows, set), Filer::FILER_CANNOT_OPEN);
}
