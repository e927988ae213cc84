// protopairs: writes the exemplars of an NVorn network to a data file, one
// row per evolving node: its input exemplar as inputs and its output exemplar,
// clipped to [0, 1], as outputs.
#include "Programs/protopairs.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, Programs::Protopairs()); }
