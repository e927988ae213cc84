#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <iterator>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "Programs/netlearn.h"
#include "support/EditText.h"
#include "support/FileRoles.h"
#include "support/NVornText.h"
#include "support/OtherUser.h"
#include "support/RunInProcess.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::DataFile;
using TestSupport::FileExists;
using TestSupport::ReadFile;
using TestSupport::Replace;
using TestSupport::RunProgram;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// Trains the four-input network with two rule nodes on five rows: two rows
// adapt a winner, one adds a node for low activation, one for a large error.
std::string SmallRun() {
    return "WeightFile \"" + DataFile("nvorn_small.nvn") + "\"\n" +
           "DestinationFile \"trained.nvn\"\n"
           "TrainingFile \"" +
           DataFile("nvorn_small_train.dat") + "\"\n" +
           "LogFile \"train.log\"\n"
           "Epochs 1\n"
           "RecallMethod \"OneOfN\"\n"
           "SensitivityThreshold 0.6\n"
           "ErrorThreshold 0.5\n"
           "LearningRateOne 0.5\n"
           "LearningRateTwo 0.5\n"
           "RuleClustering \"Linear\"\n";
}

// Runs netlearn in this process, in `dir`, on a parameter file of the given
// text.
TestSupport::RunResult Netlearn(const TempDir& dir, const std::string& parameters) {
    WriteFile(dir.File("learn.par"), parameters);
    return TestSupport::RunInProcess("netlearn", Programs::Netlearn(), {"learn.par"}, dir.Path());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(NetlearnTest, TrainsInOnePassAndWritesTheLogAndTheNetwork) {
    // Blanks around the texts are trimmed; a ForgettingRate without Forgetting
    // trains without forgetting; a feature selection that drops a column
    // trains on the same inputs.
    const std::string trimmed =
        Replace(Replace(SmallRun(), "\"trained.nvn\"", "\" trained.nvn \""), "\"Linear\"", "\"  Linear\"");
    const std::string withColumn =
        Replace(SmallRun(), DataFile("nvorn_small_train.dat"), DataFile("nvorn_small_train_5cols.dat")) +
        "Features {0, 1, 3, 4}\n";
    for (const std::string& parameters : {SmallRun(), trimmed, SmallRun() + "ForgettingRate 0.2\n", withColumn}) {
        TempDir dir;
        auto r = Netlearn(dir, parameters);
        EXPECT_EQ(r.status, 0) << parameters;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(dir.File("train.log")), ReadFile(DataFile("nvorn_small_train.log"))) << parameters;
        EXPECT_EQ(ReadFile(dir.File("trained.nvn")), ReadFile(DataFile("nvorn_small_trained.nvn"))) << parameters;
    }
}

// Inputs coded with opposite signs put nodes farther apart than 1; forgetting
// then leaves the other node where it is instead of pushing it away (to
// -200800, to -2.4, or past the largest double at 1e155). The third row
// adapts the first row's node.
TEST(NetlearnTest, ForgettingLeavesANodeOfTheOtherSignWhereItIs) {
    for (const std::string value : {"1000", "2", "1e+155"}) {
        TempDir dir;
        WriteFile(dir.File("start.nvn"), TestSupport::EmptyNVorn(2, 1, "SimilarityCoefficient"));
        WriteFile(dir.File("rows.dat"),
                  TestSupport::DataText(2, 1, {value + " 1   1", "-" + value + " 1   1", value + " 1   1"}));
        auto r = Netlearn(dir,
                          "WeightFile \"start.nvn\"\nDestinationFile \"trained.nvn\"\nTrainingFile \"rows.dat\"\n"
                          "LogFile \"train.log\"\nEpochs 1\nRecallMethod \"OneOfN\"\nSensitivityThreshold 0.9\n"
                          "ErrorThreshold 0.3\nLearningRateOne 0.5\nLearningRateTwo 0.5\nRuleClustering \"Linear\"\n"
                          "Forgetting on\nForgettingRate 0.1\n");
        ASSERT_EQ(r.status, 0) << value << r.err;
        const std::string exemplars = std::string(20 - value.size(), ' ') + value +
                                      std::string(20 - value.size(), ' ') + "-" + value + "  /* 0 */\n";
        EXPECT_NE(ReadFile(dir.File("trained.nvn")).find(exemplars), std::string::npos)
            << ReadFile(dir.File("trained.nvn"));
    }
}

