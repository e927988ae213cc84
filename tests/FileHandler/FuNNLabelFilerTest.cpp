/*
 * Tests of TFuNNLabelFiler, which writes a TFuNNLabel (names of inputs, outputs and of each
 * variable's MFs, called conditions and actions) as a bracketed text layout and reads it back. The
 * Load and Save helpers run the stream forms on strings, and the tests compare saved text with the
 * fixture, check that loading then saving gives the same bytes, load hand-edited files, and
 * compare the texts raised for malformed input or invalid names through RaisedTexts. LoadLabels
 * hands its result through a unique_ptr out-parameter, so the tests also check what that pointer
 * holds after a failure. SaveLabels checks every name before it writes anything.
 */
#include "FileHandler/FuNNLabelFiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FuNN/RuleExtraction/FuNNRule.h"
#include "support/EditText.h"
#include "support/Raised.h"
#include "support/RunProgram.h"

using TestSupport::DataFile;
using TestSupport::RaisedTexts;
using TestSupport::ReadFile;
using TestSupport::Replace;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace {

// Two inputs of 3 and 2 MFs, one output of 2 MFs, as the fixture names them.
const char kFixture[] = "labels_2in_1out.lab";

// Exceptions from LoadLabels pass through, and the result is whatever LoadLabels left in the
// out-parameter.
std::unique_ptr<TFuNNLabel> Load(const std::string& text) {
    std::istringstream in(text);
    std::unique_ptr<TFuNNLabel> labels;
    TFuNNLabelFiler::LoadLabels(in, labels);
    return labels;
}

std::string Save(const TFuNNLabel& labels) {
    std::ostringstream out;
    TFuNNLabelFiler::SaveLabels(out, labels);
    return out.str();
}

// A null name pointer means the name was never set; "<unset>" keeps such gaps visible in AllNames.
std::string NameOr(const std::string* name) { return name ? *name : "<unset>"; }

// Every name of a label set, kind by kind, e.g. "Speed Distance | Slow ...".
std::string AllNames(const TFuNNLabel& l) {
    std::string s;
    // Takes a count and a getter as a member-function pointer. Kinds are joined by " |" and each
    // name gets a leading space, so a kind with no names adds only " |", as in " InputA InputB | |
    // OutputA |".
    auto add = [&](long n, const std::string* (TFuNNLabel::*get)(long) const) {
        if (!s.empty()) s += " |";
        for (long k = 0; k < n; ++k) s += " " + NameOr((l.*get)(k));
    };
    add(l.Inputs(), &TFuNNLabel::GetInputName);
    // Conditions are indexed across all inputs together, so the fixture has 3 + 2 = 5 of them.
    add(l.TotalInputMF(), &TFuNNLabel::GetConditionName);
    add(l.Outputs(), &TFuNNLabel::GetOutputName);
    add(l.TotalOutputMF(), &TFuNNLabel::GetActionName);
    return s;
}

// With zero inputs and outputs every block is still written, each with an empty body.
const char kEmptyFile[] =
    "[FuNNLabels]\n\n[StructureInfo]\n\n[Inputs = 0]\n[InputMF]\n[~InputMF]\n\n[Outputs = 0]\n[OutputMF]\n"
    "[~OutputMF]\n\n[~StructureInfo]\n\n[InputLabels]\n[~InputLabels]\n\n[InputMFLabels]\n[~InputMFLabels]\n\n"
    "[OutputLabels]\n[~OutputLabels]\n\n[OutputMFLabels]\n[~OutputMFLabels]\n\n[~FuNNLabels]\n";

}  // namespace

