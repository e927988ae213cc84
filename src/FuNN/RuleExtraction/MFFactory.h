// Evenly spaced triangular MF sets on [0, 1] for the variables a label set
// describes, and label sets named by bare letter codes.
#ifndef FUNN_RULEEXTRACTION_MFFACTORY_H
#define FUNN_RULEEXTRACTION_MFFACTORY_H

#include <memory>
#include <string>

#include "FuNN/FuNNLabel.h"
#include "fuzzy/BasicMFSet.h"

class TMFFactory {
public:
    TMFFactory() = delete;

    // The list "Antecedent": per input a set of type `type` named after the
    // input, its k MFs centred at j / (k - 1): a left shoulder at 0, triangles
    // whose feet lie at the neighbouring centres, a right shoulder at 1;
    // labelled with the input's condition names. An input of fewer than 2 MFs
    // (or a label set without MF counts) raises "Bad Parameter".
    static std::unique_ptr<TMFSetList> MakeInputMFSet(const TFuNNLabel& labels, const std::string& type);
    // The same for the outputs: the list "Consequent", labelled with the
    // action names.
    static std::unique_ptr<TMFSetList> MakeOutputMFSet(const TFuNNLabel& labels, const std::string& type);

    // The untrimmed five-character letter code of n (TFuNNRule::NumToLetter).
    static std::string GetLabel(long n);
    // A label set of the given shape (null counts: no MFs) whose variables
    // and MFs are named by their untrimmed codes: input i is GetLabel(i), and
    // each input's MFs GetLabel(0), GetLabel(1) ... afresh; outputs likewise.
    static std::unique_ptr<TFuNNLabel> MakeLabels(long inputs, const long* inputMF, long outputs, const long* outputMF);
};

#endif