// The first row makes node 0 and the second node 1; the third adapts node 1
// and pulls node 0 at the full rate (their distance is far below 1e-16).
// 52.192488982515115 + 1 x (0.003031859454455259 - 52.192488982515115)
// rounds to 0.0030318594544525013, below every row's value: the node stops
// at the winner's.
TEST(NetlearnTest, ForgettingAtRateOneStopsAtTheWinner) {
    TempDir dir;
    WriteFile(dir.File("start.nvn"), TestSupport::EmptyNVorn(2, 1, "SimilarityCoefficient"));
    WriteFile(dir.File("rows.dat"), TestSupport::DataText(2, 1,
                                                          {"52.192488982515115 1e+20 1", "0.003031859454455259 1e+20 0",
                                                           "0.003031859454455259 1e+20 0"}));
    auto r = Netlearn(dir,
                      "WeightFile \"start.nvn\"\nDestinationFile \"trained.nvn\"\nTrainingFile \"rows.dat\"\n"
                      "LogFile \"train.log\"\nEpochs 1\nRecallMethod \"OneOfN\"\nSensitivityThreshold 0.9\n"
                      "ErrorThreshold 0.3\nLearningRateOne 0.5\nLearningRateTwo 0.5\nRuleClustering \"Linear\"\n"
                      "Forgetting on\nForgettingRate 1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(dir.File("train.log")).find("Pattern 2 Error0 0 MaxAct 1 MinAct 0.5 Nodes 2\n"),
              std::string::npos);
    EXPECT_NE(ReadFile(dir.File("trained.nvn"))
                  .find("[Matrix Weights ]\n/* To->            0                    1  From */\n"
                        "0.003031859454455259 0.003031859454455259  /* 0 */\n"
                        "               1e+20                1e+20  /* 1 */\n"),
              std::string::npos)
        << ReadFile(dir.File("trained.nvn"));
}

// An NVorn of three inputs, one output and two nodes: node 0 holds `node0`
// in every input and output 1, node 1 `node1` input by input and output 0.
// It is trained on one row equal to node 0 (which therefore adapts without
// a change) under the settings given, and the run must succeed.
std::string TrainTwoNodes(const std::string& node0, const std::vector<std::string>& node1,
                          const std::string& settings) {
    TempDir dir;
    std::string start = TestSupport::EmptyNVorn(3, 1, "SimilarityCoefficient");
    start = Replace(start, "[NumberOfNeurons = 0]\n[All ActivationFunction=saturated-linear ]",
                    "[NumberOfNeurons = 2]\n[All ActivationFunction=saturated-linear ]");
    std::string inputs = "[Matrix Weights ]\n";
    for (const std::string& w : node1) inputs += node0 + " " + w + "\n";
    start = Replace(start, "[Matrix Weights ]\n[~Matrix]", inputs + "[~Matrix]");
    start = Replace(start, "[Matrix Weights ]\n[~Matrix]", "[Matrix Weights ]\n1\n0\n[~Matrix]");
    WriteFile(dir.File("start.nvn"), start);
    WriteFile(dir.File("rows.dat"), TestSupport::DataText(3, 1, {node0 + " " + node0 + " " + node0 + "   1"}));
    auto r = Netlearn(dir,
                      "WeightFile \"start.nvn\"\nDestinationFile \"trained.nvn\"\nTrainingFile \"rows.dat\"\n"
                      "LogFile \"train.log\"\nEpochs 1\nRecallMethod \"OneOfN\"\nSensitivityThreshold 0.5\n"
                      "ErrorThreshold 1\nLearningRateOne 0.5\nLearningRateTwo 0.5\nRuleClustering \"Linear\"\n" +
                          settings);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("train.log")).find("AddNode"), std::string::npos);
    return ReadFile(dir.File("trained.nvn"));
}

// Two nodes trained as TrainTwoNodes trains them, and the matrix of input
// weights the trained network has, after the header that names its nodes.
struct TwoNodeCase {
    const char* what;
    std::string node0;
    std::vector<std::string> node1;
    std::string trained;  // the written matrix of input weights
};

