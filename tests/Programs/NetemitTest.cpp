#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/NetworkFiler.h"
#include "KQmessage/KQstructure.h"
#include "Portable/System.h"
#include "Programs/ProgramTools.h"
#include "Programs/netemit.h"
#include "Vorn/SVorn/RecallSource.h"
#include "Vorn/SVorn/SVornFiler.h"
#include "Vorn/VornTestSupport.h"
#include "support/EditText.h"
#include "support/FileRoles.h"
#include "support/RecallDriver.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::CurrentDir;
using TestSupport::DataFile;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TempDir;
using TestSupport::WriteFile;

const char* const kUsage = "Usage: netemit SVornFile Classname [CPP,CS,PY,JV,PHP]\n\n";

struct Emitted {
    int status;
    std::string out, err;
};

// Runs netemit in-process in the current folder.
Emitted Netemit(const std::string& network, const std::string& className, const std::string& code) {
    std::ostringstream out, err;
    int status = Shell::Run({"netemit", network, className, code}, Programs::Netemit(), out, err);
    return {status, out.str(), err.str()};
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void SaveSVorn(const std::string& file, TBasicNetwork& network) {
    NetworkFiler(TSVornFiler::Family()).SaveNetwork(file, network);
}

// The worked example, and a wider network whose weights (multiples of 1/64
// and 1/32) keep every digit in the six the literals carry. Weights and
// inputs are not negative and no input sums to 0 with an exemplar: where a
// node's sum of inputs and weights is 0 the class gives distance 1.0, the
// toolbox 0. Then the shapes with a layer of no neurons, and the example
// again under each of `names`.
struct Net {
    std::string name;
    std::unique_ptr<TSVorn> network;
};

std::vector<Net> Nets(const std::vector<std::string>& names) {
    std::vector<Net> nets;
    nets.push_back({"Example", MakeSVorn({{0.2, 0.4}, {0.8, 0.8}}, {{0.5}, {1.0}}, 2, 1)});
    std::vector<std::vector<double>> in(7, std::vector<double>(5)), out(7, std::vector<double>(3));
    for (long e = 0; e < 7; ++e) {
        for (long i = 0; i < 5; ++i) in[e][i] = ((e * 5 + i) * 37 % 64) / 64.0;
        for (long o = 0; o < 3; ++o) out[e][o] = ((e * 3 + o) * 13 % 40) / 32.0;  // some above 1: capped
    }
    nets.push_back({"Wide", MakeSVorn(in, out, 5, 3)});
    // Without inputs every node matches: node 0 wins.
    nets.push_back({"NoInputs", MakeSVorn({{}, {}}, {{0.5, 0.625}, {0.75, 1.0}}, 0, 2)});
    nets.push_back({"NoNodes", MakeSVorn({}, {}, 2, 2)});
    nets.push_back({"NoOutputs", MakeSVorn({{0.2, 0.4}, {0.8, 0.8}}, {{}, {}}, 2, 0)});
    nets.push_back({"NoLayers", MakeSVorn({}, {}, 0, 0)});
    for (const std::string& name : names)
        nets.push_back({name, MakeSVorn({{0.2, 0.4}, {0.8, 0.8}}, {{0.5}, {1.0}}, 2, 1)});
    return nets;
}

std::vector<TestSupport::RecallCall> Calls(const std::vector<std::string>& names) {
    std::vector<TestSupport::RecallCall> calls = {
        {"Example", {0.8, 0.8}}, {"Example", {0.2, 0.8}}, {"Example", {0.2, 0.4}}, {"Example", {0.1, 0.9}}};
    for (long k = 0; k < 12; ++k) {
        std::vector<double> input(5);
        for (long i = 0; i < 5; ++i) input[i] = ((k * 7 + i * 13) % 31 + 1) / 32.0;
        calls.push_back({"Wide", input});
    }
    calls.push_back({"NoInputs", {}});
    calls.push_back({"NoNodes", {0.2, 0.8}});
    calls.push_back({"NoOutputs", {0.2, 0.8}});
    calls.push_back({"NoLayers", {}});
    for (const std::string& name : names) calls.push_back({name, {0.2, 0.8}});
    return calls;
}

// Whether netemit refuses `name` as a class name.
bool Refused(const std::string& name, TRecallSource::Language language) {
    try {
        TRecallSource::CheckClassName(name, language);
    } catch (const TException&) {
        return true;
    }
    return false;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The identifiers in C++ text, in order; a number's letters ("1e5f") are none.
std::vector<std::string> Identifiers(const std::string& text) {
    auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < text.size();) {
        if (!part(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && part(text[end])) ++end;
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) names.push_back(text.substr(i, end - i));
        i = end;
    }
    return names;
}

// netemit writes each network's class; the class, compiled and run, recalls
// what the toolbox's own one-of-n recall of the same file gives. `names` are
// class names close to those the language refuses, which it must take, and
// names that hold a placeholder of the templates, which go in as typed.
void CheckLanguage(TRecallSource::Language language, const char* code, const std::vector<std::string>& names) {
    TempDir dir;
    std::vector<std::string> classes;
    {
        CurrentDir inDir(dir.Path());
        for (Net& n : Nets(names)) {
            SaveSVorn(n.name + ".svn", *n.network);
            Emitted e = Netemit(n.name + ".svn", n.name, code);
            ASSERT_EQ(e.status, 0) << e.err;
            EXPECT_EQ(e.err + e.out, "");
            classes.push_back(n.name);
        }
    }
    const std::vector<TestSupport::RecallCall> calls = Calls(names);
    TestSupport::DriverRun run = TestSupport::RunRecallDriver(dir, language, classes, calls);
    if (run.skipped) GTEST_SKIP() << run.log;
    ASSERT_TRUE(run.ok) << run.log;

    auto recall = Settings("OneOfN");
    for (std::size_t k = 0; k < calls.size(); ++k) {
        std::unique_ptr<TSVorn> net =
            Programs::LoadNetwork<TSVorn>(TSVornFiler::Family(), dir.File(calls[k].className + ".svn"), "test");
        // A spare element each: an empty vector's data() is no array.
        std::vector<double> input = calls[k].input;
        input.push_back(0.0);
        std::vector<double> expected(static_cast<std::size_t>(net->GetLayer(3)->GetNumNeurons()) + 1);
        net->ForwardRecall(input.data(), expected.data(), recall.get());
        expected.pop_back();
        ASSERT_EQ(run.outputs[k].size(), expected.size()) << run.log;
        for (std::size_t o = 0; o < expected.size(); ++o)
            EXPECT_NEAR(run.outputs[k][o], expected[o], 1e-8)
                << calls[k].className << " (" << TestSupport::ListLiteral(calls[k].input) << ") output " << o;
    }
    // The worked example's figures, and the class without inputs.
    EXPECT_NEAR(run.outputs[0][0], 1.0, 1e-9);
    EXPECT_NEAR(run.outputs[1][0], 0.769231, 1e-6);
    EXPECT_NEAR(run.outputs[2][0], 0.5, 1e-9);
    EXPECT_EQ(run.outputs[16], (std::vector<double>{0.5, 0.625}));
}

TEST(NetemitTest, CppClassRecallsAsTheToolbox) {
    CheckLanguage(TRecallSource::Cpp, "CPP",
                  {"Classy", "recall", "Fabs", "final", "NumInput", "Linux", "sin", "Div_t", "MyINPUTTOEVOLVINGWEIGHTS",
                   "EVOLVINGTOOUTPUTWEIGHTS", "NumInputs", "numEvolvingNodes", "MyClassName"});
}
TEST(NetemitTest, CSharpClassRecallsAsTheToolbox) {
    CheckLanguage(TRecallSource::CSharp, "CS",
                  {"Classy", "recall", "var", "Winner", "MyINPUTTOEVOLVINGWEIGHTS", "EVOLVINGTOOUTPUTWEIGHTS"});
}
TEST(NetemitTest, JavaClassRecallsAsTheToolbox) {
    CheckLanguage(TRecallSource::Java, "JV",
                  {"Classy", "Recall", "Satlin", "module", "MyINPUTTOEVOLVINGWEIGHTS", "EVOLVINGTOOUTPUTWEIGHTS"});
}
TEST(NetemitTest, PythonClassRecallsAsTheToolbox) {
    CheckLanguage(
        TRecallSource::Python, "PY",
        {"Classy", "Recall", "match", "self", "_", "Sys", "MyINPUTTOEVOLVINGWEIGHTS", "EVOLVINGTOOUTPUTWEIGHTS"});
}
TEST(NetemitTest, PhpClassRecallsAsTheToolbox) {
    CheckLanguage(TRecallSource::Php, "PHP",
                  {"Classy", "Winner", "abs", "_construct", "Exceptions", "Phars", "MyINPUTTOEVOLVINGWEIGHTS",
                   "EVOLVINGTOOUTPUTWEIGHTS"});
}

TEST(NetemitTest, WritesTheGeneratedFilesIntoTheCurrentFolder) {
    TempDir dir;
    CurrentDir inDir(dir.Path());
    auto net = MakeSVorn({{0.2, 0.4}, {0.8, 0.8}}, {{0.5}, {1.0}}, 2, 1);
    SaveSVorn("net.svn", *net);
    WriteFile("Fruit.java", "old\n");
    for (auto language :
         {TRecallSource::Cpp, TRecallSource::CSharp, TRecallSource::Python, TRecallSource::Java, TRecallSource::Php}) {
        static const char* const codes[] = {"CPP", "CS", "PY", "JV", "PHP"};
        Emitted e = Netemit("net.svn", "Fruit", codes[language]);
        EXPECT_EQ(e.status, 0) << e.err;
        const TRecallSource::Files files = TRecallSource::Generate(*net, "Fruit", language);
        EXPECT_EQ(ReadFile(files.CodeFile), files.Code) << codes[language];  // Fruit.java replaced
        if (!files.HeaderFile.empty()) {
            EXPECT_EQ(ReadFile(files.HeaderFile), files.Header);
        }
    }
    EXPECT_EQ(FilesIn("."), (std::vector<std::string>{"Fruit.cpp", "Fruit.cs", "Fruit.h", "Fruit.java", "Fruit.php",
                                                      "Fruit.py", "net.svn"}));

    // A network of another type but the same shape has the same class.
    const long sizes[] = {0, 2, 2, 1};
    TConnectedNetwork connected(4, sizes);
    connected.Connect(1, 2);
    connected.Connect(2, 3);
    std::vector<double> weights(static_cast<std::size_t>(net->GetNumWeights(AllWeights)));
    net->GetWeights(weights.data(), AllWeights);
    connected.SetWeights(weights.data(), AllWeights);
    SaveSVorn("connected.net", connected);
    ASSERT_NE(ReadFile("connected.net").find("[NetworkType = Connected]"), std::string::npos);
    const std::string before = ReadFile("Fruit.py");
    EXPECT_EQ(Netemit("connected.net", "Fruit", "PY").status, 0);
    EXPECT_EQ(ReadFile("Fruit.py"), before);
}

// The generated text as a whole, line by line as users paste it: each file
// against its golden copy (the three-node fixture, class Fruit).
TEST(NetemitTest, GeneratedFilesMatchTheirGoldenCopies) {
    TempDir dir;
    CurrentDir inDir(dir.Path());
    struct Case {
        const char* code;
        std::vector<std::string> extensions;
    };
    const Case cases[] = {
        {"CPP", {"h", "cpp"}}, {"CS", {"cs"}}, {"PY", {"py"}}, {"JV", {"java"}}, {"PHP", {"php"}},
    };
    for (const Case& c : cases) {
        Emitted e = Netemit(DataFile("svorn_3nodes.svn"), "Fruit", c.code);
        ASSERT_EQ(e.status, 0) << e.err;
        for (const std::string& extension : c.extensions)
            EXPECT_EQ(ReadFile("Fruit." + extension), ReadFile(DataFile("netemit_fruit_" + extension + ".txt")))
                << extension;
    }
}

TEST(NetemitTest, FailuresReportAndLeaveEveryFileAlone) {
    TempDir dir;
    CurrentDir inDir(dir.Path());
    SaveSVorn("net.svn", *MakeSVorn({{0.2, 0.4}, {0.8, 0.8}}, {{0.5}, {1.0}}, 2, 1));
    const long sizes[] = {0, 2, 2, 1};
    TConnectedNetwork unconnected(4, sizes);
    unconnected.Connect(1, 2);  // no set from layer 2 to 3
    SaveSVorn("unconnected.net", unconnected);
    WriteFile("inf.svn", TestSupport::Replace(ReadFile("net.svn"), "0.2", "inf"));
    std::filesystem::create_directory("Fruit.cpp");  // the C++ code file cannot be created
    WriteFile("Fruit.h", "old header\n");
    WriteFile("Fruit.java", "old\n");
    std::filesystem::create_symlink("/dev/full", "Fruit.py");  // created, but every write fails
    const std::string longName(252, 'L');                      // its header's name fits the folder, its code file's not
    WriteFile(longName + ".h", "old header\n");
    const std::vector<std::string> files = FilesIn(".");

    struct Case {
        std::string network, className, code, err;
    };
    const std::vector<Case> cases = {
        // Checked before the network file is read.
        {"missing.svn", "Fruit", "cpp", "Unknown language\n"},
        {"missing.svn", "Fruit", " JV", "Unknown language\n"},
        {"missing.svn", "1Fruit", "JV", "Invalid class name\n"},
        {"missing.svn", "../Fruit", "JV", "Invalid class name\n"},
        {"missing.svn", "", "JV", "Invalid class name\n"},
        {"missing.svn", "class", "JV", "Invalid class name\n"},
        {"missing.svn", "Recall", "CPP", "Invalid class name\n"},
        {"missing.svn", "SELF", "PHP", "Invalid class name\n"},
        {"missing.svn", longName, "CPP", "Invalid class name\n"},
        {"missing.svn", "Fruit", "JV", "Error on file open\n\nNetworkFiler::LoadNetwork\n"},
        {DataFile("nvorn_3nodes.nvn"), "Fruit", "JV", "Unknown network type\n\nNetworkFiler::LoadNetwork\n"},
        {"unconnected.net", "Fruit", "JV",
         "Not an SVorn network: at least four layers and dense connections from layer 1 to 2 and from layer 2 to "
         "3 are needed\nInvalid Network Type\nnetemit::main\n"},
        {"inf.svn", "Fruit", "JV", "number-expected\n"},
        // The header could be written, the code file not: neither is replaced.
        {"net.svn", "Fruit", "CPP", "Unable to create file Fruit.cpp: Is a directory\n"},
        {"net.svn", "Fruit", "PY", "Unable to write file Fruit.py: No space left on device\n"},
    };
    for (const Case& c : cases) {
        Emitted e = Netemit(c.network, c.className, c.code);
        EXPECT_EQ(e.status, 1) << c.err;
        EXPECT_EQ(e.err, c.err);
        EXPECT_EQ(e.out, "");
    }
    EXPECT_EQ(FilesIn("."), files);
    EXPECT_EQ(ReadFile("Fruit.h"), "old header\n");
    EXPECT_EQ(ReadFile(longName + ".h"), "old header\n");
    EXPECT_EQ(ReadFile("Fruit.java"), "old\n");
}

TEST(NetemitTest, BuiltProgram) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"net.svn", "Fruit"}, {"net.svn", "Fruit", "PY", "extra"}}) {
        auto r = RunProgram("netemit", args, dir.Path());
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.err, kUsage);
        EXPECT_EQ(r.out, "");
    }
    auto r = RunProgram("netemit", {DataFile("svorn_3nodes.svn"), "Fruit", "PY"}, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err + r.out, "");
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"Fruit.py"});
}

