// protopairs: writes the exemplars of an NVorn network to a data file, one
// row per evolving node: its input exemplar as inputs and its output exemplar,
// clipped to [0, 1], as outputs.
#include <memory>

#include "DataObject/Data.h"
#include "FileHandler/Filer.h"
#include "FileHandler/NetworkFiler.h"
#include "FileHandler/OutputFile.h"
#include "Shell/ProgramShell.h"
#include "Vorn/NVorn/NVorn.h"
#include "Vorn/NVorn/NVornFiler.h"
#include "Vorn/VornAnalyse.h"

namespace {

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

int Protopairs(char** argv) {
    const std::string networkFile = argv[1];
    const std::string dataFile = argv[2];
    std::unique_ptr<TBasicNetwork> network = NetworkFiler(TNVornFiler::Family()).LoadNetwork(networkFile);
    TNVorn& nvorn = TNVornFiler::CheckNVorn(*network, "protopairs::main");
    std::unique_ptr<Data> exemplars = TVornAnalyse::GetExemplarsInOutProc(&nvorn);
    long answer = Filer().SaveData(dataFile, exemplars.get(), nullptr, nullptr);
    if (answer == Filer::FILER_CANNOT_OPEN) throw TOutputFile::CannotCreate(dataFile);
    if (answer != Filer::SUCCESS) throw TOutputFile::CannotWrite(dataFile);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Shell::Program program;
    program.arguments = 2;
    program.usage = kUsage;
    program.report = Shell::kCategoryLocation;
    return Shell::Run(argc, argv, program, Protopairs);
}
