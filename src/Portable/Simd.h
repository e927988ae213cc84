// Two doubles handled as one: the compiler's vector types where it has them
// (GCC and Clang), plain pairs elsewhere. Both give the same results; the
// plain form is always compiled, so it stays tested on every compiler.
// A CountPair starts at zero as `CountPair counts{}`.
#ifndef PORTABLE_SIMD_H
#define PORTABLE_SIMD_H

#include <cstring>

namespace Portable {
namespace Simd {

namespace Plain {

struct DoublePair {
    double lane[2];
};
struct CountPair {
    long long lane[2];
};

inline DoublePair LoadPair(const double* p) { return DoublePair{{p[0], p[1]}}; }
// Adds 1 to each lane where a equals b (exact ==: a NaN equals nothing).
inline void CountEqual(CountPair& counts, DoublePair a, DoublePair b) {
    counts.lane[0] += a.lane[0] == b.lane[0];
    counts.lane[1] += a.lane[1] == b.lane[1];
}
inline long SumLanes(CountPair counts) { return static_cast<long>(counts.lane[0] + counts.lane[1]); }

}  // namespace Plain

#if defined(__GNUC__) || defined(__clang__)

namespace Vector {

using DoublePair = double __attribute__((vector_size(16)));
using CountPair = long long __attribute__((vector_size(16)));

inline DoublePair LoadPair(const double* p) {
    DoublePair v;
    std::memcpy(&v, p, sizeof v);  // no alignment asked of p
    return v;
}
// A lane that compares equal is -1 (all bits set), so subtracting counts it.
inline void CountEqual(CountPair& counts, DoublePair a, DoublePair b) { counts -= a == b; }
inline long SumLanes(CountPair counts) { return static_cast<long>(counts[0] + counts[1]); }

}  // namespace Vector

using Vector::CountEqual;
using Vector::CountPair;
using Vector::DoublePair;
using Vector::LoadPair;
using Vector::SumLanes;

#else

using Plain::CountEqual;
using Plain::CountPair;
using Plain::DoublePair;
using Plain::LoadPair;
using Plain::SumLanes;

#endif

}  // namespace Simd
}  // namespace Portable

#endif
