// The EFuNN programs as library functions: each answers the Shell::Program
// its main runs (usage, report form and body), so tests can run a body
// in-process with Shell::Run(args, program, out, err).
//   fuzzynew parameter.file         creates a new EFuNN and writes it to a network file
//   labeldump EFuNNFile LabelFile   writes an EFuNN's default labels to a label file
#ifndef VORN_EFUNN_EFUNNPROGRAMS_H
#define VORN_EFUNN_EFUNNPROGRAMS_H

#include "Shell/ProgramShell.h"

namespace EFuNNPrograms {

const Shell::Program& Fuzzynew();
const Shell::Program& Labeldump();

}  // namespace EFuNNPrograms

#endif
