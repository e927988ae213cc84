#include "FileHandler/RuleFile.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FileHandler/FuzzyMFFiler.h"
#include "FileHandler/OutputFile.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "Portable/Portable.h"

namespace {

using Portable::EqualNoCase;

constexpr const char* kLoadRules = "TRuleFile::LoadRules";
constexpr const char* kLoadExpression = "TRuleFile::LoadExpression";
constexpr const char* kLoadAtom = "TRuleFile::LoadAtom";
constexpr const char* kSaveAtom = "TRuleFile::SaveAtom";

// Antecedents nest no deeper than this, in the parser's recursion and in the
// tree it builds, so that no file can exhaust the stack of the reader or of
// whoever walks the tree afterwards.
constexpr long kMaxNesting = 1000;

[[noreturn]] void BadRuleFile(const char* category, const char* location) {
    throw TException("Bad Rule File", category, location);
}

[[noreturn]] void IllFormed(char code) {
    std::string location(kLoadExpression);
    location += '(';
    location += code;
    location += ')';
    throw TException("Bad Rule File", "Ill formed expression", location);
}

// A token's row of the priority table.
struct Priority {
    long kind = 0;
    long next = 0;
    long left = 0;
    long right = 0;
};

Priority PriorityOf(std::string_view token) {
    Priority p;
    TRuleFile::GetPriority(token, p.kind, p.next, p.left, p.right);
    return p;
}

// A number is what the strict scanner reads from the token's start. A number
// beyond the range of a double is one all the same, and fails with the
// conversion's own error.
bool IsNumber(std::istream& in, std::string_view token, double& value) {
    const Portable::ScanStatus status = Portable::ScanDouble(token, value);
    if (status == Portable::ScanStatus::OutOfRange) FileTools::str2double(in, token);
    return status == Portable::ScanStatus::Ok;
}

void AppendLower(std::string& key, std::string_view text) {
    key.clear();
    for (char c : text) key.push_back(Portable::ToLowerAscii(c));
}

// ---- writing ------------------------------------------------------------

// A name that a proposition can carry: it must read back as one word.
// `what` describes the named thing for the error; made only on failure.
template <class Describe>
const std::string& CheckedName(const std::string* name, Describe what) {
    if (!name || name->empty()) throw TException(what() + " has no name", "Bad Parameter", kSaveAtom);
    if (!FileTools::IsWord(*name))
        throw TException(what() + " is not a single word: \"" + *name + "\"", "Bad Parameter", kSaveAtom);
    return *name;
}

void AppendAtom(std::string& out, const TMFSetList& list, const TRuleAtom& atom) {
    // Positions outside the list or set raise their own errors here.
    const TBasicMFSet* set = list.GetMFSet(atom.varnum);
    const std::string& variable =
        CheckedName(set ? set->Name() : nullptr, [&] { return "Variable " + Portable::FormatLong(atom.varnum); });
    const std::string* label = nullptr;
    if (atom.mfnum != -1) {
        const TBasicMF* mf = set->GetMF(atom.mfnum);
        label = &CheckedName(mf ? mf->Name() : nullptr,
                             [&] { return "MF " + Portable::FormatLong(atom.mfnum) + " of variable " + variable; });
    }
    out += '<';
    out += variable;
    out += label ? " is " : " ";
    if (atom.negated) out += "not ";
    if (label) {
        out += *label;
        out += ' ';
    }
    Portable::AppendGeneral(out, atom.value, 6);
    out += '>';
}

void AppendExpression(std::string& out, int depth, const TMFSetList& list, const TRuleExpression* expr) {
    if (expr && expr->GetKind() == TRuleExpression::ExprAtom) {
        AppendAtom(out, list, *expr->GetAtom());
        return;
    }
    const TRuleExprList* node = expr && expr->GetKind() == TRuleExpression::ExprList ? expr->GetExprList() : nullptr;
    const long operands = node ? node->GetNumSubExpressions() : 0;
    if (operands == 0) {
        out += "NULL";
        return;
    }
    const std::string& op = node->GetOperator();
    if (operands == 1) {
        const Priority p = PriorityOf(op);
        if (p.kind == 1 && p.next == 1) {  // prefix: "not", "("
            out += op;
            out += ' ';
            AppendExpression(out, depth + 1, list, node->GetExpression(0));
        } else if (p.kind == 2 && p.next == 2) {  // postfix: ")"
            AppendExpression(out, depth + 1, list, node->GetExpression(0));
            out += ' ';
            out += op;
        } else {
            AppendExpression(out, depth + 1, list, node->GetExpression(0));
        }
        return;
    }
    if (depth > 0) out += '(';
    for (long i = 0; i < operands; ++i) {
        if (i > 0) {
            out += ' ';
            out += op;
            out += ' ';
        }
        AppendExpression(out, depth + 1, list, node->GetExpression(i));
    }
    if (depth > 0) out += ')';
}

// The text of one rule: its "if" line, its "then" line and a blank line.
void AppendRule(std::string& out, const TMFSetList& inputs, const TMFSetList& outputs, const TRule& rule) {
    out += "if ";
    AppendExpression(out, 0, inputs, rule.GetAntecedent());
    out += "\n  then ";
    const TRuleConsequenceList* consequences = rule.GetConsequences();
    const long n = consequences ? consequences->GetNumConsequences() : 0;
    if (n == 0) out += "NULL";
    for (long i = 0; i < n; ++i) {
        if (i > 0) out += " and ";
        AppendAtom(out, outputs, *consequences->GetConsequence(i));
    }
    out += "\n\n";
}

// Names are looked up without regard to case, so two variables of one list,
// or two MFs of one variable, named alike would resolve to one of them. The
// text of the first such pair, or none.
std::optional<std::string> NamesAlike(const TMFSetList& list) {
    const std::string alike = " are the same without regard to case";
    auto setName = [&](long i) {
        const TBasicMFSet* set = list.GetMFSet(i);
        return set ? set->Name() : nullptr;
    };
    if (auto pair = FileTools::SameWithoutCase(list.VariablesRepresented(), setName))
        return "Variable names \"" + *setName(pair->first) + "\" and \"" + *setName(pair->second) + "\"" + alike;
    for (long i = 0; i < list.VariablesRepresented(); ++i) {
        const TBasicMFSet* set = list.GetMFSet(i);
        if (!set) continue;
        auto mfName = [&](long j) {
            const TBasicMF* mf = set->GetMF(j);
            return mf ? mf->Name() : nullptr;
        };
        if (auto pair = FileTools::SameWithoutCase(set->NumberOfMF(), mfName))
            return "MF names \"" + *mfName(pair->first) + "\" and \"" + *mfName(pair->second) + "\" of variable " +
                   (set->Name() ? *set->Name() : Portable::FormatLong(i)) + alike;
    }
    return std::nullopt;
}

// Counts the parser's nesting for as long as one operand is being parsed.
class NestingGuard {
public:
    explicit NestingGuard(long& depth) : depth_(depth) {
        if (++depth_ > kMaxNesting) {
            --depth_;
            BadRuleFile("Expression nested too deeply", kLoadExpression);
        }
    }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    long& depth_;
};

// The error of a run of "or" (as written) that nests too deeply.
std::string TooLongARun(const std::string& op) {
    return "Too many '" + op + "' in a row: each '" + op + "' of a run nests the expression one level deeper, and " +
           Portable::FormatLong(kMaxNesting) + " levels is the most";
}

void CheckHeight(long height) {
    if (height > kMaxNesting) BadRuleFile("Expression nested too deeply", kLoadExpression);
}

}  // namespace

