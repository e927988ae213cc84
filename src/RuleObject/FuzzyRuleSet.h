// A fuzzy rule set: a rule list together with the MF set lists whose
// variables and MFs its propositions point into (antecedents into the input
// list, consequences into the output list). A plain record: whoever holds it
// owns all three parts.
#ifndef RULEOBJECT_FUZZYRULESET_H
#define RULEOBJECT_FUZZYRULESET_H

#include <memory>

#include "RuleObject/Rule.h"
#include "fuzzy/BasicMFSet.h"

struct TFuzzyRuleSet {
    std::unique_ptr<TMFSetList> inputMFs;
    std::unique_ptr<TRuleList> rules;
    std::unique_ptr<TMFSetList> outputMFs;
};

#endif
