// The operations that join a fuzzy network to its labels and MF sets. For
// now the two that make default names; those that read a network's fuzzy
// layers join them when the fuzzy layers are in the library.
#ifndef FUNN_RULEEXTRACTION_FUNNRULE_H
#define FUNN_RULEEXTRACTION_FUNNRULE_H

#include <memory>
#include <string>
#include <vector>

#include "FuNN/FuNNLabel.h"

class TBasicNetwork;
class TFuNN;
class TKQstructure;
class TMFSetList;
class TRuleList;
struct TFuzzyRuleSet;

// A neuron as a proposition names it: the position of its variable and the
// position of its MF within that variable; mf is -1 for a variable without
// MFs.
struct TNodePair {
    long variable;
    long mf;
};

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

    // The REFuNN family: rules read from the weights of a six-layer fuzzy
    // network (1 input, 2 condition, 3 rule, 4 action, 5 output) and a FuNN
    // built from rules. Every extractor returns a new rule list made with no
    // slots; atoms keep the weight they came from as their value. The
    // extractors write trace lines to standard output.

    // The driver. Settings (may be null, consumed): "threshold" sets the out
    // threshold and, unless "thresholdin" is given, the in threshold;
    // "thresholdout" the out threshold; "method" one of "REFuNN" (default),
    // "NodeLocation", "Kestrel2". Labels may be null (default names are
    // made). `ruleSet` receives a new rule set as soon as the settings are
    // read, so it is the caller's even when a later step fails: the MF set
    // lists of the network, then the rules. An unknown method is written to
    // standard output and leaves the rule set without rules.
    static void ExtractFuzzyRules(TBasicNetwork& network, std::unique_ptr<TFuzzyRuleSet>& ruleSet,
                                  std::unique_ptr<TKQstructure> settings, const TFuNNLabel* labels);
    // Only for a "FuNN". Per rule neuron: an "and" of, per input, its
    // strongest condition above 0 and `in`; every action above `out` as a
    // consequence; a rule when both exist. List "REFuNN".
    static std::unique_ptr<TRuleList> REFuNN(TBasicNetwork& network, double in, double out);
    // Per rule neuron: an "or" of every source neuron whose weight lies
    // beyond +-`in` (negated when negative, value the magnitude), every
    // target neuron beyond +-`out` as a consequence. The source is the
    // condition layer when there is one, else the input layer. List "RENet".
    static std::unique_ptr<TRuleList> ExtractNodeLocation(TBasicNetwork& network, double in, double out);
    // One rule per condition and action whose summed products of weights
    // through the rule layer exceed `threshold` (each sum is written out).
    // List "REFuNN".
    static std::unique_ptr<TRuleList> ExtractKestrel2(TBasicNetwork& network, double threshold);
    // The node pairs of the condition layer (written out, one "variable mf"
    // line each) or, without one, (i, -1) per input neuron.
    static std::vector<TNodePair> GetInputNodes(TBasicNetwork& network);
    // The node pairs of the action layer below a defuzzifying output layer
    // (written out the same way) or (i, -1) per output neuron.
    static std::vector<TNodePair> GetOutputNodes(TBasicNetwork& network);
    // A FuNN shaped by the rule set's MF set lists, one rule neuron per rule,
    // initialised with random weights in [min, max], then each rule's
    // antecedent atoms written as condition-to-rule weights and its
    // consequences as rule-to-action weights. An antecedent deeper than one
    // operator node raises "Antecedent too deep".
    static std::unique_ptr<TFuNN> InsertRENet(const TFuzzyRuleSet& ruleSet, double min, double max);
    // Writes the centres of the input and output MF sets into the network's
    // condition centres and output singletons; the sets must have the
    // network's MF counts and the shoulder, triangle..., shoulder shapes.
    static void SetNetMF(TBasicNetwork& network, const TMFSetList* inputs, const TMFSetList* outputs);
};

#endif
