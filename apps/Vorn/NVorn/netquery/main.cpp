// netquery: recalls an NVorn network over every row of a data file, as its
// parameter file directs, and writes the recalled outputs as a data file;
// optionally saves the network with the category counts the recall raised.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileHandler/Filer.h"
#include "FileHandler/NetworkFiler.h"
#include "FileHandler/OutputFile.h"
#include "KQmessage/KQstructure.h"
#include "Portable/Portable.h"
#include "Shell/ProgramShell.h"
#include "Tessel4/ParseFunctions/ParFileLoader.h"
#include "Vorn/NVorn/NVorn.h"
#include "Vorn/NVorn/NVornFiler.h"
#include "Vorn/NVorn/NVornPrograms.h"

namespace {

const char* const kLocation = "netquery::main";

int Netquery(char** argv) {
    // The keys, in the order they are read; texts as quoted, untrimmed.
    const TParFileLoader par(argv[1]);
    const std::string weightFile = par.RequireText("WeightFile", false);
    const std::string recallFile = par.RequireText("RecallFile", false);
    const std::string outputFile = par.RequireText("OutputFile", false);
    std::string method;
    const bool methodGiven = par.OptionalText("RecallMethod", method);
    const bool manyOfN = methodGiven && Portable::EqualNoCase(method, "ManyOfN");
    const double threshold = manyOfN ? par.RequireReal("ActivationThreshold") : 0.0;
    std::optional<std::vector<long>> features;
    if (std::vector<long> columns; par.OptionalLongs("Features", columns)) features = std::move(columns);
    std::string destinationFile;
    const bool saveNetwork = par.OptionalText("DestinationFile", destinationFile);

    NetworkFiler filer(TNVornFiler::Family());
    std::unique_ptr<TBasicNetwork> network = filer.LoadNetwork(weightFile);
    TNVorn& nvorn = TNVornFiler::CheckNVorn(*network, kLocation);
    std::unique_ptr<Data> data = NVornPrograms::LoadData(recallFile, std::cerr);
    if (!data) return 1;
    // Recall reads the inputs alone: expected outputs of any count, labels or none.
    NVornPrograms::FitData(nvorn, *data, features, false, kLocation);

    TKQstructure recall("Recall");
    if (!methodGiven) {
        recall.AssignRef("Method", "OneOfN");
    } else if (Portable::EqualNoCase(method, "OneOfN")) {
        recall.AssignRef("Method", method);
    } else if (manyOfN) {
        recall.AssignRef("Method", method);
        recall.AssignRef("Threshold", threshold);
    } else {
        throw TException("Unknown recall method", "Bad Parameter", kLocation, nullptr);
    }

    std::unique_ptr<Data> result;
    nvorn.RecallOutputOnly(data.get(), result, &recall);
    const long answer = Filer().SaveData(outputFile, result.get(), nullptr, nullptr);
    if (answer == Filer::FILER_CANNOT_OPEN) throw TOutputFile::CannotCreate(outputFile);
    if (answer != Filer::SUCCESS) throw TOutputFile::CannotWrite(outputFile);
    if (saveNetwork) filer.SaveNetwork(destinationFile, nvorn);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Shell::Program program;
    program.arguments = 1;
    program.usage = "Usage: netquery parameter.file\n";
    program.report = Shell::kMessageCategoryLocation;
    return Shell::Run(argc, argv, program, Netquery);
}
