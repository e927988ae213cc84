/*
 * Tests the reader and writer of fuzzy membership-function lists. TFuzzyMFFiler::LoadMFList parses
 * bracketed statement text into a TMFSetList, and SaveMFList or SaveMF write a list or one set
 * back out. Most tests round-trip through the Load and Saved helpers and compare the written text
 * byte for byte with a data file that holds every shape. Refusals are checked by the joined
 * message, category and location text that RaisedTexts collects. Each refused list is checked to
 * leave its output stream empty or its old file in place, so the writer finds every problem before
 * it writes anything.
 */
#include "FileHandler/FuzzyMFFiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/FileTools.h"
#include "KQmessage/Exception.h"
#include "support/EditText.h"
#include "support/Raised.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::RaisedTexts;
using TestSupport::Replace;

// Read once at static initialisation. It is both the expected output of the round trips and the
// base text that the malformed-input cases edit with Replace.
const std::string kAllShapes = TestSupport::ReadFile(TestSupport::DataFile("mflist_all_shapes.mf"));

// The example set of two default-labelled shoulders, as the writer writes it.
const char* const kExampleSet =
    "[MFSet]\n"
    "\n"
    "[MFSetInfo]\n"
    "[Name=InputA Index=0 Type=Triangular ]\n"
    "[LowerBound=0.0000000 UpperBound=1.0000000 ]\n"
    "[NumberOfMF = 2]\n"
    "[~MFSetInfo]\n"
    "\n"
    "[MF]\n"
    "[Name=A Index=0 Type=LeftShoulderedTriangular ]\n"
    "[Centre=0.0000000 RightBound=1.0000000 ]\n"
    "[~MF]\n"
    "\n"
    "[MF]\n"
    "[Name=B Index=1 Type=RightShoulderedTriangular ]\n"
    "[LeftBound=0.0000000 Centre=1.0000000 ]\n"
    "[~MF]\n"
    "\n"
    "[~MFSet]\n"
    "\n";

// Passes an empty pointer for LoadMFList to fill. A reader exception propagates, so wrapping Load
// in RaisedTexts yields the reader's own error.
std::unique_ptr<TMFSetList> Load(const std::string& text) {
    std::istringstream in(text);
    std::unique_ptr<TMFSetList> list;
    TFuzzyMFFiler::LoadMFList(in, list);
    return list;
}

// Returns everything SaveMFList put into a fresh stream. An exception escapes before the string is
// returned, so a refused list yields no text.
std::string Saved(const TMFSetList& list) {
    std::ostringstream out;
    TFuzzyMFFiler::SaveMFList(out, list);
    return out.str();
}

// A shape that the file format does not know.
class TOddMF : public TBasicMF {
public:
    // "Trapezoid" is a shape the format cannot hold, so the writer must refuse it. Activate and
    // Clone exist only to make the class concrete, and Clone keeps the label.
    explicit TOddMF(std::optional<std::string> name) : TBasicMF("Trapezoid", std::move(name)) {}
    double Activate(double) const override { return 0.5; }
    std::unique_ptr<TBasicMF> Clone() const override { return std::make_unique<TOddMF>(Label()); }
};

// SaveMF writes the set at position 0, which is the Index the example block shows. The set's
// bounds and two shoulders produce exactly the pair groups of kExampleSet.
TEST(FuzzyMFFilerTest, SaveMFWritesTheSetBlockByteForByte) {
    TBasicMFSet set("Triangular", "InputA", 2, 0.0, 1.0);
    set.SetMF(0, std::make_unique<TLShoulderTriangularMF>("A", 0.0, 1.0));
    set.SetMF(1, std::make_unique<TRShoulderTriangularMF>("B", 0.0, 1.0));
    std::ostringstream out;
    TFuzzyMFFiler::SaveMF(out, set, 0);
    EXPECT_EQ(out.str(), kExampleSet);
}