// ---------------------------------------------------------------- NameIndex

// Built once per list; a set's labels are indexed on its first look-up. A
// list with names alike without regard to case is refused at `location`.
class TRuleFile::NameIndex {
public:
    NameIndex(const TMFSetList& list, const char* location) : list_(list), labels_(list.VariablesRepresented()) {
        if (auto same = NamesAlike(list)) BadRuleFile(same->c_str(), location);
        std::string key;
        for (long i = 0; i < list.VariablesRepresented(); ++i) {
            const TBasicMFSet* set = list.GetMFSet(i);
            if (!set || !set->Name()) continue;
            AppendLower(key, *set->Name());
            variables_.emplace(key, i);
        }
    }

    // The position of the set named `name`; -1 when there is none.
    long Variable(std::string_view name) const {
        AppendLower(key_, name);
        auto it = variables_.find(key_);
        return it == variables_.end() ? -1 : it->second;
    }

    // The slot of the MF labelled `label` in set `varnum`; -1 when none.
    long Label(long varnum, std::string_view label) const {
        std::unique_ptr<Map>& labels = labels_[varnum];
        if (!labels) {
            labels = std::make_unique<Map>();
            const TBasicMFSet* set = list_.GetMFSet(varnum);
            for (long j = 0; j < set->NumberOfMF(); ++j) {
                const TBasicMF* mf = set->GetMF(j);
                if (!mf || !mf->Name()) continue;
                AppendLower(key_, *mf->Name());
                labels->emplace(key_, j);
            }
        }
        AppendLower(key_, label);
        auto it = labels->find(key_);
        return it == labels->end() ? -1 : it->second;
    }

private:
    using Map = std::unordered_map<std::string, long>;
    const TMFSetList& list_;
    Map variables_;
    mutable std::vector<std::unique_ptr<Map>> labels_;
    mutable std::string key_;
};

