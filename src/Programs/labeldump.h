// labeldump EFuNNFile LabelFile: writes an EFuNN network's default labels to a
// label file.
// Its main runs the Shell::Program this answers (usage, report form and body);
// tests run the body in-process with Shell::Run(args, program, out, err).
#ifndef PROGRAMS_LABELDUMP_H
#define PROGRAMS_LABELDUMP_H

#include "Programs/ProgramShell.h"

namespace Programs {

const Shell::Program& Labeldump();

}  // namespace Programs

#endif
