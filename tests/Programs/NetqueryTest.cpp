#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "Programs/netlearn.h"
#include "Programs/netquery.h"
#include "support/EditText.h"
#include "support/FileRoles.h"
#include "support/NVornText.h"
#include "support/RunInProcess.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::DataFile;
using TestSupport::DataText;
using TestSupport::EmptyNVorn;
using TestSupport::FileExists;
using TestSupport::ReadFile;
using TestSupport::Replace;
using TestSupport::RunProgram;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// Recalls the trained four-input network over ten rows that carry labels.
std::string SmallRecall() {
    return "WeightFile \"" + DataFile("nvorn_small_trained.nvn") + "\"\n" + "RecallFile \"" +
           DataFile("nvorn_small_recall.dat") + "\"\n" + "OutputFile \"out.dat\"\n";
}

TestSupport::RunResult Netquery(const TempDir& dir, const std::string& parameters) {
    WriteFile(dir.File("query.par"), parameters);
    return TestSupport::RunInProcess("netquery", Programs::Netquery(), {"query.par"}, dir.Path());
}

// A data file of recalled outputs: no inputs, two outputs per row.
std::string Outputs(const std::vector<std::string>& rows) {
    std::string text = "[FormatVersion = 1.0]\n\n[DataSet]\n[Rows = " + std::to_string(rows.size()) +
                       "]\n[Inputs = 0]\n[ExpectedOutputs = 2]\n[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n";
    for (const std::string& row : rows) text += "  " + row + " \n";
    return text + "[~Data]\n\n[~DataSet]\n";
}

TEST(NetqueryTest, RecallsEveryRowInOrderByTheRecallMethod) {
    const std::string oneOfN = ReadFile(DataFile("nvorn_small_recall_out.dat"));
    // Many-of-n at 0.8 keeps only full matches: the second row matches two
    // nodes of different outputs.
    const std::string manyOfN = Outputs({"1 0", "1 1", "1 0", "0 0", "0 0", "0 0", "0 0", "0 0", "0 0", "0 0"});
    struct Case {
        std::string extra, expected;
    } cases[] = {
        {"", oneOfN},
        {"ActivationThreshold 0.8\n", oneOfN},  // not read without ManyOfN
        {"RecallMethod \"oneofn\"\n", oneOfN},
        {"RecallMethod \"ManyOfN\" ActivationThreshold 0.8\n", manyOfN},
        {"RecallMethod \"manyofn\" ActivationThreshold 0.8000004\n", manyOfN},
        {"RecallMethod \"manyofn\" ActivationThreshold 0.9999996\n", manyOfN},  // six decimals: 1.000000
        {"RecallMethod \"manyofn\" ActivationThreshold 1.0000006\n", Outputs(std::vector<std::string>(10, "0 0"))},
        {"Features {0, 1, 2, 3}\n", oneOfN},
    };
    for (const Case& c : cases) {
        TempDir dir;
        auto r = Netquery(dir, SmallRecall() + c.extra);
        EXPECT_EQ(r.status, 0) << c.extra << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(dir.File("out.dat")), c.expected) << c.extra;
    }
}

TEST(NetqueryTest, DestinationFileSavesTheRaisedCategoryCounts) {
    TempDir dir;
    std::filesystem::copy_file(DataFile("nvorn_small_trained.nvn"), dir.File("net.nvn"));
    const std::string parameters = Replace(SmallRecall(), DataFile("nvorn_small_trained.nvn"), "net.nvn");

    auto r = Netquery(dir, parameters);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(dir.File("net.nvn")), ReadFile(DataFile("nvorn_small_trained.nvn")));

    r = Netquery(dir, parameters + "DestinationFile \"net.nvn\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir.File("out.dat")), ReadFile(DataFile("nvorn_small_recall_out.dat")));
    EXPECT_EQ(ReadFile(dir.File("net.nvn")), ReadFile(DataFile("nvorn_small_recalled.nvn")));
}

