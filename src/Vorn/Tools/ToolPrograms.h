// The data tools as library functions: each answers the Shell::Program that
// its main runs (see Shell/ProgramShell.h).
#ifndef VORN_TOOLS_TOOLPROGRAMS_H
#define VORN_TOOLS_TOOLPROGRAMS_H

#include "Shell/ProgramShell.h"

namespace ToolPrograms {

// tabexport parameter.file: a data file to an ARFF file.
const Shell::Program& Tabexport();

}  // namespace ToolPrograms

#endif
