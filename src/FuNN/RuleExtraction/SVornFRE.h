// Centroid rule insertion: fuzzy rules into an SVorn network and back.
//
// Insertion makes one evolving node per rule. Each proposition is
// defuzzified by the centroid of its MF, sampled over the range of its
// variable's set; the antecedent's centroids become the node's incoming
// weights W(i, r) (layer 1 -> 2), the consequences' its outgoing weights
// V(r, k) (layer 2 -> 3). Extraction maps each node back to the best MF of
// every weight.
#ifndef FUNN_RULEEXTRACTION_SVORNFRE_H
#define FUNN_RULEEXTRACTION_SVORNFRE_H

#include <memory>

#include "RuleObject/FuzzyRuleSet.h"

class TBasicMF;
class TSVorn;

class TSVornFRE {
public:
    TSVornFRE() = delete;

    // The centroid of `mf` scaled by `value`, sampled at lower, lower + step,
    // ... (positions accumulated, step = (upper - lower) / steps) up to
    // upper. Sampling also stops when a step no longer moves the position,
    // so equal bounds or 0 steps give the one sample at lower. A range whose
    // width is no double (-1e308 to 1e308) is stepped at half its size, in
    // the same places. Where a product of x and weighted degree falls below
    // the normal range, or the sum of them overflows, the products are
    // summed at a power-of-2 scale the largest of them sets; the positions
    // and the degrees never change. Not a number when upper is below lower, every sampled
    // degree is 0, a sampled degree is not a number, the weighted degrees'
    // sum overflows, or the roundings of degrees or weighted degrees below
    // the normal range may move the centroid by more than 2^-53 of the sum
    // of |x| times weighted degree over their sum (the centroid itself where
    // the positions have one sign): more than its own rounding (the value
    // would no longer cancel out). Negative steps raise "Bad Parameter".
    static double DefuzzifyMF(const TBasicMF* mf, double value, double lower, double upper, long steps);

    // A new network of one evolving node per rule, in order. A rule must be
    // one "and" of one proposition per input, each naming the input of its
    // position (the first input first) and an MF of it without "not", and
    // one consequence per output in the same way, as rulemine writes them; a
    // bare atom counts as an "and" of that atom. Every rule's shape is
    // checked before any centroid is taken. Refused, with nothing handed out:
    //   any other rule, or a proposition without a centroid (its MF is 0 at
    //   every sample or has no degree at one, its value is 0, or the value
    //   or the MF's degrees are so large or small that the weighted degrees'
    //   sum overflows or their roundings below the normal range could change
    //   the centroid): "Bad Rule Set", the message naming the rule (counted
    //   from 1) and the quantity at fault;
    //   an MF slot or set slot a rule reaches that is empty: "Bad MF
    //   Number", "Invalid MF set number";
    //   negative steps: "Bad Parameter".
    static std::unique_ptr<TSVorn> Insert(const TFuzzyRuleSet& rules, long steps);

    // A rule set "SVornFRE" of one rule per evolving node: an "and" of one
    // atom per input and one consequence per output, each naming the first
    // MF of largest degree at the weight, its degree as the value. The rule
    // set holds copies of both lists. A list with fewer sets than the
    // network's side raises "Invalid MF set number"; an empty set slot the
    // same, a set without MFs "Bad MF Number".
    static std::unique_ptr<TFuzzyRuleSet> Extract(TSVorn& network, const TMFSetList& inputs, const TMFSetList& outputs);
};

#endif
