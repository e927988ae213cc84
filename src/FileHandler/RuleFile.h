// Fuzzy rule files: one fuzzy rule set in the bracketed structured-text
// format, with its rules as free text.
//
//   [FormatVersion = 1.0]
//
//   [FuzzyRules]
//   [RuleType = name]
//
//   input MF list block, output MF list block (see FuzzyMFFiler.h)
//   [RuleList]
//
//   if <InputA is A 0.8> and <InputB is C 0.612>
//     then <OutputA is B 1>
//
//   [~RuleList]
//
//   [~FuzzyRules]
//
// A proposition names its variable and MF by name: "<var>", "<var value>",
// "<var not>", "<var not value>", "<var is label>", "<var is label value>",
// "<var is not label>", "<var is not label value>". Names match without
// regard to case, so two variables of one list, or two MFs of one variable,
// may not be named alike without regard to case. A rule without
// consequences is written "then NULL".
//
// The antecedent is read by an operator-precedence parser driven by the
// priority table of GetPriority. Its trees and its errors are part of the
// format that stored files rely on, so the parser keeps its own quirks: "or"
// groups from the left into nodes of two, a run of "and" gives one node, and
// "((" or "))" written together is one token that no rule may contain.
#ifndef FILEHANDLER_RULEFILE_H
#define FILEHANDLER_RULEFILE_H

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FileHandler/FileTools.h"
#include "RuleObject/FuzzyRuleSet.h"

class TRuleFile : public FileTools {
public:
    // Writes the whole file. The MF lists are checked as their writer checks
    // them, and for names alike without regard to case, and every
    // proposition is resolved first: a position outside its list raises the
    // list's or set's own error, anything else "Bad Parameter"; in every case
    // nothing is written.
    void SaveRules(std::ostream& out, const TFuzzyRuleSet& ruleSet);
    // The text of an expression at `depth` (0: the whole antecedent), names
    // resolved in `list`. A null or empty expression, or an operator node
    // without operands, is written "NULL".
    void SaveExpression(int depth, std::ostream& out, const TMFSetList& list, const TRuleExpression* expr);
    // One proposition, names resolved in `list`.
    void SaveAtom(std::ostream& out, const TMFSetList& list, const TRuleAtom& atom);

    // Reads a whole rule file. Every failure is a TException; the content of
    // the rules fails with the message "Bad Rule File", the problem as the
    // category and the operation as the location.
    std::unique_ptr<TFuzzyRuleSet> LoadRules(std::istream& in);
    // The same for an input whose end is known already (see TInputEnd).
    std::unique_ptr<TFuzzyRuleSet> LoadRules(std::istream& in, const TInputEnd& end);
    // Parses one operand from the current `token` (none: one is read first),
    // with `minPriority` the least priority an operator must have to belong
    // to it and `kind` the kind its first token must have. Returns null at the
    // end of the input. Leaves in `token` the token that ended the operand.
    std::unique_ptr<TRuleExpression> LoadExpression(std::optional<std::string>& token, long minPriority, long kind,
                                                    std::istream& in, const TMFSetList& list);
    // Reads one proposition after its "<" and fills all four fields of `atom`.
    void LoadAtom(std::istream& in, const TMFSetList& list, TRuleAtom& atom);

    // A token's row of the priority table (compared without regard to case).
    static void GetPriority(std::string_view token, long& kind, long& nextKind, long& leftPriority,
                            long& rightPriority);

    // The file forms. The writer goes through a temporary file renamed over
    // `fileName` when complete ("Unable to create file ..." / "Unable to
    // write file ..."); the reader fails with "Unable to open file ...".
    void SaveRules(const std::string& fileName, const TFuzzyRuleSet& ruleSet);
    std::unique_ptr<TFuzzyRuleSet> LoadRules(const std::string& fileName);

    // Case-insensitive look-up of variable names and MF labels of one list.
    class NameIndex;

private:
    // The steps of parsing one operand.
    class OperandParser;

    // LoadExpression on names already indexed; `height` receives the number
    // of operator nodes on the longest path down the result.
    std::unique_ptr<TRuleExpression> Parse(std::optional<std::string>& token, long minPriority, long kind,
                                           std::istream& in, const NameIndex& names, long& height);
    void ReadAtom(std::istream& in, const NameIndex& names, TRuleAtom& atom);

    long depth_ = 0;  // nesting of the operand being parsed
};

#endif
