// fuzzynew parameter.file: creates a new EFuNN network and writes it to a
// network file.
// Its main runs the Shell::Program this answers (usage, report form and body);
// tests run the body in-process with Shell::Run(args, program, out, err).
#ifndef PROGRAMS_FUZZYNEW_H
#define PROGRAMS_FUZZYNEW_H

#include "Programs/ProgramShell.h"

namespace Programs {

const Shell::Program& Fuzzynew();

}  // namespace Programs

#endif
