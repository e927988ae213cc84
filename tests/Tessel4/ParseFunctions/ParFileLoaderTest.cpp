/*
 * Tests TParFileLoader, which reads a parameter file into one text buffer and answers keyword
 * look-ups on it. Text between a pair of '#' marks is removed, each line feed becomes a blank, and
 * a carriage return is dropped only when a line feed follows it. GetParameter and GetParameters
 * report some failures as negative codes. Require and Optional look-ups either give a value or
 * raise a TException that carries only a message. Optional ones return false and leave the target
 * alone when the keyword is not found as a word. Each test writes its file into a temporary
 * directory before loading it.
 */
#include "Tessel4/ParseFunctions/ParFileLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KQmessage/Exception.h"
#include "support/Raised.h"
#include "support/RunProgram.h"

namespace {

// Runs `f`, which must raise a message-only TException, and returns the message.
template <typename F>
std::string MessageOf(F f) {
    TException e = TestSupport::Raised(f);
    EXPECT_EQ(e.Category(), nullptr);
    EXPECT_EQ(e.Location(), nullptr);
    return e.Message() ? *e.Message() : "<none>";
}

class ParFile {
public:
    explicit ParFile(const std::string& content) : path(dir.File("params.par")) {
        TestSupport::WriteFile(path, content);
    }
    // Every call builds a new loader, which reads the file again from disk.
    TParFileLoader Load() const { return TParFileLoader(path); }

    // dir must stay declared before path, because members are built in declaration order and
    // path's initializer calls dir.File.
    TestSupport::TempDir dir;
    std::string path;
};

}  // namespace

// A comment vanishes together with both '#' marks, and nothing is put in its place. So
// "Inputs#count#4" gives "Inputs4", while the blanks on either side of the first row's comment
// remain as two blanks. "##A 1" holds an empty comment, and each '\n' becomes one blank.
TEST(TParFileLoader, DropsCommentsWithoutTraceAndTurnsLineFeedsIntoBlanks) {
    struct Case {
        const char* content;
        const char* text;
    } cases[] = {
        {"Rules 10 # ten rule nodes # Inputs 3", "Rules 10  Inputs 3"},
        {"Inputs#count#4", "Inputs4"},
        {"A 1\n# two\nlines #\nB 2\n", "A 1  B 2 "},
        {"A \"x#y\" B # C", "A \"x C"},  // quotes do not protect a '#'
        {"##A 1", "A 1"},
        {"A\t1\n", "A\t1 "},
        {"", ""},
    };
    for (const Case& c : cases) {
        ParFile f(c.content);
        EXPECT_EQ(f.Load().GetBuffer(), c.text) << c.content;
    }
    // Once the comment is removed, both keywords stand on one line and each is still found as a
    // whole word.
    ParFile f("Rules 10 # ten rule nodes # Inputs 3");
    TParFileLoader loader = f.Load();
    long rules = 0, inputs = 0;
    EXPECT_EQ(loader.GetParameter("Rules", rules), 0);
    EXPECT_EQ(loader.GetParameter("Inputs", inputs), 0);
    EXPECT_EQ(rules, 10);
    EXPECT_EQ(inputs, 3);
}

TEST(TParFileLoader, DropsACarriageReturnOnlyDirectlyBeforeALineFeed) {
    // Each "\r\n" pair becomes a single blank, so the quoted name and the flag read cleanly.
    ParFile crlf("Inputs 4\r\nName \"iris.dat\"\r\nLog on\r\n");
    TParFileLoader loader = crlf.Load();
    EXPECT_EQ(loader.GetBuffer(), "Inputs 4 Name \"iris.dat\" Log on ");
    long inputs = 0;
    std::string name;
    bool log = false;
    EXPECT_EQ(loader.GetParameter("Inputs", inputs), 0);
    loader.GetParameter("Name", name);
    loader.GetParameter("Log", log);
    EXPECT_EQ(inputs, 4);
    EXPECT_EQ(name, "iris.dat");
    EXPECT_TRUE(log);

    // A lone '\r' stays in the text. In "\r\r\n" only the carriage return right before the line
    // feed goes, which leaves "B 2\r ".
    ParFile lone("A 1\rB 2\r\r\n");
    EXPECT_EQ(lone.Load().GetBuffer(), "A 1\rB 2\r ");
}