// Builds the fixture's content in code and expects Save to reproduce the fixture exactly.
TEST(FuNNLabelFilerTest, SaveWritesTheLayout) {
    long inMF[] = {3, 2};
    long outMF[] = {2};
    TFuNNLabel labels(2, inMF, 1, outMF);
    const char* inputs[] = {"Speed", "Distance"};
    // The condition index runs on across inputs: 0 to 2 belong to Speed (3 MFs) and 3 to 4 to
    // Distance (2 MFs).
    const char* conditions[] = {"Slow", "Medium", "Fast", "Near", "Far"};
    for (long i = 0; i < 2; ++i) labels.SetInputName(i, inputs[i]);
    for (long c = 0; c < 5; ++c) labels.SetConditionName(c, conditions[c]);
    labels.SetOutputName(0, "Brake");
    labels.SetActionName(0, "Soft");
    labels.SetActionName(1, "Hard");
    EXPECT_EQ(Save(labels), ReadFile(DataFile(kFixture)));

    // A label set with no variables and null MF arrays saves as kEmptyFile.
    EXPECT_EQ(Save(TFuNNLabel(0, nullptr, 0, nullptr)), kEmptyFile);
}

TEST(FuNNLabelFilerTest, RoundTripsByteForByte) {
    const std::string fixture = ReadFile(DataFile(kFixture));
    auto labels = Load(fixture);
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->InputMF(), (std::vector<long>{3, 2}));
    EXPECT_EQ(labels->OutputMF(), (std::vector<long>{2}));
    EXPECT_EQ(AllNames(*labels), " Speed Distance | Slow Medium Fast Near Far | Brake | Soft Hard");
    // Loading and then saving must give back the fixture byte for byte, spacing and blank lines
    // included.
    EXPECT_EQ(Save(*labels), fixture);

    // Default names of a wider shape, through the file-name forms.
    TempDir dir;
    long inMF[30];
    // MF counts cycle 2, 3, 4, 5 across the 30 inputs, so each input gets a different-sized range
    // of conditions.
    for (long i = 0; i < 30; ++i) inMF[i] = 2 + i % 4;
    long outMF[] = {2, 7};
    auto generated = TFuNNRule::GenerateNames(30, inMF, 2, outMF);
    // The file-name overloads of SaveLabels and LoadLabels are used here, not the stream forms.
    TFuNNLabelFiler::SaveLabels(dir.File("a.lab"), *generated);
    std::unique_ptr<TFuNNLabel> loaded;
    TFuNNLabelFiler::LoadLabels(dir.File("a.lab"), loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(AllNames(*loaded), AllNames(*generated));
    // With 30 inputs the generated names run past single letters; input 27 must read back as
    // "InputBB".
    EXPECT_EQ(*loaded->GetInputName(27), "InputBB");
    TFuNNLabelFiler::SaveLabels(dir.File("b.lab"), *loaded);
    // A second save of the loaded set must match the first file exactly.
    EXPECT_EQ(ReadFile(dir.File("b.lab")), ReadFile(dir.File("a.lab")));

    // No variables at all.
    auto empty = Load(kEmptyFile);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Inputs(), 0);
    EXPECT_EQ(empty->Outputs(), 0);
    EXPECT_EQ(Save(*empty), kEmptyFile);
}

// A label set made without MF counts is written with MF=0 for every
// variable and reads back with no conditions or actions.
TEST(FuNNLabelFilerTest, LabelSetWithoutMFCounts) {
    // Without MF arrays each variable is written with MF=0, as the next check shows.
    auto plain = TFuNNRule::GenerateNames(2, nullptr, 1, nullptr);
    const std::string text = Save(*plain);
    // Checks the exact spacing of the MF groups, including the space before each closing bracket.
    EXPECT_NE(text.find("[InputMF]\n[Input=0 MF=0 ]\n[Input=1 MF=0 ]\n[~InputMF]\n"), std::string::npos) << text;
    auto loaded = Load(text);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->TotalInputMF(), 0);
    EXPECT_EQ(loaded->TotalOutputMF(), 0);
    EXPECT_EQ(AllNames(*loaded), " InputA InputB | | OutputA |");
    EXPECT_EQ(Save(*loaded), text);
}

