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
    const std::string& variable = CheckedName(set ? set->Name() : nullptr,
                                              [&] { return "Variable " + Portable::FormatLong(atom.varnum); });
    const std::string* label = nullptr;
    if (atom.mfnum != -1) {
        const TBasicMF* mf = set->GetMF(atom.mfnum);
        label = &CheckedName(mf ? mf->Name() : nullptr, [&] {
            return "MF " + Portable::FormatLong(atom.mfnum) + " of variable " + variable;
        });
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
            for (s = GetStatement("RuleList", in, false); isToken(s, "AND");
                 s = GetStatement("RuleList", in, false)) {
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

// The operator-precedence parse of one operand; the steps are numbered as in
// the format's description. `m` is the minimum priority, `k` the kind the
// first token must have; `t`/`pt` is the token read ahead and its row.
// `height` receives the number of operator nodes on the longest path down
// the result.
std::unique_ptr<TRuleExpression> TRuleFile::Parse(std::optional<std::string>& token, long m, long k,
                                                  std::istream& in, const NameIndex& names, long& height) {
    height = 0;
    // 1. The first token; none at the end of the input.
    if (!token) token = GetToken(in);
    if (token->empty()) return nullptr;
    NestingGuard nesting(depth_);

    // 2. A proposition is read at once.
    const std::string op0 = std::move(*token);
    const Priority p0 = PriorityOf(op0);
    std::unique_ptr<TRuleExpression> result;
    if (op0 == "<") {
        TRuleAtom atom;
        ReadAtom(in, names, atom);
        result = std::make_unique<TRuleExpression>(atom);
    }
    // 3.
    if (p0.kind != k) IllFormed('1');
    token.reset();
    // 4.
    if (!(p0.right > m)) return result;
    // 5.
    std::string t = GetToken(in);
    Priority pt = PriorityOf(t);
    if (p0.next != pt.kind) IllFormed('2');

    // The token that ended an inner operand; read one if it left none.
    auto takeEnd = [&](std::optional<std::string>& end) {
        t = end ? std::move(*end) : GetToken(in);
        pt = PriorityOf(t);
    };

    // 6. A prefix operator and its operand.
    bool open = false;
    if (p0.left < pt.right) {
        std::optional<std::string> inner(std::move(t));
        long operandHeight = 0;
        std::unique_ptr<TRuleExpression> operand = Parse(inner, p0.left, p0.next, in, names, operandHeight);
        if (op0 == "(") {
            result = std::move(operand);
            height = operandHeight;
            open = true;
        } else {
            TRuleExprList node(op0, 1);
            if (operand) node.InsertExpression(std::move(*operand), -1);
            result = std::make_unique<TRuleExpression>(std::move(node));
            CheckHeight(height = operandHeight + 1);
        }
        takeEnd(inner);
    }

    // 7. The operators that follow. A run of "or" nests one node in the next,
    // so each "or" adds a level: `joined` counts the nodes made at this level.
    const long firstHeight = height;
    long joined = 0;
    for (;;) {
        // 7.1
        if (!(m < pt.right)) {
            if (!open) {
                token = std::move(t);
                return result;
            }
            if (t != ")") BadRuleFile("Missing right bracket", kLoadExpression);
        }
        // 7.2
        std::string op = std::move(t);
        Priority po = pt;
        t = GetToken(in);
        pt = PriorityOf(t);
        if (po.next != pt.kind) IllFormed('5');
        for (;;) {
            // 7.3 An infix operator and its right operand.
            if (!(po.left > pt.right)) {
                std::optional<std::string> inner(std::move(t));
                long rightHeight = 0;
                std::unique_ptr<TRuleExpression> right = Parse(inner, po.left, po.next, in, names, rightHeight);
                TRuleExprList* node = result && result->GetKind() == TRuleExpression::ExprList
                                          ? result->GetExprList()
                                          : nullptr;
                if (node && EqualNoCase(node->GetOperator(), op) && po.left == po.right) {
                    if (right) node->InsertExpression(std::move(*right), -1);
                    height = std::max(height, rightHeight + 1);
                } else {
                    TRuleExprList pair(op, 2);
                    if (result) pair.InsertExpression(std::move(*result), -1);
                    if (right) pair.InsertExpression(std::move(*right), -1);
                    result = std::make_unique<TRuleExpression>(std::move(pair));
                    height = std::max(height, rightHeight) + 1;
                    // Where the run, more than what it joins, went too deep,
                    // the error says what the limit counts.
                    ++joined;
                    if (height > kMaxNesting && joined > std::max(firstHeight, rightHeight))
                        BadRuleFile(TooLongARun(op).c_str(), kLoadExpression);
                }
                CheckHeight(height);
                takeEnd(inner);
                break;
            }
            // 7.4 A closing bracket.
            if (!open) BadRuleFile("Extra right bracket", kLoadExpression);
            open = false;
            if (!(m < pt.right)) break;
            op = std::move(t);
            po = pt;
            t = GetToken(in);
            pt = PriorityOf(t);
            if (po.next != pt.kind) IllFormed('6');
        }
    }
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
