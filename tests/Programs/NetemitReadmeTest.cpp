// The netemit drivers of the worked examples run as written: every indented
// block of docs/examples.md that emits the SVorn road's class is run with the
// real tools on a network simplenew makes, and what it prints must be the
// library's recall of the same input, so that the document and the classes
// cannot drift apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Portable/Portable.h"
#include "Programs/ProgramTools.h"
#include "Vorn/SVorn/SVornFiler.h"
#include "Vorn/VornTestSupport.h"
#include "support/Documents.h"
#include "support/RecallDriver.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::TempDir;

// Where the drivers are shown.
const char* const kExamples = "docs/examples.md";

struct Driver {
    std::string code;  // the language code netemit is given
    std::string script;
};

// The indented blocks (blank lines inside kept) that hold a line running
// netemit on the road's network, without their indentation.
std::vector<Driver> ReadmeDrivers() {
    std::istringstream readme(TestSupport::Document(kExamples));
    const std::regex emit(R"(^\S*netemit iris-SVorn\.wgt IrisSVorn (CPP|CS|PY|JV|PHP)$)");
    std::vector<Driver> drivers;
    std::vector<std::string> block;
    auto close = [&] {
        while (!block.empty() && block.back().empty()) block.pop_back();
        Driver driver;
        for (const std::string& line : block) {
            std::smatch found;
            if (std::regex_match(line, found, emit)) driver.code = found[1];
            driver.script += line + "\n";
        }
        if (!driver.code.empty()) drivers.push_back(driver);
        block.clear();
    };
    std::string previous;
    for (std::string line; std::getline(readme, line); previous = line) {
        if (line.rfind("    ", 0) == 0 && (!block.empty() || previous.empty()))
            block.push_back(line.substr(4));
        else if (line.empty() && !block.empty())
            block.push_back("");
        else if (!block.empty())
            close();
    }
    if (!block.empty()) close();
    return drivers;
}

// The numbers in a driver's output, whatever the language's list syntax.
std::vector<double> Numbers(const std::string& text) {
    std::vector<double> values;
    const std::regex number(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
        double v = 0;
        if (Portable::ScanDouble(it->str(), v) == Portable::ScanStatus::Ok) values.push_back(v);
    }
    return values;
}

// The SVorn road's folders as the drivers expect them: the programs under
// build/bin, the example folder two levels below, the network made there by
// the road's own settings; and the library's recall of the drivers' input.
struct Road {
    TempDir root;
    std::string folder;
    std::vector<double> expected;
};

void MakeRoad(Road& road) {
    std::filesystem::create_directories(road.root.File("build"));
    std::filesystem::create_directory_symlink(TOOLBOX_BIN_DIR, road.root.File("build/bin"));
    road.folder = road.root.File("examples/svorn");
    std::filesystem::create_directories(road.folder + "/results");
    std::filesystem::copy_file(std::string(TOOLBOX_SOURCE_DIR) + "/examples/svorn/simplenew.par",
                               road.folder + "/simplenew.par");
    const TestSupport::RunResult made = TestSupport::RunProgram("simplenew", {"simplenew.par"}, road.folder);
    ASSERT_EQ(made.status, 0) << made.err;

    std::unique_ptr<TSVorn> net =
        Programs::LoadNetwork<TSVorn>(TSVornFiler::Family(), road.folder + "/results/iris-SVorn.wgt", "test");
    std::vector<double> input = {0.2, 0.7, 0.1, 0.5};
    road.expected.resize(static_cast<std::size_t>(net->GetLayer(3)->GetNumNeurons()));
    net->ForwardRecall(input.data(), road.expected.data(), Settings("OneOfN").get());
}

// Runs a driver's script where the road stands by then: the first block
// moves into results/, the others start there.
TestSupport::RunResult RunDriver(const Road& road, const std::string& script) {
    const bool moves = script.rfind("cd results\n", 0) == 0;
    return TestSupport::RunScript(script, moves ? road.folder : road.folder + "/results");
}