TEST(FuNNLabelFilerTest, ReadsHandEditedFiles) {
    std::string text = ReadFile(DataFile(kFixture));
    // Label groups in any order, one position twice (the later wins) and so
    // one never named; tags in any case; a version statement, a comment and
    // CR LF line ends.
    text = Replace(text, "[Input=0 Label=Speed ]\n[Input=1 Label=Distance ]",
                   "[input=1 label=Distance ]\n[INPUT=0 Label=Speed ]");
    // This drops Condition=0 and gives Condition=1 twice, so position 0 reads as <unset> and
    // position 1 as Middle.
    text = Replace(text, "[Condition=0 Label=Slow ]\n[Condition=1 Label=Medium ]",
                   "[Condition=1 Label=Medium ]\n[Condition=1 Label=Middle ]");
    // The MF groups are also swapped and a block comment is placed before a statement.
    text = Replace(text, "[Input=0 MF=3 ]\n[Input=1 MF=2 ]", "[Input=1 mf=2 ]\n/* three */ [Input=0 MF=3 ]");
    text = Replace(text, "[~OutputMFLabels]", "[~outputmflabels]");
    text = Replace(text, "[OutputLabels]", "[outputlabels]");
    text = "[FormatVersion = 1.0]\n\n" + text;
    std::string crlf;
    // Builds a copy of the text with every "\n" turned into "\r\n".
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    // Both line-end forms must load to the same structure and names.
    for (const std::string& t : {text, crlf}) {
        auto labels = Load(t);
        ASSERT_TRUE(labels);
        EXPECT_EQ(labels->InputMF(), (std::vector<long>{3, 2}));
        EXPECT_EQ(AllNames(*labels), " Speed Distance | <unset> Middle Fast Near Far | Brake | Soft Hard");
    }
}

