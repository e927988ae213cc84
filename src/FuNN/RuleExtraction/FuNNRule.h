// The operations that join a fuzzy network to its labels and MF sets. For
// now the two that make default names; those that read a network's fuzzy
// layers join them when the fuzzy layers are in the library.
#ifndef FUNN_RULEEXTRACTION_FUNNRULE_H
#define FUNN_RULEEXTRACTION_FUNNRULE_H

#include <memory>
#include <string>

#include "FuNN/FuNNLabel.h"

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
};

#endif