TEST(FuzzyMFFilerTest, EveryShapeReadsBackAndWritesTheSameBytes) {
    std::unique_ptr<TMFSetList> list = Load(kAllShapes);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list->ListName(), "Inputs");
    ASSERT_EQ(list->VariablesRepresented(), 2);
    // Set 1 of the fixture is "Speed" of type "Mixed", holding one MF of each of the six shapes in
    // slot order.
    const TBasicMFSet& speed = *list->GetMFSet(1);
    EXPECT_EQ(*speed.Name(), "Speed");
    EXPECT_EQ(*speed.Type(), "Mixed");
    EXPECT_EQ(speed.LowerBound(), -10.5);
    EXPECT_EQ(speed.UpperBound(), 120.0);
    const std::vector<std::string> types = {"Triangular", "Rectangular", "Singleton", "Gaussian", "S", "Z"};
    ASSERT_EQ(speed.NumberOfMF(), 6);
    for (long j = 0; j < 6; ++j) EXPECT_EQ(speed.GetMF(j)->Type(), types[j]);
    // Exact equality works because the file holds "0.3333333" and the double parsed from it equals
    // the literal.
    EXPECT_EQ(static_cast<const TTriangularMF*>(speed.GetMF(0))->Centre(), 0.3333333);
    EXPECT_EQ(static_cast<const TGaussianMF*>(speed.GetMF(3))->Width(), 12.125);
    EXPECT_DOUBLE_EQ(speed.GetMF(4)->Activate(90.0), 0.5);  // S crosses over at its centre
    EXPECT_EQ(*list->GetMFSet(0)->GetMF(1)->Name(), "B");

    // Re-saving must reproduce the fixture exactly, and a clone must too, which checks that Clone
    // carries every field the writer uses.
    EXPECT_EQ(Saved(*list), kAllShapes);
    EXPECT_EQ(Saved(*list->Clone()), kAllShapes);

    // Line ends, comments, blanks, case and a version statement change nothing.
    std::string loose = "[FormatVersion = 1.0]\n\n";
    // Rebuilds the fixture with every LF turned into CR LF, after a version statement that the
    // writer never emits.
    for (char c : kAllShapes) {
        if (c == '\n')
            loose += "\r\n";
        else
            loose += c;
    }
    // A comment, spaces around '=' and a lower-case tag. The next edit adds commas, a line break
    // inside the bracket and a lower-case type. The reader accepts them all, and the writer's
    // canonical form comes out unchanged.
    loose = Replace(loose, "[NumberOfMF = 2]", "/* two */ [ numberofmf=2 ]");
    loose = Replace(loose, "[Name=Slow Index=0 Type=Triangular ]", "[Name = Slow,\r\n Index = 0 Type = triangular]");
    EXPECT_EQ(Saved(*Load(loose)), kAllShapes);
}

// Reals are written rounded, not truncated, to seven decimals: -1/3 gives -0.3333333 and 2/3 gives
// 0.6666667. A singleton's centre is a spaced statement, unlike the bound pairs.
TEST(FuzzyMFFilerTest, RealsAreWrittenWithSevenDecimals) {
    TMFSetList list(1, "Outputs");
    auto set = std::make_unique<TBasicMFSet>("Singleton", "Y", 1, -1.0 / 3.0, 2.0 / 3.0);
    set->SetMF(0, std::make_unique<TSingletonMF>("Third", 1.0 / 3.0));
    list.SetMFSet(0, std::move(set));
    const std::string text = Saved(list);
    EXPECT_NE(text.find("[LowerBound=-0.3333333 UpperBound=0.6666667 ]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Centre = 0.3333333]\n"), std::string::npos) << text;
    // The rounded values read back and re-save to the same text, so a written file is stable after
    // one round trip.
    EXPECT_EQ(Saved(*Load(text)), text);
}

