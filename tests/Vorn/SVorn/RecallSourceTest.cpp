/*
 * Checks the text that TRecallSource writes, without running any compiler: the weight literals in
 * each language, the file names and the sizes filled into each generated class, how empty layers
 * are declared, how class names and language codes are checked, and the refusal of networks with
 * the wrong shape or with weights that are not finite. MakeNet builds the four-layer network that
 * Generate expects from per-node exemplar and output weights, and every test feeds such networks
 * to the static TRecallSource calls. Failures are compared as the text RaisedTexts returns: the
 * raised message, its category and its place joined by " | ", or "no error".
 */
#include "Vorn/SVorn/RecallSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "NeuralNets/BasicNetwork.h"
#include "Portable/System.h"
#include "Vorn/Tools/Map/StringTools.h"
#include "support/Raised.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::RaisedTexts;

// Layers 0 (empty), 1 (inputs), 2 (evolving), 3 (outputs); dense sets 1->2
// and 2->3. exemplars[e] are the weights into node e, outputs[e] the weights
// out of it.
std::unique_ptr<TConnectedNetwork> MakeNet(long nI, const std::vector<std::vector<double>>& exemplars,
                                           const std::vector<std::vector<double>>& outputs, long nO) {
    // The evolving layer gets one node per exemplar, so outputs must hold as many rows as
    // exemplars, each row nO long, or the loop below reads past its vectors.
    const long sizes[] = {0, nI, static_cast<long>(exemplars.size()), nO};
    auto net = std::make_unique<TConnectedNetwork>(4, sizes);
    net->Connect(1, 2);
    net->Connect(2, 3);
    for (long e = 0; e < static_cast<long>(exemplars.size()); ++e) {
        // NWeight takes the from-node index first: (i, e) is input i into evolving node e, and
        // below (e, o) is evolving node e into output o.
        for (long i = 0; i < nI; ++i) *net->NConnections(1, 2)->NWeight(i, e) = exemplars[e][i];
        for (long o = 0; o < nO; ++o) *net->NConnections(2, 3)->NWeight(e, o) = outputs[e][o];
    }
    return net;
}

// 2 inputs, 2 nodes, 1 output; every weight tells its place.
std::unique_ptr<TConnectedNetwork> TaggedNet() {
    // Every weight differs, so a literal that swapped rows or columns would not match; 0.1234567
    // shows that literals keep six significant digits (0.123457), and 1.0 and -3.0 show that whole
    // numbers lose their ".0".
    return MakeNet(2, {{0.1, 0.2}, {1.0, 0.1234567}}, {{0.5}, {-3.0}}, 1);
}

// WeightLiterals fills both literals in one call through its reference arguments; inputSide picks
// the input-to-evolving one, otherwise the evolving-to-output one is returned.
std::string Literal(const TBasicNetwork& net, TRecallSource::Language language, bool inputSide) {
    std::string I, E;
    TRecallSource::WeightLiterals(net, language, I, E);
    return inputSide ? I : E;
}