// Names each tool holds before it reads the class: taken as class names
// (past the check) they give a class that does not compile or import there,
// and netemit refuses them before anything is read or written.
TEST(NetemitTest, NamesTheToolsHoldBreakTheClassAndAreRefused) {
    struct Case {
        TRecallSource::Language language;
        const char* code;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        // <cmath>'s macros and the types its using-directive brings in, and
        // the macros g++ predefines in its default mode.
        {TRecallSource::Cpp,
         "CPP",
         {"M_PI", "M_E", "MAXFLOAT", "FP_INT_UPWARD", "HUGE_VAL", "size_t", "ptrdiff_t", "nullptr_t", "div_t", "linux",
          "unix"}},
        // Classes and interfaces php declares, in any case: its own, then
        // those of the extensions Debian's php-cli loads at start-up.
        {TRecallSource::Php,
         "PHP",
         {"Exception", "stdClass", "ArrayObject", "DateTime", "Iterator", "countable", "CLOSURE", "Phar", "phar", "PDO",
          "PhpToken", "finfo", "SOCKET", "SysvSemaphore"}},
        // Modules built into the interpreter or frozen in it; cmath is built
        // into Debian's python3, which the driver runs, where other builds
        // load it from their library folder, after the class's file.
        // Then modules loaded by the time the driver runs, the driver itself
        // as __main__ among them, and __future__, which names no module.
        {TRecallSource::Python,
         "PY",
         {"sys", "math", "time", "builtins", "os", "cmath", "__main__", "encodings", "codecs", "__future__"}},
    };
    auto net = MakeSVorn({{0.2, 0.4}, {0.8, 0.8}}, {{0.5}, {1.0}}, 2, 1);
    for (const Case& c : cases) {
        for (const std::string& name : c.names) {
            TempDir dir;
            const TRecallSource::Files files = TRecallSource::Generate(*net, name, c.language);
            if (!files.HeaderFile.empty()) WriteFile(dir.File(files.HeaderFile), files.Header);
            WriteFile(dir.File(files.CodeFile), files.Code);
            TestSupport::DriverRun run = TestSupport::RunRecallDriver(dir, c.language, {name}, {{name, {0.2, 0.8}}});
            EXPECT_TRUE(run.skipped || !run.ok) << name << " works in " << c.code << ":\n" << run.log;

            TempDir empty;
            CurrentDir inDir(empty.Path());
            Emitted e = Netemit("missing.svn", name, c.code);
            EXPECT_EQ(e.status, 1) << name;
            EXPECT_EQ(e.err + e.out, "Invalid class name\n") << name;
            EXPECT_EQ(FilesIn("."), std::vector<std::string>{}) << name;
        }
    }
}

