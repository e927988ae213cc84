/*
 * Runs protopairs, which takes exactly two arguments. It checks that the network file and the data
 * file are distinct roles, then loads the network as an NVorn. It saves the exemplars that
 * TVornAnalyse extracts from it as the data file. The usage text gives the result's shape: one row
 * per evolving-layer neuron, with the network's inputs and outputs.
 */
#include "Programs/protopairs.h"

#include <memory>
#include <ostream>
#include <string>

#include "DataObject/Data.h"
#include "FileHandler/OutputFile.h"
#include "Programs/ProgramTools.h"
#include "Vorn/NVorn/NVorn.h"
#include "Vorn/NVorn/NVornFiler.h"
#include "Vorn/VornAnalyse.h"

namespace Programs {

namespace {

const char* const kProtopairs = "protopairs::main";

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

int ProtopairsBody(const Shell::Args& args, std::ostream&, std::ostream&) {
    const std::string& networkFile = args[1];
    const std::string& dataFile = args[2];
    // The roles are checked first, so a data file naming the network file is refused before either
    // file is read.
    TFileRoles().Input(networkFile, "network file").Result(dataFile, "data file").Check();
    std::unique_ptr<TNVorn> nvorn = Programs::LoadNetwork<TNVorn>(TNVornFiler::Family(), networkFile, kProtopairs);
    // The paired form: each row carries the input exemplar together with the output exemplar.
    std::unique_ptr<Data> exemplars = TVornAnalyse::GetExemplarsInOutProc(nvorn.get());
    // This is saved directly, without an output group, because it is the only result.
    Programs::SaveData(dataFile, exemplars.get());
    return 0;
}

}  // namespace

const Shell::Program& Protopairs() {
    static const Shell::Program program{2, Shell::Count::Exactly, kUsage, Shell::kCategoryLocation, ProtopairsBody};
    return program;
}

}  // namespace Programs
