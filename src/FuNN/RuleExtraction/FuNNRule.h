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
class TFuNN;
class TKQstructure;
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
    static void GetNetMF(const TBasicNetwork& network, const TFuNNLabel& labels, std::unique_ptr<TMFSetList>& inputs,
                         std::unique_ptr<TMFSetList>& outputs);

    // A set of the given type and name over [0, 1] with one MF per position
    // (at least two, in the order given): a left shoulder at the first
    // reaching to the second, triangles with their feet at the neighbouring
    // positions, a right shoulder at the last reaching back to the one before;
    // MF j is labelled labels[j] (as many labels as positions).
    static std::unique_ptr<TBasicMFSet> MakeTriangleSet(std::optional<std::string> type,
                                                        std::optional<std::string> name,
                                                        const std::vector<double>& positions,
                                                        const std::vector<std::optional<std::string>>& labels);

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
