/*
 * Builds the tabexport program once as a function-local static and hands back the same object on
 * every call.
 */
#include "Vorn/Tools/ToolPrograms.h"

#include "FileHandler/ArffFiler.h"

namespace ToolPrograms {

const Shell::Program& Tabexport() {
    // Exactly one argument, the parameter file in args[1]. The body exports it and returns 0;
    // failures in Export reach the shell as exceptions.
    static const Shell::Program program{1, Shell::Count::Exactly, TArffFiler::Usage(), Shell::kMessageOnly,
                                        [](const Shell::Args& args, std::ostream&, std::ostream&) {
                                            TArffFiler::Export(args[1]);
                                            return 0;
                                        }};
    return program;
}

}  // namespace ToolPrograms
