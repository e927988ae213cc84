/*
 * Three command-line programs over NVorn files: netlearn trains a network from a parameter file,
 * netquery recalls a data file with one, and protopairs writes a network's exemplars out as data.
 * Each body declares the roles of its files and checks them before anything is loaded. It then
 * loads the network through the NVorn family, so anything that is not an NVorn is refused on the
 * way in. Netlearn and netquery gather their outputs in a TOutputGroup and commit them together at
 * the end. The Program objects at the bottom tie each body to its argument count, usage text and
 * message style.
 */
#include "Vorn/NVorn/NVornPrograms.h"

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
#include "Shell/ProgramTools.h"
#include "Tessel4/ParseFunctions/ParFileLoader.h"
#include "Tessel4/ParseFunctions/ParseFunction.h"
#include "Vorn/NVorn/NVorn.h"
#include "Vorn/NVorn/NVornFiler.h"
#include "Vorn/NVorn/NVornTrain.h"
#include "Vorn/VornAnalyse.h"

namespace NVornPrograms {

namespace {

const char* const kNetlearn = "netlearn::main";
const char* const kNetquery = "netquery::main";
const char* const kProtopairs = "protopairs::main";

int NetlearnBody(const Shell::Args& args, std::ostream& out, std::ostream& err) {
    // The keys, in the order they are read; file names and methods trimmed.
    const TParFileLoader par(args[1]);
    const std::string weightFile = par.RequireText("WeightFile", TParFileLoader::Trim::Blanks);
    const std::string destinationFile = par.RequireText("DestinationFile", TParFileLoader::Trim::Blanks);
    const std::string trainingFile = par.RequireText("TrainingFile", TParFileLoader::Trim::Blanks);
    par.RequireLong("Epochs");  // read and not used: training is always one pass
    const std::string method = par.RequireText("RecallMethod", TParFileLoader::Trim::Blanks);
    // The ActivationThreshold key is required only when the method is ManyOfN, compared without
    // regard to case. Every other method passes 0.0.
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
    // The default that applies when the key is absent; the value is handed to training as
    // "DistanceMethod".
    std::string distance = "Hamming";
    par.OptionalText("DistanceMeasure", distance);
    std::string logFile;
    // A log file is used only when the key exists and its text can also be read.
    const bool logToFile = logFileExists && par.OptionalText("LogFile", logFile);
    bool aggregation = false;
    par.OptionalFlag("Aggregation", aggregation);
    double thresholdIn = 0.0, thresholdOut = 0.0;
    // ThresholdIn and ThresholdOut are required, and passed on, only when Aggregation is set.
    if (aggregation) {
        thresholdIn = par.RequireReal("ThresholdIn");
        thresholdOut = par.RequireReal("ThresholdOut");
    }
    bool forgetting = false;
    par.OptionalFlag("Forgetting", forgetting);
    const double forgettingRate = forgetting ? par.RequireReal("ForgettingRate") : 0.0;
    bool vornDP = false;
    par.OptionalFlag("VornDP", vornDP);
    // Trimmed before the file roles are checked, so the check and the file that is opened use the
    // same name.
    if (logToFile) logFile = TParseFunction::Trim(logFile);

    // Training replaces the network it starts from when so asked; no other
    // output may be one of the inputs or the other output.
    TFileRoles roles;
    roles.Input(args[1], "parameter file").Input(weightFile, "network file").Input(trainingFile, "training file");
    roles.Result(destinationFile, "destination file", "network file");
    if (logToFile) roles.Result(logFile, "log file");
    roles.Check();

    // The log's name is checked before anything else is read; the log is
    // written beside it and replaces the old one only once the network is
    // written, so a failed run keeps the previous log.
    std::unique_ptr<TOutputFile> logOutput;
    if (logToFile) {
        logOutput = std::make_unique<TOutputFile>(logFile);
        // Fails before the network or the data is loaded, so a bad log name costs no reading.
        if (!logOutput->IsOpen()) {
            err << "Unable to open log file " << logFile << " for output\n";
            return 1;
        }
    }

    std::unique_ptr<TNVorn> network = Programs::LoadNetwork<TNVorn>(TNVornFiler::Family(), weightFile, kNetlearn);
    TNVorn& nvorn = *network;
    std::unique_ptr<Data> data = Programs::LoadData(trainingFile, err);
    if (!data) return 1;
    // Keeps the Features columns when the key was given, then checks the data's shape against the
    // network's inputs and outputs.
    Programs::SelectColumnsAndCheckShape(nvorn, *data, features, Programs::Rows::InputsAndOutputs, kNetlearn);
    // The default allows the existing evolving nodes plus one per training row. For example, 10
    // nodes and 200 rows give 210.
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
    if (logOutput) {
        stats->WriteStats(logOutput->Stream());
    } else {
        stats->WriteStats(out);
        out.flush();
        if (!out) throw TException("Unable to write the log to standard output");
    }
    TOutputGroup outputs;
    // The network is only queued in the group at this point; no file is replaced until Commit.
    NetworkFiler(TNVornFiler::Family()).SaveNetwork(outputs, destinationFile, nvorn);
    // A log that cannot be finished throws before Commit, so neither the network nor the log
    // replaces its old file.
    if (logOutput && !logOutput->Finish()) throw logOutput->WriteError();
    Programs::Commit(outputs);
    if (logOutput && !logOutput->Publish()) throw logOutput->WriteError();
    return 0;
}

int NetqueryBody(const Shell::Args& args, std::ostream&, std::ostream& err) {
    // The keys, in the order they are read; texts as quoted, untrimmed.
    const TParFileLoader par(args[1]);
    const std::string weightFile = par.RequireText("WeightFile", TParFileLoader::Trim::Keep);
    const std::string recallFile = par.RequireText("RecallFile", TParFileLoader::Trim::Keep);
    const std::string outputFile = par.RequireText("OutputFile", TParFileLoader::Trim::Keep);
    std::string method;
    const bool methodGiven = par.OptionalText("RecallMethod", method);
    const bool manyOfN = methodGiven && Portable::EqualNoCase(method, "ManyOfN");
    const double threshold = manyOfN ? par.RequireReal("ActivationThreshold") : 0.0;
    std::optional<std::vector<long>> features;
    if (std::vector<long> columns; par.OptionalLongs("Features", columns)) features = std::move(columns);
    std::string destinationFile;
    // DestinationFile is optional. When it is given, the network is written after recall as well
    // as the recalled data.
    const bool saveNetwork = par.OptionalText("DestinationFile", destinationFile);
    // Recall may replace the network it recalled from, when so asked.
    TFileRoles roles;
    roles.Input(args[1], "parameter file").Input(weightFile, "network file").Input(recallFile, "recall file");
    roles.Result(outputFile, "output file");
    if (saveNetwork) roles.Result(destinationFile, "destination file", "network file");
    roles.Check();

    std::unique_ptr<TNVorn> network = Programs::LoadNetwork<TNVorn>(TNVornFiler::Family(), weightFile, kNetquery);
    TNVorn& nvorn = *network;
    std::unique_ptr<Data> data = Programs::LoadData(recallFile, err);
    if (!data) return 1;
    // Recall reads the inputs alone: expected outputs of any count, labels or none.
    Programs::SelectColumnsAndCheckShape(nvorn, *data, features, Programs::Rows::InputsOnly, kNetquery);

    TKQstructure recall("Recall");
    // The method is checked only after the network and the data are loaded, so an unknown method
    // is reported after both have been read.
    if (!methodGiven) {
        recall.AssignRef("Method", "OneOfN");
    } else if (Portable::EqualNoCase(method, "OneOfN")) {
        recall.AssignRef("Method", method);
    } else if (manyOfN) {
        recall.AssignRef("Method", method);
        recall.AssignRef("Threshold", threshold);
    } else {
        throw TException("Unknown recall method", "Bad Parameter", kNetquery, nullptr);
    }

    std::unique_ptr<Data> result;
    nvorn.RecallOutputOnly(data.get(), result, &recall);
    // The recalled data and the network are replaced together or not at all.
    TOutputGroup outputs;
    // Queued with the network, if any, and replaced at Commit.
    Programs::SaveData(outputs, outputFile, result.get());
    if (saveNetwork) NetworkFiler(TNVornFiler::Family()).SaveNetwork(outputs, destinationFile, nvorn);
    Programs::Commit(outputs);
    return 0;
}

const char* const kUsage =
    "Usage: protopairs NVorn_File Data_File\n"
    "\n"
    "The protopairs tool will extract the exemplars that are contained in the input to evolving layer and "
    "evolving to output layer connection weights of a NVorn. These exemplars are the prototypes that the NVorn "
    "uses to model new data. This application has two mandatory arguments, as follows:\n"
    "\n"
    "protopairsOut NVornFile DataFile\n"
    "\n"
    "Where:\n"
    "\n"
    "NVornFile is the file to extract the exemplars from.\n"
    "\n"
    "DataFile is the file to write the exemplars to. There will be one row for each neuron in the evolving layer "
    "of the NVorn. The number of inputs will be equal to the number of inputs in the NVorn. The number of outputs "
    "will be equal to the number of outputs in the NVorn.\n";

// The arguments are the network file and then the data file. The roles check stops the data file
// from being the network file.
int ProtopairsBody(const Shell::Args& args, std::ostream&, std::ostream&) {
    const std::string& networkFile = args[1];
    const std::string& dataFile = args[2];
    TFileRoles().Input(networkFile, "network file").Result(dataFile, "data file").Check();
    std::unique_ptr<TNVorn> nvorn = Programs::LoadNetwork<TNVorn>(TNVornFiler::Family(), networkFile, kProtopairs);
    // One row per evolving-layer neuron, with inputs and outputs sized as the network's, as the
    // usage text describes.
    std::unique_ptr<Data> exemplars = TVornAnalyse::GetExemplarsInOutProc(nvorn.get());
    // Written directly rather than through an output group, because this is the program's only
    // output.
    Programs::SaveData(dataFile, exemplars.get());
    return 0;
}

}  // namespace

const Shell::Program& Netlearn() {
    // Exactly one argument, the parameter file. The message-style constant differs from
    // netquery's.
    static const Shell::Program program{1, Shell::Count::Exactly, "Usage: netlearn parameter.file\n",
                                        Shell::kEmptyLineMessageCategoryLocation, NetlearnBody};
    return program;
}

const Shell::Program& Netquery() {
    static const Shell::Program program{1, Shell::Count::Exactly, "Usage: netquery parameter.file\n",
                                        Shell::kMessageCategoryLocation, NetqueryBody};
    return program;
}

const Shell::Program& Protopairs() {
    // Exactly two arguments, with kUsage as the usage text.
    static const Shell::Program program{2, Shell::Count::Exactly, kUsage, Shell::kCategoryLocation, ProtopairsBody};
    return program;
}

}  // namespace NVornPrograms
