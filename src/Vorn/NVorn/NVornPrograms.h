// The NVorn programs as library functions: each answers the Shell::Program
// its main runs (usage, report form and body), so tests can run a body
// in-process with Shell::Run(args, program, out, err).
//   netlearn  parameter.file        trains a network in one pass over a data file
//   netquery  parameter.file        recalls a network over a data file
//   protopairs NVorn_File Data_File writes a network's exemplars as a data file
#ifndef VORN_NVORN_NVORNPROGRAMS_H
#define VORN_NVORN_NVORNPROGRAMS_H

#include "Shell/ProgramShell.h"

namespace NVornPrograms {

const Shell::Program& Netlearn();
const Shell::Program& Netquery();
const Shell::Program& Protopairs();

}  // namespace NVornPrograms

#endif