// ---------------------------------------------------------------- TRuleFile

void TRuleFile::GetPriority(std::string_view token, long& kind, long& nextKind, long& leftPriority,
                            long& rightPriority) {
    struct Row {
        const char* token;
        long kind, next, left, right;
    };
    static constexpr Row kTable[] = {
        {"and", 2, 1, 80, 80}, {"or", 2, 1, 75, 73},  {"not", 1, 1, 90, 1000}, {"(", 1, 1, 20, 1000},
        {")", 2, 2, 1000, 20}, {"<", 1, 2, 900, 900}, {"then", 2, 1, 0, 0},
    };
    for (const Row& row : kTable) {
        if (EqualNoCase(token, row.token)) {
            kind = row.kind;
            nextKind = row.next;
            leftPriority = row.left;
            rightPriority = row.right;
            return;
        }
    }
    kind = nextKind = leftPriority = rightPriority = 0;
}

// ---- writing ------------------------------------------------------------

void TRuleFile::SaveRules(std::ostream& out, const TFuzzyRuleSet& ruleSet) {
    if (!ruleSet.inputMFs || !ruleSet.rules || !ruleSet.outputMFs)
        throw TException("Rule set without its MF lists or rule list", "Bad Parameter", "TRuleFile::SaveRules");
    const TRuleList& rules = *ruleSet.rules;
    if (!IsWord(rules.GetName()))
        throw TException("Rule type is not a single word: \"" + rules.GetName() + "\"", "Bad Parameter",
                         "TRuleFile::SaveRules");

    // Everything is composed first, so that a set that cannot be written
    // leaves the stream untouched.
    std::ostringstream lists;
    TFuzzyMFFiler::SaveMFList(lists, *ruleSet.inputMFs);
    TFuzzyMFFiler::SaveMFList(lists, *ruleSet.outputMFs);
    for (const TMFSetList* list : {ruleSet.inputMFs.get(), ruleSet.outputMFs.get()})
        if (auto same = NamesAlike(*list)) throw TException(*same, "Bad Parameter", "TRuleFile::SaveRules");
    std::string body;
    for (long i = 0; i < rules.GetNumRules(); ++i)
        AppendRule(body, *ruleSet.inputMFs, *ruleSet.outputMFs, *rules.GetRule(i));

    PutStateVersion(out);
    PutStateBegin(out, "FuzzyRules", true);
    PutStateTagVal(out, "RuleType", rules.GetName(), true);
    PutBlankLine(out);
    out << lists.str();
    PutStateBegin(out, "RuleList", true);
    PutBlankLine(out);
    out << body;
    PutStateEnd(out, "RuleList");
    PutBlankLine(out);
    PutStateEnd(out, "FuzzyRules");
    out.flush();
}