void ExpectTrainedWeights(const std::vector<TwoNodeCase>& cases, const std::string& settings,
                          const std::string& header) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string trained = TrainTwoNodes(c.node0, c.node1, settings);
        EXPECT_NE(trained.find(header + c.trained + "[~Matrix]"), std::string::npos) << trained;
    }
}

// Weights near the largest double overflow the sums of the node distance
// while the distance itself is a number, and so the move: the second node is
// pulled by 0.5 x (1 - its distance), as any other node is.
TEST(NetlearnTest, ForgettingMovesANodeWhoseDistanceSumsOverflow) {
    ExpectTrainedWeights(
        {
            // 3 x 0.797e308 over 3 x 2.797e308: 0.2851.
            {"sums of |a - b| and |a + b| past the largest double",
             "1.7976931348623157e+308",
             {"1e+308", "1e+308", "1e+308"},
             "1.7976931348623157e+308 1.2851253144679047e+308  /* 0 */\n"
             "1.7976931348623157e+308 1.2851253144679047e+308  /* 1 */\n"
             "1.7976931348623157e+308 1.2851253144679047e+308  /* 2 */\n"},
            // 2e308 over 4e308: 0.5; the first input moves by 0.25 x 2e308.
            {"weights of opposite signs 2e308 apart",
             "1e+308",
             {"-1e+308", "1e+308", "1e+308"},
             "              1e+308              -5e+307  /* 0 */\n"
             "              1e+308               1e+308  /* 1 */\n"
             "              1e+308               1e+308  /* 2 */\n"},
        },
        "Forgetting on\nForgettingRate 0.5\n", "/* To->            0                    1  From */\n");
}

// Nodes near the largest double merge into their mean, as any others do,
// where the sum of their weights overflows.
TEST(NetlearnTest, AggregationMergesNodesWhoseWeightsSumPastTheLargestDouble) {
    ExpectTrainedWeights(
        {
            {"identical nodes",
             "1e+308",
             {"1e+308", "1e+308", "1e+308"},
             "              1e+308  /* 0 */\n              1e+308  /* 1 */\n              1e+308  /* 2 */\n"},
            // At distance 0.09, the mean of 1.7976931348623157e308 and 1.5e308.
            {"nodes apart",
             "1.7976931348623157e+308",
             {"1.5e+308", "1.5e+308", "1.5e+308"},
             "1.648846567431158e+308  /* 0 */\n1.648846567431158e+308  /* 1 */\n1.648846567431158e+308  /* 2 */\n"},
        },
        "Aggregation on\nThresholdIn 0.5\nThresholdOut 1\n", "/* To->            0  From */\n");
}

TEST(NetlearnTest, WithoutLogFileTheLogGoesToStandardOutput) {
    TempDir dir;
    auto r = Netlearn(dir, Replace(SmallRun(), "LogFile \"train.log\"\n", ""));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ReadFile(DataFile("nvorn_small_train.log")));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir.File("trained.nvn")), ReadFile(DataFile("nvorn_small_trained.nvn")));
}

