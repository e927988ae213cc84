// simplenew: creates an SVorn network of the sizes its parameter file gives,
// with random weights, and writes it to a network file.
#include "Programs/simplenew.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, Programs::Simplenew()); }
