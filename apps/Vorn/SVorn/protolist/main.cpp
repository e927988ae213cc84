// protolist: writes the input exemplars of an SVorn network to a data file,
// one row per evolving node, without outputs.
#include "Programs/protolist.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, Programs::Protolist()); }
