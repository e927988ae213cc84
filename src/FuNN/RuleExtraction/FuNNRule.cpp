#include "FuNN/RuleExtraction/FuNNRule.h"

#include <vector>

#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "Tessel4/ParseFunctions/ParseFunction.h"

namespace {

std::string Code(long n) { return TParseFunction::Trim(TFuNNRule::NumToLetter(n)); }

// Names one side: each variable `prefix` + its code, and each of its MFs
// (numbered across the side) the code of its place within the variable.
template <class SetVariable, class SetMF>
void NameSide(const char* prefix, long variables, const std::vector<long>& counts, SetVariable setVariable,
              SetMF setMF) {
    long mf = 0;
    for (long v = 0; v < variables; ++v) {
        setVariable(v, prefix + Code(v));
        if (counts.empty()) continue;
        for (long k = 0; k < counts[v]; ++k) setMF(mf++, Code(k));
    }
}

}  // namespace

std::string TFuNNRule::NumToLetter(long n) {
    if (n < 0) throw TException("Negative number has no letter code", "Bad Parameter", "TFuNNRule::NumToLetter", nullptr);
    n %= 26L * 26 * 26 * 26 * 26;
    std::string code(5, 'A');
    for (int k = 4; k >= 0; --k, n /= 26) code[k] = static_cast<char>('A' + n % 26);
    for (int k = 0; k < 4 && code[k] == 'A'; ++k) code[k] = ' ';
    return code;
}

std::unique_ptr<TFuNNLabel> TFuNNRule::GenerateNames(long inputs, const long* inputMF, long outputs,
                                                     const long* outputMF) {
    auto labels = std::make_unique<TFuNNLabel>(inputs, inputMF, outputs, outputMF);
    TFuNNLabel& l = *labels;
    NameSide(
        "Input", inputs, l.InputMF(), [&](long i, const std::string& s) { l.SetInputName(i, s); },
        [&](long c, const std::string& s) { l.SetConditionName(c, s); });
    NameSide(
        "Output", outputs, l.OutputMF(), [&](long o, const std::string& s) { l.SetOutputName(o, s); },
        [&](long a, const std::string& s) { l.SetActionName(a, s); });
    return labels;
}
