/*
 * Sums squared differences or cross-entropy between desired and actual output vectors, counts the
 * vectors, and turns the sum into one figure on request. Clear resets the sum and count between
 * runs. Accumulate is called once per recalled vector, then CalcErr reads the result.
 * AddPenaltyTerm folds a weight penalty, picked by the keyword of a parameter structure, into the
 * same running sum, so an RMS CalcErr averages and roots the penalty along with the rest.
 */
#include "NeuralNets/ErrorObj.h"

#include <cmath>

#include "KQmessage/KQstructure.h"
#include "Portable/Portable.h"

namespace {

// A tag's real, or the default when the tag is absent.
double TagReal(const TKQstructure& params, const char* tag, double fallback) {
    // DerefNull gives null for a missing tag, which selects the fallback; a present tag's keyword
    // text is parsed as the value.
    const TKQstructure* value = params.DerefNull(tag);
    return value ? str2doubleThrow(value->GetKeyword().c_str()) : fallback;
}

}  // namespace

TErrorObj::TErrorObj(long n) : outputs(n) {}

TErrorObj::~TErrorObj() = default;

void TErrorObj::Clear() {
    vectors = 0;
    error = 0.0;
}

void TErrorObj::AddPenaltyTerm(long n, const double* weights, const TKQstructure* params, long) {
    // The scale is fixed at 1.0 here; other callers of InternalCalcPenaltyTerm can weight each
    // term.
    error += InternalCalcPenaltyTerm(n, weights, params, 1.0);
}

double TErrorObj::InternalCalcPenaltyTerm(long n, const double* w, const TKQstructure* params, double scale) const {
    if (!params || Portable::EqualNoCase(params->GetKeyword(), "NONE")) return 0.0;
    if (Portable::EqualNoCase(params->GetKeyword(), "QUADPENALTY")) {
        double epsilon1 = TagReal(*params, "EPSILON1", 0.0);
        double epsilon2 = TagReal(*params, "EPSILON2", 0.0);
        double beta = TagReal(*params, "BETA", 1.0);
        double sum = 0.0;
        for (long i = 0; i < n; ++i) {
            double w2 = w[i] * w[i];
            // Example: EPSILON1 1, BETA 1, EPSILON2 0 and w 1 give 1·1·1/(1+1) = 0.5. The first
            // part levels off at epsilon1 for large weights, while the epsilon2 part keeps
            // growing.
            sum += scale * (epsilon1 * beta * w2 / (beta * w2 + 1) + epsilon2 * w2);
        }
        return sum;
    }
    if (Portable::EqualNoCase(params->GetKeyword(), "LWF")) {
        double sum = 0.0;
        for (long i = 0; i < n; ++i) sum += std::fabs(w[i]);
        // Example: weights {1, -2}, LEARNINGRATE 0.1 and FORGETTINGRATE 0.5 give 3 × 0.1 × 0.5 =
        // 0.15. The scale argument is not applied on this path.
        double learningRate = str2doubleThrow(params->DerefThrow("LEARNINGRATE").GetKeyword().c_str());
        double forgettingRate = str2doubleThrow(params->DerefThrow("FORGETTINGRATE").GetKeyword().c_str());
        return sum * learningRate * forgettingRate;
    }
    throw TException("Unknown penalty term", "Bad Parameter", "TErrorObj::InternalCalcPenaltyTerm");
}

TErrorRMSObj::TErrorRMSObj(long n) : TErrorObj(n) {}

void TErrorRMSObj::Accumulate(const double* d, const double* a) {
    for (long i = 0; i < outputs; ++i) error += (d[i] - a[i]) * (d[i] - a[i]);
    ++vectors;
}

double TErrorRMSObj::CalcErr() const {
    // Example: 2 outputs, 2 vectors and a summed square of 8 give sqrt(8 / 2 / 2) ≈ 1.414.
    return std::sqrt(error / static_cast<double>(outputs) / static_cast<double>(vectors));
}

TErrorCrossEntropyObj::TErrorCrossEntropyObj(long n) : TErrorObj(n) {}

void TErrorCrossEntropyObj::Accumulate(const double* d, const double* a) {
    for (long i = 0; i < outputs; ++i) {
        // log(1 - 1) would be infinite: a certain wrong answer costs a fixed
        // large amount instead.
        if (a[i] == 1.0)
            error += d[i] == 1.0 ? 0.0 : 1000000.0;
        else
            error += -d[i] * std::log(a[i]) - (1 - d[i]) * std::log(1 - a[i]);
    }
    ++vectors;
}

double TErrorCrossEntropyObj::CalcErr() const { return error; }
