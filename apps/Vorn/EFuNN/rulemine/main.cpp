/*
 * Hands the command line and a Rulemine program to Shell::Run, whose result becomes the exit
 * status.
 */
#include "Programs/rulemine.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, Programs::Rulemine()); }
