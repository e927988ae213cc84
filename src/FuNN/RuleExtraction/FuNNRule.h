// The operations that join a fuzzy network (FuNN or EFuNN) to its labels and
// MF sets: the letter codes of default names, the default label set of a
// network, and the MF set lists that a network's centres and singletons
// describe.
//
// A network's fuzzy shape is read from its layers' type keywords: layer 2 a
// "FuzzyCondition" layer makes the inputs (layer 1) fuzzy and puts the
// candidate action layer at 4, else at 3; a network of exactly (candidate +
// 2) layers whose last is a "Defuzzify" layer has fuzzy outputs there, with
// the candidate as its action layer; otherwise the candidate holds plain
// outputs. A fuzzy layer whose MF structure does not fit the network, a fuzzy
// variable of fewer than 2 MFs, or a layer the shape needs that is missing is
// refused ("Invalid Network Type").
#ifndef FUNN_RULEEXTRACTION_FUNNRULE_H
#define FUNN_RULEEXTRACTION_FUNNRULE_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FuNN/FuNNLabel.h"
#include "fuzzy/BasicMFSet.h"

class TBasicNetwork;

class TFuNNRule {
public:
    TFuNNRule() = delete;

    // The five-character letter code of n modulo 26^5: its base-26 digits,
    // A for 0 to Z for 25, most significant first, with up to four leading
    // A's blanked (0 gives "    A", 26 "   BA"). A negative n raises
    // "Bad Parameter".
    static std::string NumToLetter(long n);

    // A label set of the given shape (as TFuNNLabel's constructor takes it)
    // with default names: input i is "Input" and the trimmed code of i, each
    // input's MFs are named A, B, C ... afresh; the same with "Output" for
    // the outputs and their MFs.
    static std::unique_ptr<TFuNNLabel> GenerateNames(long inputs, const long* inputMF, long outputs,
                                                     const long* outputMF);
    // The default label set of a network's fuzzy shape; plain variables get
    // no MF counts.
    static std::unique_ptr<TFuNNLabel> GenerateNames(const TBasicNetwork& network);

    // Resets both lists, checks the label set against the network ("Labels
    // unsuitable for this network", "Bad Format", at
    // "TFuNNRule::GetNetMF-inputs", "-outputs", "-condition" or "-action"),
    // then makes the list "Inputs" and the list "Outputs": for a fuzzy
    // variable a "Triangular" set over [0, 1] of shouldered triangles on the
    // network's centres (singletons for outputs), for a plain one a "Single"
    // set without MFs; sets and MFs named from the label set. Each list is
    // handed out as soon as it is made, so after a failure the caller holds
    // what was made.
    static void GetNetMF(const TBasicNetwork& network, const TFuNNLabel& labels,
                         std::unique_ptr<TMFSetList>& inputs, std::unique_ptr<TMFSetList>& outputs);

    // A set of the given type and name over [0, 1] with one MF per position
    // (at least two, in the order given): a left shoulder at the first
    // reaching to the second, triangles with their feet at the neighbouring
    // positions, a right shoulder at the last reaching back to the one before;
    // MF j is labelled labels[j] (as many labels as positions).
    static std::unique_ptr<TBasicMFSet> MakeTriangleSet(std::optional<std::string> type,
                                                        std::optional<std::string> name,
                                                        const std::vector<double>& positions,
                                                        const std::vector<std::optional<std::string>>& labels);
};

#endif