// The driver's outputs are the library's recall; the class's weights keep
// six significant digits.
void ExpectRecall(const Road& road, const std::string& what, const TestSupport::RunResult& run) {
    const std::vector<double> outputs = Numbers(run.out);
    ASSERT_EQ(outputs.size(), road.expected.size()) << what << "\n" << run.out;
    for (std::size_t o = 0; o < road.expected.size(); ++o)
        EXPECT_NEAR(outputs[o], road.expected[o], 1e-5) << what << " output " << o << "\n" << run.out;
}

bool ToolsInstalled(const std::string& code) {
    static const std::map<std::string, std::vector<std::string>> tools = {
        {"CPP", {"g++"}}, {"CS", {"mcs", "mono"}}, {"PY", {"python3"}}, {"JV", {"javac", "java"}}, {"PHP", {"php"}}};
    for (const std::string& tool : tools.at(code))
        if (!TestSupport::HaveTool(tool)) return false;
    return true;
}

TEST(NetemitReadmeTest, EveryDriverRecallsAsTheLibrary) {
    const std::vector<Driver> drivers = ReadmeDrivers();
    std::map<std::string, int> shown;
    for (const Driver& d : drivers) ++shown[d.code];
    EXPECT_EQ(shown, (std::map<std::string, int>{{"CPP", 1}, {"CS", 1}, {"JV", 1}, {"PHP", 1}, {"PY", 1}}))
        << kExamples << " should show one driver per language";

    Road road;
    ASSERT_NO_FATAL_FAILURE(MakeRoad(road));
    std::string skipped;
    std::map<std::string, std::string> printed;
    for (const Driver& d : drivers) {
        if (!ToolsInstalled(d.code)) {
            skipped += " " + d.code;
            continue;
        }
        const TestSupport::RunResult run = RunDriver(road, d.script);
        ASSERT_EQ(run.status, 0) << d.script << run.out << run.err;
        ExpectRecall(road, d.code, run);
        printed[d.code] = run.out;
    }
    // The classes compute the same doubles, and every driver prints them so
    // that they read back unchanged (PHP's own conversion keeps 14 digits).
    for (const auto& [code, out] : printed)
        EXPECT_EQ(Numbers(out), Numbers(printed.begin()->second)) << code << ":\n" << out;
    if (!skipped.empty()) std::cout << "[ SKIPPED  ] not installed, the drivers for:" << skipped << "\n";
}

// `text` with every `from` replaced by `to`; fails the test when there is none.
std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
    EXPECT_NE(text.find(from), std::string::npos) << "no \"" << from << "\" in:\n" << text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A class named like something a driver uses is accepted and builds, but