void TRuleFile::SaveExpression(int depth, std::ostream& out, const TMFSetList& list, const TRuleExpression* expr) {
    std::string text;
    AppendExpression(text, depth, list, expr);
    out << text;
}

void TRuleFile::SaveAtom(std::ostream& out, const TMFSetList& list, const TRuleAtom& atom) {
    std::string text;
    AppendAtom(text, list, atom);
    out << text;
}

void TRuleFile::SaveRules(const std::string& fileName, const TFuzzyRuleSet& ruleSet) {
    TOutputFile::Write(fileName, [&](std::ostream& out) { SaveRules(out, ruleSet); });
}

// ---- reading ------------------------------------------------------------

std::unique_ptr<TFuzzyRuleSet> TRuleFile::LoadRules(std::istream& in) {
    // A stream that could not be put back is read as one of unknown size.
    return LoadRules(in, TInputEnd::Measure(in).value_or(TInputEnd()));
}

std::unique_ptr<TFuzzyRuleSet> TRuleFile::LoadRules(std::istream& in, const TInputEnd& end) {
    GetStateBegin(GetStatement(std::string_view(), in, false), in, "FuzzyRules");
    std::string ruleType = GetStateTagValString(GetStatement("FuzzyRules", in, false), in, "RuleType");

    auto ruleSet = std::make_unique<TFuzzyRuleSet>();
    TFuzzyMFFiler::LoadMFList(in, ruleSet->inputMFs, end);
    TFuzzyMFFiler::LoadMFList(in, ruleSet->outputMFs, end);
    const NameIndex inputs(*ruleSet->inputMFs, kLoadRules);
    const NameIndex outputs(*ruleSet->outputMFs, kLoadRules);

    GetStateBegin(GetStatement("FuzzyRules", in, false), in, "RuleList");
    ruleSet->rules = std::make_unique<TRuleList>(std::move(ruleType), 0);
    TRuleList& rules = *ruleSet->rules;

    auto isToken = [](const TStatement& s, const char* word) {
        return s.type == StateToken && s.tag && EqualNoCase(*s.tag, word);
    };
    TStatement s = GetStatement("RuleList", in, false);
    while (isToken(s, "IF")) {
        std::optional<std::string> token;
        long height = 0;
        std::unique_ptr<TRuleExpression> antecedent = Parse(token, 1, 1, in, inputs, height);
        if (!token) token = GetToken(in);
        if (!EqualNoCase(*token, "THEN")) BadRuleFile("Missing 'then'", kLoadRules);

        auto consequences = std::make_unique<TRuleConsequenceList>(0);
        s = GetStatement("RuleList", in, false);
        // The list closing right after "then" ends a rule without
        // consequences, and the list with it.
        if (s.type != StateEnd) {
            if (isToken(s, "<")) {
                TRuleAtom atom;
                ReadAtom(in, outputs, atom);
                consequences->InsertConsequence(atom, -1);
            }
            // Any other statement here, such as the "NULL" of a rule
            // without consequences, is passed over.
            for (s = GetStatement("RuleList", in, false); isToken(s, "AND"); s = GetStatement("RuleList", in, false)) {
                if (GetToken(in) != "<") BadRuleFile("Consequence expected after 'and'", kLoadRules);
                TRuleAtom atom;
                ReadAtom(in, outputs, atom);
                consequences->InsertConsequence(atom, -1);
            }
        }
        rules.InsertRule(TRule(std::move(antecedent), std::move(consequences)), -1);
    }
    GetStateEnd(s, in);
    GetStateEnd(GetStatement("FuzzyRules", in, false), in);
    return ruleSet;
}

