// rulemine EFuNN_File Label_File Rule_File: the fuzzy rules of a trained EFuNN
// network into a rule file.
// Its main runs the Shell::Program this answers (usage, report form and body);
// tests run the body in-process with Shell::Run(args, program, out, err).
#ifndef PROGRAMS_RULEMINE_H
#define PROGRAMS_RULEMINE_H

#include "Programs/ProgramShell.h"

namespace Programs {

const Shell::Program& Rulemine();

}  // namespace Programs

#endif