// Every name the installed tools hold is refused, so that the lists the
// generator carries cannot fall behind them. Only the lists the tools close
// are asked for.
//
// php is asked as the documented driver runs it, with the extensions it
// loads at start-up. Enums are among the classes in PHP 8; a version that lists
// them apart is asked for them too. A namespaced name cannot clash with the
// class, declared at global scope, and fails the identifier check anyway.
TEST(NetemitTest, RefusesEveryClassInterfaceTraitAndEnumPhpDeclares) {
    if (!TestSupport::HaveTool("php")) GTEST_SKIP() << "php is not installed";
    TempDir dir;
    WriteFile(dir.File("declared.php"),
              "<?php\n$names = array_merge ( get_declared_classes (), get_declared_interfaces (), "
              "get_declared_traits () );\n"
              "if ( function_exists ( 'get_declared_enums' ) )\n"
              "  $names = array_merge ( $names, get_declared_enums () );\n"
              "foreach ( $names as $name )\n  echo $name, \"\\n\";\n");
    const TestSupport::ShellResult declared = TestSupport::RunShell(dir, "php declared.php");
    ASSERT_EQ(declared.status, 0) << declared.output;
    const std::vector<std::string> names = Words(declared.output);
    ASSERT_NE(std::find(names.begin(), names.end(), "Exception"), names.end()) << declared.output;
    for (const std::string& name : names) EXPECT_TRUE(Refused(name, TRecallSource::Php)) << name;
}