TEST(FuNNLabelFilerTest, MalformedFilesAreRefused) {
    const std::string good = ReadFile(DataFile(kFixture));
    // The suffix for errors raised by LoadLabels itself, as opposed to errors from FileTools.
    const std::string own = " | Bad File | TFuNNLabelFiler::LoadLabels";
    struct Case {
        const char* what;
        std::string from, to;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"another file", "[FuNNLabels]\n", "[DataSet]\n",
         "[FuNNLabels] expected | Bad File | FileTools::GetStateBegin"},
        {"no structure", "[StructureInfo]", "[InputLabels]",
         "[StructureInfo] expected | Bad File | FileTools::GetStateBegin"},
        {"count not an integer", "[Inputs = 2]", "[Inputs = two]", "integer-expected | <none> | <none>"},
        {"count missing", "[Inputs = 2]\n", "",
         "[Inputs = <integer>] expected | Bad File | FileTools::GetStateTagValLong"},
        {"items swapped", "[Input=0 MF=3 ]", "[MF=3 Input=0 ]",
         "[Input = <integer>] expected | Bad File | FileTools::GetStateTagValLong"},
        {"MF count not an integer", "[Input=0 MF=3 ]", "[Input=0 MF=x ]", "integer-expected | <none> | <none>"},
        {"group of one item", "[Input=0 MF=3 ]", "[Input=0]",
         "Unexpected special character | Bad File | FileTools::GetStatement"},
        {"too many count groups", "[Input=1 MF=2 ]\n", "[Input=1 MF=2 ]\n[Input=2 MF=2 ]\n",
         "End Tag expected | Bad File | FileTools::GetStateEnd"},
        {"too few count groups", "[Input=1 MF=2 ]\n", "",
         "[Input = <integer>] expected | Bad File | FileTools::GetStateTagValLong"},
        {"negative inputs", "[Inputs = 2]", "[Inputs = -1]", "Negative number of inputs" + own},
        {"negative outputs", "[Outputs = 1]", "[Outputs = -3]", "Negative number of outputs" + own},
        {"input index too high", "[Input=1 MF=2 ]", "[Input=2 MF=2 ]", "Input number 2 out of bounds in InputMF" + own},
        {"input index negative", "[Input=0 MF=3 ]", "[Input=-1 MF=3 ]",
         "Input number -1 out of bounds in InputMF" + own},
        {"input given twice", "[Input=1 MF=2 ]", "[Input=0 MF=2 ]", "Input number 0 given twice in InputMF" + own},
        {"output index too high", "[Output=0 MF=2 ]", "[Output=1 MF=2 ]",
         "Output number 1 out of bounds in OutputMF" + own},
        {"negative MF count", "[Output=0 MF=2 ]", "[Output=0 MF=-2 ]", "Negative MF count in OutputMF" + own},
        {"MF counts overflow", "[Input=0 MF=3 ]\n[Input=1 MF=2 ]", "[Input=0 MF=9223372036854775807 ]\n[Input=1 MF=1 ]",
         "Too many MFs in InputMF" + own},
        {"label index out of bounds", "[Input=1 Label=Distance ]", "[Input=2 Label=Distance ]",
         "Input number out of bounds | Bad Parameter | TFuNNLabel::SetInputName"},
        {"condition index out of bounds", "[Condition=4 Label=Far ]", "[Condition=5 Label=Far ]",
         "Condition number out of bounds | Bad Parameter | TFuNNLabel::SetConditionName"},
        {"action index out of bounds", "[Action=1 Label=Hard ]", "[Action=-1 Label=Hard ]",
         "Action number out of bounds | Bad Parameter | TFuNNLabel::SetActionName"},
        {"label tag wrong", "[Output=0 Label=Brake ]", "[Output=0 Name=Brake ]",
         "[Label = <string>] expectedName | Bad File | FileTools::GetStateTagValString"},
        {"label block missing", "[OutputLabels]\n[Output=0 Label=Brake ]\n[~OutputLabels]\n\n", "",
         "[OutputLabels] expected | Bad File | FileTools::GetStateBegin"},
        {"too many labels", "[Action=1 Label=Hard ]\n", "[Action=1 Label=Hard ]\n[Action=0 Label=Soft ]\n",
         "End Tag expected | Bad File | FileTools::GetStateEnd"},
        {"file cut short", "[Action=1 Label=Hard ]\n[~OutputMFLabels]\n\n[~FuNNLabels]\n", "[Action=1 Label=Hard ]\n",
         "Unexpected end of file | Bad File | FileTools::GetStatement"},
        {"no closing tag", "[~FuNNLabels]\n", "", "Unexpected end of file | Bad File | FileTools::GetStatement"},
    };
    for (const Case& c : cases) {
        std::string text = Replace(good, c.from, c.to);
        // Only the raised text is compared; whatever was loaded is thrown away.
        EXPECT_EQ(RaisedTexts([&] { Load(text); }), c.expected) << c.what;
    }
}

// An error after the structure has been read leaves the label set with the
// caller, holding the names read so far.
TEST(FuNNLabelFilerTest, LabelSetReadSoFarStaysTheCallers) {
    // Condition 9 is past the 5 conditions, so loading stops there with inputs and conditions 0
    // and 1 already named.
    std::string text = Replace(ReadFile(DataFile(kFixture)), "[Condition=2 Label=Fast ]", "[Condition=9 Label=Fast ]");
    std::istringstream in(text);
    std::unique_ptr<TFuNNLabel> labels;
    EXPECT_THROW(TFuNNLabelFiler::LoadLabels(in, labels), TException);
    ASSERT_TRUE(labels);
    EXPECT_EQ(AllNames(*labels), " Speed Distance | Slow Medium <unset> <unset> <unset> | <unset> | <unset> <unset>");

    // An error in the structure hands out nothing.
    std::istringstream bad(Replace(ReadFile(DataFile(kFixture)), "[Input=1 MF=2 ]", "[Input=0 MF=2 ]"));
    // The pointer is filled first to show that a structure error resets it to null, not just
    // leaving it untouched.
    labels = std::make_unique<TFuNNLabel>(0, nullptr, 0, nullptr);
    EXPECT_THROW(TFuNNLabelFiler::LoadLabels(bad, labels), TException);
    EXPECT_FALSE(labels);
}

