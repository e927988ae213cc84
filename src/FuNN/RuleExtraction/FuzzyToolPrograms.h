// The fuzzy membership-function tools as library functions: each answers the
// Shell::Program that its main runs (see Shell/ProgramShell.h).
#ifndef FUNN_RULEEXTRACTION_FUZZYTOOLPROGRAMS_H
#define FUNN_RULEEXTRACTION_FUZZYTOOLPROGRAMS_H

#include "Shell/ProgramShell.h"

namespace FuzzyToolPrograms {

// shapeset parfile: evenly spaced triangular MF sets for the variables of a
// label file, written to an input and an output MF set file.
const Shell::Program& Shapeset();

}  // namespace FuzzyToolPrograms

#endif