// The reader wants every name and type, and a block of a known shape for
// every slot: a list without them would be refused, or read back with an
// empty slot, so the writer refuses it first, naming the set and the MF.
TEST(FuzzyMFFilerTest, ListsTheReaderWouldNotTakeBackAreRefused) {
    // A list that does write. Set 0 has no MFs at all, and set 1 is a "Triangular" set holding
    // singletons, so a set's type is free text that is never matched against its MFs. Set 1 is
    // placed before set 0 to show that the order of SetMFSet calls does not matter.
    auto full = [] {
        auto list = std::make_unique<TMFSetList>(2, "Inputs");
        auto set = std::make_unique<TBasicMFSet>("Triangular", "Speed", 2, 0.0, 1.0);
        set->SetMF(0, std::make_unique<TSingletonMF>("Slow", 0.5));
        set->SetMF(1, std::make_unique<TSingletonMF>("Fast", 1.0));
        list->SetMFSet(1, std::move(set));
        list->SetMFSet(0, std::make_unique<TBasicMFSet>("Triangular", "Empty", 0, 0.0, 1.0));
        return list;
    };
    // Each case breaks a fresh copy of the full list in one way, and names the message expected
    // ahead of the common suffix.
    struct Case {
        std::function<void(std::unique_ptr<TMFSetList>&)> edit;
        std::string error;
    };
    // A set is named by its position until it has a name, as in "MF set 1 has no name". After that
    // it is named by its name, as in "MF set Speed has no type".
    const std::vector<Case> cases = {
        {[](auto& l) { l = std::make_unique<TMFSetList>(0, std::nullopt); }, "MF list has no name"},
        {[](auto& l) { l = std::make_unique<TMFSetList>(1, "Inputs"); }, "MF set 0 is missing"},
        {[](auto& l) { l->SetMFSet(1, std::make_unique<TBasicMFSet>("Triangular", std::nullopt, 0, 0.0, 1.0)); },
         "MF set 1 has no name"},
        {[](auto& l) { l->SetMFSet(1, std::make_unique<TBasicMFSet>(std::nullopt, "Speed", 0, 0.0, 1.0)); },
         "MF set Speed has no type"},
        {[](auto& l) { l->GetMFSet(1)->SetMF(1, std::unique_ptr<TBasicMF>()); }, "MF 1 of MF set Speed is missing"},
        {[](auto& l) { l->GetMFSet(1)->SetMF(0, std::make_unique<TSingletonMF>(std::nullopt, 0.5)); },
         "MF 0 of MF set Speed has no name"},
        {[](auto& l) { l->GetMFSet(1)->SetMF(1, std::make_unique<TOddMF>("Odd")); },
         "MF 1 of MF set Speed is of a shape the file cannot hold: Trapezoid"},
    };
    // The category and location that every SaveMFList refusal carries, joined as RaisedTexts joins
    // them.
    const std::string where = " | Bad Parameter | TFuzzyMFFiler::SaveMFList";
    // The unedited list must round-trip first, so each failure below can come only from its case's
    // edit.
    EXPECT_EQ(Saved(*Load(Saved(*full()))), Saved(*full()));
    for (const Case& c : cases) {
        // The edits change the list, so each case starts from a new one.
        auto list = full();
        c.edit(list);
        std::ostringstream out;
        EXPECT_EQ(RaisedTexts([&] { TFuzzyMFFiler::SaveMFList(out, *list); }), c.error + where);
        // The stream stays empty, so the checks ran before any output.
        EXPECT_EQ(out.str(), "");
    }
    // One set alone, by the position it is written at.
    TBasicMFSet unnamed("Triangular", std::nullopt, 0, 0.0, 1.0);
    std::ostringstream out;
    // Given one set alone, SaveMF names it by the position passed in, here 3, and reports its own
    // location.
    EXPECT_EQ(RaisedTexts([&] { TFuzzyMFFiler::SaveMF(out, unnamed, 3); }),
              "MF set 3 has no name | Bad Parameter | TFuzzyMFFiler::SaveMF");
    EXPECT_EQ(out.str(), "");

    // The reader requires the list name and every MF's label.
    EXPECT_EQ(RaisedTexts([&] { Load(Replace(kAllShapes, "[ListName = Inputs]\n", "")); }),
              "[ListName = <string>] expected | Bad File | FileTools::GetStateTagValString");
    // Dropping the Name pair from one MF makes FileTools fail at the pair it expected to find
    // first.
    std::string noLabel = Replace(kAllShapes, "[Name=Band Index=1", "[Index=1");
    EXPECT_EQ(RaisedTexts([&] { Load(noLabel); }),
              "[Name = <string>] expectedIndex | Bad File | FileTools::GetStateTagValString");
}

// A list of zero sets writes only its info block and still reads back with its name and count.
TEST(FuzzyMFFilerTest, AListOfNoSetsIsTheInfoBlockAlone) {
    TMFSetList list(0, "Nothing");
    const std::string text = Saved(list);
    EXPECT_EQ(text,
              "[MFList]\n\n[MFListInfo]\n[VariablesRepresented = 0]\n[ListName = Nothing]\n[~MFListInfo]\n\n"
              "[~MFList]\n\n");
    auto back = Load(text);
    EXPECT_EQ(back->VariablesRepresented(), 0);
    EXPECT_EQ(*back->ListName(), "Nothing");
}

