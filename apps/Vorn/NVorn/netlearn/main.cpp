// netlearn: trains an NVorn network in one pass over a data file, as its
// parameter file directs; writes the training log and the trained network.
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileHandler/NetworkFiler.h"
#include "KQmessage/KQstructure.h"
#include "Portable/Portable.h"
#include "Shell/ProgramShell.h"
#include "Tessel4/ParseFunctions/ParFileLoader.h"
#include "Tessel4/ParseFunctions/ParseFunction.h"
#include "Vorn/NVorn/NVorn.h"
#include "Vorn/NVorn/NVornFiler.h"
#include "Vorn/NVorn/NVornPrograms.h"
#include "Vorn/NVorn/NVornTrain.h"

namespace {

const char* const kLocation = "netlearn::main";

int Netlearn(char** argv) {
    // The keys, in the order they are read; file names and methods trimmed.
    const TParFileLoader par(argv[1]);
    const std::string weightFile = par.RequireText("WeightFile", true);
    const std::string destinationFile = par.RequireText("DestinationFile", true);
    const std::string trainingFile = par.RequireText("TrainingFile", true);
    par.RequireLong("Epochs");  // read and not used: training is always one pass
    const std::string method = par.RequireText("RecallMethod", true);
    const double threshold = Portable::EqualNoCase(method, "ManyOfN") ? par.RequireReal("ActivationThreshold") : 0.0;
    const double sensitivity = par.RequireReal("SensitivityThreshold");
    const double errorThreshold = par.RequireReal("ErrorThreshold");
    const double learningRateOne = par.RequireReal("LearningRateOne");
    const double learningRateTwo = par.RequireReal("LearningRateTwo");
    const std::string clustering = par.RequireText("RuleClustering", true);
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

    // The log file is opened before anything else is read.
    std::ofstream logStream;
    std::ostream* log = &std::cout;
    if (logToFile) {
        logFile = TParseFunction::Trim(logFile);
        logStream.open(logFile, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!logStream) {
            std::cerr << "Unable to open log file " << logFile << " for output\n";
            return 1;
        }
        log = &logStream;
    }

    NetworkFiler filer(TNVornFiler::Family());
    std::unique_ptr<TBasicNetwork> network = filer.LoadNetwork(weightFile);
    TNVorn& nvorn = TNVornFiler::CheckNVorn(*network, kLocation);
    std::unique_ptr<Data> data = NVornPrograms::LoadData(trainingFile, std::cerr);
    if (!data) return 1;
    NVornPrograms::FitData(nvorn, *data, features, true, kLocation);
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
    stats->WriteStats(*log);
    filer.SaveNetwork(destinationFile, nvorn);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Shell::Program program;
    program.arguments = 1;
    program.usage = "Usage: netlearn parameter.file\n";
    program.report = Shell::Report{true, {Shell::Text::Message, Shell::Text::Category, Shell::Text::Location}};
    return Shell::Run(argc, argv, program, Netlearn);
}
