// The rulemine program as a library function, so tests can run its body
// in-process with Shell::Run(args, program, out, err).
//   rulemine EFuNN_File Label_File Rule_File    fuzzy rules of a trained EFuNN into a rule file
#ifndef FUNN_RULEEXTRACTION_RULEMINEPROGRAM_H
#define FUNN_RULEEXTRACTION_RULEMINEPROGRAM_H

#include "Shell/ProgramShell.h"

namespace EFuNNRulePrograms {

const Shell::Program& Rulemine();

}  // namespace EFuNNRulePrograms

#endif
