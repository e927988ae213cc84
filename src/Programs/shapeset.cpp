/*
 * Runs shapeset. It reads four names from the parameter file, kept as quoted, and loads the FuNN
 * labels. TMFFactory then builds an input and an output MF set list of the requested type. Each
 * list is written to its own file through one output group, which Commit publishes at the end.
 * Before anything is read, the parameter file, the label file and both targets are role-checked.
 * Each target carries the prefix placed before its name when it cannot be opened.
 */
#include "Programs/shapeset.h"

#include <memory>
#include <string>

#include "FileHandler/FuNNLabelFiler.h"
#include "FileHandler/FuzzyMFFiler.h"
#include "FileHandler/OutputFile.h"
#include "FuNN/RuleExtraction/MFFactory.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "Programs/ProgramTools.h"
#include "Tessel4/ParseFunctions/ParFileLoader.h"

namespace Programs {

namespace {

// Before each MF set file's name when it cannot be written.
const char* const kCannotOpenInputSets = "unable to open input MF set list file for writing ";
// The prefix for the output MF set file, given both to its role and to its open error.
const char* const kCannotOpenOutputSets = "unable to open output MF set list for writing ";

const char kShapesetUsage[] =
    "usage: shapeset parfile\n"
    "\n"
    "This tool is used to create fuzzy MF files from labels. The label file is produced using the labelseed "
    "tooll. The shapeset application takes a single argument, which is the name of a parameter file of the "
    "following format:\n"
    "\n"
    "LabelFile \"iris.lbl\"\n"
    "MFType \"Triangular\"\n"
    "InputMFSetFile \"iris-in.mf\"\n"
    "OutputMFSetFile \"iris-out.mf\"\n"
    "Where:\n"
    "\n"
    "LabelFile is a string argument specifying the name of the label file. The number of variables and the "
    "number of MF attached to each variable, as well as the labels for each variable and MF, are all inferred "
    "from this file.\n"
    "\n"
    "MFType is a string argument specifying the type of the MF to construct. Currently, the only option is "
    "\"Triangular\".\n"
    "\n"
    "InputMFSetFile is a string argument specifying the file to save the input MF set to.\n"
    "\n"
    "OutputMFSetFile is a string argument specifying the file to save the output MFset to.\n"
    "\n";

int ShapesetBody(const Shell::Args& args, std::ostream&, std::ostream&) {
    const TParFileLoader par(args[1]);
    const std::string labelFile = par.RequireText("LabelFile", TParFileLoader::Trim::Keep);
    // The type text goes to TMFFactory as written; the usage lists Triangular as the only option.
    const std::string type = par.RequireText("MFType", TParFileLoader::Trim::Keep);
    const std::string inputFile = par.RequireText("InputMFSetFile", TParFileLoader::Trim::Keep);
    const std::string outputFile = par.RequireText("OutputMFSetFile", TParFileLoader::Trim::Keep);
    TFileRoles roles;
    roles.Input(args[1], "parameter file").Input(labelFile, "label file");
    // The prefix given here is the same one that OpenError receives below for the same file.
    roles.Result(inputFile, "input MF set file", "", kCannotOpenInputSets);
    roles.Result(outputFile, "output MF set file", "", kCannotOpenOutputSets).Check();

    std::unique_ptr<TFuNNLabel> labels;
    // LoadLabels fills the pointer it is given, and the factory calls below read through it.
    TFuNNLabelFiler::LoadLabels(labelFile, labels);
    // Both lists are built before either file is opened, and the two files
    // are replaced together: a failure leaves both as they were.
    const std::unique_ptr<TMFSetList> inputs = TMFFactory::MakeInputMFSet(*labels, type);
    const std::unique_ptr<TMFSetList> outputs = TMFFactory::MakeOutputMFSet(*labels, type);

    TOutputGroup group;
    // The input file is opened and checked first, so its failure is reported before any failure of
    // the output file.
    TOutputFile& in = group.Add(inputFile);
    if (!in.IsOpen()) throw in.OpenError(kCannotOpenInputSets);
    TOutputFile& out = group.Add(outputFile);
    if (!out.IsOpen()) throw out.OpenError(kCannotOpenOutputSets);
    // Nothing is written until both files are open.
    TFuzzyMFFiler::SaveMFList(in.Stream(), *inputs);
    TFuzzyMFFiler::SaveMFList(out.Stream(), *outputs);
    Programs::Commit(group);
    return 0;
}

}  // namespace

// Takes exactly one argument, the parameter file, and shows the long usage text.
const Shell::Program& Shapeset() {
    static const Shell::Program program{1, Shell::Count::Exactly, kShapesetUsage, Shell::kMessageLocation,
                                        ShapesetBody};
    return program;
}

}  // namespace Programs
