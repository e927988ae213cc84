// protopairs NVorn_File Data_File: writes an NVorn network's exemplars, inputs
// and outputs, as a data file.
// Its main runs the Shell::Program this answers (usage, report form and body);
// tests run the body in-process with Shell::Run(args, program, out, err).
#ifndef PROGRAMS_PROTOPAIRS_H
#define PROGRAMS_PROTOPAIRS_H

#include "Programs/ProgramShell.h"

namespace Programs {

const Shell::Program& Protopairs();

}  // namespace Programs

#endif
