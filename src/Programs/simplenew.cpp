#include "Programs/simplenew.h"

#include <cmath>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>

#include "FileHandler/NetworkFiler.h"
#include "FileHandler/NetworkLimits.h"
#include "FileHandler/OutputFile.h"
#include "KQmessage/Exception.h"
#include "Portable/Random.h"
#include "Tessel4/ParseFunctions/ParFileLoader.h"
#include "Vorn/SVorn/SVorn.h"
#include "Vorn/SVorn/SVornFiler.h"

namespace Programs {

namespace {

const char* const kSimplenew = "simplenew::main";

const char* const kSimplenewUsage =
    "Usage: simplenew parameter.file\n"
    "\n"
    "The simplenew tool will create a new SVorn structure and write it to a file. The argument to this tool is a "
    "parameter file that must be of the following format:\n"
    "\n"
    "Inputs 4\n"
    "Hidden 1\n"
    "Outputs 3\n"
    "MinWeight 0.0\n"
    "MaxWeight 1.0\n"
    "FileName \"iris-SVorn.wgt\"\n"
    "\n"
    "Where:\n"
    "\n"
    "Inputs is the number of input neurons.\n"
    "\n"
    "Hidden is the number of neurons to put in the rule or evolving layer. For implementation reasons this cannot "
    "be less than one.\n"
    "\n"
    "Outputs is the number of output neurons.\n"
    "\n"
    "MinWeight is the minimum value of the initial connection weights.\n"
    "\n"
    "MaxWeight is the maximum value of the initial connection weights.\n"
    "\n"
    "FileName is a string specifying the path to write the new SVorn to.\n"
    "\n";

// A count below `least` is refused before anything is written.
void CheckCount(const char* key, long value, long least, const char* rule) {
    if (value < least) throw TException(std::string(key) + " " + rule, "Bad Parameter", kSimplenew, nullptr);
}

int SimplenewBody(const Shell::Args& args, std::ostream&, std::ostream&) {
    // The keys, in the order they are read.
    const TParFileLoader par(args[1]);
    const long inputs = par.RequireLong("Inputs");
    const long hidden = par.RequireLong("Hidden");
    const long outputs = par.RequireLong("Outputs");
    const std::string fileName = par.RequireText("FileName", TParFileLoader::Trim::Keep);
    double maxWeight = 1.0;
    double minWeight = -1.0;
    par.OptionalReal("MaxWeight", maxWeight);
    par.OptionalReal("MinWeight", minWeight);
    // Weights are drawn as MinWeight plus a part of the difference: one
    // beyond the largest number would draw weights that are not numbers.
    if (!std::isfinite(maxWeight - minWeight))
        throw TException("The weight range from MinWeight to MaxWeight is too wide", "Bad Parameter", kSimplenew,
                         nullptr);
    TFileRoles().Input(args[1], "parameter file").Result(fileName, "network file").Check();
    CheckCount("Inputs", inputs, 0, "cannot be negative");
    CheckCount("Hidden", hidden, 1, "cannot be less than one");
    CheckCount("Outputs", outputs, 0, "cannot be negative");
    // A network the file reader would refuse is useless to every program
    // (and one of billions of weights would exhaust memory first).
    switch (NetworkLimits::ChainFits({inputs, hidden, outputs})) {
        case NetworkLimits::Fit::Fits: break;
        case NetworkLimits::Fit::TooManyNeurons:
        case NetworkLimits::Fit::TooManyWeights:
            throw TException("Network too large: a network file holds at most " +
                                 std::to_string(NetworkLimits::kMaxNeurons) + " neurons and " +
                                 std::to_string(NetworkLimits::kMaxWeights) + " weights",
                             "Bad Parameter", kSimplenew, nullptr);
        case NetworkLimits::Fit::Unbacked:
            // Without inputs and outputs the evolving nodes have no weights.
            throw TException("Network too large: without inputs or outputs a network file holds at most " +
                                 std::to_string(NetworkLimits::kUnbackedNeurons) + " neurons",
                             "Bad Parameter", kSimplenew, nullptr);
    }

    TSVorn network(inputs, hidden, outputs);
    // Seeded once, after the network is built and before its weights are
    // drawn: two runs within one second draw the same weights.
    Portable::SeedRandom(static_cast<unsigned>(std::time(nullptr)));
    network.RandomizeAll(minWeight, maxWeight);
    NetworkFiler(TSVornFiler::Family()).SaveNetwork(fileName, network);
    return 0;
}

}  // namespace

const Shell::Program& Simplenew() {
    static const Shell::Program program{1, Shell::Count::Exactly, kSimplenewUsage, Shell::kMessageCategoryLocation,
                                        SimplenewBody};
    return program;
}

}  // namespace Programs
