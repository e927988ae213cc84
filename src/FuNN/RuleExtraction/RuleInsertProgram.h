// ruleinsert as a library function: the Shell::Program its main runs (usage,
// report form and body), so tests can run the body in-process.
//   ruleinsert rule.file SVorn.file Steps   builds an SVorn of one evolving
//                                           node per fuzzy rule
#ifndef FUNN_RULEEXTRACTION_RULEINSERTPROGRAM_H
#define FUNN_RULEEXTRACTION_RULEINSERTPROGRAM_H

#include "Shell/ProgramShell.h"

namespace SVornRulePrograms {

const Shell::Program& Ruleinsert();

}  // namespace SVornRulePrograms

#endif