TEST(FuzzyMFFilerTest, TheReaderPlacesSetsByPositionAndMFsByIndex) {
    // The set's own Index is not used; MFs come in any order, the later of two
    // with the same Index wins, an unnamed slot and an unknown shape stay empty.
    std::string text = Replace(kAllShapes, "[Name=InputA Index=0", "[Name=InputA Index=7");
    text = Replace(text, "[Name=Slow Index=0", "[Name=Slow Index=5");
    text = Replace(text, "[Name=Band Index=1", "[Name=Band Index=0");
    text = Replace(text, "[Name=Limit Index=2 Type=Singleton ]\n[Centre = 0.2500000]",
                   "[Name=Limit Index=2 Type=Trapezoid ]");
    text = Replace(text, "[Name=Fast Index=4", "[Name=Fast Index=0");
    // Set 0's bounds become equal, which the reader accepts.
    text = Replace(text, "[LowerBound=0.0000000 UpperBound=1.0000000 ]",
                   "[LowerBound=0.5000000 UpperBound=0.5000000 ]");  // equal bounds are a range
    auto list = Load(text);
    EXPECT_EQ(*list->GetMFSet(0)->Name(), "InputA");
    EXPECT_EQ(list->GetMFSet(0)->LowerBound(), 0.5);
    const TBasicMFSet& speed = *list->GetMFSet(1);
    EXPECT_EQ(*speed.GetMF(0)->Name(), "Fast");
    EXPECT_EQ(speed.GetMF(1), nullptr);
    EXPECT_EQ(speed.GetMF(2), nullptr);
    EXPECT_EQ(*speed.GetMF(3)->Name(), "Cruise");
    EXPECT_EQ(speed.GetMF(4), nullptr);
    EXPECT_EQ(*speed.GetMF(5)->Name(), "NotFast");
    EXPECT_EQ(speed.GetMF(5)->Type(), "Z");

    std::vector<double> degrees;
    // ActivateAll still counts all six slots and gives the empty slot 1 a degree of 0.
    EXPECT_EQ(speed.ActivateAll(30.0, degrees), 6);
    EXPECT_EQ(degrees[1], 0.0);

    // The reader wants one block per slot: the writer refuses the empty ones.
    std::ostringstream out;
    // The list that was read has empty slots, and the writer refuses at the first of them, slot 1.
    EXPECT_EQ(RaisedTexts([&] { TFuzzyMFFiler::SaveMFList(out, *list); }),
              "MF 1 of MF set Speed is missing | Bad Parameter | TFuzzyMFFiler::SaveMFList");
    EXPECT_EQ(out.str(), "");
}

