// Parameter files, read as every program reads them (TParFileLoader on the
// file's name) and then asked for values the way the programs ask: the keys
// the programs use and a few words of the file itself, each through every
// typed look-up. Parameter files are only read, so there is no round trip.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "Tessel4/ParseFunctions/ParFileLoader.h"

namespace {

// Packed by hand: the formatter would give each key a line of its own.
// clang-format off
const char* const kProgramKeys[] = {
    "ActivationThreshold", "Aggregation", "DestinationFile", "DistanceMeasure", "Epochs", "ErrorThreshold",
    "Features", "FileName", "Forgetting", "ForgettingRate", "Hidden", "InputMF", "InputMFSetFile", "InputNames",
    "Inputs", "LabelFile", "LearningRateOne", "LearningRateTwo", "LogFile", "MFType", "MaxRuleNodes", "MaxWeight",
    "MinWeight", "OutputFile", "OutputMF", "OutputMFSetFile", "OutputMasks", "OutputTags", "Outputs",
    "RecallFile", "RecallMethod", "RelationName", "RuleClustering", "Rules", "SensitivityThreshold", "SourceFile",
    "ThresholdIn", "ThresholdOut", "TrainingFile", "VornDP", "WeightFile"};
// clang-format on

// Every look-up of one key; each may refuse on its own. A key that is not
// there at all fails every required look-up alike, so one of them does.
void LookUp(const TParFileLoader& par, std::string_view key) {
    using Trim = TParFileLoader::Trim;
    if (!par.ParameterExists(key)) {
        Fuzz::Accepted([&] { return par.RequireLong(key); });
        long n = 0;
        Fuzz::Accepted([&] { return par.OptionalLong(key, n); });
        return;
    }
    Fuzz::Accepted([&] { return par.RequireLong(key); });
    Fuzz::Accepted([&] { return par.RequireReal(key); });
    Fuzz::Accepted([&] { return par.RequireFlag(key); });
    Fuzz::Accepted([&] { return par.RequireText(key, Trim::Keep); });
    Fuzz::Accepted([&] { return par.RequireText(key, Trim::Blanks); });
    Fuzz::Accepted([&] { return par.RequireLongs(key); });
    Fuzz::Accepted([&] { return par.RequireTexts(key); });
    Fuzz::Accepted([&] {
        long count = 0;
        std::vector<bool> flags;
        std::vector<double> reals;
        return par.GetParameters(key, count, flags) + par.GetParameters(key, count, reals);
    });
    long n = 0;
    double x = 0.0;
    bool flag = false;
    std::string text;
    std::vector<long> longs;
    std::vector<std::string> texts;
    Fuzz::Accepted([&] { return par.OptionalLong(key, n); });
    Fuzz::Accepted([&] { return par.OptionalReal(key, x); });
    Fuzz::Accepted([&] { return par.OptionalFlag(key, flag); });
    Fuzz::Accepted([&] { return par.OptionalText(key, text); });
    Fuzz::Accepted([&] { return par.OptionalLongs(key, longs); });
    Fuzz::Accepted([&] { return par.OptionalTexts(key, texts); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto par = Fuzz::Accepted([&] { return TParFileLoader(Fuzz::AsFile(data, size)); });
    if (!par) return 0;
    for (const char* key : kProgramKeys) LookUp(*par, key);
    // The first words of the file, as keys a program of its own might ask for.
    std::set<std::string> words;
    const std::string& text = par->GetBuffer();
    std::size_t at = 0;
    while (words.size() < 8 && at < text.size()) {
        std::size_t begin = text.find_first_not_of(" \t", at);
        if (begin == std::string::npos) break;
        std::size_t end = text.find_first_of(" \t", begin);
        if (end == std::string::npos) end = text.size();
        words.insert(text.substr(begin, end - begin));
        at = end;
    }
    for (const std::string& word : words) LookUp(*par, word);
    return 0;
}
