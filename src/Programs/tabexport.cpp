/*
 * Converts a data file into an ARFF file, driven by a parameter file named as the only argument.
 * TabexportBody reads the parameters through TParFileLoader, checks the destination name against
 * the two input names with TFileRoles, loads the source with Filer, and then fills a
 * TArffSettings. A TArffFiler built from the data and those settings classifies first and then
 * writes through TOutputFile. Every failure is raised, and Tabexport's program reports it through
 * the shell with the message alone.
 */
#include "Programs/tabexport.h"

#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "DataObject/Data.h"
#include "FileHandler/ArffFiler.h"
#include "FileHandler/Filer.h"
#include "FileHandler/OutputFile.h"
#include "KQmessage/Exception.h"
#include "Tessel4/ParseFunctions/ParFileLoader.h"
#include "Tessel4/ParseFunctions/ParseFunction.h"

namespace Programs {

namespace {

// Handed to the Shell::Program below, so a wrong argument count prints this text.
const char* const kUsage =
    "Usage: tabexport parameter.file\n"
    "Converts DAT-format files to the ARFF format used by tools like WEKA. The argument to this application "
    "is a parameter file that must be of the following format:\n"
    "\n"
    "SourceFile \"iris.trn\"\n"
    "DestinationFile \"iris.arff\"\n"
    "RelationName \"Iris\"\n"
    "InputNames {sepallength,sepalwidth,petallength,petalwidth}\n"
    "OutputMasks {1:0:0,0:1:0,0:0:1}\n"
    "OutputTags {Iris-setosa,Iris-versicolor,Iris-virginica}\n"
    "\n"
    "\n"
    "Where:\n"
    "\n"
    "SourceFile is a string argument specifying the DAT file to convert.\n"
    "\n"
    "DestinationFile is a string argument specifying the ARFF file name.\n"
    "\n"
    "RelationName is a string argument that contains the contents of the @RELATION tag in the ARFF file.\n"
    "\n"
    "InputNames is an array of strings that specify the names of the input variables.\n"
    "\n"
    "OutputMasks is an array of strings that specify the output vectors that describe each class. There must "
    "be as many masks as there are output variables in the DAT file. Elements in the mask are delimited by "
    "colons. There must be as many elements in each mask as there are output variables in the DAT file.\n"
    "\n"
    "OutputTags is an array of strings that specify the name of each class. There must be as many elements in "
    "this array as there are output variables in the DAT file. Output tags will be selected by matching output "
    "vectors with the output masks. If no match is found an error will occur.\n"
    "\n"
    "\n";

// args[1] is always present, because the program accepts exactly one argument. The body either
// returns 0 or raises. Parameter errors come in reading order: SourceFile, then the source load,
// then DestinationFile, RelationName, InputNames and the mask keys.
int TabexportBody(const Shell::Args& args, std::ostream&, std::ostream&) {
    const std::string& parameterFile = args[1];
    TParFileLoader par(parameterFile);
    // File names are taken as quoted, blanks included.
    const std::string sourceFile = par.RequireText("SourceFile", TParFileLoader::Trim::Keep);
    // The destination is compared with the inputs before the source is read;
    // its key's own errors still come after the source's.
    if (std::string destination;
        TParseFunction::GetString(par.GetBuffer(), "DestinationFile", destination) == TParseFunction::SUCCESS) {
        TFileRoles roles;
        roles.Input(parameterFile, "parameter file").Input(sourceFile, "source file");
        roles.Result(destination, "destination file").Check();
    }
    std::unique_ptr<Data> data;
    // A failed load and a load that leaves no object both raise the same message.
    if (Filer().LoadData(sourceFile, data) != Filer::SUCCESS || !data) throw TException("Cannot load source data file");
    const std::string destinationFile = par.RequireText("DestinationFile", TParFileLoader::Trim::Keep);

    TArffSettings settings;
    settings.relationName = par.RequireText("RelationName", TParFileLoader::Trim::Keep);
    // RequireTexts raises when InputNames is absent or its argument is not an array.
    settings.inputNames = par.RequireTexts("InputNames");
    // Only an existence test for the masks: tags are read, and needed, only
    // with them.
    settings.masks = par.ParameterExists("OutputMasks");
    // When OutputMasks is present, OutputTags is also required. When it is absent, OutputTags is
    // never looked at, even if the file has it.
    if (settings.masks) {
        settings.outputMasks = par.RequireTexts("OutputMasks");
        settings.outputTags = par.RequireTexts("OutputTags");
    }

    TArffFiler filer(*data, std::move(settings));
    // Classification runs before TOutputFile::Write is called, so anything Classify raises happens
    // before the destination is written.
    filer.Classify();
    // The filer writes into the stream that TOutputFile supplies for destinationFile.
    TOutputFile::Write(destinationFile, [&](std::ostream& out) { filer.Write(out); });
    return 0;
}

}  // namespace

// Built once, on the first call: exactly one argument, kUsage on a wrong count, and only the
// message on failure.
const Shell::Program& Tabexport() {
    static const Shell::Program program{1, Shell::Count::Exactly, kUsage, Shell::kMessageOnly, TabexportBody};
    return program;
}

}  // namespace Programs
