#include "Vorn/NVorn/NVornTrain.h"

#include <algorithm>
#include <cmath>

#include "KQmessage/KQstructure.h"

TNVornTrain::TNVornTrain(TNVorn* network) : TVornTrain(network, 1, 3) {}

void TNVornTrain::GetDesiredIn(const double* in) { std::copy(in, in + NumIn, DesiredIn.begin()); }

void TNVornTrain::GetDesiredOut(const double* out) { std::copy(out, out + NumOut, DesiredOut.begin()); }

void TNVornTrain::ModifyIncomingWeights(long winner, TKQstructure* Params) {
    // Mismatches are taken in input order: ranking them by a constant key
    // keeps that order, so no ranking pass is needed.
    long mismatches = 0;
    for (long i = 0; i < NumIn; ++i) {
        if (!(InWeight(i, winner) == DesiredIn[static_cast<std::size_t>(i)])) ++mismatches;
    }
    const double rate = Params->DerefDoubleThrow("LearningRateOne");
    const double wanted = std::ceil(rate * static_cast<double>(mismatches));
    long take = 0;
    if (wanted >= static_cast<double>(mismatches)) {
        take = mismatches;
    } else if (wanted > 0.0) {
        take = static_cast<long>(wanted);
    }
    for (long i = 0; i < NumIn && take > 0; ++i) {
        double& w = InWeight(i, winner);
        const double x = DesiredIn[static_cast<std::size_t>(i)];
        if (!(w == x)) {
            w = x;
            --take;
        }
    }
}
