#include "Programs/netlearn.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "FileHandler/NetworkFiler.h"
#include "FileHandler/OutputFile.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "Portable/Portable.h"
#include "Programs/ProgramTools.h"
#include "Tessel4/ParseFunctions/ParFileLoader.h"
#include "Tessel4/ParseFunctions/ParseFunction.h"
#include "Vorn/NVorn/NVorn.h"
#include "Vorn/NVorn/NVornFiler.h"
#include "Vorn/NVorn/NVornTrain.h"

namespace Programs {

namespace {

const char* const kNetlearn = "netlearn::main";
// The log to standard output as the stream output names it ("Unable to
// write the log to standard output: ...").
const char* const kLogToStandardOutput = "the log to standard output";

int NetlearnBody(const Shell::Args& args, std::ostream& out, std::ostream& err) {
    // The keys, in the order they are read; file names and methods trimmed.
    const TParFileLoader par(args[1]);
    const std::string weightFile = par.RequireText("WeightFile", TParFileLoader::Trim::Blanks);
    const std::string destinationFile = par.RequireText("DestinationFile", TParFileLoader::Trim::Blanks);
    const std::string trainingFile = par.RequireText("TrainingFile", TParFileLoader::Trim::Blanks);
    par.RequireLong("Epochs");  // read and not used: training is always one pass
    const std::string method = par.RequireText("RecallMethod", TParFileLoader::Trim::Blanks);
    const double threshold = Portable::EqualNoCase(method, "ManyOfN") ? par.RequireReal("ActivationThreshold") : 0.0;
    const double sensitivity = par.RequireReal("SensitivityThreshold");
    const double errorThreshold = par.RequireReal("ErrorThreshold");
    const double learningRateOne = par.RequireReal("LearningRateOne");
    const double learningRateTwo = par.RequireReal("LearningRateTwo");
    const std::string clustering = par.RequireText("RuleClustering", TParFileLoader::Trim::Blanks);
    long maxRuleNodes = 0;
    const bool maxRuleNodesGiven = par.OptionalLong("MaxRuleNodes", maxRuleNodes);
    std::optional<std::vector<long>> features;
    if (std::vector<long> columns; par.OptionalLongs("Features", columns)) features = std::move(columns);
    const bool logFileExists = par.ParameterExists("LogFile");
    std::string distance = "Hamming";
    par.OptionalText("DistanceMeasure", distance);
    std::string logFile;
    const bool logToFile = logFileExists && par.OptionalText("LogFile", logFile);
    bool aggregation = false;
    par.OptionalFlag("Aggregation", aggregation);
    double thresholdIn = 0.0, thresholdOut = 0.0;
    if (aggregation) {
        thresholdIn = par.RequireReal("ThresholdIn");
        thresholdOut = par.RequireReal("ThresholdOut");
    }
    bool forgetting = false;
    par.OptionalFlag("Forgetting", forgetting);
    const double forgettingRate = forgetting ? par.RequireReal("ForgettingRate") : 0.0;
    bool vornDP = false;
    par.OptionalFlag("VornDP", vornDP);
    if (logToFile) logFile = TParseFunction::Trim(logFile);

    // Training replaces the network it starts from when so asked; no other
    // output may be one of the inputs or the other output.
    TFileRoles roles;
    roles.Input(args[1], "parameter file").Input(weightFile, "network file").Input(trainingFile, "training file");
    roles.Result(destinationFile, "destination file", "network file");
    if (logToFile) {
        roles.Result(logFile, "log file", "", "Unable to open log file ", " for output");
    } else {
        roles.ResultStream(out, "log on standard output", std::string("Unable to write ") + kLogToStandardOutput);
    }
    // The log is made before the network and the data are read.
    roles.Check(TFileRoles::Order::ResultsFirst);

    // The log and the network are the run's results, published together:
    // the log is made before the network and the data are read, and goes
    // out (a file replaced, a stream written) only once the network is
    // written too.
    TOutputGroup outputs;
    TOutput& log = logToFile ? outputs.Add(logFile) : outputs.AddStream(out, kLogToStandardOutput);
    if (!log.IsOpen()) {
        if (!logToFile) throw log.CreateError();
        err << "Unable to open log file " << logFile << " for output\n";
        return 1;
    }

    std::unique_ptr<TNVorn> network = Programs::LoadNetwork<TNVorn>(TNVornFiler::Family(), weightFile, kNetlearn);
    TNVorn& nvorn = *network;
    std::unique_ptr<Data> data = Programs::LoadData(trainingFile, err);
    if (!data) return 1;
    Programs::SelectColumnsAndCheckShape(nvorn, *data, features, DataColumns::InputsAndOutputs, kNetlearn);
    if (!maxRuleNodesGiven) maxRuleNodes = nvorn.GetLayer(2)->GetNumNeurons() + data->GetNumDataRows();

    // Reals enter as text with six decimals: training sees them so rounded.
    TKQstructure params("Params");
    params.AssignRef("Method", method);
    params.AssignRef("Threshold", threshold);
    params.AssignRef("SensitivityThreshold", sensitivity);
    params.AssignRef("LearningRateOne", learningRateOne);
    params.AssignRef("LearningRateTwo", learningRateTwo);
    params.AssignRef("ErrorThreshold", errorThreshold);
    params.AssignRef("RuleClustering", clustering);
    params.AssignRef("MaxRuleNodes", maxRuleNodes);
    params.AssignRef("Aggregation", aggregation);
    params.AssignRef("VornDP", vornDP);
    if (aggregation) {
        params.AssignRef("ThresholdIn", thresholdIn);
        params.AssignRef("ThresholdOut", thresholdOut);
    }
    params.AssignRef("Forgetting", forgetting);
    if (forgetting) params.AssignRef("ForgettingRate", forgettingRate);
    params.AssignRef("DistanceMethod", distance);

    TNVornTrain trainer(&nvorn);
    std::unique_ptr<TVornMultiTrainStats> stats = trainer.TrainOneData(data.get(), &params);
    stats->WriteStats(log.Stream());
    NetworkFiler(TNVornFiler::Family()).SaveNetwork(outputs, destinationFile, nvorn);
    Programs::Commit(outputs);
    return 0;
}

}  // namespace

const Shell::Program& Netlearn() {
    static const Shell::Program program{1, Shell::Count::Exactly, "Usage: netlearn parameter.file\n",
                                        Shell::kEmptyLineMessageCategoryLocation, NetlearnBody};
    return program;
}

}  // namespace Programs
