// protolist SVorn_File Data_File: writes an SVorn network's input exemplars as
// a data file.
// Its main runs the Shell::Program this answers (usage, report form and body);
// tests run the body in-process with Shell::Run(args, program, out, err).
#ifndef PROGRAMS_PROTOLIST_H
#define PROGRAMS_PROTOLIST_H

#include "Programs/ProgramShell.h"

namespace Programs {

const Shell::Program& Protolist();

}  // namespace Programs

#endif
