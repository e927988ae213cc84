// Small measures that networks of every family take of their activations
// and weights, kept in one place so that ties, NaN and zero denominators are
// treated alike wherever they are taken.
#ifndef NEURALNETS_MEASURES_H
#define NEURALNETS_MEASURES_H

#include <algorithm>

namespace Measures {

// The position of the first strictly greatest of values[0 .. n-1], 0 when
// n is 0: ties go to the lower position, and as no comparison with a NaN
// holds, a NaN neither wins nor is passed over once it leads.
inline long FirstGreatest(const double* values, long n) {
    if (n <= 0) return 0;
    return static_cast<long>(std::max_element(values, values + n) - values);
}

// numerator / denominator for a distance made of two sums. A zero
// denominator leaves no ratio, so each caller says what it means: `bothZero`
// when the numerator is 0 as well, `denominatorZero` otherwise.
inline double RatioOfSums(double numerator, double denominator, double bothZero, double denominatorZero) {
    if (denominator != 0.0) return numerator / denominator;
    return numerator == 0.0 ? bothZero : denominatorZero;
}

}  // namespace Measures

#endif
