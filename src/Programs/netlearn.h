// netlearn parameter.file: trains an NVorn network in one pass over a data file,
// as its parameter file directs; writes the training log and the trained network.
// Its main runs the Shell::Program this answers (usage, report form and body);
// tests run the body in-process with Shell::Run(args, program, out, err).
#ifndef PROGRAMS_NETLEARN_H
#define PROGRAMS_NETLEARN_H

#include "Programs/ProgramShell.h"

namespace Programs {

const Shell::Program& Netlearn();

}  // namespace Programs

#endif
