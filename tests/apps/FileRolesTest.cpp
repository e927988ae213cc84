// Every program refuses, before it reads or writes anything, a result file
// that is the same file as one of its inputs or as another of its results.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FuNN/RuleExtraction/FuzzyToolPrograms.h"
#include "FuNN/RuleExtraction/RuleInsertProgram.h"
#include "FuNN/RuleExtraction/RulemineProgram.h"
#include "Vorn/EFuNN/EFuNNPrograms.h"
#include "Vorn/NVorn/NVornPrograms.h"
#include "Vorn/SVorn/SVornPrograms.h"
#include "Vorn/Tools/ToolPrograms.h"
#include "support/RunInProcess.h"
#include "support/RunProgram.h"

namespace {

namespace fs = std::filesystem;

using TestSupport::DataFile;
using TestSupport::ReadFile;
using TestSupport::RunInProcess;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// The inputs every case may name, by their names in the folder, with two
// more names for the network: a symbolic link and a hard link.
void PutInputs(const TempDir& dir) {
    // Fruit.py and Fruit.h are separate copies of the SVorn fixture, so netemit can be handed a
    // network file whose name is the same as one of its results.
    const std::map<std::string, std::string> copies = {
        {"net.efn", "efunn_2in_1out.efn"},
        {"labels.lab", "labels_2in_1out.lab"},
        {"net.svn", "svorn_3nodes.svn"},
        {"Fruit.py", "svorn_3nodes.svn"},
        {"Fruit.h", "svorn_3nodes.svn"},
        {"net.nvn", "nvorn_small.nvn"},
        {"train.dat", "nvorn_small_train.dat"},
        {"recall.dat", "nvorn_small_recall.dat"},
        {"rules.rul", "rules_fre_2in_1out.rul"},
        {"data.dat", "data_two_inputs_one_output.dat"},
    };
    // copy_file throws when the target already exists, so PutInputs needs a fresh folder; the
    // second test calls it only once for all its cases.
    for (const auto& [name, fixture] : copies) fs::copy_file(DataFile(fixture), dir.File(name));
    // The symbolic link holds the relative text "net.efn", so it resolves inside the folder; the
    // hard link hard.dat shares net.svn's file under an unrelated name, so only a check by file
    // identity can catch either.
    fs::create_symlink("net.efn", dir.File("link.lbl"));
    fs::create_hard_link(dir.File("net.svn"), dir.File("hard.dat"));
}

// What the folder holds: every name with its text (a link with what it
// points to).
std::map<std::string, std::string> Contents(const TempDir& dir) {
    // std::map keeps names sorted, so two snapshots compare equal whatever order
    // directory_iterator returns them in.
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        // A link is recorded by its target text rather than followed, so a link replaced by a
        // regular file changes its entry; writing through the link changes net.efn's entry
        // instead.
        contents[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                            : ReadFile(entry.path().string());
    }
    return contents;
}

// Builds netlearn's parameters; only the destination and log names vary, and the fixed settings
// decide what the trained network fixture in the second test must hold.
std::string Learn(const std::string& destination, const std::string& log) {
    return "WeightFile \"net.nvn\" DestinationFile \"" + destination +
           "\" TrainingFile \"train.dat\" LogFile \"" + log +
           "\" Epochs 1 RecallMethod \"OneOfN\" SensitivityThreshold 0.6 ErrorThreshold 0.5 "
           "LearningRateOne 0.5 LearningRateTwo 0.5 RuleClustering \"Linear\"\n";
}

// Ends in a newline, so a case can append a DestinationFile line to name a second result.
std::string Query(const std::string& output) {
    return "WeightFile \"net.nvn\" RecallFile \"recall.dat\" OutputFile \"" + output + "\"\n";
}

// Both MF set files are results of shapeset; labels.lab is its input.
std::string Shapes(const std::string& input, const std::string& output) {
    return "LabelFile \"labels.lab\" MFType \"Triangular\" InputMFSetFile \"" + input + "\" OutputMFSetFile \"" +
           output + "\"\n";
}

// data.dat is the source, so it may not be the destination.
std::string Export(const std::string& destination) {
    return "SourceFile \"data.dat\" DestinationFile \"" + destination +
           "\" RelationName \"r\" InputNames {\"a\", \"b\"}\n";
}

// program is held by reference, so an Invocation must not outlive the Program it names.
struct Invocation {
    const Shell::Program& program;
    std::vector<std::string> args;  // "run.par" when empty, the parameters written to it
    std::string parameters;
};

// run.par is written only when parameters are given, and the working directory is dir, so every
// relative name in args or parameters resolves inside the folder.
TestSupport::RunResult RunIn(const TempDir& dir, const Invocation& run) {
    if (!run.parameters.empty()) WriteFile(dir.File("run.par"), run.parameters);
    const std::vector<std::string> args = run.args.empty() ? std::vector<std::string>{"run.par"} : run.args;
    return RunInProcess("program", run.program, args, dir.Path());
}

TEST(FileRolesTest, NoResultReplacesAnInputOrAnotherResult) {
    const Shell::Program& labeldump = EFuNNPrograms::Labeldump();
    const Shell::Program& fuzzynew = EFuNNPrograms::Fuzzynew();
    const Shell::Program& simplenew = SVornPrograms::Simplenew();
    const Shell::Program& protolist = SVornPrograms::Protolist();
    const Shell::Program& netemit = SVornPrograms::Netemit();
    const Shell::Program& netlearn = NVornPrograms::Netlearn();
    const Shell::Program& netquery = NVornPrograms::Netquery();
    const Shell::Program& protopairs = NVornPrograms::Protopairs();
    const Shell::Program& rulemine = EFuNNRulePrograms::Rulemine();
    const Shell::Program& ruleinsert = SVornRulePrograms::Ruleinsert();
    const Shell::Program& shapeset = FuzzyToolPrograms::Shapeset();
    const Shell::Program& tabexport = ToolPrograms::Tabexport();
    struct Case {
        Invocation run;
        std::string err;
    };
    // Each case makes a result the same file as an input or another result in one way: the same
    // name, a "./" prefix, a symbolic or hard link, or the parameter file itself.
    const std::vector<Case> cases = {
        {{labeldump, {"net.efn", "net.efn"}, ""}, "Label file net.efn is also the network file\n"},
        {{labeldump, {"net.efn", "link.lbl"}, ""}, "Label file link.lbl is also the network file\n"},
        {{protolist, {"net.svn", "net.svn"}, ""}, "Data file net.svn is also the network file\n"},
        {{protolist, {"net.svn", "hard.dat"}, ""}, "Data file hard.dat is also the network file\n"},
        {{protopairs, {"net.nvn", "./net.nvn"}, ""}, "Data file ./net.nvn is also the network file\n"},
        {{rulemine, {"net.efn", "labels.lab", "net.efn"}, ""}, "Rule file net.efn is also the network file\n"},
        {{rulemine, {"net.efn", "labels.lab", "labels.lab"}, ""}, "Rule file labels.lab is also the label file\n"},
        {{shapeset, {}, Shapes("labels.lab", "out.mf")}, "Input MF set file labels.lab is also the label file\n"},
        {{shapeset, {}, Shapes("in.mf", "run.par")}, "Output MF set file run.par is also the parameter file\n"},
        {{shapeset, {}, Shapes("x.mf", "x.mf")}, "Output MF set file x.mf is also the input MF set file\n"},
        {{shapeset, {}, Shapes("x.mf", "./x.mf")}, "Output MF set file ./x.mf is also the input MF set file\n"},
        {{ruleinsert, {"rules.rul", "rules.rul", "10"}, ""}, "Network file rules.rul is also the rule file\n"},
        {{netemit, {"Fruit.py", "Fruit", "PY"}, ""}, "Source file Fruit.py is also the network file\n"},
        {{netemit, {"Fruit.h", "Fruit", "CPP"}, ""}, "Header file Fruit.h is also the network file\n"},
        {{simplenew, {}, "Inputs 2 Hidden 1 Outputs 1 FileName \"run.par\"\n"},
         "Network file run.par is also the parameter file\n"},
        {{fuzzynew, {}, "Inputs 1 InputMF {2} Rules 1 OutputMF {2} Outputs 1 FileName \"run.par\"\n"},
         "Network file run.par is also the parameter file\n"},
        {{tabexport, {}, Export("data.dat")}, "Destination file data.dat is also the source file\n"},
        {{tabexport, {}, Export("./run.par")}, "Destination file ./run.par is also the parameter file\n"},
        // netlearn reports after an empty line.
        {{netlearn, {}, Learn("trained.nvn", "net.nvn")}, "\nLog file net.nvn is also the network file\n"},
        {{netlearn, {}, Learn("trained.nvn", "train.dat")}, "\nLog file train.dat is also the training file\n"},
        {{netlearn, {}, Learn("trained.nvn", "run.par")}, "\nLog file run.par is also the parameter file\n"},
        {{netlearn, {}, Learn("trained.nvn", "trained.nvn")}, "\nLog file trained.nvn is also the destination file\n"},
        {{netlearn, {}, Learn("train.dat", "train.log")}, "\nDestination file train.dat is also the training file\n"},
        {{netquery, {}, Query("net.nvn")}, "Output file net.nvn is also the network file\n"},
        {{netquery, {}, Query("recall.dat")}, "Output file recall.dat is also the recall file\n"},
        {{netquery, {}, Query("run.par")}, "Output file run.par is also the parameter file\n"},
        {{netquery, {}, Query("out.dat") + "DestinationFile \"out.dat\""},
         "Destination file out.dat is also the output file\n"},
        {{netquery, {}, Query("out.dat") + "DestinationFile \"recall.dat\""},
         "Destination file recall.dat is also the recall file\n"},
    };
    // A fresh folder per case keeps a run that wrongly writes something from changing what the
    // next case sees.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        TempDir dir;
        PutInputs(dir);
        // run.par is written before the snapshot, so it is part of before, and RunIn's second
        // write of the same text leaves it unchanged.
        if (!c.run.parameters.empty()) WriteFile(dir.File("run.par"), c.run.parameters);
        const std::map<std::string, std::string> before = Contents(dir);
        const TestSupport::RunResult r = RunIn(dir, c.run);
        // A refusal is exit status 1, the expected message on the error stream and nothing on the
        // output stream.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        // Every input as it was; nothing made, no temporary file left.
        EXPECT_EQ(Contents(dir), before);
    }
}