// A name that is unset or not one word would give a file that does not read
// back: such a label set is refused before anything is written.
TEST(FuNNLabelFilerTest, SaveRefusesNamesThatWouldNotReadBack) {
    long inMF[] = {2};
    // No output MF array, so the single output has no actions; condition 1 is the name each case
    // below replaces.
    auto labels = TFuNNRule::GenerateNames(1, inMF, 1, nullptr);
    // Condition 1 of this set is never set, which Save reports apart from names that are not one
    // word.
    TFuNNLabel unset(1, inMF, 1, nullptr);
    unset.SetInputName(0, "InputA");
    unset.SetConditionName(0, "A");
    unset.SetOutputName(0, "OutputA");
    const std::string where = " | Bad Parameter | TFuNNLabelFiler::SaveLabels";
    struct Case {
        std::string name;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"two words", "Label of Condition 1 is not one word: two words"},
        {"", "Label of Condition 1 is not one word: "},
        {"a]b", "Label of Condition 1 is not one word: a]b"},
        {"x=y", "Label of Condition 1 is not one word: x=y"},
        {"a,b", "Label of Condition 1 is not one word: a,b"},
    };
    for (const Case& c : cases) {
        // Each case overwrites condition 1 of the same label set before trying to save.
        labels->SetConditionName(1, c.name);
        std::ostringstream out;
        EXPECT_EQ(RaisedTexts([&] { TFuNNLabelFiler::SaveLabels(out, *labels); }), c.expected + where);
        // Nothing may reach the stream, so every name must be checked before the first write.
        EXPECT_EQ(out.str(), "");
    }
    std::ostringstream out;
    EXPECT_EQ(RaisedTexts([&] { TFuNNLabelFiler::SaveLabels(out, unset); }), "Label of Condition 1 not set" + where);
    EXPECT_EQ(out.str(), "");

    // The file-name form leaves an earlier file alone.
    TempDir dir;
    WriteFile(dir.File("old.lab"), "earlier");
    // The refused save must not create or truncate the target, so the earlier contents stay.
    EXPECT_THROW(TFuNNLabelFiler::SaveLabels(dir.File("old.lab"), unset), TException);
    EXPECT_EQ(ReadFile(dir.File("old.lab")), "earlier");
}

// Names are looked up without regard to case: two inputs, two outputs or two
// MFs of one variable named alike would resolve to one of them. Such a label
// set is refused both when read and when written; MFs of different
// variables, and an input and an output, may share a name.
TEST(FuNNLabelFilerTest, NamesAlikeWithoutRegardToCaseAreRefused) {
    const std::string good = ReadFile(DataFile(kFixture));
    struct Case {
        std::string from, to;
        std::string expected;  // empty: accepted
    };
    // Each case renames one label in the fixture. The last two are accepted: Near becoming Slow
    // puts the name under a different input, and an output named speed may share the input's name.
    const std::vector<Case> cases = {
        {"Label=Medium ]", "Label=slow ]", "Condition labels \"Slow\" and \"slow\" of input 0"},
        {"Label=Far ]", "Label=NEAR ]", "Condition labels \"Near\" and \"NEAR\" of input 1"},
        {"Label=Distance ]", "Label=Speed ]", "Input labels \"Speed\" and \"Speed\""},
        {"Label=Hard ]", "Label=sOFT ]", "Action labels \"Soft\" and \"sOFT\" of output 0"},
        {"Label=Near ]", "Label=Slow ]", ""},
        {"Label=Brake ]", "Label=speed ]", ""},
    };
    const std::string alike = " are the same without regard to case";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string text = Replace(good, c.from, c.to);
        std::unique_ptr<TFuNNLabel> labels;
        std::istringstream in(text);
        // The name clash is found after the structure has been read, so the load raises but still
        // hands out the label set.
        EXPECT_EQ(RaisedTexts([&] { TFuNNLabelFiler::LoadLabels(in, labels); }),
                  c.expected.empty() ? "no error" : c.expected + alike + " | Bad File | TFuNNLabelFiler::LoadLabels");
        // That label set is kept so the same clash can be checked on the save side.
        ASSERT_TRUE(labels);
        std::ostringstream out;
        EXPECT_EQ(RaisedTexts([&] { TFuNNLabelFiler::SaveLabels(out, *labels); }),
                  c.expected.empty() ? "no error"
                                     : c.expected + alike + " | Bad Parameter | TFuNNLabelFiler::SaveLabels");
        // An accepted set must write back the edited text unchanged; a refused one must write
        // nothing.
        EXPECT_EQ(out.str(), c.expected.empty() ? text : "");
    }
}