// A missing file, here with a blank in its name, and a directory both give the same message naming
// the path.
TEST(TParFileLoader, ReportsFilesItCannotReadAndUnclosedComments) {
    TestSupport::TempDir dir;
    std::string missing = dir.File("no such.par");
    EXPECT_EQ(MessageOf([&] { TParFileLoader l(missing); }), "unable to open parameter file " + missing);
    EXPECT_EQ(MessageOf([&] { TParFileLoader l(dir.Path()); }), "unable to open parameter file " + dir.Path());
    // An odd number of '#' leaves the last comment open, so loading raises while the loader is
    // being built.
    ParFile open("A 1 # open comment");
    EXPECT_EQ(MessageOf([&] { open.Load(); }), "end of file found while scanning for end of comment");
}

// A small machine must not be filled by an endless or huge parameter file.
TEST(TParFileLoader, RefusesFilesLargerThan16MB) {
    // "Epochs 1 " is 9 bytes long. So limit.par holds 9 + (16 << 20) - 9 = 16,777,216 bytes and is
    // read, while over.par is one byte longer and is refused.
    TestSupport::TempDir dir;
    const std::string limit = dir.File("limit.par");
    const std::string over = dir.File("over.par");
    TestSupport::WriteFile(limit, "Epochs 1 " + std::string((16 << 20) - 9, ' '));
    TestSupport::WriteFile(over, "Epochs 1 " + std::string((16 << 20) - 8, ' '));
    EXPECT_EQ(TParFileLoader(limit).RequireLong("Epochs"), 1);
    // /dev/zero never ends, so refusing it shows the limit holds while the file is read.
    for (const std::string& name : {over, std::string("/dev/zero")}) {
        EXPECT_EQ(MessageOf([&] { TParFileLoader l(name); }), "parameter file " + name + " is larger than 16 MB");
    }
}

// ParameterExists is a plain, case-sensitive substring test. It finds "Forgetting" inside
// "ForgettingRate" and "Size" inside the quoted title. Look-ups instead want the keyword as a word
// with blanks on both sides.
TEST(TParFileLoader, ChecksExistenceByPlainSubstringButLooksUpWholeWords) {
    ParFile f("ForgettingRate 0.5\n\tInputs 4\nNameList {a} Title \"big Size 8\"\n");
    TParFileLoader loader = f.Load();
    EXPECT_TRUE(loader.ParameterExists("Forgetting"));
    EXPECT_TRUE(loader.ParameterExists("Size"));
    EXPECT_FALSE(loader.ParameterExists("forgetting"));

    bool flag = true;
    // The keyword occurs only inside a longer word, so this look-up returns without raising and
    // leaves the value alone.
    loader.GetParameter("Forgetting", flag);  // found nowhere as a word: left alone
    EXPECT_TRUE(flag);
    std::string text = "old";
    loader.GetParameter("Forgetting", text);
    EXPECT_EQ(text, "old");
    long n = 7;
    // The line feed became a blank, but a tab follows it, so "Inputs" has a tab and not a blank
    // before it. The keyword is therefore not found, -201 comes back and n keeps 7.
    EXPECT_EQ(loader.GetParameter("Inputs", n), -201);  // a tab-led line hides it
    EXPECT_EQ(n, 7);
    double x = 1.5;
    EXPECT_EQ(loader.GetParameter("Rate", x), -201);
    EXPECT_EQ(x, 1.5);
    std::vector<std::string> names{"old"};
    long count = 3;
    // The array look-up, unlike the single ones, empties the vector and sets the count to 0 when
    // the keyword is not found. Here "Name" occurs only inside "NameList".
    EXPECT_EQ(loader.GetParameters("Name", count, names), -201);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(count, 0);
    // Quotes are not seen by the look-up, so the "Size 8" inside the title counts as a parameter.
    EXPECT_EQ(loader.GetParameter("Size", n), 0);  // the word inside the quotes
    EXPECT_EQ(n, 8);
}

