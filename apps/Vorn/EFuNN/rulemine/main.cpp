#include "FuNN/RuleExtraction/RulemineProgram.h"

int main(int argc, char** argv) { return Shell::Run(argc, argv, EFuNNRulePrograms::Rulemine()); }