TEST(NetemitTest, RefusesEveryModuleBuiltIntoPython) {
    const std::string python = TestSupport::PythonInterpreter();
    if (!TestSupport::HaveTool(python)) GTEST_SKIP() << python << " is not installed";
    TempDir dir;
    WriteFile(dir.File("modules.py"),
              "import sys, _imp\n"
              "frozen = getattr ( _imp, '_frozen_module_names', lambda: [] ) ()\n"
              "print ( '\\n'.join ( list ( sys.builtin_module_names ) + list ( frozen ) ) )\n");
    const TestSupport::ShellResult modules = TestSupport::RunShell(dir, python + " -B modules.py");
    ASSERT_EQ(modules.status, 0) << modules.output;
    const std::vector<std::string> names = Words(modules.output);
    ASSERT_NE(std::find(names.begin(), names.end(), "sys"), names.end()) << modules.output;
    for (const std::string& name : names) EXPECT_TRUE(Refused(name, TRecallSource::Python)) << name;
}

// The modules a plain start of Debian's python3 has loaded before the
// program runs, which "import" hands out in place of the class's file. The
// list this process's own Python would show may be longer (the tests may run
// under another), so it is taken from /usr/bin/python3 alone.
TEST(NetemitTest, RefusesEveryModulePythonLoadsAtStartUp) {
    const std::string python = "/usr/bin/python3";
    if (!TestSupport::HaveTool(python)) GTEST_SKIP() << python << " is not installed";
    TempDir dir;
    const TestSupport::ShellResult modules = TestSupport::RunShell(
        dir, python + " -c 'import sys; print ( \"\\n\".join ( m.split ( \".\" ) [ 0 ] for m in sys.modules ) )'");
    ASSERT_EQ(modules.status, 0) << modules.output;
    const std::vector<std::string> names = Words(modules.output);
    ASSERT_NE(std::find(names.begin(), names.end(), "__main__"), names.end()) << modules.output;
    for (const std::string& name : names) EXPECT_TRUE(Refused(name, TRecallSource::Python)) << name;
}