TEST(RecallSourceTest, LiteralsPerLanguage) {
    auto net = TaggedNet();
    struct Case {
        TRecallSource::Language language;
        const char* I;
        const char* E;
    };
    // C++ gets one flat list ordered by evolving node (node 0's two inputs, then node 1's), while
    // C#, Java and Python nest one inner list per node, and PHP nests array (...) calls in the
    // same order.
    const Case cases[] = {
        {TRecallSource::Cpp, "{0.1,0.2,1,0.123457}", "{0.5,-3}"},
        {TRecallSource::CSharp, "{{0.1,0.2},{1,0.123457}}", "{{0.5},{-3}}"},
        {TRecallSource::Java, "{{0.1,0.2},{1,0.123457}}", "{{0.5},{-3}}"},
        {TRecallSource::Python, "{{0.1,0.2},{1,0.123457}}", "{{0.5},{-3}}"},
        {TRecallSource::Php, "array (array (0.1,0.2),array (1,0.123457))", "array (array (0.5),array (-3))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Literal(*net, c.language, true), c.I) << c.language;
        EXPECT_EQ(Literal(*net, c.language, false), c.E) << c.language;
    }
    // The Python file carries them as nested lists.
    auto py = TRecallSource::Generate(*net, "Fruit", TRecallSource::Python).Code;
    // The Python file does not use the brace text of WeightLiterals as it stands: the same numbers
    // are written in square brackets in the constructor.
    EXPECT_NE(py.find("self.I2EW = [[0.1,0.2],[1,0.123457]]\n"), std::string::npos) << py;
    EXPECT_NE(py.find("self.E2OW = [[0.5],[-3]]\n"), std::string::npos) << py;
}

TEST(RecallSourceTest, LiteralsOfEmptyLayers) {
    // noNodes has two inputs and no evolving node; noInputs has two evolving nodes with no input
    // weights, so each exemplar row is empty.
    auto noNodes = MakeNet(2, {}, {}, 1);
    auto noInputs = MakeNet(0, {{}, {}}, {{0.5}, {1.0}}, 1);
    // C++ has no empty arrays: one 0 stands in.
    EXPECT_EQ(Literal(*noNodes, TRecallSource::Cpp, true), "{0}");
    // Languages other than C++ keep the empty literal as it is: C# gives {} and PHP gives array
    // ().
    EXPECT_EQ(Literal(*noNodes, TRecallSource::CSharp, false), "{}");
    EXPECT_EQ(Literal(*noNodes, TRecallSource::Php, true), "array ()");
    EXPECT_NE(TRecallSource::Generate(*noNodes, "N", TRecallSource::Python).Code.find("self.I2EW = []\n"),
              std::string::npos);
    // Java keeps one empty row per evolving node rather than collapsing them, so the row count
    // still equals the node count.
    EXPECT_EQ(Literal(*noInputs, TRecallSource::Java, true), "{{},{}}");
    EXPECT_EQ(Literal(*noInputs, TRecallSource::Cpp, true), "{0}");
    // The output side of noInputs is not empty, so it is flattened in node order as usual, 0.5
    // then 1.
    EXPECT_EQ(Literal(*noInputs, TRecallSource::Cpp, false), "{0.5,1}");
}

// The compilers' verdict is in the netemit tests; here the text, where no
// compiler is needed to see it.
TEST(RecallSourceTest, CppDeclaresNoArrayOfNoElements) {
    auto noInputs = MakeNet(0, {{}, {}}, {{0.5}, {1.0}}, 1);
    auto cpp = TRecallSource::Generate(*noInputs, "N", TRecallSource::Cpp);
    // The zero input count is raised to 1 in the array bounds (I2EW [ 1 ][ 2 ], InputValues [ 1
    // ]), while the InputNodes constant and the loop bound below keep the real 0, so the recall
    // loop never reads the padded element.
    for (const char* part : {"double I2EW [ 1 ][ 2 ];", "static const int InputNodes = 0;",
                             "void Recall ( double InputValues [ 1 ] , double OutputValues [ 1 ] );"})
        EXPECT_NE(cpp.Header.find(part), std::string::npos) << part;
    for (const char* part : {"Input2EvolvingWeights [] = {0};", "CurrInput < 0;"})
        EXPECT_NE(cpp.Code.find(part), std::string::npos) << part;

    auto neither = MakeNet(2, {}, {}, 0);
    cpp = TRecallSource::Generate(*neither, "N", TRecallSource::Cpp);
    // With two inputs but no evolving node and no output, each zero bound becomes 1: I2EW is [
    // inputs ][ nodes ] = [ 2 ][ 1 ], E2OW is [ outputs ] [ nodes ] = [ 1 ] [ 1 ], and
    // OutputValues is [ 1 ].
    for (const char* part : {"double I2EW [ 2 ][ 1 ];", "double E2OW [ 1 ] [ 1 ];",
                             "void Recall ( double InputValues [ 2 ] , double OutputValues [ 1 ] );"})
        EXPECT_NE(cpp.Header.find(part), std::string::npos) << part;
    EXPECT_NE(cpp.Code.find("Evolving2OutputWeights [] = {0};"), std::string::npos);
    // Checks both files as one text so that no declaration anywhere keeps a zero bound.
    EXPECT_EQ((cpp.Header + cpp.Code).find("[ 0 ]"), std::string::npos);
}

// Without inputs every node is at distance 0.0, as in the toolbox, so
// node 0 wins; with inputs a sum of 0 keeps its guard.
TEST(RecallSourceTest, WithoutInputsEveryNodeMatches) {
    auto noInputs = MakeNet(0, {{}, {}}, {{0.5}, {1.0}}, 1);
    auto inputs = MakeNet(1, {{0.5}, {1.0}}, {{0.5}, {1.0}}, 1);
    for (auto language :
         {TRecallSource::Cpp, TRecallSource::CSharp, TRecallSource::Python, TRecallSource::Java, TRecallSource::Php}) {
        // The zero-sum distance is filled in per network: 0.0 when there are no inputs, 1.0
        // otherwise, so the text of one network must never hold the other value.
        const std::string without = TRecallSource::Generate(*noInputs, "N", language).Code;
        EXPECT_NE(without.find("Distance = 0.0"), std::string::npos) << language;
        EXPECT_EQ(without.find("Distance = 1.0"), std::string::npos) << language;
        EXPECT_NE(TRecallSource::Generate(*inputs, "N", language).Code.find("Distance = 1.0"), std::string::npos)
            << language;
    }
}

TEST(RecallSourceTest, FilesAndSubstitutions) {
    // Three inputs, two nodes and one output: the counts all differ, so each bound below shows
    // which count was put in which place.
    auto net = MakeNet(3, {{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}}, {{1.0}, {0.5}}, 1);

    auto cpp = TRecallSource::Generate(*net, "Fruit", TRecallSource::Cpp);
    EXPECT_EQ(cpp.HeaderFile, "Fruit.h");
    EXPECT_EQ(cpp.CodeFile, "Fruit.cpp");
    // rfind with start position 0 matches only at the very beginning, so this asserts that the
    // header opens with the upper-cased include guard followed at once by the class.
    EXPECT_EQ(cpp.Header.rfind("#ifndef FRUIT_H\n#define FRUIT_H\n\nclass Fruit\n", 0), 0u) << cpp.Header;
    // The header declares I2EW as [ inputs ][ nodes ] and E2OW as [ outputs ] [ nodes ], while the
    // .cpp literals stay flat in node order, six input weights and two output weights.
    for (const char* part : {"double I2EW [ 3 ][ 2 ];", "double E2OW [ 1 ] [ 2 ];", "static const int InputNodes = 3;",
                             "static const int EvolvingNodes = 2;", "static const int OutputNodes = 1;", "Fruit ();",
                             "void Recall ( double InputValues [ 3 ] , double OutputValues [ 1 ] );", "#endif\n"})
        EXPECT_NE(cpp.Header.find(part), std::string::npos) << part;
    for (const char* part : {"#include \"Fruit.h\"", "Fruit::Fruit ()",
                             "static const double Input2EvolvingWeights [] = {0.1,0.2,0.3,0.4,0.5,0.6};",
                             "static const double Evolving2OutputWeights [] = {1,0.5};",
                             "void Fruit::Recall ( double InputValues [ 3 ] , double OutputValues [ 1 ] )"})
        EXPECT_NE(cpp.Code.find(part), std::string::npos) << part;

    struct Case {
        TRecallSource::Language language;
        const char* file;
        std::vector<const char*> parts;
    };
    // The C# arrays carry their sizes as [ nodes, inputs ] and [ nodes, outputs ], the reverse of
    // the C++ header bounds; Java writes no sizes at all.
    const Case cases[] = {
        {TRecallSource::CSharp,
         "Fruit.cs",
         {"public class Fruit\n", "public const int InputNodes = 3;",
          "I2EW = new double [ 2, 3 ] {{0.1,0.2,0.3},{0.4,0.5,0.6}};", "E2OW = new double [ 2, 1 ] {{1},{0.5}};"}},
        {TRecallSource::Java,
         "Fruit.java",
         {"public class Fruit\n", "public final static int EvolvingNodes = 2;", "public Fruit ()",
          "E2OW = new double [][] {{1},{0.5}};"}},
        {TRecallSource::Python,
         "Fruit.py",
         {"\nclass Fruit ( object ):\n", "for CurrEvol in range ( 0, 2 ):", "for CurrInput in range ( 0, 3 ):"}},
        {TRecallSource::Php,
         "Fruit.php",
         {"<?php\nclass Fruit\n", "var $InputNodes = 3;", "function __construct ()", "$this->Fruit ();",
          "function Fruit ()", "$this->E2OW = array (array (1),array (0.5));"}},
    };
    for (const Case& c : cases) {
        auto files = TRecallSource::Generate(*net, "Fruit", c.language);
        EXPECT_EQ(files.CodeFile, c.file);
        // Only C++ gets a separate header; every other language returns an empty header name and
        // an empty header text.
        EXPECT_TRUE(files.HeaderFile.empty() && files.Header.empty()) << c.file;
        for (const char* part : c.parts) EXPECT_NE(files.Code.find(part), std::string::npos) << c.file << ": " << part;
        // Every placeholder is gone.
        for (const char* placeholder :
             {"NUMINPUTS", "NUMEVOLVING", "NUMOUTPUTS", "CLASSNAME", "WEIGHTS", "ZEROSUMDISTANCE"})
            EXPECT_EQ(files.Code.find(placeholder), std::string::npos) << c.file << ": " << placeholder;
    }
    auto php = TRecallSource::Generate(*net, "Fruit", TRecallSource::Php).Code;
    // The PHP file must end with the class's closing brace followed by the closing tag and a
    // newline.
    EXPECT_EQ(php.substr(php.size() - 5), "}\n?>\n");
    // The Python file begins with a blank line, which is why the class part above is matched with
    // a leading newline.
    EXPECT_EQ(TRecallSource::Generate(*net, "Fruit", TRecallSource::Python).Code.substr(0, 1), "\n");
}

// The name goes in as typed and is not read again: a name that holds a
// placeholder gives the same files as a plain one, the name swapped in (and
// upper-cased in the header's include guard).
TEST(RecallSourceTest, ClassNameIsNotFilledIn) {
    // The second has no inputs, so C++ fills its bounds "[ NUMINPUTS ]" too.
    const std::unique_ptr<TBasicNetwork> net = MakeNet(2, {{0.2, 0.4}, {0.8, 0.8}}, {{0.5}, {1.0}}, 1);
    // Both networks are run so that the name is checked in the padded C++ bounds as well as the
    // plain ones.
    const std::unique_ptr<TBasicNetwork> noInputs = MakeNet(0, {{}, {}}, {{0.5}, {1.0}}, 1);
    // Builds the expected text from the file made with the plain name: each Fruit becomes the name
    // and each FRUIT becomes its upper-cased form, which covers the include guard.
    auto swapped = [](const std::string& text, const std::string& name) {
        std::string upper = name;
        TStringTools::ToUpper(upper);
        return TStringTools::FindAndReplace(TStringTools::FindAndReplace(text, "Fruit", name), "FRUIT", upper);
    };
    for (auto language :
         {TRecallSource::Cpp, TRecallSource::CSharp, TRecallSource::Python, TRecallSource::Java, TRecallSource::Php}) {
        for (const TBasicNetwork* n : {net.get(), noInputs.get()}) {
            const TRecallSource::Files plain = TRecallSource::Generate(*n, "Fruit", language);
            // Each name contains or resembles a placeholder. If the name were put in first and the
            // placeholders filled in afterwards, these names would be changed again and the files
            // would differ from the swapped plain ones.
            for (const char* name : {"MyINPUTTOEVOLVINGWEIGHTS", "EVOLVINGTOOUTPUTWEIGHTS", "NumInputs", "aNumOutputs",
                                     "NUMEVOLVING", "MyClassName", "CLASSNAMEUPPER", "ZEROSUMDISTANCE"}) {
                // Only the language and the name differ from the plain call above, so any
                // difference between the two files comes from how the name is filled in.
                const TRecallSource::Files files = TRecallSource::Generate(*n, name, language);
                EXPECT_EQ(files.Code, swapped(plain.Code, name)) << language << " " << name;
                EXPECT_EQ(files.Header, swapped(plain.Header, name)) << language << " " << name;
            }
        }
    }
}

TEST(RecallSourceTest, LanguageCodes) {
    // Only these five exact upper-case codes are known, and each maps to one language.
    EXPECT_EQ(TRecallSource::SelectLanguage("CPP"), TRecallSource::Cpp);
    EXPECT_EQ(TRecallSource::SelectLanguage("CS"), TRecallSource::CSharp);
    EXPECT_EQ(TRecallSource::SelectLanguage("PY"), TRecallSource::Python);
    EXPECT_EQ(TRecallSource::SelectLanguage("JV"), TRecallSource::Java);
    EXPECT_EQ(TRecallSource::SelectLanguage("PHP"), TRecallSource::Php);
    // The match is exact: lower or mixed case, surrounding spaces, an empty code and the
    // spelled-out JAVA are all refused with the same message and no category or place.
    for (const char* code : {"cpp", "Cpp", " CPP", "CPP ", "C", "JAVA", "", "php"})
        EXPECT_EQ(RaisedTexts([&] { TRecallSource::SelectLanguage(code); }), "Unknown language | <none> | <none>")
            << "'" << code << "'";
}

TEST(RecallSourceTest, ClassNameMustBeAnIdentifier) {
    const TRecallSource::Language all[] = {TRecallSource::Cpp, TRecallSource::CSharp, TRecallSource::Python,
                                           TRecallSource::Java, TRecallSource::Php};
    for (auto language : all) {
        // A valid name starts with an ASCII letter or underscore and goes on with letters, digits
        // or underscores.
        for (const char* good : {"Fruit", "A_b_9", "x", "Classy"})
            EXPECT_EQ(RaisedTexts([&] { TRecallSource::CheckClassName(good, language); }), "no error")
                << language << " " << good;
        // Refused: the empty name, a leading digit, spaces, dots, slashes, hyphens, a newline,
        // braces, bytes outside ASCII, and a reserved word.
        for (const char* bad :
             {"", "9Fruit", "Fr uit", "Fruit.h", "../Fruit", "Fr-uit", "Fruit\n", "Fr{}", "\xC3\xA9t", "class"})
            EXPECT_EQ(RaisedTexts([&] { TRecallSource::CheckClassName(bad, language); }),
                      "Invalid class name | <none> | <none>")
                << language << " '" << bad << "'";
    }
}

// Each language's reserved words, the names its class uses otherwise
// (members, library names) and the names its tools hold are refused; names
// just beside them, and those only a library or an extension might hold
// (for PHP, one Debian's php-cli does not load by default), are taken.
// PHP compares without regard to case, the others exactly.
TEST(RecallSourceTest, ClassNameMustBeFreeInTheLanguage) {
    // Pairs each language with names that must raise and names that must pass, so every list is
    // checked against the same CheckClassName call.
    struct Case {
        TRecallSource::Language language;
        std::vector<const char*> refused, taken;
    };
    // The lists differ between languages: C++ refuses any name that starts with an underscore or
    // holds a double underscore, while C# and Java take "_a1" and "a__b"; Python refuses module
    // names such as sys and math; PHP refuses "FUNCTION", "Parent" and "recall", because it
    // ignores case.
    const Case cases[] = {
        {TRecallSource::Cpp,
         {"and",     "xor_eq", "not",      "compl",     "char8_t", "co_await",   "requires",         "typename",
          "nullptr", "Recall", "Satlin",   "I2EW",      "E2OW",    "InputNodes", "EvolvingNodes",    "OutputNodes",
          "fabs",    "std",    "float_t",  "double_t",  "NULL",    "INFINITY",   "math_errhandling", "_",
          "_a1",     "_math",  "__FILE__", "a__b",      "M_PI",    "MAXFLOAT",   "EXIT_SUCCESS",     "linux",
          "unix",    "size_t", "div_t",    "nullptr_t", "pair",    "int8_t"},
         {"And",  "recall",   "Winner",   "Input",      "main",      "final",        "override",
          "Fabs", "a_b_",     "NumInput", "aNumInputs", "NumInputs", "NUMEVOLVINGx", "numoutputs",
          "def",  "function", "self",     "Linux",      "sin",       "Size_t",       "M_PIE"}},
        {TRecallSource::CSharp,
         {"class", "object", "string", "typeof", "__arglist", "file", "required", "scoped", "Recall", "Satlin", "I2EW",
          "OutputNodes", "Math", "System"},
         {"Class", "recall", "var", "dynamic", "value", "Winner", "_", "_a1", "a__b", "def", "function"}},
        {TRecallSource::Java,
         {"class", "goto", "const", "true", "false", "null", "_", "var", "yield", "record", "sealed", "permits",
          "strictfp", "Math"},
         {"Class", "Recall", "Satlin", "I2EW", "InputNodes", "module", "when", "_a1", "a__b", "std", "def"}},
        {TRecallSource::Python,
         {"def",       "class",     "True", "False",    "None",      "lambda",        "async",
          "await",     "nonlocal",  "abs",  "range",    "sys",       "math",          "os",
          "builtins",  "__hello__", "_io",  "__main__", "encodings", "sitecustomize", "_distutils_hack",
          "__future__"},
         {"true",   "none",     "Def",      "match", "case",  "type",   "_",     "self",   "object",    "Recall",
          "Satlin", "__Satlin", "function", "Sys",   "mathx", "random", "numpy", "__main", "Encodings", "future"}},
        {TRecallSource::Php,
         {"function",    "FUNCTION", "Class",       "array", "list",      "fn",       "match",     "readonly",
          "self",        "Parent",   "static",      "int",   "STRING",    "bool",     "float",     "object",
          "mixed",       "void",     "iterable",    "never", "null",      "True",     "false",     "Recall",
          "recall",      "SATLIN",   "__construct", "__get", "__CLASS__", "__x",      "Exception", "stdclass",
          "ARRAYOBJECT", "Closure",  "Iterator",    "PDO",   "phar",      "PhpToken", "FINFO",     "Socket"},
         {"Classy", "Winner", "abs", "this", "resource", "_", "_a1", "_construct", "a__b", "I2EW", "def", "Exceptions",
          "Phars", "SQLite3", "DOMDocument"}},
    };
    for (const Case& c : cases) {
        // Every refused name must give exactly the invalid-name text; any other error would not
        // match.
        for (const char* name : c.refused)
            EXPECT_EQ(RaisedTexts([&] { TRecallSource::CheckClassName(name, c.language); }),
                      "Invalid class name | <none> | <none>")
                << c.language << " " << name;
        // Taken names must raise nothing at all, including names that are reserved only in another
        // language, such as def or function.
        for (const char* name : c.taken)
            EXPECT_EQ(RaisedTexts([&] { TRecallSource::CheckClassName(name, c.language); }), "no error")
                << c.language << " " << name;
    }
}

// The current folder must hold every file the class gives: the code file
// (for C++ the longer of its two), and for Java the compiled class too.
TEST(RecallSourceTest, ClassNameMustLeaveEveryFileANameTheFolderHolds) {
    TestSupport::TempDir dir;
    // The test runs from inside the temporary folder, so the check below measures the folder that
    // the generated files would go into.
    TestSupport::CurrentDir inDir(dir.Path());
    // NameLimit gives the longest file name that the folder at "." accepts.
    const long limit = Portable::NameLimit(".");
    // Leaves room for the longest suffix, six characters for ".class", plus at least one character
    // of name.
    ASSERT_GT(limit, 6);
    struct Case {
        TRecallSource::Language language;
        const char* longest;
    };
    // Each entry holds the longest name the class produces: for C++ ".cpp" is longer than ".h",
    // and for Java the compiled ".class" is longer than ".java".
    const Case cases[] = {{TRecallSource::Cpp, ".cpp"},
                          {TRecallSource::CSharp, ".cs"},
                          {TRecallSource::Python, ".py"},
                          {TRecallSource::Java, ".class"},
                          {TRecallSource::Php, ".php"}};
    for (const Case& c : cases) {
        // The longest name that still fits: with a limit of 255, C++ takes 251 L's, since 251 + 4
        // for ".cpp" is 255, and one more L must be refused.
        const std::string fits(static_cast<std::size_t>(limit) - std::string(c.longest).size(), 'L');
        EXPECT_EQ(RaisedTexts([&] { TRecallSource::CheckClassName(fits, c.language); }), "no error") << c.longest;
        EXPECT_EQ(RaisedTexts([&] { TRecallSource::CheckClassName(fits + "L", c.language); }),
                  "Invalid class name | <none> | <none>")
            << c.longest;
    }
}

TEST(RecallSourceTest, RefusesOtherShapes) {
    // One message covers every shape that is refused, whatever the reason, and names Generate as
    // the place.
    const std::string refused =
        "Not an SVorn network: at least four layers and dense connections from layer 1 to 2 and from layer 2 to 3 "
        "are needed | Invalid Network Type | TRecallSource::Generate";
    auto generate = [](const TBasicNetwork& net) {
        return [&net] { TRecallSource::Generate(net, "Fruit", TRecallSource::Cpp); };
    };

    // Three layers, even with set 1->2, are fewer than the four required.
    const long three[] = {0, 2, 2};
    TConnectedNetwork threeLayers(3, three);
    threeLayers.Connect(1, 2);
    EXPECT_EQ(RaisedTexts(generate(threeLayers)), refused);

    auto noIn = MakeNet(2, {{0.1, 0.2}}, {{0.5}}, 1);
    // Removing either dense set alone is enough for the network to be refused.
    noIn->Disconnect(1, 2);
    EXPECT_EQ(RaisedTexts(generate(*noIn)), refused);
    auto noOut = MakeNet(2, {{0.1, 0.2}}, {{0.5}}, 1);
    noOut->Disconnect(2, 3);
    EXPECT_EQ(RaisedTexts(generate(*noOut)), refused);

    // Pruneable sets are dense too (a pruned weight reads 0.0); more layers are fine.
    const long sizes[] = {0, 2, 1, 1, 3};
    TBasicNetwork pruneable(5);
    pruneable.SetLayer(0, std::make_unique<TSimpleLayer>(&pruneable, 0, 0));
    pruneable.SetLayer(1, std::make_unique<TSimpleInputLayer>(&pruneable, 1, sizes[1]));
    for (long l = 2; l < 5; ++l) pruneable.SetLayer(l, std::make_unique<TSimpleLayer>(&pruneable, l, sizes[l]));
    pruneable.Connect(1, 2);
    pruneable.Connect(2, 3);
    *pruneable.NConnections(1, 2)->NWeight(0, 0) = 0.25;
    // Prunes the weight from input 1 to node 0; the literal still lists it, as 0, beside the 0.25
    // that was set.
    pruneable.NConnections(1, 2)->Prune(1, 0);
    EXPECT_EQ(Literal(pruneable, TRecallSource::CSharp, true), "{{0.25,0}}");
}

TEST(RecallSourceTest, RefusesWeightsThatAreNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The NaN sits on the weight from input 1 into node 1; the message gives both indices from
    // zero, in the order from-node then to-node.
    auto in = MakeNet(2, {{0.1, 0.2}, {0.3, nan}}, {{0.5}, {0.5}}, 1);
    EXPECT_EQ(RaisedTexts([&] { TRecallSource::Generate(*in, "Fruit", TRecallSource::Java); }),
              "Weight from input node 1 to evolving node 1 is not a finite number | Bad File | "
              "TRecallSource::Generate");
    // The negative infinity is the weight from node 0 to output 1 of two outputs; a different
    // language is used here, so the check applies to more than one language.
    auto out = MakeNet(2, {{0.1, 0.2}}, {{0.5, -inf}}, 2);
    EXPECT_EQ(RaisedTexts([&] { TRecallSource::Generate(*out, "Fruit", TRecallSource::Cpp); }),
              "Weight from evolving node 0 to output node 1 is not a finite number | Bad File | "
              "TRecallSource::Generate");
}

}  // namespace
