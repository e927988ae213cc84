// Hints that tell the compiler how to lay code out, never what it computes:
// GCC's and Clang's forms where the compiler has them, nothing (or the
// plain equivalent) elsewhere.
#ifndef PORTABLE_COMPILER_H
#define PORTABLE_COMPILER_H

#include <cstdlib>

#if defined(__GNUC__) || defined(__clang__)
// Inlined at every call, also where the compiler would judge it too large.
#define PORTABLE_ALWAYS_INLINE [[gnu::always_inline]] inline
// Never inlined: keeps a rare path out of its callers' loops.
#define PORTABLE_NOINLINE [[gnu::noinline]]
#else
#define PORTABLE_ALWAYS_INLINE inline
#define PORTABLE_NOINLINE
#endif

namespace Portable {

// Marks a place control never reaches, so that the compiler may drop the
// test that leads to it.
[[noreturn]] inline void Unreachable() {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_unreachable();
#else
    std::abort();
#endif
}

}  // namespace Portable

#endif
