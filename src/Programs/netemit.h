// netemit SVornFile Classname [CPP,CS,PY,JV,PHP]: writes a class that recalls
// an SVorn network, in the current folder.
// Its main runs the Shell::Program this answers (usage, report form and body);
// tests run the body in-process with Shell::Run(args, program, out, err).
#ifndef PROGRAMS_NETEMIT_H
#define PROGRAMS_NETEMIT_H

#include "Programs/ProgramShell.h"

namespace Programs {

const Shell::Program& Netemit();

}  // namespace Programs

#endif
