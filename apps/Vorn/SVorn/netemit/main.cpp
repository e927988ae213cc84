// netemit: writes an SVorn network as the source of a self-contained class
// that recalls it (C++, C#, Python, Java or PHP), into the current folder.
#include "Programs/netemit.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, Programs::Netemit()); }