TEST(FuzzyMFFilerTest, MalformedFilesAreRefusedWithClearErrors) {
    // The location text the reader's own data checks report, kept exactly as the reader spells it.
    const std::string loc = " | TFuzzyMFFIler::LoadMFlist";
    // The suffix of errors raised while FileTools::GetStatement splits the text into statements.
    const std::string stmt = " | Bad File | FileTools::GetStatement";
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // Each case makes one replacement in the fixture, so every other part stays valid.
    auto edit = [](const std::string& from, const std::string& to) { return Replace(kAllShapes, from, to); };
    // An out-of-range MF index is caught by TBasicMFSet::SetMF, not by the reader. A count beyond
    // what the remaining input could hold is refused before any slots are made. A count that
    // differs from the blocks present fails at the first missing or extra block.
    const std::vector<Case> cases = {
        {"bounds reversed", edit("[LowerBound=0.0000000 UpperBound=1.0000000 ]", "[LowerBound=1 UpperBound=0 ]"),
         "UpperBound must be > LowerBound | Bad File Data" + loc},
        {"MF index past the slots", edit("[Name=B Index=1", "[Name=B Index=2"),
         "Bad MF Number | Invalid Parameter | TBasicMFSet::SetMF"},
        {"negative MF index", edit("[Name=B Index=1", "[Name=B Index=-1"),
         "Bad MF Number | Invalid Parameter | TBasicMFSet::SetMF"},
        {"negative set count", edit("[VariablesRepresented = 2]", "[VariablesRepresented = -1]"),
         "VariablesRepresented must not be negative | Bad File Data" + loc},
        {"negative MF count", edit("[NumberOfMF = 2]", "[NumberOfMF = -2]"),
         "NumberOfMF must not be negative | Bad File Data" + loc},
        // Counts a small file cannot hold reserve nothing (a billion slots
        // would take gigabytes).
        {"set count beyond the file", edit("[VariablesRepresented = 2]", "[VariablesRepresented = 1000000000]"),
         "VariablesRepresented larger than the file | Bad File Data" + loc},
        {"MF count beyond the file", edit("[NumberOfMF = 2]", "[NumberOfMF = 1000000000]"),
         "NumberOfMF larger than the file | Bad File Data" + loc},
        {"Index in a bracket of its own", edit("[Name=InputA Index=0 ", "[Name=InputA] [Index=0 "),
         "Unexpected special character" + stmt},
        {"bounds in brackets of their own",
         edit("[LowerBound=0.0000000 UpperBound=1.0000000 ]", "[LowerBound=0.0000000]\n[UpperBound=1.0000000]"),
         "Unexpected special character" + stmt},
        {"group closed early", edit("[Name=InputA Index=0 ", "[Name=InputA] Index=0 "),
         "Unexpected ']' | Bad File" + loc},
        {"group left open", edit("UpperBound=1.0000000 ]", "UpperBound=1.0000000"), "Expected ']' | Bad File" + loc},
        {"statement left open", edit("[NumberOfMF = 2]", "[NumberOfMF = 2"), "Expected ']' | Bad File" + loc},
        {"pair too many", edit("Type=Triangular ]", "Type=Triangular Extra=1 ]"), "Expected ']' | Bad File" + loc},
        {"no list name", edit("[ListName = Inputs]\n", ""),
         "[ListName = <string>] expected | Bad File | FileTools::GetStateTagValString"},
        {"misspelled tag", edit("VariablesRepresented", "VariablesRepresnted"),
         "[VariablesRepresented = <integer>] expected | Bad File | FileTools::GetStateTagValLong"},
        {"count not an integer", edit("[NumberOfMF = 2]", "[NumberOfMF = two]"), "integer-expected | <none> | <none>"},
        {"bound not a number", edit("[LowerBound=0.0000000 U", "[LowerBound=low U"),
         "number-expected | <none> | <none>"},
        {"fewer sets than counted", edit("[VariablesRepresented = 2]", "[VariablesRepresented = 3]"),
         "[MFSet] expected | Bad File | FileTools::GetStateBegin"},
        {"fewer MFs than counted", edit("[NumberOfMF = 2]", "[NumberOfMF = 3]"),
         "[MF] expected | Bad File | FileTools::GetStateBegin"},
        {"more MFs than counted", edit("[NumberOfMF = 2]", "[NumberOfMF = 1]"),
         "End Tag expected | Bad File | FileTools::GetStateEnd"},
        {"parameters of an unknown shape", edit("Type=Rectangular ]", "Type=Trapezoid ]"),
         "End Tag expected | Bad File | FileTools::GetStateEnd"},
        {"parameter misnamed", edit("[Centre = 0.2500000]", "[Center = 0.2500000]"),
         "[Centre = <number>] expected | Bad File | FileTools::GetStateTagValDouble"},
        {"wrong end tag", edit("[~MFSetInfo]", "[~MFSet]"), "Unexpected End Tag" + stmt},
        {"cut short", kAllShapes.substr(0, kAllShapes.find("[Name=Cruise")), "Unexpected end of file" + stmt},
        {"newer format", "[FormatVersion = 2.0]\n" + kAllShapes, "Illegal Format Version" + stmt},
        {"empty input", "", "[MFList] expected | Bad File | FileTools::GetStateBegin"},
    };
    // Each case is labelled with its `what` text, so a failure shows which edit it was.
    for (const Case& c : cases) EXPECT_EQ(RaisedTexts([&] { Load(c.text); }), c.expected) << c.what;
}

TEST(FuzzyMFFilerTest, AFailedReadLeavesTheSetsCompletedBeforeIt) {
    // The only MF with an index past Speed's six slots is in set 1, so set 0 is read completely
    // first.
    std::istringstream in(Replace(kAllShapes, "[Name=Fast Index=4", "[Name=Fast Index=9"));
    std::unique_ptr<TMFSetList> list;
    EXPECT_EQ(RaisedTexts([&] { TFuzzyMFFiler::LoadMFList(in, list); }),
              "Bad MF Number | Invalid Parameter | TBasicMFSet::SetMF");
    // The output pointer already holds the list when the error leaves. Set 0 is kept, and the
    // half-read set 1 is not stored.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->VariablesRepresented(), 2);
    EXPECT_EQ(*list->GetMFSet(0)->Name(), "InputA");
    EXPECT_EQ(list->GetMFSet(1), nullptr);
}