// Trains an empty network on `rows` (a node for each row that no node
// matches) with netlearn, then recalls the same rows through the trained
// network with netquery, in `dir`; the recalled rows, or the failure.
// `extra` settings come first, so that they win over the usual ones.
std::string TrainAndRecall(const TempDir& dir, long inputs, long outputs, const std::vector<std::string>& rows,
                           const std::string& extra = "", const std::string& measure = "SimilarityCoefficient") {
    WriteFile(dir.File("initial.nvn"), EmptyNVorn(inputs, outputs, measure));
    WriteFile(dir.File("rows.dat"), DataText(inputs, outputs, rows));
    WriteFile(dir.File("learn.par"),
              extra +
                  "WeightFile \"initial.nvn\"\nDestinationFile \"trained.nvn\"\nTrainingFile \"rows.dat\"\n"
                  "LogFile \"train.log\"\nEpochs 1\nRecallMethod \"OneOfN\"\nSensitivityThreshold 0.9\n"
                  "ErrorThreshold 0.3\nLearningRateOne 0.5\nLearningRateTwo 0.5\nRuleClustering \"Linear\"\n");
    auto learnt = TestSupport::RunInProcess("netlearn", Programs::Netlearn(), {"learn.par"}, dir.Path());
    if (learnt.status != 0) return "netlearn: " + learnt.err;
    auto r = Netquery(dir, "WeightFile \"trained.nvn\"\nRecallFile \"rows.dat\"\nOutputFile \"out.dat\"\n");
    if (r.status != 0) return "netquery: " + r.out + r.err;
    const std::string out = ReadFile(dir.File("out.dat"));
    const std::size_t begin = out.find("[Data]\n") + 7;
    return out.substr(begin, out.find("[~Data]") - begin);
}

// Recall matches a row's inputs with the nodes' exemplars by equality, so
// a trained network recalls each row it took as a node, also through its
// file: inputs that 15 digits do not hold (k/7 as Python prints it) as well
// as whole numbers.
TEST(NetqueryTest, ATrainedNetworkRecallsTheRowsItWasTrainedOn) {
    {
        TempDir dir;
        EXPECT_EQ(TrainAndRecall(dir, 2, 1, {"0.30000000000000004 1   1"}), "  1 \n");
        EXPECT_NE(ReadFile(dir.File("trained.nvn")).find("[Category=0.30000000000000004 Count=1.0000000 ]"),
                  std::string::npos);
    }
    std::vector<std::string> sevenths, whole;
    std::string classes;
    for (int k = 1; k <= 12; ++k) {
        char text[32];
        *std::to_chars(text, text + sizeof text, k / 7.0).ptr = '\0';  // the shortest text, as Python's repr
        const std::string outputs = k % 2 ? "1 0" : "0 1";
        sevenths.push_back(std::string(text) + "   " + outputs);
        whole.push_back(std::to_string(k) + "   " + outputs);
        classes += "  " + outputs + " \n";
    }
    for (const auto& rows : {sevenths, whole}) {
        TempDir dir;
        EXPECT_EQ(TrainAndRecall(dir, 1, 2, rows), classes) << rows[0];
        EXPECT_EQ(ReadFile(dir.File("train.log")).find("Nodes 12\n"), ReadFile(dir.File("train.log")).size() - 9);
    }
}

// Categories finer than seven decimals stay apart in the file: each keeps
// its count, which the inverse occurrence frequency weighs by.
TEST(NetqueryTest, CategoriesFinerThanSevenDecimalsKeepTheirCounts) {
    TempDir dir;
    const std::vector<std::string> rows = {"1e-10 1   1 0", "2e-10 1   0 1", "2e-10 1   0 1"};
    TrainAndRecall(dir, 2, 2, rows, "", "InverseOccurrenceFrequency");
    const std::string trained = ReadFile(dir.File("trained.nvn"));
    EXPECT_NE(trained.find("[NumberOfCategories = 2]\n[SignalCounts]\n[Category=1e-10 Count=1.0000000 ]\n"
                           "[Category=2e-10 Count=2.0000000 ]\n"),
              std::string::npos)
        << trained;
    // Recalled and saved, each count is raised by its own rows.
    auto r = Netquery(dir,
                      "WeightFile \"trained.nvn\"\nRecallFile \"rows.dat\"\nOutputFile \"out.dat\"\n"
                      "DestinationFile \"trained.nvn\"\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(dir.File("trained.nvn"))
                  .find("[Category=1e-10 Count=2.0000000 ]\n[Category=2e-10 Count=4.0000000 ]\n"),
              std::string::npos);
}

