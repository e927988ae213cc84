// ruleinsert: defuzzifies the rules of a fuzzy rule file and writes them as
// an SVorn network, one evolving node per rule.
#include "Programs/ruleinsert.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, Programs::Ruleinsert()); }