std::unique_ptr<TFuzzyRuleSet> TRuleFile::LoadRules(const std::string& fileName) {
    std::ifstream in;
    TInputEnd end;
    if (!OpenInput(in, fileName, end)) throw TException("Unable to open file " + fileName);
    return LoadRules(in, end);
}

std::unique_ptr<TRuleExpression> TRuleFile::LoadExpression(std::optional<std::string>& token, long minPriority,
                                                           long kind, std::istream& in, const TMFSetList& list) {
    const NameIndex names(list, kLoadExpression);
    long height = 0;
    return Parse(token, minPriority, kind, in, names, height);
}

void TRuleFile::LoadAtom(std::istream& in, const TMFSetList& list, TRuleAtom& atom) {
    const NameIndex names(list, kLoadAtom);
    ReadAtom(in, names, atom);
}

// ---- the antecedent parser ----------------------------------------------

// One operand of an antecedent, read by operator precedence. Every token has
// a row in the priority table (GetPriority): its kind (1 for a token that
// begins an operand: "<", "not", "("; 2 for one that follows an operand:
// "and", "or", ")", "then"), the kind the token after it must have, and how
// strongly it binds to its left and to its right. An operand is its first
// token, the operand a prefix operator takes, and every operator after it,
// with that operator's right operand, that binds to its right more strongly
// than the least priority the caller gave. The first operator that does not
// is handed back to the caller, to whose operand it belongs.
class TRuleFile::OperandParser {
public:
    OperandParser(TRuleFile& file, std::istream& in, const NameIndex& names, long leastPriority)
        : file_(file), in_(in), names_(names), least_(leastPriority) {}

    // Parses the operand that `token` (read and not empty) begins; the token
    // must be of kind `kind`. Leaves in `token` the operator handed back, or
    // none when the first token ends the operand. `height` receives the
    // number of operator nodes on the longest path down the result.
    std::unique_ptr<TRuleExpression> Parse(std::optional<std::string>& token, long kind, long& height) {
        ReadFirst(std::move(*token), kind);
        token.reset();
        // A token that binds no more strongly to its right than the least
        // priority is an operand of its own.
        if (first_.row.right > least_) {
            ReadAhead();
            if (first_.row.next != ahead_.row.kind) IllFormed('2');
            if (first_.row.left < ahead_.row.right) ParsePrefixOperand();
            ParseOperators(token);
        }
        height = height_;
        return std::move(result_);
    }

private:
    struct Token {
        std::string text;
        Priority row;
    };

    // The operand's first token. A proposition is read whole at once, as it
    // holds no operators; the token must be of the kind the caller expects.
    void ReadFirst(std::string text, long kind) {
        first_.text = std::move(text);
        first_.row = PriorityOf(first_.text);
        if (first_.text == "<") {
            TRuleAtom atom;
            file_.ReadAtom(in_, names_, atom);
            result_ = std::make_unique<TRuleExpression>(atom);
        }
        if (first_.row.kind != kind) IllFormed('1');
    }

    void ReadAhead() {
        ahead_.text = file_.GetToken(in_);
        ahead_.row = PriorityOf(ahead_.text);
    }

    // After an inner operand: the token that ended it, or the next one when
    // it handed none back.
    void TakeEnd(std::optional<std::string>& end) {
        ahead_.text = end ? std::move(*end) : file_.GetToken(in_);
        ahead_.row = PriorityOf(ahead_.text);
    }

