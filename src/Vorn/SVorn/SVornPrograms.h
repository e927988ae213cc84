// The SVorn programs as library functions: each answers the Shell::Program
// its main runs (usage, report form and body), so tests can run a body
// in-process with Shell::Run(args, program, out, err).
//   simplenew parameter.file                        creates an SVorn with random weights
//   protolist SVorn_File Data_File                  writes its exemplars as a data file
//   netemit SVornFile Classname [CPP,CS,PY,JV,PHP]  writes a class that recalls it, in
//                                                   the current folder
#ifndef VORN_SVORN_SVORNPROGRAMS_H
#define VORN_SVORN_SVORNPROGRAMS_H

#include "Shell/ProgramShell.h"

namespace SVornPrograms {

const Shell::Program& Simplenew();
const Shell::Program& Protolist();
const Shell::Program& Netemit();

}  // namespace SVornPrograms

#endif