TEST(FuzzyMFFilerTest, TheStreamFormsReadAndWriteInPlace) {
    // As inside a rule file: a list block between other statements.
    std::istringstream in("[FormatVersion = 1.0]\n" + kAllShapes + "[Next]\n");
    std::unique_ptr<TMFSetList> list;
    TFuzzyMFFiler::LoadMFList(in, list);
    // The reader stops right after the list's end tag, so the caller's next statement is still
    // there to be tokenised.
    EXPECT_EQ(FileTools().GetToken(in), "[");
    EXPECT_EQ(FileTools().GetToken(in), "Next");

    std::ostringstream out;
    out << "before\n";
    // The writer appends at the stream's current position and does not touch what came before.
    TFuzzyMFFiler::SaveMFList(out, *list);
    EXPECT_EQ(out.str(), "before\n" + kAllShapes);
}

// Names must read back as one token. A space, an '=' or an empty name is refused, with the kind of
// name and the quoted text in the message.
TEST(FuzzyMFFilerTest, TextsThatWouldNotReadBackAreRefusedBeforeWriting) {
    auto listWith = [](const char* setName, const char* mfName) {
        auto list = std::make_unique<TMFSetList>(1, "Inputs");
        auto set = std::make_unique<TBasicMFSet>("Triangular", setName, 1, 0.0, 1.0);
        set->SetMF(0, std::make_unique<TSingletonMF>(mfName, 0.5));
        list->SetMFSet(0, std::move(set));
        return list;
    };
    std::ostringstream out;
    auto blank = listWith("Very Low", "A");
    EXPECT_EQ(RaisedTexts([&] { TFuzzyMFFiler::SaveMFList(out, *blank); }),
              "MF set name is not a single word: \"Very Low\" | Bad Parameter | TFuzzyMFFiler::SaveMFList");
    auto special = listWith("X", "a=b");
    // When SaveMF is called directly, its messages say "MF name" and carry its own location.
    EXPECT_EQ(RaisedTexts([&] { TFuzzyMFFiler::SaveMF(out, *special->GetMFSet(0), 0); }),
              "MF name is not a single word: \"a=b\" | Bad Parameter | TFuzzyMFFiler::SaveMF");
    auto empty = listWith("", "A");
    EXPECT_EQ(RaisedTexts([&] { TFuzzyMFFiler::SaveMFList(out, *empty); }),
              "MF set name is not a single word: \"\" | Bad Parameter | TFuzzyMFFiler::SaveMFList");
    // None of the three refusals wrote anything.
    EXPECT_EQ(out.str(), "");
}

TEST(FuzzyMFFilerTest, FilesAreWrittenWholeAndReadAsOneList) {
    TestSupport::TempDir dir;
    const std::string file = dir.File("inputs.mf");
    TestSupport::WriteFile(file, "old contents\n");
    auto list = Load(kAllShapes);
    // The file form replaces the old contents whole rather than appending to them.
    TFuzzyMFFiler::SaveMFList(file, *list);
    EXPECT_EQ(TestSupport::ReadFile(file), kAllShapes);
    EXPECT_EQ(Saved(*TFuzzyMFFiler::LoadMFList(file)), kAllShapes);

    // A refused list leaves the old file and no temporary behind.
    TMFSetList bad(1, "two words");
    EXPECT_EQ(RaisedTexts([&] { TFuzzyMFFiler::SaveMFList(file, bad); }),
              "MF list name is not a single word: \"two words\" | Bad Parameter | TFuzzyMFFiler::SaveMFList");
    EXPECT_EQ(TestSupport::ReadFile(file), kAllShapes);
    // The directory still holds just the one file, so the refused write left no temporary behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // Creating a file in a directory that does not exist reports the system's error text. Loading
    // it reports an open error without one.
    const std::string missing = dir.File("no/such/dir.mf");
    EXPECT_EQ(RaisedTexts([&] { TFuzzyMFFiler::SaveMFList(missing, *list); }),
              "Unable to create file " + missing + ": No such file or directory | <none> | <none>");
    EXPECT_EQ(RaisedTexts([&] { TFuzzyMFFiler::LoadMFList(missing); }),
              "Unable to open file " + missing + " | <none> | <none>");

    // The file form wants exactly one list and then the end of the input, so a second list's
    // opening is an error.
    TestSupport::WriteFile(file, kAllShapes + "[MFList]\n");
    EXPECT_EQ(RaisedTexts([&] { TFuzzyMFFiler::LoadMFList(file); }),
              "End Tag expected | Bad File | FileTools::GetStateEnd");
}

}  // namespace
