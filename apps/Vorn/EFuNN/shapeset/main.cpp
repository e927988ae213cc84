// shapeset: evenly spaced triangular MF sets for the variables of a label
// file, driven by the parameter file named on the command line.
#include "Programs/shapeset.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, Programs::Shapeset()); }
