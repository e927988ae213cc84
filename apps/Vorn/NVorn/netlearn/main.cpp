// netlearn: trains an NVorn network in one pass over a data file, as its
// parameter file directs; writes the training log and the trained network.
#include "Programs/netlearn.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, Programs::Netlearn()); }
