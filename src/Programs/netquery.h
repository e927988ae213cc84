// netquery parameter.file: recalls an NVorn network over every row of a data
// file and writes the recalled outputs as a data file.
// Its main runs the Shell::Program this answers (usage, report form and body);
// tests run the body in-process with Shell::Run(args, program, out, err).
#ifndef PROGRAMS_NETQUERY_H
#define PROGRAMS_NETQUERY_H

#include "Programs/ProgramShell.h"

namespace Programs {

const Shell::Program& Netquery();

}  // namespace Programs

#endif