    // The operand of a prefix operator, which begins with the token read
    // ahead. A "(" leaves no node: the bracketed operand stands for itself
    // until its ")" comes. A "not" becomes a node over its operand.
    void ParsePrefixOperand() {
        std::optional<std::string> end(std::move(ahead_.text));
        long operandHeight = 0;
        std::unique_ptr<TRuleExpression> operand =
            file_.Parse(end, first_.row.left, first_.row.next, in_, names_, operandHeight);
        if (first_.text == "(") {
            result_ = std::move(operand);
            height_ = operandHeight;
            open_ = true;
        } else {
            TRuleExprList node(first_.text, 1);
            if (operand) node.InsertExpression(std::move(*operand), -1);
            result_ = std::make_unique<TRuleExpression>(std::move(node));
            CheckHeight(height_ = operandHeight + 1);
        }
        TakeEnd(end);
    }

    // The operators that follow, each with its right operand, until one is
    // handed back to the caller, which leaves it in `token`.
    void ParseOperators(std::optional<std::string>& token) {
        heightBeforeOperators_ = height_;
        for (;;) {
            if (HandsBack()) {
                token = std::move(ahead_.text);
                return;
            }
            Token op = TakeOperator('5');
            for (;;) {
                if (!(op.row.left > ahead_.row.right)) {
                    ParseRightOperand(op);
                    break;
                }
                // Nothing binds to the left of a ")" more strongly than it
                // binds to its right: it closes the open bracket.
                if (!CloseBracket()) break;
                op = TakeOperator('6');
            }
        }
    }

    // Whether the token read ahead ends the operand: it binds no more
    // strongly than the least priority, and no bracket of this operand is
    // open. While one is, only its ")" may come.
    bool HandsBack() {
        if (least_ < ahead_.row.right) return false;
        if (!open_) return true;
        if (ahead_.text != ")") BadRuleFile("Missing right bracket", kLoadExpression);
        return false;
    }

    // The token read ahead becomes the operator; the token after it must be
    // of the kind the operator wants there (`code` tells the two places this
    // is checked apart in the error).
    Token TakeOperator(char code) {
        Token op = std::move(ahead_);
        ReadAhead();
        if (op.row.next != ahead_.row.kind) IllFormed(code);
        return op;
    }

    // Closes the open bracket; there must be one. Returns whether the
    // operand goes on after the ")", as it does while the next token binds
    // more strongly than the least priority.
    bool CloseBracket() {
        if (!open_) BadRuleFile("Extra right bracket", kLoadExpression);
        open_ = false;
        return least_ < ahead_.row.right;
    }

    // The right operand of infix operator `op`, which begins with the token
    // read ahead, joined to the operand so far.
    void ParseRightOperand(const Token& op) {
        std::optional<std::string> end(std::move(ahead_.text));
        long rightHeight = 0;
        std::unique_ptr<TRuleExpression> right = file_.Parse(end, op.row.left, op.row.next, in_, names_, rightHeight);
        Join(op, std::move(right), rightHeight);
        TakeEnd(end);
    }

    // An operator that binds alike on both sides ("and") gathers a run of
    // itself in one node; any other ("or") makes a node of two, so that a run
    // of it nests one node in the next and each adds a level.
    void Join(const Token& op, std::unique_ptr<TRuleExpression> right, long rightHeight) {
        TRuleExprList* node =
            result_ && result_->GetKind() == TRuleExpression::ExprList ? result_->GetExprList() : nullptr;
        if (node && EqualNoCase(node->GetOperator(), op.text) && op.row.left == op.row.right) {
            if (right) node->InsertExpression(std::move(*right), -1);
            height_ = std::max(height_, rightHeight + 1);
        } else {
            TRuleExprList pair(op.text, 2);
            if (result_) pair.InsertExpression(std::move(*result_), -1);
            if (right) pair.InsertExpression(std::move(*right), -1);
            result_ = std::make_unique<TRuleExpression>(std::move(pair));
            height_ = std::max(height_, rightHeight) + 1;
            // Where the run, more than what it joins, went too deep, the
            // error says what the limit counts.
            ++pairsMade_;
            if (height_ > kMaxNesting && pairsMade_ > std::max(heightBeforeOperators_, rightHeight))
                BadRuleFile(TooLongARun(op.text).c_str(), kLoadExpression);
        }
        CheckHeight(height_);
    }

