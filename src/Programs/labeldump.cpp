/*
 * The labeldump command writes default names for an EFuNN's input and output variables and their
 * MFs to a label file. The order of steps keeps failures early and harmless: file roles are
 * checked, then the network is loaded and checked as an EFuNN, and the labels are generated before
 * the label file is opened. Nothing it writes replaces the target until it is complete. Failures
 * are raised and reported by the shell.
 */
#include "Programs/labeldump.h"

#include <memory>
#include <ostream>
#include <string>

#include "FileHandler/FuNNLabelFiler.h"
#include "FileHandler/OutputFile.h"
#include "FuNN/RuleExtraction/FuNNRule.h"
#include "Programs/ProgramTools.h"
#include "Vorn/EFuNN/EFuNN.h"
#include "Vorn/EFuNN/EFuNNFiler.h"

namespace Programs {

namespace {

// Passed as the location to LoadNetwork, so a refused network is reported at this name.
const char* const kLabeldump = "labeldump::main";
// Before the label file's name when it cannot be written.
const char* const kCannotOpen = "Unable to open file ";

const char* const kLabeldumpUsage =
    "Usage: labeldump EFuNNFile LabelFile\n"
    "\n"
    "The labeldump tool will extract labels from an EFuNN for each input and output variable, and for each MF "
    "attached to those variables. These labels can be edited so that they are more meaningful for the problem at "
    "hand, that is, they can be changed from the defaults to reflect the actual variable and MF names. These labels "
    "are of the same format as those produced by the labelseed application. There are two mandatory arguments for "
    "this application, as follows:\n"
    "\n"
    "labeldump EFuNNFile LabelFile\n"
    "\n"
    "Where:\n"
    "\n"
    "EFuNNFile is the EFuNN to extract labels from.\n"
    "\n"
    "LabelFile is the file to write the labels to.\n"
    "\n";

int LabeldumpBody(const Shell::Args& args, std::ostream&, std::ostream&) {
    const std::string& networkFile = args[1];
    const std::string& labelFile = args[2];
    // Checked before anything is read. The same prefix as the write step means a label file
    // refused here reads like one that fails later.
    TFileRoles().Input(networkFile, "network file").Result(labelFile, "label file", "", kCannotOpen).Check();

    // Only an EFuNN has the fuzzy layers the names are made from.
    const std::unique_ptr<TEFuNN> network =
        Programs::LoadNetwork<TEFuNN>(TEFuNNFiler::Family(), networkFile, kLabeldump);
    // Generated before the output is opened, so a failure here leaves the label file untouched.
    const std::unique_ptr<TFuNNLabel> labels = TFuNNRule::GenerateNames(*network);

    // Opened only once the labels exist, and replaced only when complete.
    TOutputFile::Write(
        labelFile, [&](std::ostream& out) { TFuNNLabelFiler::SaveLabels(out, *labels); }, kCannotOpen);
    return 0;
}

}  // namespace

const Shell::Program& Labeldump() {
    // Exactly two arguments, so the body can index args[1] and args[2] without checking.
    static const Shell::Program program{2, Shell::Count::Exactly, kLabeldumpUsage, Shell::kMessageCategoryLocation,
                                        LabeldumpBody};
    return program;
}

}  // namespace Programs
