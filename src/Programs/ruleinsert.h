// ruleinsert rule.file SVorn.file Steps: builds an SVorn network of one evolving
// node per fuzzy rule.
// Its main runs the Shell::Program this answers (usage, report form and body);
// tests run the body in-process with Shell::Run(args, program, out, err).
#ifndef PROGRAMS_RULEINSERT_H
#define PROGRAMS_RULEINSERT_H

#include "Programs/ProgramShell.h"

namespace Programs {

const Shell::Program& Ruleinsert();

}  // namespace Programs

#endif