TEST(TParFileLoader, RaisesItsMessagesForMissingKeysBadBooleansAndRunawayStrings) {
    // After loading, the buffer reads: File noquote Empty "" Log yes Name "a Count 3 Dir. The
    // comment swallows b", Size 2 and the blanks around them.
    ParFile f("File noquote Empty \"\" Log yes\nName \"a#b\" Size 2 # Count 3 Dir");
    TParFileLoader loader = f.Load();
    bool flag = false;
    std::string text;
    long n = 0;
    std::vector<long> longs;
    // "Dir" is the last word, so its value is empty; that is neither a boolean nor a quoted
    // string.
    EXPECT_EQ(MessageOf([&] { loader.GetParameter("Log", flag); }), "argument of parameter Log is not a boolean");
    EXPECT_EQ(MessageOf([&] { loader.GetParameter("Dir", flag); }), "argument of parameter Dir is not a boolean");
    // "File" has no opening quote, the empty string is refused, "Name" never finds a closing
    // quote, and "Dir" has no value.
    for (const char* key : {"Name", "File", "Empty", "Dir"})
        EXPECT_EQ(MessageOf([&] { loader.GetParameter(key, text); }),
                  std::string("runaway string argument to parameter ") + key);
    // "Size" now lies inside the removed comment and is not even a substring of the buffer. Then
    // GetParameter raises. Where the text occurred but not as a word, as in the previous test, it
    // returned -201 instead.
    EXPECT_EQ(MessageOf([&] { loader.GetParameter("Size", n); }), "parameter Size does not exist");
    EXPECT_EQ(MessageOf([&] { loader.GetParameters("Missing", n, longs); }), "parameter Missing does not exist");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(loader.GetParameter("Count", n), 0);
    EXPECT_EQ(n, 3);

    ParFile empty("");
    // An empty file loads without error, and every look-up on it then raises "does not exist".
    TParFileLoader nothing = empty.Load();
    double x = 0;
    EXPECT_EQ(MessageOf([&] { nothing.GetParameter("Rate", x); }), "parameter Rate does not exist");
    EXPECT_EQ(MessageOf([&] { nothing.GetParameter("Log", flag); }), "parameter Log does not exist");
}