    TRuleFile& file_;
    std::istream& in_;
    const NameIndex& names_;
    const long least_;  // an operator must bind more strongly to belong here
    Token first_;
    Token ahead_;  // the token read ahead
    std::unique_ptr<TRuleExpression> result_;
    long height_ = 0;
    bool open_ = false;  // a "(" whose ")" is still to come
    long heightBeforeOperators_ = 0;
    long pairsMade_ = 0;  // the nodes of two made at this level
};

std::unique_ptr<TRuleExpression> TRuleFile::Parse(std::optional<std::string>& token, long minPriority, long kind,
                                                  std::istream& in, const NameIndex& names, long& height) {
    height = 0;
    if (!token) token = GetToken(in);
    if (token->empty()) return nullptr;  // the end of the input
    NestingGuard nesting(depth_);
    return OperandParser(*this, in, names, minPriority).Parse(token, kind, height);
}

void TRuleFile::ReadAtom(std::istream& in, const NameIndex& names, TRuleAtom& atom) {
    const std::string variable = GetToken(in);
    const long varnum = names.Variable(variable);
    if (varnum < 0) BadRuleFile("Invalid input or output name", kLoadAtom);

    std::string second = GetToken(in);
    double number = 0.0;
    if (EqualNoCase(second, "is")) {
        // Up to three tokens before the ">".
        std::string x[3];
        int n = 0;
        for (std::string word = GetToken(in); word != ">"; word = GetToken(in)) {
            if (n == 3) BadRuleFile("'>' expected", kLoadAtom);
            x[n++] = std::move(word);
        }
        const std::string* label = &x[0];
        double value = 1.0;
        bool negated = false;
        if (n == 2) {
            if (IsNumber(in, x[1], number)) {
                value = number;
            } else if (EqualNoCase(x[0], "not")) {
                negated = true;
                label = &x[1];
            } else {
                BadRuleFile("Extra parameter, '>' expected", kLoadAtom);
            }
        } else if (n == 3) {
            if (!IsNumber(in, x[2], number)) BadRuleFile("Extra parameter(s), '>' expected", kLoadAtom);
            if (!EqualNoCase(x[0], "not")) BadRuleFile("Extra parameter, '>' expected", kLoadAtom);
            negated = true;
            label = &x[1];
            value = number;
        }
        // No token at all ("<var is>") names no label and finds none.
        const long mfnum = n == 0 ? -1 : names.Label(varnum, *label);
        if (mfnum < 0) BadRuleFile("Invalid classification name", kLoadAtom);
        atom = TRuleAtom(varnum, mfnum, value, negated);
        return;
    }

    if (second == ">") {
        atom = TRuleAtom(varnum, -1, 1.0, false);
        return;
    }
    const std::string third = GetToken(in);
    if (third == ">") {
        if (IsNumber(in, second, number)) {
            atom = TRuleAtom(varnum, -1, number, false);
        } else if (EqualNoCase(second, "not")) {
            atom = TRuleAtom(varnum, -1, 1.0, true);
        } else {
            std::cout << second << '\n' << std::flush;
            BadRuleFile("'is' or 'not' expected", kLoadAtom);
        }
        return;
    }
    if (GetToken(in) != ">") BadRuleFile("'>' expected", kLoadAtom);
    if (!IsNumber(in, third, number)) {
        std::cout << "2\n" << std::flush;
        BadRuleFile("illegal atom format", kLoadAtom);
    }
    if (!EqualNoCase(second, "not")) {
        std::cout << second << '\n' << std::flush;
        BadRuleFile("'is' or 'not' expected", kLoadAtom);
    }
    atom = TRuleAtom(varnum, -1, number, true);
}
