#include "fuzzy/BasicMF.h"

#include <cmath>
#include <limits>

// Each test below is made in its order and the first that holds decides; the
// order fixes what a NaN value or an equal centre and bound give.

namespace {

// (a - b) / (c - d): how far along a ramp a value lies. An MF wider than the
// largest double (from -1e308 to 1e308) would make a difference infinite and
// the degree 1, 0 or not a number; halves, whose differences stay finite,
// give the same quotient.
double Along(double a, double b, double c, double d) {
    const double span = c - d;
    const double part = a - b;
    if (std::isfinite(part) && std::isfinite(span)) return part / span;
    return (a * 0.5 - b * 0.5) / (c * 0.5 - d * 0.5);
}

// The degree on a ramp falling from 1 at `c` to 0 at `r`, for c < x <= r,
// and on one rising from 0 at `l` to 1 at `c`, for l <= x < c: 1 less how
// far along it x lies. Where the quotient rounds to 1 with x short of the
// ramp's end, that subtraction leaves 0; the distance to the end gives the
// degree there.
double Falling(double x, double c, double r) {
    const double degree = 1.0 - Along(x, c, r, c);
    return degree == 0.0 && x < r ? Along(r, x, r, c) : degree;
}

double Rising(double x, double l, double c) {
    const double degree = 1.0 - Along(c, x, c, l);
    return degree == 0.0 && x > l ? Along(x, l, c, l) : degree;
}

}  // namespace

double TTriangularMF::Activate(double x) const {
    const double l = LeftBound(), c = centre_, r = RightBound();
    if (x < l) return 0.0;
    if (x > r) return 0.0;
    if (x == c) return 1.0;
    if (x > c) return Falling(x, c, r);
    if (x < c) return Rising(x, l, c);
    return 0.0;  // NaN
}

std::unique_ptr<TBasicMF> TTriangularMF::Clone() const {
    return std::make_unique<TTriangularMF>(Label(), LeftBound(), centre_, RightBound());
}

double TLShoulderTriangularMF::Activate(double x) const {
    const double c = Centre(), r = rightBound_;
    if (x > r) return 0.0;
    if (x <= c) return 1.0;
    return Falling(x, c, r);
}

std::unique_ptr<TBasicMF> TLShoulderTriangularMF::Clone() const {
    return std::make_unique<TLShoulderTriangularMF>(Label(), Centre(), rightBound_);
}

double TRShoulderTriangularMF::Activate(double x) const {
    const double l = leftBound_, c = Centre();
    if (x < l) return 0.0;
    if (x >= c) return 1.0;
    return Rising(x, l, c);
}

std::unique_ptr<TBasicMF> TRShoulderTriangularMF::Clone() const {
    return std::make_unique<TRShoulderTriangularMF>(Label(), leftBound_, Centre());
}

double TRectangularMF::Activate(double x) const {
    if (x < LeftBound() || x > RightBound()) return 0.0;
    return 1.0;
}

std::unique_ptr<TBasicMF> TRectangularMF::Clone() const {
    return std::make_unique<TRectangularMF>(Label(), LeftBound(), RightBound());
}

double TSingletonMF::Activate(double x) const { return x == Centre() ? 1.0 : 0.0; }

std::unique_ptr<TBasicMF> TSingletonMF::Clone() const { return std::make_unique<TSingletonMF>(Label(), Centre()); }

double TGaussianMF::Activate(double x) const {
    const double d = x - Centre();
    const double square = d * d;
    const double spread = 2.0 * width_ * width_;
    // The formula where its square and spread are normal numbers.
    if ((std::isnormal(square) || d == 0.0) && std::isnormal(spread)) return std::exp(-square / spread);
    // A square or spread that overflows, or that is rounded below the normal
    // doubles or to 0 (a width below about 1e-154), would give the wrong
    // degree; the distance in widths gives the right one at any scale. A
    // width of 0 gives what the formula does: 0 away from the centre, not
    // a number at it.
    const double z = Along(x, Centre(), width_, 0.0);
    return std::exp(-0.5 * z * z);
}

std::unique_ptr<TBasicMF> TGaussianMF::Clone() const {
    return std::make_unique<TGaussianMF>(Label(), Centre(), width_);
}

double TSMF::Activate(double x) const {
    const double l = LeftBound(), c = centre_, r = RightBound();
    if (x <= l) return 0.0;
    if (x <= c) {
        const double t = Along(x, l, r, l);
        return 2.0 * t * t;
    }
    if (x <= r) {
        const double t = Along(x, r, r, l);
        return 1.0 - 2.0 * t * t;
    }
    if (x > r) return 1.0;
    return std::numeric_limits<double>::quiet_NaN();
}

std::unique_ptr<TBasicMF> TSMF::Clone() const {
    return std::make_unique<TSMF>(Label(), LeftBound(), centre_, RightBound());
}

double TZMF::Activate(double x) const {
    const double degree = 1.0 - TSMF::Activate(x);
    // Short of the right bound the S-function may round to 1, leaving 0;
    // the Z's tail there is the square that S takes from 1.
    if (degree == 0.0 && x > Centre() && x < RightBound()) {
        const double t = Along(x, RightBound(), RightBound(), LeftBound());
        return 2.0 * t * t;
    }
    return degree;
}

std::unique_ptr<TBasicMF> TZMF::Clone() const {
    return std::make_unique<TZMF>(Label(), LeftBound(), Centre(), RightBound());
}
