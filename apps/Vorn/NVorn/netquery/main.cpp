// netquery: recalls an NVorn network over every row of a data file, as its
// parameter file directs, and writes the recalled outputs as a data file;
// optionally saves the network with the category counts the recall raised.
#include "Programs/netquery.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, Programs::Netquery()); }