// the driver as shown then fails; with the change the document gives beside
// the drivers it recalls as the library does. Each change is made to
// the driver as shown, before the class takes the name.
TEST(NetemitReadmeTest, ADriverThatUsesTheClassNameWorksOnceChangedAsTheReadmeSays) {
    struct Change {
        std::string from, to;
    };
    const std::string wrapper =
        TestSupport::DocumentBlockAfter(kExamples, "file of its own that includes no standard header", 6);
    ASSERT_NE(wrapper.find("#include \"FILE.h\""), std::string::npos) << wrapper;
    // The class reached through a file of its own.
    const std::vector<Change> wrapped = {
        {"#include \"IrisSVorn.h\"", "void RecallNet ( double in [], double out [] );"},
        {"  static IrisSVorn net;  // static: a large network's arrays may not fit on the stack\n", ""},
        {"net.Recall ( in, out );", "RecallNet ( in, out );"},
        {"IrisSVorn::InputNodes", "4"},
        {"IrisSVorn::OutputNodes", "3"},
        {"g++ -o recall recall.cpp IrisSVorn.cpp", "cat > wrap.cpp <<'END'\n" +
                                                       ReplacedAll(wrapper, "FILE", "IrisSVorn") +
                                                       "END\ng++ -o recall recall.cpp wrap.cpp IrisSVorn.cpp"},
    };
    const std::vector<Change> classDeclared = {{"static IrisSVorn net;", "static class IrisSVorn net;"}};
    const std::vector<Change> ownClassRenamed = {{"RecallIris", "Driver"}};
    const struct {
        std::string code, name;
        std::vector<Change> changes;
    } cases[] = {
        {"CPP", "printf", classDeclared},
        {"CPP", "stdin", classDeclared},
        {"CPP", "main", classDeclared},
        {"CPP", "FILE", wrapped},
        {"CPP", "EOF", wrapped},
        {"CPP", "recall", {{"cat > recall.cpp", "cat > driver.cpp"}, {"-o recall recall.cpp", "-o recall driver.cpp"}}},
        {"JV", "String", {{"main ( String [] args )", "main ( java.lang.String [] args )"}}},
        {"JV", "System", {{"System.out", "java.lang.System.out"}}},
        {"JV",
         "java",
         {{"public class RecallIris", "import java.util.Arrays;\npublic class RecallIris"},
          {"java.util.Arrays.toString", "Arrays.toString"}}},
        {"JV", "RecallIris", ownClassRenamed},
        {"CS", "Console", {{" Console.WriteLine", " System.Console.WriteLine"}}},
        {"CS", "CultureInfo", {{" CultureInfo.Invariant", " System.Globalization.CultureInfo.Invariant"}}},
        {"CS", "RecallIris", ownClassRenamed},
        {"PY", "print", {{"import IrisSVorn; print(IrisSVorn()", "import IrisSVorn as Net; print(Net()"}}},
    };
    std::map<std::string, std::string> drivers;
    for (const Driver& d : ReadmeDrivers()) drivers[d.code] = d.script;
    std::string skipped;
    for (const auto& c : cases) {
        if (!ToolsInstalled(c.code)) {
            skipped += " " + c.code + " " + c.name;
            continue;
        }
        ASSERT_EQ(drivers.count(c.code), 1u) << "no " << c.code << " driver in " << kExamples;
        const std::string& shown = drivers[c.code];
        std::string changed = shown;
        for (const Change& change : c.changes) changed = ReplacedAll(changed, change.from, change.to);

        Road road;
        ASSERT_NO_FATAL_FAILURE(MakeRoad(road));
        const TestSupport::RunResult failed = RunDriver(road, ReplacedAll(shown, "IrisSVorn", c.name));
        EXPECT_NE(failed.status, 0) << c.code << " " << c.name << " works unchanged:\n" << failed.out;
        const TestSupport::RunResult run = RunDriver(road, ReplacedAll(changed, "IrisSVorn", c.name));
        ASSERT_EQ(run.status, 0) << c.code << " " << c.name << ":\n" << changed << run.out << run.err;
        ExpectRecall(road, c.code + " " + c.name, run);
    }
    if (!skipped.empty()) std::cout << "[ SKIPPED  ] not installed, the tools for:" << skipped << "\n";
}

// PHP keeps functions and classes apart: a class named like the function
// its driver prints with leaves the driver working as shown.
TEST(NetemitReadmeTest, ThePhpDriverWorksUnchangedWithAClassNamedLikeItsFunction) {
    if (!ToolsInstalled("PHP")) GTEST_SKIP() << "php is not installed";
    std::map<std::string, std::string> drivers;
    for (const Driver& d : ReadmeDrivers()) drivers[d.code] = d.script;
    ASSERT_EQ(drivers.count("PHP"), 1u) << "no PHP driver in " << kExamples;
    ASSERT_NE(drivers["PHP"].find("printf ("), std::string::npos) << drivers["PHP"];
    Road road;
    ASSERT_NO_FATAL_FAILURE(MakeRoad(road));
    const TestSupport::RunResult run = RunDriver(road, ReplacedAll(drivers["PHP"], "IrisSVorn", "printf"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ExpectRecall(road, "PHP printf", run);
}

}  // namespace
