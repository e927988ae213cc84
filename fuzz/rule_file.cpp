// Fuzzy rule files, read as ruleinsert reads them (the file opened with
// FileTools::OpenInput, then TRuleFile::LoadRules) and written back with
// SaveRules.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "FileHandler/RuleFile.h"
#include "FuzzSupport.h"

namespace {

std::unique_ptr<TFuzzyRuleSet> Read(const std::string& file) {
    std::ifstream in;
    if (!FileTools::OpenInput(in, file)) Fuzz::Fail("cannot open the in-memory file", file);
    TRuleFile reader;
    std::unique_ptr<TFuzzyRuleSet> rules = reader.LoadRules(in);
    if (!rules) Fuzz::Fail("the rule reader accepted a file without giving a rule set");
    return rules;
}

std::string Write(const std::unique_ptr<TFuzzyRuleSet>& rules) {
    std::ostringstream out;
    TRuleFile().SaveRules(out, *rules);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::ReadAndWriteBack(data, size, Read, Write);
    return 0;
}