// The log to standard output is one of the run's results, as the network
// is: a run whose network cannot be made or written writes none of it.
TEST(NetlearnTest, ALogToStandardOutputGoesOutOnlyWithTheNetwork) {
    const struct {
        std::string destination;
        rlim_t limit;  // the file size limit, none when 0
        std::string err;
    } failures[] = {
        {"/nonexistent-dir/x.nvn", 0, "\nUnable to create file /nonexistent-dir/x.nvn: No such file or directory\n"},
        {"trained.nvn", 1000, "\nUnable to write file trained.nvn: File too large\n"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.destination);
        TempDir dir;
        const TestSupport::RunResult r = TestSupport::InChild([&] {
            if (f.limit) {
                const struct rlimit fileSize = {f.limit, f.limit};
                setrlimit(RLIMIT_FSIZE, &fileSize);
            }
            return Netlearn(dir, Replace(Replace(SmallRun(), "LogFile \"train.log\"\n", ""), "\"trained.nvn\"",
                                         "\"" + f.destination + "\""));
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, f.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    }
}

TEST(NetlearnTest, OnlyASuccessfulRunReplacesTheLog) {
    // A failed run keeps the previous log; a log that cannot be written is
    // an error, and the network is then not replaced either.
    const struct {
        std::string from, to, err;
    } failures[] = {
        {"\"trained.nvn\"", "\"/nonexistent-dir/x.nvn\"",
         "\nUnable to create file /nonexistent-dir/x.nvn: No such file or directory\n"},
        {"\"trained.nvn\"", "\"/dev/full\"", "\nUnable to write file /dev/full: No space left on device\n"},
        {"\"train.log\"", "\"/dev/full\"", "\nUnable to write file /dev/full: No space left on device\n"},
        // Known before the network would be replaced.
        {"\"train.log\"", "\"" + std::string(300, 'g') + "\"",
         "Unable to open log file " + std::string(300, 'g') + " for output\n"},
    };
    for (const auto& f : failures) {
        TempDir dir;
        WriteFile(dir.File("train.log"), "previous log");
        WriteFile(dir.File("trained.nvn"), "previous network");
        auto r = Netlearn(dir, Replace(SmallRun(), f.from, f.to));
        EXPECT_EQ(r.status, 1) << f.to;
        EXPECT_EQ(r.err, f.err) << f.to;
        EXPECT_EQ(ReadFile(dir.File("train.log")), "previous log") << f.to;
        EXPECT_EQ(ReadFile(dir.File("trained.nvn")), "previous network") << f.to;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3) << f.to;
    }
}

// Accepts nothing: every write fails, as on a full disk.
class FullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(NetlearnTest, ALogThatCannotBeWrittenToStandardOutputIsAnError) {
    TempDir dir;
    WriteFile(dir.File("learn.par"), Replace(Replace(SmallRun(), "LogFile \"train.log\"\n", ""), "\"trained.nvn\"",
                                             "\"" + dir.File("trained.nvn") + "\""));
    FullBuffer full;
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(Shell::Run({"netlearn", dir.File("learn.par")}, Programs::Netlearn(), out, err), 1);
    EXPECT_EQ(err.str(), "\nUnable to write the log to standard output\n");
    EXPECT_FALSE(FileExists(dir.File("trained.nvn")));
}

TEST(NetlearnTest, SettingsReachTheTrainerAsTheyAreRead) {
    const std::string adapted0 = "Pattern 0 Error0 0.25 Error1 0 MaxAct 0.75 MinAct 0.25 Nodes 2";
    struct Case {
        std::string from, to;
        std::size_t line;
        std::string expected;
    } cases[] = {
        // Many-of-n reads its threshold: both activations fall below 0.8, the
        // output error of 1 adds a node.
        {"\"OneOfN\"", "\"manyofn\" ActivationThreshold 0.8", 0,
         "Pattern 0 Error0 1 Error1 0 MaxAct 0.75 MinAct 0.25 AddNode {2} Nodes 3"},
        {"\"OneOfN\"", "\"OneOfN\" ActivationThreshold 0.8", 0, adapted0},
        // Reals arrive rounded to six decimals: 0.7500004 is 0.75, so an
        // activation of 0.75 is not below it; 0.7500006 is 0.750001.
        {"SensitivityThreshold 0.6", "SensitivityThreshold 0.7500004", 0, adapted0},
        {"SensitivityThreshold 0.6", "SensitivityThreshold 0.7500006", 0,
         "Pattern 0 Error0 0.25 Error1 0 MaxAct 0.75 MinAct 0.25 AddNode {2} Nodes 3"},
        // The third row's activation is low and its error now small: it adds
        // a node while the network holds fewer than the limit minus one
        // (by default 2 nodes + 5 rows), else it adapts.
        {"ErrorThreshold 0.5", "ErrorThreshold 0.8", 2,
         "Pattern 2 Error0 0.726562 Error1 0 MaxAct 0.25 MinAct 0.25 AddNode {2} Nodes 3"},
        {"ErrorThreshold 0.5", "ErrorThreshold 0.8 MaxRuleNodes 3", 2,
         "Pattern 2 Error0 0.726562 Error1 0 MaxAct 0.25 MinAct 0.25 Nodes 2"},
        // The unknown placement method puts the new node at the winner's place.
        {"\"Linear\"", "\"Somewhere\"", 2,
         "Pattern 2 Error0 0.726562 Error1 0 MaxAct 0.25 MinAct 0.25 AddNode {0} Nodes 3"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        auto r = Netlearn(dir, Replace(SmallRun(), c.from, c.to));
        EXPECT_EQ(r.status, 0) << c.to << '\n' << r.err;
        std::vector<std::string> log = Lines(ReadFile(dir.File("train.log")));
        ASSERT_EQ(log.size(), 5u) << c.to;
        EXPECT_EQ(log[c.line], c.expected) << c.to;
    }
}

TEST(NetlearnTest, WrongArgumentCountsShowTheUsage) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a.par", "b.par"}}) {
        auto r = RunProgram("netlearn", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Usage: netlearn parameter.file\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(NetlearnTest, FailuresReportAndSaveNoNetwork) {
    const std::string missing = "/nonexistent-dir/x";
    struct Case {
        std::string from, to, err;
    } cases[] = {
        // The loader's messages, after an empty line.
        {"ErrorThreshold 0.5", "", "\nparameter ErrorThreshold does not exist\n"},
        {"LearningRateTwo", "MyLearningRateTwo", "\nparameter LearningRateTwo does not exist\n"},
        {"\"Linear\"", "\"   \"", "\nparameter RuleClustering does not exist\n"},
        {"SensitivityThreshold 0.6", "SensitivityThreshold high",
         "\nargument of parameter SensitivityThreshold is not a number\n"},
        {"Epochs 1", "Epochs one", "\nargument of parameter Epochs is not an integer\n"},
        {"Epochs 1", "Epochs 1 MaxRuleNodes many", "\nargument of parameter MaxRuleNodes is not an integer\n"},
        {"Epochs 1", "Epochs 1 Features 3", "\nargument of parameter Features is not an array\n"},
        {"\"OneOfN\"", "\"manyofn\"", "\nparameter ActivationThreshold does not exist\n"},
        {"Epochs 1", "Epochs 1 Aggregation on ThresholdOut 0.1", "\nparameter ThresholdIn does not exist\n"},
        {"Epochs 1", "Epochs 1 Aggregation yes", "\nargument of parameter Aggregation is not a boolean\n"},
        {"Epochs 1", "Epochs 1 VornDP yes", "\nargument of parameter VornDP is not a boolean\n"},
        // Errors with a category and location.
        {DataFile("nvorn_small.nvn"), missing + ".nvn", "\nError on file open\n\nNetworkFiler::LoadNetwork\n"},
        {DataFile("nvorn_small.nvn"), DataFile("network_basic.net"),
         "\nNot an NVorn network\nInvalid Network Type\nnetlearn::main\n"},
        {"Epochs 1", "Epochs 1 Features {0, 4}", "\nInvalid Input Data Column\nBad Parameter\nData::SetFeatures\n"},
        {"Epochs 1", "Epochs 1 Features {0, 1, 2}",
         "\nData set inputs do not match the network inputs\nBad Parameter\nnetlearn::main\n"},
        {DataFile("nvorn_small_train.dat"), DataFile("nvorn_small_recall.dat"),
         "\nData set carries labels in place of outputs\nBad File\nnetlearn::main\n"},
        {"\"OneOfN\"", "\"Winner\"", "\nUnknown zeroing method\nBad Parameter\nTVornRule::ZeroActivations\n"},
        {"\"trained.nvn\"", "\"" + missing + ".nvn\"",
         "\nUnable to create file " + missing + ".nvn: No such file or directory\n"},
        // Reported without the empty line.
        {DataFile("nvorn_small_train.dat"), missing + ".dat", "Unable to open data file " + missing + ".dat\n"},
        {"\"train.log\"", "\"" + missing + ".log\"", "Unable to open log file " + missing + ".log for output\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        auto r = Netlearn(dir, Replace(SmallRun(), c.from, c.to));
        EXPECT_EQ(r.status, 1) << c.to;
        EXPECT_EQ(r.err, c.err) << c.to;
        EXPECT_EQ(r.out, "") << c.to;
        EXPECT_FALSE(FileExists(dir.File("trained.nvn"))) << c.to;
        // Nothing but the parameter file and the log file opened first.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "learn.par" || name == "train.log") << c.to << ": " << name;
        }
    }

    auto r = RunProgram("netlearn", {missing + ".par"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nunable to open parameter file " + missing + ".par\n");
}

TEST(NetlearnTest, ASimilarityOverOtherThanTheInputsIsRefusedAndNothingIsReplaced) {
    // The network is its own destination, so a run that went ahead would
    // replace it.
    const std::string network = ReadFile(DataFile("nvorn_small.nvn"));
    for (const std::string variables : {"3", "5"}) {
        TempDir dir;
        const std::string edited = Replace(network, "[NumVariables = 4]", "[NumVariables = " + variables + "]");
        WriteFile(dir.File("net.nvn"), edited);
        WriteFile(dir.File("train.log"), "previous log");
        auto r = Netlearn(dir, Replace(Replace(SmallRun(), DataFile("nvorn_small.nvn"), "net.nvn"), "\"trained.nvn\"",
                                       "\"net.nvn\""));
        EXPECT_EQ(r.status, 1) << variables;
        EXPECT_EQ(r.err,
                  "\nNumVariables " + variables +
                      " of layer 2 does not match the 4 neurons of layer 1\nBad File\nTNVornFamily::CheckLoaded\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(dir.File("net.nvn")), edited);
        EXPECT_EQ(ReadFile(dir.File("train.log")), "previous log");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3) << variables;
    }
}

// Runs that name a result file the same file as an input or as another
// result are refused before anything is read or written.
std::string Learn(const std::string& destination, const std::string& log) {
    return "WeightFile \"net.nvn\" DestinationFile \"" + destination + "\" TrainingFile \"train.dat\" LogFile \"" +
           log +
           "\" Epochs 1 RecallMethod \"OneOfN\" SensitivityThreshold 0.6 ErrorThreshold 0.5 "
           "LearningRateOne 0.5 LearningRateTwo 0.5 RuleClustering \"Linear\"\n";
}

TEST(NetlearnTest, NoResultReplacesAnInputOrAnotherResult) {
    // netlearn reports after an empty line.
    TestSupport::ExpectRefusedBeforeAnything(
        Programs::Netlearn(),
        {
            {{{}, Learn("trained.nvn", "net.nvn")}, "\nLog file net.nvn is also the network file\n"},
            {{{}, Learn("trained.nvn", "train.dat")}, "\nLog file train.dat is also the training file\n"},
            {{{}, Learn("trained.nvn", "run.par")}, "\nLog file run.par is also the parameter file\n"},
            {{{}, Learn("trained.nvn", "trained.nvn")}, "\nLog file trained.nvn is also the destination file\n"},
            {{{}, Learn("train.dat", "train.log")}, "\nDestination file train.dat is also the training file\n"},
            {{{}, Learn("trained.nvn", "/dev/fd/$FD"), "train.dat"},
             "\nLog file /dev/fd/$FD is also the training file\n"},
            // Written through a descriptor, the network would be written
            // over in place, not replaced.
            {{{}, Learn("/dev/fd/$FD", "train.log"), "net.nvn"},
             "\nDestination file /dev/fd/$FD is also the network file\n"},
            // Descriptors the run does not hold: the first file it opens
            // would take their number.
            {{{}, Learn("/dev/fd/$FD", "train.log"), TestSupport::kClosed},
             "\n"
             "Unable to create file /dev/fd/$FD: Bad file descriptor\n"},
            {{{}, Learn("trained.nvn", "/dev/fd/$FD"), TestSupport::kClosed},
             "\n"
             "Unable to open log file /dev/fd/$FD for output: Bad file descriptor\n"},
            // Read after the log is made, a training file through a closed
            // descriptor would be read from the log, which took its number.
            {{{}, Replace(Learn("trained.nvn", "train.log"), "\"train.dat\"", "\"/dev/fd/$FD\""), TestSupport::kClosed},
             "\nUnable to open training file /dev/fd/$FD: Bad file descriptor\n"},
        });
}

TEST(NetlearnTest, ADeviceIsNoInputAndTheNetworkMayBeReplacedByItsTrainedSelf) {
    TempDir dir;
    TestSupport::PutRoleInputs(dir);
    TestSupport::ExpectAccepted(dir, Programs::Netlearn(), {{}, Learn("net.nvn", "/dev/null")},
                                "nvorn_small_trained.nvn");
}

}  // namespace
