// shapeset parfile: evenly spaced triangular MF sets for the variables of a
// label file, written to an input and an output MF set file.
// Its main runs the Shell::Program this answers (usage, report form and body);
// tests run the body in-process with Shell::Run(args, program, out, err).
#ifndef PROGRAMS_SHAPESET_H
#define PROGRAMS_SHAPESET_H

#include "Programs/ProgramShell.h"

namespace Programs {

const Shell::Program& Shapeset();

}  // namespace Programs

#endif
