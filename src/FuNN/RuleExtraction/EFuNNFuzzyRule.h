// Zadeh-Mamdani fuzzy rules from a trained EFuNN, and an EFuNN from such
// rules.
//
// The extraction makes one rule per rule node: for every input the MF whose
// condition neuron has the strongest weight into the rule node, for every
// output the MF whose action neuron the node drives most strongly (of equal
// weights the lower MF wins):
//
//   if <InputA is Low w1> and <InputB is High w2> then <OutputA is Yes w3>
//
// The antecedent strengths are the weights as they stand; a consequence
// strength above 1.0 is 1.0. The insertion is the inverse: the rule set's MF
// centres become the network's centres and singletons, each rule's strengths
// the weights of its rule node to and from the MFs it names; every other
// weight is 0.0.
#ifndef FUNN_RULEEXTRACTION_EFUNNFUZZYRULE_H
#define FUNN_RULEEXTRACTION_EFUNNFUZZYRULE_H

#include <memory>

#include "FuNN/FuNNLabel.h"
#include "RuleObject/FuzzyRuleSet.h"

class TEFuNN;

class TEFuNNFuzzyRule {
public:
    TEFuNNFuzzyRule() = delete;

    // A rule list "rulemine" of one rule per rule node, in node order, each
    // an "and" node of one proposition per input and one consequence per
    // output, in variable order; with the MF set lists "Inputs" and
    // "Outputs" that TFuNNRule::GetNetMF makes from the network and the
    // labels. A network that is not an EFuNN of the family's shape raises
    // "Invalid Network Type"; labels that do not fit it GetNetMF's "Labels
    // unsuitable for this network".
    static std::unique_ptr<TFuzzyRuleSet> rulemine(TEFuNN& network, const TFuNNLabel& labels);

    // An EFuNN of one rule node per rule, its inputs and outputs shaped by
    // the rule set's MF set lists. The constructor's errors pass on; an MF
    // other than the three triangular shapes raises "Unknown type of MF"
    // ("Bad Parameter"); a rule that is not an operator node over an atom per
    // input with a consequence per output, MF indices in range, or a missing
    // list, set or MF, raises "Bad Rule Set", the message naming the rule
    // ("Rule 1: ...", counted from 1) and the fault. Either way no network is
    // handed out. The rule set is not changed.
    static std::unique_ptr<TEFuNN> RIEFuNN(const TFuzzyRuleSet& rules);
};

#endif
