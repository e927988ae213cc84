/*
 * Runs netquery. It reads the parameter file's keys and checks that the named files play distinct
 * roles. It then loads an NVorn network and a data file and recalls the network over the data's
 * selected input columns. The recalled outputs go into one output group, along with the network
 * when DestinationFile is given, and Commit publishes the group at the end. The recall method
 * defaults to OneOfN. ManyOfN also needs a threshold, and any other name is refused only once the
 * network and data are loaded.
 */
#include "Programs/netquery.h"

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
#include "Vorn/NVorn/NVorn.h"
#include "Vorn/NVorn/NVornFiler.h"

namespace Programs {

namespace {

// The location passed to the network loader, the shape check and the unknown-method exception.
const char* const kNetquery = "netquery::main";

int NetqueryBody(const Shell::Args& args, std::ostream&, std::ostream& err) {
    // The keys, in the order they are read; texts as quoted, untrimmed.
    const TParFileLoader par(args[1]);
    const std::string weightFile = par.RequireText("WeightFile", TParFileLoader::Trim::Keep);
    const std::string recallFile = par.RequireText("RecallFile", TParFileLoader::Trim::Keep);
    const std::string outputFile = par.RequireText("OutputFile", TParFileLoader::Trim::Keep);
    std::string method;
    const bool methodGiven = par.OptionalText("RecallMethod", method);
    // The method is compared without regard to case. For example, "manyofn" requires
    // ActivationThreshold, while "OneOfN" or a missing RecallMethod skips that key and leaves the
    // threshold at 0.0.
    const bool manyOfN = methodGiven && Portable::EqualNoCase(method, "ManyOfN");
    const double threshold = manyOfN ? par.RequireReal("ActivationThreshold") : 0.0;
    std::optional<std::vector<long>> features;
    if (std::vector<long> columns; par.OptionalLongs("Features", columns)) features = std::move(columns);
    std::string destinationFile;
    // Without DestinationFile the network is loaded and recalled but never saved.
    const bool saveNetwork = par.OptionalText("DestinationFile", destinationFile);
    // Recall may replace the network it recalled from, when so asked.
    TFileRoles roles;
    // The parameter file counts as an input too, so no output may overwrite it.
    roles.Input(args[1], "parameter file").Input(weightFile, "network file").Input(recallFile, "recall file");
    roles.Result(outputFile, "output file");
    if (saveNetwork) roles.Result(destinationFile, "destination file", "network file");
    roles.Check();

    std::unique_ptr<TNVorn> network = Programs::LoadNetwork<TNVorn>(TNVornFiler::Family(), weightFile, kNetquery);
    TNVorn& nvorn = *network;
    // When LoadData, given err, yields null, the body returns 1 before any output is made.
    std::unique_ptr<Data> data = Programs::LoadData(recallFile, err);
    if (!data) return 1;
    // Recall reads the inputs alone: expected outputs of any count, labels or none.
    Programs::SelectColumnsAndCheckShape(nvorn, *data, features, DataColumns::InputsOnly, kNetquery);

    TKQstructure recall("Recall");
    // The default is spelled here. A given name is passed on as written, so "oneofn" reaches the
    // recall in lower case.
    if (!methodGiven) {
        recall.AssignRef("Method", "OneOfN");
    } else if (Portable::EqualNoCase(method, "OneOfN")) {
        recall.AssignRef("Method", method);
    } else if (manyOfN) {
        recall.AssignRef("Method", method);
        recall.AssignRef("Threshold", threshold);
    } else {
        // This is reached only after the network and data have been read, so a bad method name
        // fails late.
        throw TException("Unknown recall method", "Bad Parameter", kNetquery, nullptr);
    }

    std::unique_ptr<Data> result;
    // Fills result from the selected input columns, under the method and threshold held in the
    // Recall structure.
    nvorn.RecallOutputOnly(data.get(), result, &recall);
    // The recalled data and the network are replaced together or not at all.
    TOutputGroup outputs;
    Programs::SaveData(outputs, outputFile, result.get());
    if (saveNetwork) NetworkFiler(TNVornFiler::Family()).SaveNetwork(outputs, destinationFile, nvorn);
    Programs::Commit(outputs);
    return 0;
}

}  // namespace

const Shell::Program& Netquery() {
    static const Shell::Program program{1, Shell::Count::Exactly, "Usage: netquery parameter.file\n",
                                        Shell::kMessageCategoryLocation, NetqueryBody};
    return program;
}

}  // namespace Programs
