// One-pass training of NVorn networks: the example's categories are copied
// in as they are, and an adapted winner takes over a share of the example's
// categories where its exemplar differs, rather than moving towards them.
#ifndef VORN_NVORN_NVORNTRAIN_H
#define VORN_NVORN_NVORNTRAIN_H

#include "Vorn/NVorn/NVorn.h"
#include "Vorn/VornTrain.h"

class TNVornTrain : public TVornTrain {
public:
    // Input layer 1, output layer 3.
    explicit TNVornTrain(TNVorn* network);

    void GetDesiredIn(const double* in) override;
    void GetDesiredOut(const double* out) override;
    // Of the inputs where the winner's exemplar differs from the example (an
    // undefined value always differs), the first ceil("LearningRateOne" x
    // their number) in input order take the example's category; a rate
    // above 1 takes all of them, one below 0 (or undefined) none.
    void ModifyIncomingWeights(long winner, TKQstructure* Params) override;
    void ModifyWeightsAdditional(long, TKQstructure*) override {}
    void AddNodeAdditional(long, const double*, const double*) override {}
    void AggregateNodesAdditional(long, const long*, long) override {}
};

#endif