TEST(TParFileLoader, AnswersTypedLookUpsFirstOccurrenceFirst) {
    ParFile f(
        "Inputs 4\nRate 0.25 Aggregation off\nInputs 5\nInputMF {3,3,2}\n"
        "InputNames {sepal,petal width} Weights {0.5, -1} Flags {on,off} Bad {1,x} Single 7\n");
    TParFileLoader loader = f.Load();
    long inputs = 0;
    double rate = 0;
    bool aggregation = true;
    // The first occurrence wins, so Inputs reads 4, not the later 5.
    EXPECT_EQ(loader.GetParameter("Inputs", inputs), 0);
    EXPECT_EQ(inputs, 4);
    EXPECT_EQ(loader.GetParameter("Rate", rate), 0);
    EXPECT_EQ(rate, 0.25);
    loader.GetParameter("Aggregation", aggregation);
    EXPECT_FALSE(aggregation);
    // "off" is not a number, so reading it as a real gives -205 and as an integer gives -206. The
    // integer keeps its 4.
    EXPECT_EQ(loader.GetParameter("Aggregation", rate), -205);
    EXPECT_EQ(loader.GetParameter("Aggregation", inputs), -206);
    EXPECT_EQ(inputs, 4);

    long count = 0;
    std::vector<long> mf;
    std::vector<std::string> names;
    std::vector<double> weights;
    std::vector<bool> flags;
    // The count is set to the number of elements read.
    EXPECT_EQ(loader.GetParameters("InputMF", count, mf), 0);
    EXPECT_EQ(mf, (std::vector<long>{3, 3, 2}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(loader.GetParameters("InputNames", count, names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"sepal", "petal width"}));
    EXPECT_EQ(loader.GetParameters("Weights", count, weights), 0);
    EXPECT_EQ(weights, (std::vector<double>{0.5, -1.0}));
    EXPECT_EQ(loader.GetParameters("Flags", count, flags), 0);
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    // One element that does not convert empties the whole vector and zeroes the count.
    EXPECT_EQ(loader.GetParameters("Bad", count, mf), -206);
    EXPECT_TRUE(mf.empty());
    EXPECT_EQ(count, 0);
    names = {"kept"};
    count = 1;
    // No '{' follows "Single", so -208 comes back and both the vector and the count keep their old
    // values.
    EXPECT_EQ(loader.GetParameters("Single", count, names), -208);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_EQ(count, 1);
}

TEST(TParFileLoader, ReadsLongFilesAndLongValuesWhole) {
    std::string content;
    // 3000 CRLF lines make a file far larger than any single line, and the last key is still
    // found.
    for (int i = 0; i < 3000; ++i) content += "Key" + std::to_string(i) + " " + std::to_string(i) + "\r\n";
    std::string longName(5000, 'n');
    // The '#' after the quoted name opens a comment that runs across the line feed to the '#'
    // before " List". So List follows the name directly, and its 2000-character element is read
    // whole.
    content += "Name \"" + longName + "\" # a comment\nacross lines # List {" + std::string(2000, 'e') + "}\n";
    ParFile f(content);
    TParFileLoader loader = f.Load();
    long v = 0;
    EXPECT_EQ(loader.GetParameter("Key2999", v), 0);
    EXPECT_EQ(v, 2999);
    std::string name;
    loader.GetParameter("Name", name);
    EXPECT_EQ(name, longName);
    std::vector<std::string> list;
    long count = 0;
    EXPECT_EQ(loader.GetParameters("List", count, list), 0);
    EXPECT_EQ(list, std::vector<std::string>{std::string(2000, 'e')});

    std::string before = loader.GetBuffer();
    // Growing the buffer to three times its length keeps its text unchanged.
    loader.ResizeBuffer(static_cast<long>(before.size()) * 3);
    EXPECT_EQ(loader.GetBuffer(), before);
    EXPECT_GE(loader.GetBuffer().capacity(), before.size() * 3);
}

TEST(TParFileLoader, RequiredLookUpsGiveAValueOrAClearMessage) {
    ParFile f(
        "Epochs 3 Rate 0.25 Name \"  a b  \" Blank \"   \" Bad x \tTabbed 4 "
        "ForgettingRate 0.2");
    // RequireReal also accepts integer text such as the 3 of Epochs. Trim::Keep gives the quoted
    // text as it is, and Trim::Blanks removes leading and trailing blanks.
    TParFileLoader loader = f.Load();
    EXPECT_EQ(loader.RequireLong("Epochs"), 3);
    EXPECT_EQ(loader.RequireReal("Rate"), 0.25);
    EXPECT_EQ(loader.RequireReal("Epochs"), 3.0);
    EXPECT_EQ(loader.RequireText("Name", TParFileLoader::Trim::Keep), "  a b  ");
    EXPECT_EQ(loader.RequireText("Name", TParFileLoader::Trim::Blanks), "a b");
    EXPECT_EQ(loader.RequireText("Blank", TParFileLoader::Trim::Keep), "   ");

    struct Case {
        const char* keyword;
        char kind;  // l: integer, r: real, t: trimmed text
        const char* message;
    } cases[] = {
        {"Missing", 'l', "parameter Missing does not exist"},
        {"Tabbed", 'l', "parameter Tabbed does not exist"},          // found only as "\tTabbed"
        {"Forgetting", 'r', "parameter Forgetting does not exist"},  // only inside a longer word
        {"Forgetting", 't', "parameter Forgetting does not exist"},
        {"Blank", 't', "parameter Blank does not exist"},  // nothing left after trimming
        {"Bad", 'l', "argument of parameter Bad is not an integer"},
        {"Bad", 'r', "argument of parameter Bad is not a number"},
        {"Bad", 't', "runaway string argument to parameter Bad"},
    };
    for (const Case& c : cases) {
        std::string message = MessageOf([&] {
            if (c.kind == 'l') loader.RequireLong(c.keyword);
            if (c.kind == 'r') loader.RequireReal(c.keyword);
            if (c.kind == 't') loader.RequireText(c.keyword, TParFileLoader::Trim::Blanks);
        });
        EXPECT_EQ(message, c.message) << c.keyword << ' ' << c.kind;
    }
}

TEST(TParFileLoader, OptionalLookUpsKeepTheDefaultWithoutAValueAndRefuseUnreadableOnes) {
    ParFile f(
        "MaxNodes 12 Rate 0.5 Log \"out.log\" Aggregation on Features {0, 2} ForgettingRate 0.2 "
        "LogFileName x ListOfFeatures {1} Bad x NoList 3 BadList {1,x} Flag maybe");
    // "Log" first occurs as a whole word before LogFileName, so the quoted "out.log" is taken.
    TParFileLoader loader = f.Load();
    long n = -1;
    double x = -1.0;
    bool flag = false;
    std::string text = "default";
    std::vector<long> columns{9};

    EXPECT_TRUE(loader.OptionalLong("MaxNodes", n));
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(loader.OptionalReal("Rate", x));
    EXPECT_EQ(x, 0.5);
    EXPECT_TRUE(loader.OptionalFlag("Aggregation", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(loader.OptionalText("Log", text));
    EXPECT_EQ(text, "out.log");
    EXPECT_TRUE(loader.OptionalLongs("Features", columns));
    EXPECT_EQ(columns, (std::vector<long>{0, 2}));

    // Absent, or only inside a longer word: the value stays as it was.
    n = -1, x = -1.0, flag = true, text = "default", columns = {9};
    EXPECT_FALSE(loader.OptionalLong("Missing", n));
    EXPECT_FALSE(loader.OptionalLong("Forgetting", n));
    EXPECT_FALSE(loader.OptionalReal("Forgetting", x));
    EXPECT_FALSE(loader.OptionalFlag("Forgetting", flag));
    // "LogFile" and "Feature" occur only inside LogFileName, Features and ListOfFeatures, so
    // nothing is found.
    EXPECT_FALSE(loader.OptionalText("LogFile", text));
    EXPECT_FALSE(loader.OptionalLongs("Feature", columns));
    EXPECT_EQ(n, -1);
    EXPECT_EQ(x, -1.0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, "default");
    EXPECT_EQ(columns, std::vector<long>{9});

    EXPECT_EQ(MessageOf([&] { loader.OptionalLong("Bad", n); }), "argument of parameter Bad is not an integer");
    EXPECT_EQ(MessageOf([&] { loader.OptionalReal("Bad", x); }), "argument of parameter Bad is not a number");
    EXPECT_EQ(MessageOf([&] { loader.OptionalFlag("Flag", flag); }), "argument of parameter Flag is not a boolean");
    EXPECT_EQ(MessageOf([&] { loader.OptionalText("Bad", text); }), "runaway string argument to parameter Bad");
    EXPECT_EQ(MessageOf([&] { loader.OptionalLongs("BadList", columns); }),
              "argument of parameter BadList is not an integer");
    // "Flag maybe" has no '{' after the keyword, so the array look-up refuses it.
    EXPECT_EQ(MessageOf([&] { loader.OptionalLongs("Flag", columns); }), "argument of parameter Flag is not an array");
    // Optional look-ups that raise still leave the target as it was, unlike GetParameters, which
    // empties its vector.
    EXPECT_EQ(n, -1);
    EXPECT_EQ(columns, std::vector<long>{9});
}

TEST(TParFileLoader, ArrayAndFlagLookUpsShareTheRequiredAndOptionalRules) {
    // The array look-up takes the first '{' after the keyword: NoList stands last.
    ParFile f("Counts {3, 5, 2} Names {a,b c} On true Bad x BadCounts {1,x} NoList 3");
    TParFileLoader loader = f.Load();
    EXPECT_EQ(loader.RequireLongs("Counts"), (std::vector<long>{3, 5, 2}));
    // Text elements keep inner blanks, so "b c" stays one element.
    EXPECT_EQ(loader.RequireTexts("Names"), (std::vector<std::string>{"a", "b c"}));
    EXPECT_TRUE(loader.RequireFlag("On"));
    std::vector<std::string> names{"kept"};
    EXPECT_FALSE(loader.OptionalTexts("Missing", names));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_TRUE(loader.OptionalTexts("Names", names));
    EXPECT_EQ(names.size(), 2u);

    struct Case {
        const char* keyword;
        char kind;  // L: integer array, T: text array, F: flag
        const char* message;
    } cases[] = {
        {"Missing", 'L', "parameter Missing does not exist"},
        {"Missing", 'T', "parameter Missing does not exist"},
        {"Missing", 'F', "parameter Missing does not exist"},
        {"NoList", 'L', "argument of parameter NoList is not an array"},
        {"NoList", 'T', "argument of parameter NoList is not an array"},
        {"BadCounts", 'L', "argument of parameter BadCounts is not an integer"},
        {"Bad", 'F', "argument of parameter Bad is not a boolean"},
    };
    for (const Case& c : cases) {
        std::string message = MessageOf([&] {
            if (c.kind == 'L') loader.RequireLongs(c.keyword);
            if (c.kind == 'T') loader.RequireTexts(c.keyword);
            if (c.kind == 'F') loader.RequireFlag(c.keyword);
        });
        EXPECT_EQ(message, c.message) << c.keyword << ' ' << c.kind;
    }
}
