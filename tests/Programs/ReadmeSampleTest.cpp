// The README's parameter-file samples run as written: each is taken from
// README.md and run on the vote example's files, so that the two cannot drift
// apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "Programs/netlearn.h"
#include "Programs/netquery.h"
#include "support/RunInProcess.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// The README introduces each sample with one of these sentences (wrapped
// anywhere) and shows it as the indented block after that paragraph.
const char* const kNetlearnSentence = "this parameter file of `netlearn` works as written";
const char* const kNetquerySentence = "and this one of `netquery` then recalls the held-out records";

std::string Readme() { return ReadFile(std::string(TOOLBOX_SOURCE_DIR) + "/README.md"); }

// The indented block that follows the paragraph holding `sentence`, without
// its indentation; empty when there is no such sentence or block.
std::string SampleAfter(const std::string& readme, const std::string& sentence) {
    std::string pattern;
    std::istringstream words(sentence);
    for (std::string word; words >> word;) {
        if (!pattern.empty()) pattern += "\\s+";
        for (char c : word) {
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
            pattern += c;
        }
    }
    std::smatch found;
    if (!std::regex_search(readme, found, std::regex(pattern))) return "";
    std::istringstream rest(readme.substr(static_cast<std::size_t>(found.position(0) + found.length(0))));
    std::string line;
    while (std::getline(rest, line) && !line.empty()) {
    }
    std::string sample;
    while (std::getline(rest, line) && line.rfind("    ", 0) == 0) sample += line.substr(4) + "\n";
    return sample;
}

long Count(const std::string& text, const std::string& what) {
    long n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(ReadmeSampleTest, TheParameterFileSamplesTrainAndRecallTheVoteExample) {
    const std::string readme = Readme();
    const std::string learn = SampleAfter(readme, kNetlearnSentence);
    const std::string query = SampleAfter(readme, kNetquerySentence);
    ASSERT_NE(learn, "") << "no indented sample after \"" << kNetlearnSentence << "\" in README.md";
    ASSERT_NE(query, "") << "no indented sample after \"" << kNetquerySentence << "\" in README.md";

    TempDir dir;
    const std::string example = std::string(TOOLBOX_SOURCE_DIR) + "/examples/vote/";
    for (const char* name : {"vote_initial.nvn", "vote_train.dat", "vote_test.dat"})
        std::filesystem::copy_file(example + name, dir.File(name));
    std::filesystem::create_directory(dir.File("results"));
    WriteFile(dir.File("learn.par"), learn);
    WriteFile(dir.File("query.par"), query);

    auto trained = TestSupport::RunInProcess("netlearn", Programs::Netlearn(), {"learn.par"}, dir.Path());
    ASSERT_EQ(trained.status, 0) << trained.err << "\nThe sample:\n" << learn;
    EXPECT_EQ(trained.err, "");
    // One log line per training record, written to the sample's log file
    // or, without one, to standard output.
    const std::string log = trained.out.empty() ? ReadFile(dir.File("results/vote_train.log")) : trained.out;
    EXPECT_EQ(Count(log, "\n"), 290) << learn;
    EXPECT_EQ(Count(log, "Pattern "), 290) << learn;

    auto recalled = TestSupport::RunInProcess("netquery", Programs::Netquery(), {"query.par"}, dir.Path());
    ASSERT_EQ(recalled.status, 0) << recalled.err << "\nThe sample:\n" << query;
    EXPECT_EQ(recalled.err, "");
    EXPECT_NE(ReadFile(dir.File("results/vote_recalled.dat")).find("[Rows = 145]"), std::string::npos) << query;
}

}  // namespace
