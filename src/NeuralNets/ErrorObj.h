// Error accumulators: sum the error between desired and actual output
// vectors over a run of recalls and report one figure, optionally with a
// penalty term computed from a weight vector.
#ifndef NEURALNETS_ERROROBJ_H
#define NEURALNETS_ERROROBJ_H

class TKQstructure;

class TErrorObj {
public:
    explicit TErrorObj(long outputs);
    virtual ~TErrorObj();

    // Forgets every vector accumulated so far.
    virtual void Clear();
    // Both vectors hold the number of outputs given at construction.
    virtual void Accumulate(const double* desired, const double* actual) = 0;
    virtual double CalcErr() const = 0;
    // Adds the penalty of the first n weights chosen by params (see
    // InternalCalcPenaltyTerm) to the accumulated error; the last argument
    // is not used. A failing penalty leaves the accumulated error as it was.
    virtual void AddPenaltyTerm(long n, const double* weights, const TKQstructure* params, long);

    // By the keyword of params, without regard to case: none or "NONE" 0;
    // "QUADPENALTY" with tags EPSILON1 (0), EPSILON2 (0), BETA (1);
    // "LWF" with tags LEARNINGRATE and FORGETTINGRATE (both required).
    // Another keyword raises "Unknown penalty term" (Bad Parameter).
    double InternalCalcPenaltyTerm(long n, const double* weights, const TKQstructure* params, double scale) const;

protected:
    long outputs;
    long vectors = 0;
    double error = 0.0;
};

// Root-mean-square error over all outputs of all vectors.
class TErrorRMSObj : public TErrorObj {
public:
    explicit TErrorRMSObj(long outputs);
    void Accumulate(const double* desired, const double* actual) override;
    double CalcErr() const override;
};

// Summed cross-entropy, neither averaged nor rooted.
class TErrorCrossEntropyObj : public TErrorObj {
public:
    explicit TErrorCrossEntropyObj(long outputs);
    void Accumulate(const double* desired, const double* actual) override;
    double CalcErr() const override;
};

#endif
