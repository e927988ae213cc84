// tabexport parameter.file: a data file to an ARFF file.
// Its main runs the Shell::Program this answers (usage, report form and body);
// tests run the body in-process with Shell::Run(args, program, out, err).
#ifndef PROGRAMS_TABEXPORT_H
#define PROGRAMS_TABEXPORT_H

#include "Programs/ProgramShell.h"

namespace Programs {

const Shell::Program& Tabexport();

}  // namespace Programs

#endif
