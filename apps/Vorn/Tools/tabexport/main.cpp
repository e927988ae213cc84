// tabexport: converts a data file into an ARFF file, driven by the parameter
// file named on the command line.
#include "Programs/tabexport.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, Programs::Tabexport()); }
