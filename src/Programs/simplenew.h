// simplenew parameter.file: creates an SVorn network with random weights and
// writes it to a network file.
// Its main runs the Shell::Program this answers (usage, report form and body);
// tests run the body in-process with Shell::Run(args, program, out, err).
#ifndef PROGRAMS_SIMPLENEW_H
#define PROGRAMS_SIMPLENEW_H

#include "Programs/ProgramShell.h"

namespace Programs {

const Shell::Program& Simplenew();

}  // namespace Programs

#endif
