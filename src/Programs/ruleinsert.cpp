/*
 * Runs ruleinsert, which takes exactly three arguments. It checks the roles of the rule file and
 * the network file, then opens the rule file. It reads the step count from the third argument and
 * loads the fuzzy rule set from the open stream. TSVornFRE::Insert builds an SVorn from the rules,
 * and the network is saved to the network file. If the rule file cannot be opened, a message goes
 * to err and the body returns 1. A step count out of range ends the run by exception.
 */
#include "Programs/ruleinsert.h"

#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "FileHandler/FileTools.h"
#include "FileHandler/NetworkFiler.h"
#include "FileHandler/OutputFile.h"
#include "FileHandler/RuleFile.h"
#include "FuNN/RuleExtraction/SVornFRE.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "Portable/Portable.h"
#include "Vorn/SVorn/SVorn.h"
#include "Vorn/SVorn/SVornFiler.h"

namespace Programs {

namespace {

const char* const kRuleinsert = "ruleinsert::main";

const char* const kUsage =
    "Usage: ruleinsert rule.file SVorn.file Steps\n"
    "\n"
    "The ruleinsert tool will defuzzify a set of Zadeh-Mamdani fuzzy rules and use them to construct a SVorn. "
    "This application has three mandatory arguments, as follows:\n"
    "\n"
    "ruleinsert RuleFile SVornFile Steps\n"
    "\n"
    "Where:\n"
    "\n"
    "RuleFile is the fuzzy rule file to construct the SVorn from.\n"
    "\n"
    "SVornFile is the file to write the constructed SVorn to.\n"
    "\n"
    "Steps is the number of steps to use in the defuzzification of the antecendents and consequents.\n"
    "\n";

// The leading number of the text; a text without one gives 0.
long ReadSteps(const std::string& text) {
    long steps = 0;
    // Only OutOfRange is refused. For example, "12abc" gives 12, and "abc" leaves 0, which goes on
    // to Insert as is.
    if (Portable::ScanLong(text, steps) == Portable::ScanStatus::OutOfRange)
        throw TException("Steps out of range", "Bad Parameter", kRuleinsert);
    return steps;
}

int RuleinsertBody(const Shell::Args& args, std::ostream&, std::ostream& err) {
    const std::string& ruleFile = args[1];
    const std::string& networkFile = args[2];
    TFileRoles().Input(ruleFile, "rule file").Result(networkFile, "network file").Check();
    std::ifstream in;
    TInputEnd end;
    // OpenInput fills end along with the stream, and both are handed to LoadRules.
    if (!FileTools::OpenInput(in, ruleFile, end)) {
        err << "Unable to open rule file " << ruleFile << "\n";
        return 1;
    }
    // The steps are read after the rule file opens, so an unopenable rule file is reported before
    // a bad step count.
    const long steps = ReadSteps(args[3]);
    TRuleFile reader;
    std::unique_ptr<TFuzzyRuleSet> rules = reader.LoadRules(in, end);
    // The network is built from the loaded rule set and the step count.
    std::unique_ptr<TSVorn> network = TSVornFRE::Insert(*rules, steps);
    // Written through a temporary file: a failed run leaves an old network as it was.
    NetworkFiler(TSVornFiler::Family()).SaveNetwork(networkFile, *network);
    return 0;
}

}  // namespace

const Shell::Program& Ruleinsert() {
    static const Shell::Program program{3, Shell::Count::Exactly, kUsage, Shell::kMessageCategoryLocation,
                                        RuleinsertBody};
    return program;
}

}  // namespace Programs
