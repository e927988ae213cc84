// tabexport: converts a data file into an ARFF file, driven by the parameter
// file named on the command line.
#include "Vorn/Tools/ToolPrograms.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, ToolPrograms::Tabexport()); }