// Fifteen digits would write a weight just below the largest double as a
// number beyond it, which netquery would refuse: an input trained as an
// exemplar, and an output weight that LearningRateTwo pushes to the largest
// double.
TEST(NetqueryTest, TheLargestDoublesSurviveTrainingAndRecall) {
    struct Case {
        std::vector<std::string> rows;
        std::string extra, recalled, weight;
    } cases[] = {
        {{"1.7976931348623157e308 1   1"},
         "",
         "  1 \n",
         "\n1.7976931348623157e+308  /* 0 */\n                   1  /* 1 */\n"},
        {{"1 1   0", "1 1   1"},
         "LearningRateTwo 1.7976931348623157e308\nErrorThreshold 2\n",
         "  1 \n  1 \n",
         "1.7976931348623157e+308  /* 0 */"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        EXPECT_EQ(TrainAndRecall(dir, 2, 1, c.rows, c.extra), c.recalled) << c.rows[0];
        EXPECT_NE(ReadFile(dir.File("trained.nvn")).find(c.weight), std::string::npos) << c.rows[0];
    }
}

TEST(NetqueryTest, WrongArgumentCountsShowTheUsage) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a.par", "b.par"}}) {
        auto r = RunProgram("netquery", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Usage: netquery parameter.file\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(NetqueryTest, FailuresReportAndWriteNothing) {
    const std::string missing = "/nonexistent-dir/x";
    const std::string network = DataFile("nvorn_small_trained.nvn");
    const std::string data = DataFile("nvorn_small_recall.dat");
    struct Case {
        std::string from, to, err;
    } cases[] = {
        {"OutputFile \"out.dat\"\n", "", "parameter OutputFile does not exist\n"},
        {"RecallFile", "TheRecallFile", "parameter RecallFile does not exist\n"},
        {"OutputFile \"out.dat\"", "OutputFile out.dat", "runaway string argument to parameter OutputFile\n"},
        {"\n", "\nRecallMethod \"manyofn\"\n", "parameter ActivationThreshold does not exist\n"},
        {"\n", "\nRecallMethod \"manyofn\" ActivationThreshold high\n",
         "argument of parameter ActivationThreshold is not a number\n"},
        {"\n", "\nFeatures 0\n", "argument of parameter Features is not an array\n"},
        {network, missing + ".nvn", "Error on file open\n\nNetworkFiler::LoadNetwork\n"},
        {network, DataFile("network_basic.net"), "Not an NVorn network\nInvalid Network Type\nnetquery::main\n"},
        {data, missing + ".dat", "Unable to open data file " + missing + ".dat\n"},
        {"\n", "\nFeatures {0, 4}\n", "Invalid Input Data Column\nBad Parameter\nData::SetFeatures\n"},
        {data, DataFile("data_two_inputs_one_output.dat"),
         "Data set inputs do not match the network inputs\nBad Parameter\nnetquery::main\n"},
        {"\n", "\nRecallMethod \"Winner\"\n", "Unknown recall method\nBad Parameter\nnetquery::main\n"},
        {"\n", "\nRecallMethod \"OneOfN \"\n", "Unknown recall method\nBad Parameter\nnetquery::main\n"},
        // The method is checked only once network and data have loaded.
        {data, missing + ".dat\" RecallMethod \"Winner", "Unable to open data file " + missing + ".dat\n"},
        {"\"out.dat\"", "\"" + missing + ".dat\"",
         "Unable to create file " + missing + ".dat: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        auto r = Netquery(dir, Replace(SmallRecall(), c.from, c.to));
        EXPECT_EQ(r.status, 1) << c.to;
        EXPECT_EQ(r.err, c.err) << c.to;
        EXPECT_EQ(r.out, "") << c.to;
        EXPECT_FALSE(FileExists(dir.File("out.dat"))) << c.to;
    }

    // The recalled data and the network are replaced together or not at
    // all: a destination that cannot be created or written keeps the old
    // output file as it was.
    const struct {
        std::string destination, err;
    } destinations[] = {
        {missing + ".nvn", "Unable to create file " + missing + ".nvn: No such file or directory\n"},
        {"/dev/full", "Unable to write file /dev/full: No space left on device\n"},
        // Known before the output file would be replaced.
        {std::string(300, 'd'), "Unable to create file " + std::string(300, 'd') + ": File name too long\n"},
    };
    TempDir dir;
    for (const auto& d : destinations) {
        WriteFile(dir.File("out.dat"), "previous");
        auto r = Netquery(dir, SmallRecall() + "DestinationFile \"" + d.destination + "\"\n");
        EXPECT_EQ(r.status, 1) << d.destination;
        EXPECT_EQ(r.err, d.err);
        EXPECT_EQ(ReadFile(dir.File("out.dat")), "previous") << d.destination;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << d.destination;
    }
    auto r = Netquery(dir, Replace(SmallRecall(), "\"out.dat\"", "\"/dev/full\"") + "DestinationFile \"net.nvn\"\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to write file /dev/full: No space left on device\n");
    EXPECT_FALSE(FileExists(dir.File("net.nvn")));

    r = RunProgram("netquery", {missing + ".par"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "unable to open parameter file " + missing + ".par\n");
}

TEST(NetqueryTest, ASimilarityOverOtherThanTheInputsIsRefusedAndNothingIsReplaced) {
    // The network is its own destination, so a run that went ahead would
    // replace it with its raised counts.
    const std::string network = ReadFile(DataFile("nvorn_small_trained.nvn"));
    for (const std::string variables : {"3", "5"}) {
        TempDir dir;
        const std::string edited = Replace(network, "[NumVariables = 4]", "[NumVariables = " + variables + "]");
        WriteFile(dir.File("net.nvn"), edited);
        WriteFile(dir.File("out.dat"), "previous");
        auto r = Netquery(dir, Replace(SmallRecall(), DataFile("nvorn_small_trained.nvn"), "net.nvn") +
                                   "DestinationFile \"net.nvn\"\n");
        EXPECT_EQ(r.status, 1) << variables;
        EXPECT_EQ(r.err,
                  "NumVariables " + variables +
                      " of layer 2 does not match the 4 neurons of layer 1\nBad File\nTNVornFamily::CheckLoaded\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(dir.File("net.nvn")), edited);
        EXPECT_EQ(ReadFile(dir.File("out.dat")), "previous");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3) << variables;
    }
}

// Runs that name a result file the same file as an input or as another
// result are refused before anything is read or written.
std::string Query(const std::string& output) {
    return "WeightFile \"net.nvn\" RecallFile \"recall.dat\" OutputFile \"" + output + "\"\n";
}

TEST(NetqueryTest, NoResultReplacesAnInputOrAnotherResult) {
    TestSupport::ExpectRefusedBeforeAnything(
        Programs::Netquery(),
        {
            {{{}, Query("net.nvn")}, "Output file net.nvn is also the network file\n"},
            {{{}, Query("recall.dat")}, "Output file recall.dat is also the recall file\n"},
            {{{}, Query("run.par")}, "Output file run.par is also the parameter file\n"},
            {{{}, Query("out.dat") + "DestinationFile \"out.dat\""},
             "Destination file out.dat is also the output file\n"},
            {{{}, Query("out.dat") + "DestinationFile \"recall.dat\""},
             "Destination file recall.dat is also the recall file\n"},
            {{{}, Query("/proc/self/fd/$FD"), "recall.dat"}, "Output file /proc/self/fd/$FD is also the recall file\n"},
            // Descriptors the run does not hold: the output file would take
            // their number and get the network too.
            {{{}, Query("x.dat") + "DestinationFile \"/dev/fd/$FD\"", TestSupport::kClosed},
             "Unable to create file /dev/fd/$FD: Bad file descriptor\n"},
            {{{}, Query("/dev/fd/$FD") + "DestinationFile \"v.nvn\"", TestSupport::kClosed},
             "Unable to create file /dev/fd/$FD: Bad file descriptor\n"},
        });
}

TEST(NetqueryTest, ADeviceIsNoInputAndTheNetworkMayBeReplacedByItsRecalledSelf) {
    TempDir dir;
    TestSupport::PutRoleInputs(dir);
    TestSupport::ExpectAccepted(dir, Programs::Netquery(), {{}, Query("/dev/null") + "DestinationFile \"/dev/null\""});
    // net.nvn as netlearn leaves it, replaced by its recalled self.
    std::filesystem::copy_file(DataFile("nvorn_small_trained.nvn"), dir.File("net.nvn"),
                               std::filesystem::copy_options::overwrite_existing);
    TestSupport::ExpectAccepted(dir, Programs::Netquery(), {{}, Query("/dev/null") + "DestinationFile \"./net.nvn\""},
                                "nvorn_small_recalled.nvn");
}

}  // namespace