TEST(FuNNLabelFilerTest, FilesThatCannotBeOpened) {
    TempDir dir;
    std::unique_ptr<TFuNNLabel> labels;
    const std::string missing = dir.File("missing.lab");
    // A missing file is reported with its path and no kind or place.
    EXPECT_EQ(RaisedTexts([&] { TFuNNLabelFiler::LoadLabels(missing, labels); }),
              "Unable to open label file " + missing + " | <none> | <none>");
    const std::string nowhere = dir.File("no/such/dir.lab");
    auto generated = TFuNNRule::GenerateNames(1, nullptr, 1, nullptr);
    // A save into a directory that does not exist reports the system error text after the path.
    EXPECT_EQ(RaisedTexts([&] { TFuNNLabelFiler::SaveLabels(nowhere, *generated); }),
              "Unable to create file " + nowhere + ": No such file or directory | <none> | <none>");
}

namespace {

// A few lines may declare two thousand million MFs: names cost memory only
// as they are read, so the file fails where it ends, and a name given at a
// high index is kept without room for all the others.
TEST(FuNNLabelFilerTest, DeclaredMFCountsCostNothingUntilNamesAreRead) {
    // Declares one input with two thousand million MFs and names only the last of them, then stops
    // with no closing tags.
    const std::string head =
        "[FuNNLabels]\n[StructureInfo]\n[Inputs = 1]\n[InputMF]\n[Input=0 MF=2000000000 ]\n[~InputMF]\n"
        "[Outputs = 0]\n[OutputMF]\n[~OutputMF]\n[~StructureInfo]\n"
        "[InputLabels]\n[Input=0 Label=Speed ]\n[~InputLabels]\n[InputMFLabels]\n[Condition=1999999999 Label=Fast ]\n";
    // The load fails only at the cut-off end, not on the huge declared count.
    EXPECT_EQ(RaisedTexts([&] { Load(head); }), "Unexpected end of file | Bad File | FileTools::GetStatement");

    const long counts[1] = {2000000000};
    TFuNNLabel labels(1, counts, 0, nullptr);
    // Setting the name at the last valid index works directly on a label set built with the same
    // count.
    labels.SetConditionName(1999999999, "Fast");
    EXPECT_EQ(NameOr(labels.GetConditionName(1999999999)), "Fast");
    EXPECT_EQ(NameOr(labels.GetConditionName(0)), "<unset>");
    // Valid condition indexes run from 0 to count - 1, so an index equal to the count is out of
    // bounds.
    EXPECT_EQ(RaisedTexts([&] { labels.GetConditionName(2000000000); }),
              "Condition number out of bounds | Bad Parameter | TFuNNLabel::GetConditionName");
}

}  // namespace
