/*
 * Hands the command line and a Labeldump program to Shell::Run, whose result becomes the exit
 * status.
 */
#include "Vorn/EFuNN/EFuNNPrograms.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, EFuNNPrograms::Labeldump()); }