TEST(FileRolesTest, ADeviceIsNoInputAndANetworkMayBeReplacedByItsTrainedOrRecalledSelf) {
    // Cases share one folder and run in order: the last netquery case reads net.nvn as the
    // netlearn case left it.
    TempDir dir;
    PutInputs(dir);
    struct Case {
        Invocation run;
        std::string network;  // what net.nvn holds afterwards, a fixture; none when unchanged
    };
    // /dev/null may be a result even when two results name it, unlike out.dat in the first test;
    // netlearn and netquery may also write net.nvn, their own network file.
    const std::vector<Case> cases = {
        {{EFuNNPrograms::Labeldump(), {"net.efn", "/dev/null"}, ""}, ""},
        {{SVornPrograms::Protolist(), {"net.svn", "/dev/null"}, ""}, ""},
        {{NVornPrograms::Netquery(), {}, Query("/dev/null") + "DestinationFile \"/dev/null\""}, ""},
        {{NVornPrograms::Netlearn(), {}, Learn("net.nvn", "/dev/null")}, "nvorn_small_trained.nvn"},
        {{NVornPrograms::Netquery(), {}, Query("/dev/null") + "DestinationFile \"./net.nvn\""},
         "nvorn_small_recalled.nvn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.parameters);
        if (!c.run.parameters.empty()) WriteFile(dir.File("run.par"), c.run.parameters);
        // The snapshot is taken after run.par is written, so only net.nvn may differ afterwards.
        std::map<std::string, std::string> expected = Contents(dir);
        const TestSupport::RunResult r = RunIn(dir, c.run);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // net.nvn's expected text is the fixture's, and the rest of the folder must match the
        // snapshot.
        if (!c.network.empty()) expected["net.nvn"] = ReadFile(DataFile(c.network));
        EXPECT_EQ(Contents(dir), expected);
    }
}

}  // namespace
