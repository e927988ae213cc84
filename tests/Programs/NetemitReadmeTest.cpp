// The README's netemit drivers run as written: every indented block of
// README.md that emits the SVorn road's class is run with the real tools on
// a network simplenew makes, and what it prints must be the library's recall
// of the same input, so that the README and the classes cannot drift apart.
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
#include "support/RecallDriver.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::ReadFile;
using TestSupport::TempDir;

struct Driver {
    std::string code;  // the language code netemit is given
    std::string script;
};

// The indented blocks (blank lines inside kept) that hold a line running
// netemit on the road's network, without their indentation.
std::vector<Driver> ReadmeDrivers() {
    std::istringstream readme(ReadFile(std::string(TOOLBOX_SOURCE_DIR) + "/README.md"));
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

TEST(NetemitReadmeTest, EveryDriverRecallsAsTheLibrary) {
    const std::vector<Driver> drivers = ReadmeDrivers();
    std::map<std::string, int> shown;
    for (const Driver& d : drivers) ++shown[d.code];
    EXPECT_EQ(shown, (std::map<std::string, int>{{"CPP", 1}, {"CS", 1}, {"JV", 1}, {"PHP", 1}, {"PY", 1}}))
        << "README.md should show one driver per language";

    // The road's folders: the programs under build/bin, the example folder
    // two levels below, the network made there by the road's own settings.
    TempDir root;
    std::filesystem::create_directories(root.File("build"));
    std::filesystem::create_directory_symlink(TOOLBOX_BIN_DIR, root.File("build/bin"));
    const std::string road = root.File("examples/svorn");
    std::filesystem::create_directories(road + "/results");
    std::filesystem::copy_file(std::string(TOOLBOX_SOURCE_DIR) + "/examples/svorn/simplenew.par",
                               road + "/simplenew.par");
    const TestSupport::RunResult made = TestSupport::RunProgram("simplenew", {"simplenew.par"}, road);
    ASSERT_EQ(made.status, 0) << made.err;

    std::unique_ptr<TSVorn> net =
        Programs::LoadNetwork<TSVorn>(TSVornFiler::Family(), road + "/results/iris-SVorn.wgt", "test");
    std::vector<double> input = {0.2, 0.7, 0.1, 0.5};
    std::vector<double> expected(static_cast<std::size_t>(net->GetLayer(3)->GetNumNeurons()));
    net->ForwardRecall(input.data(), expected.data(), Settings("OneOfN").get());

    const std::map<std::string, std::vector<std::string>> tools = {
        {"CPP", {"g++"}}, {"CS", {"mcs", "mono"}}, {"PY", {"python3"}}, {"JV", {"javac", "java"}}, {"PHP", {"php"}}};
    std::string skipped;
    for (const Driver& d : drivers) {
        bool installed = true;
        for (const std::string& tool : tools.at(d.code)) installed = installed && TestSupport::HaveTool(tool);
        if (!installed) {
            skipped += " " + d.code;
            continue;
        }
        // Each block runs where the road stands by then: the first moves into
        // results/, the others start there.
        const bool moves = d.script.rfind("cd results\n", 0) == 0;
        const TestSupport::RunResult run = TestSupport::RunScript(d.script, moves ? road : road + "/results");
        ASSERT_EQ(run.status, 0) << d.script << run.out << run.err;
        const std::vector<double> outputs = Numbers(run.out);
        ASSERT_EQ(outputs.size(), expected.size()) << d.script << run.out;
        // The class's weights keep six significant digits.
        for (std::size_t o = 0; o < expected.size(); ++o)
            EXPECT_NEAR(outputs[o], expected[o], 1e-5) << d.code << " output " << o << "\n" << run.out;
    }
    if (!skipped.empty()) std::cout << "[ SKIPPED  ] not installed, the drivers for:" << skipped << "\n";
}

}  // namespace
