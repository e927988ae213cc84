// tabexport: converts a data file into an ARFF file, driven by the parameter
// file named on the command line.
#include "FileHandler/ArffFiler.h"
#include "Shell/ProgramShell.h"

int main(int argc, char** argv) {
    Shell::Program program;
    program.arguments = 1;
    program.usage = TArffFiler::Usage();
    program.report = Shell::kMessageOnly;
    return Shell::Run(argc, argv, program, [](char** args) {
        TArffFiler::Export(args[1]);
        return 0;
    });
}
