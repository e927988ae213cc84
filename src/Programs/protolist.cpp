/*
 * Runs protolist, which takes exactly two arguments. It checks that the network file and the data
 * file are distinct roles, then loads the network as an SVorn. It saves the exemplars that
 * TVornAnalyse extracts from it as the data file. The long usage text describes the result: one
 * row per evolving-layer neuron, with inputs only.
 */
#include "Programs/protolist.h"

#include <memory>
#include <ostream>
#include <string>

#include "DataObject/Data.h"
#include "FileHandler/OutputFile.h"
#include "Programs/ProgramTools.h"
#include "Vorn/SVorn/SVorn.h"
#include "Vorn/SVorn/SVornFiler.h"
#include "Vorn/VornAnalyse.h"

namespace Programs {

namespace {

const char* const kProtolist = "protolist::main";

const char* const kProtolistUsage =
    "Usage: protolist SVorn_File Data_File\n"
    "\n"
    "The protolist tool will extract the exemplars that are contained in the input to evolving layer connection "
    "weights of a SVorn. These exemplars are the prototypes that the SVorn uses to model new data. This "
    "application has two mandatory arguments, as follows:\n"
    "\n"
    "protolist SVornFile DataFile\n"
    "\n"
    "Where:\n"
    "\n"
    "SVornFile is the file to extract the exemplars from.\n"
    "\n"
    "DataFile is the file to write the exemplars to. There will be one row for each neuron in the evolving layer "
    "of the SVorn. The number of inputs will be equal to the number of inputs in the SVorn. There will be no "
    "outputs.\n"
    "\n";

int ProtolistBody(const Shell::Args& args, std::ostream&, std::ostream&) {
    const std::string& networkFile = args[1];
    const std::string& dataFile = args[2];
    // The roles are checked before the network is opened, so a data file naming the network file
    // is refused without reading anything.
    TFileRoles().Input(networkFile, "network file").Result(dataFile, "data file").Check();
    // LoadNetwork is told to expect an SVorn, and kProtolist is the location it reports from.
    std::unique_ptr<TSVorn> svorn = Programs::LoadNetwork<TSVorn>(TSVornFiler::Family(), networkFile, kProtolist);
    std::unique_ptr<Data> exemplars = TVornAnalyse::GetExemplars(svorn.get());
    // This is saved directly, without an output group, because it is the only result.
    Programs::SaveData(dataFile, exemplars.get());
    return 0;
}

}  // namespace

const Shell::Program& Protolist() {
    static const Shell::Program program{2, Shell::Count::Exactly, kProtolistUsage, Shell::kCategoryLocation,
                                        ProtolistBody};
    return program;
}

}  // namespace Programs
