#include "Programs/fuzzynew.h"

#include <algorithm>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "FileHandler/NetworkFiler.h"
#include "FileHandler/NetworkLimits.h"
#include "FileHandler/OutputFile.h"
#include "KQmessage/Exception.h"
#include "Portable/Portable.h"
#include "Portable/Random.h"
#include "Tessel4/ParseFunctions/ParFileLoader.h"
#include "Tessel4/ParseFunctions/ParseFunction.h"
#include "Vorn/EFuNN/EFuNN.h"
#include "Vorn/EFuNN/EFuNNFiler.h"

namespace Programs {

namespace {

const char* const kFuzzynewUsage =
    "Usage: fuzzynew parameter.file\n"
    "\n"
    "The fuzzynew tool will create a new EFuNN structure and write it to a file. The argument to this tool is a "
    "parameter file of the following format:\n"
    "\n"
    "Inputs 4\n"
    "InputMF {3,3,3,3}\n"
    "Rules 1\n"
    "OutputMF {2,2,2}\n"
    "Outputs 3\n"
    "FileName \"iris-EFuNN.wgt\"\n"
    "\n"
    "Where:\n"
    "\n"
    "Inputs is the number of input neurons.\n"
    "\n"
    "InputMF is an array that specifies how many MF to attach to each input neuron. The number of elements in this "
    "array must match the number of inputs.\n"
    "\n"
    "Rules is the number of neurons to put in the rule or evolving layer.\n"
    "\n"
    "OutputMF is an array that specifies how many MF to attach to each output neuron. The number of elements in "
    "this array must match the number of outputs.\n"
    "\n"
    "Outputs is the number of output neurons.\n"
    "\n"
    "FileName is a string specifying the path to write the EFuNN file to.\n"
    "\n";

// What keeps a network of this shape from being built and read back: the
// network file's limits. Empty when it fits.
std::string TooLarge(long inputs, const std::vector<long>& inMF, long rules, const std::vector<long>& outMF,
                     long outputs) {
    // The layers in order, each connected to the next: inputs, their MFs (the
    // condition layer), rules, the outputs' MFs (the action layer), outputs.
    const long conditions = NetworkLimits::LayerOfParts(inMF);
    const long actions = NetworkLimits::LayerOfParts(outMF);
    switch (NetworkLimits::ChainFits({inputs, conditions, rules, actions, outputs})) {
        case NetworkLimits::Fit::TooManyNeurons:
            return "Network too large: more than " + Portable::FormatLong(NetworkLimits::kMaxNeurons) + " neurons";
        case NetworkLimits::Fit::TooManyWeights:
            return "Network too large: more than " + Portable::FormatLong(NetworkLimits::kMaxWeights) + " weights";
        case NetworkLimits::Fit::Unbacked:  // every input has MFs, so there are weights
        case NetworkLimits::Fit::Fits: break;
    }
    return std::string();
}

// An MF-count array as the loader reads it, except that the value must be a
// brace array of its own (the loader would take the next key's array) and
// that '{}' is the empty array a network without outputs has.
std::vector<long> RequireCounts(const TParFileLoader& par, const char* keyword) {
    std::string word;
    if (TParseFunction::GetArgument(par.GetBuffer(), keyword, word) == TParseFunction::SUCCESS &&
        (word.empty() || word[0] != '{'))
        throw TException("argument of parameter " + std::string(keyword) + " is not an array");
    const std::vector<std::string> texts = par.RequireTexts(keyword);
    if (texts.size() == 1 && TParseFunction::Trim(texts[0]).empty()) return {};
    return par.RequireLongs(keyword);
}

int FuzzynewBody(const Shell::Args& args, std::ostream&, std::ostream& err) {
    // The keys, in the order they are read.
    const TParFileLoader par(args[1]);
    const long inputs = par.RequireLong("Inputs");
    const std::vector<long> inMF = RequireCounts(par, "InputMF");
    const long rules = par.RequireLong("Rules");
    const std::vector<long> outMF = RequireCounts(par, "OutputMF");
    const long outputs = par.RequireLong("Outputs");
    const std::string fileName = par.RequireText("FileName", TParFileLoader::Trim::Keep);
    TFileRoles().Input(args[1], "parameter file").Result(fileName, "network file").Check();

    const char* fault = nullptr;
    if (inputs <= 0) {
        fault = "#Inputs invalid";
    } else if (rules < 0) {
        fault = "#Rules invalid";
    } else if (outputs < 0) {
        fault = "#Outputs invalid";
    } else if (static_cast<long>(inMF.size()) != inputs) {
        fault = "#Inputs != #specified InputMF";
    } else if (static_cast<long>(outMF.size()) != outputs) {
        fault = "#Outputs != #specified OutputMF";
    } else if (std::any_of(inMF.begin(), inMF.end(), [](long m) { return m < 2; })) {
        fault = "Invalid # Input MF specified";
    } else if (std::any_of(outMF.begin(), outMF.end(), [](long m) { return m < 2; })) {
        fault = "Invalid # Output MF specified";
    }
    if (fault) {
        err << fault << '\n';
        return 1;
    }
    if (const std::string large = TooLarge(inputs, inMF, rules, outMF, outputs); !large.empty()) {
        err << large << '\n';
        return 1;
    }

    TEFuNN network(inputs, inMF.data(), rules, outMF.data(), outputs);
    // Seeded as the toolbox's new networks are; with equal bounds nothing is
    // drawn, so every run writes the same file.
    Portable::SeedRandom(static_cast<unsigned>(std::time(nullptr)));
    network.Initialise(0.5, 0.5);
    NetworkFiler(TEFuNNFiler::Family()).SaveNetwork(fileName, network);
    return 0;
}

}  // namespace

const Shell::Program& Fuzzynew() {
    static const Shell::Program program{1, Shell::Count::Exactly, kFuzzynewUsage, Shell::kMessageCategoryLocation,
                                        FuzzynewBody};
    return program;
}

}  // namespace Programs