// The macros g++ defines in its default mode with <cmath> and <cstdlib>
// included; then every other identifier those headers hold that the check
// takes, declared as the generated code declares its class (before the
// using-directive) and defined as it defines the members (after it), in one
// file: none may draw a diagnostic. size_t stands in as a control.
TEST(NetemitTest, RefusesEveryNameTheCompilerHoldsBeforeTheClass) {
    if (!TestSupport::HaveTool("g++")) GTEST_SKIP() << "g++ is not installed";
    TempDir dir;
    const std::string includes = "#include <cmath>\n#include <cstdlib>\n";
    WriteFile(dir.File("names.cpp"), includes);
    const TestSupport::ShellResult macros = TestSupport::RunShell(dir, "g++ -dM -E names.cpp");
    ASSERT_EQ(macros.status, 0) << macros.output;
    std::istringstream lines(macros.output);
    std::string line;
    long macroCount = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> words = Identifiers(line);
        ASSERT_TRUE(words.size() >= 2 && words[0] == "define") << line;
        EXPECT_TRUE(Refused(words[1], TRecallSource::Cpp)) << words[1];
        ++macroCount;
    }
    ASSERT_GT(macroCount, 100);

    const TestSupport::ShellResult text = TestSupport::RunShell(dir, "g++ -E -P names.cpp");
    ASSERT_EQ(text.status, 0) << text.output;
    std::vector<std::string> taken = {"size_t"};
    for (const std::string& name : Identifiers(text.output))
        if (!Refused(name, TRecallSource::Cpp)) taken.push_back(name);
    std::sort(taken.begin() + 1, taken.end());
    taken.erase(std::unique(taken.begin() + 1, taken.end()), taken.end());
    const long first = std::count(includes.begin(), includes.end(), '\n') + 1;  // the line of the first class
    std::string classes, members;
    for (const std::string& name : taken) {
        classes += "class " + name + " { public: " + name + " (); void Recall (); };\n";
        members += name + "::" + name + " () {} void " + name + "::Recall () {}\n";
    }
    WriteFile(dir.File("classes.cpp"), includes + classes + "using namespace std;\n" + members);
    const TestSupport::ShellResult built =
        TestSupport::RunShell(dir, "g++ -fsyntax-only -fmax-errors=0 -Wall -Wextra -pedantic-errors classes.cpp");
    std::set<std::string> clashing;
    std::istringstream report(built.output);
    while (std::getline(report, line)) {
        long at = 0;
        char kind[16] = "";
        if (std::sscanf(line.c_str(), "classes.cpp:%ld:%*d: %15[a-z]", &at, kind) != 2 ||
            (std::string(kind) != "error" && std::string(kind) != "warning"))
            continue;
        long k = at - first;
        if (k >= static_cast<long>(taken.size())) k -= static_cast<long>(taken.size()) + 1;
        ASSERT_TRUE(k >= 0 && k < static_cast<long>(taken.size())) << line;
        clashing.insert(taken[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(clashing, std::set<std::string>{"size_t"}) << taken.size() << " names tried";
}

// The longest name whose every file the folder holds, the compiled Java
// class among them, gives a class that builds and runs; one character more
// is refused before anything is read or written.
TEST(NetemitTest, LongestClassNameTheFolderHoldsWorks) {
    struct Case {
        TRecallSource::Language language;
        const char* code;
        std::string longest;  // the longest file's name, less the class name
    };
    const Case cases[] = {{TRecallSource::Cpp, "CPP", ".cpp"},
                          {TRecallSource::CSharp, "CS", ".cs"},
                          {TRecallSource::Python, "PY", ".py"},
                          {TRecallSource::Java, "JV", ".class"},
                          {TRecallSource::Php, "PHP", ".php"}};
    for (const Case& c : cases) {
        TempDir dir;
        CurrentDir inDir(dir.Path());
        SaveSVorn("net.svn", *MakeSVorn({{0.2, 0.4}, {0.8, 0.8}}, {{0.5}, {1.0}}, 2, 1));
        const std::string fits(static_cast<std::size_t>(Portable::NameLimit(".")) - c.longest.size(), 'L');

        Emitted e = Netemit("net.svn", fits + "L", c.code);
        EXPECT_EQ(e.status, 1) << c.code;
        EXPECT_EQ(e.err + e.out, "Invalid class name\n") << c.code;
        EXPECT_EQ(FilesIn("."), std::vector<std::string>{"net.svn"}) << c.code;

        e = Netemit("net.svn", fits, c.code);
        ASSERT_EQ(e.status, 0) << c.code << ": " << e.err;
        TestSupport::DriverRun run = TestSupport::RunRecallDriver(dir, c.language, {fits}, {{fits, {0.2, 0.8}}});
        if (run.skipped) continue;
        ASSERT_TRUE(run.ok) << c.code << ": " << run.log;
        EXPECT_NEAR(run.outputs[0][0], 0.769231, 1e-6) << c.code;
    }
}

// Runs that name a result file the same file as an input or as another
// result are refused before anything is read or written.
TEST(NetemitTest, NoResultReplacesAnInputOrAnotherResult) {
    TestSupport::ExpectRefusedBeforeAnything(
        Programs::Netemit(),
        {
            {{{"Fruit.py", "Fruit", "PY"}, ""}, "Source file Fruit.py is also the network file\n"},
            {{{"Fruit.h", "Fruit", "CPP"}, ""}, "Header file Fruit.h is also the network file\n"},
            {{{"/dev/fd/$FD", "Fruit", "PY"}, "", "Fruit.py"}, "Source file Fruit.py is also the network file\n"},
        });
}

}  // namespace
