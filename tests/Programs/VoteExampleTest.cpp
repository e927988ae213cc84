// The worked example's road on real data: 290 voting records train the
// shipped initial network, the 145 held-out records are recalled through the
// trained one, and its prototypes are listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DataObject/Data.h"
#include "FileHandler/Filer.h"
#include "Portable/Portable.h"
#include "support/DataRows.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TempDir;

std::string Example(const std::string& name) { return std::string(TOOLBOX_SOURCE_DIR) + "/examples/vote/" + name; }

std::unique_ptr<Data> Load(const std::string& file) {
    std::unique_ptr<Data> data;
    EXPECT_EQ(Filer().LoadData(file, data), Filer::SUCCESS) << file;
    return data;
}

// Index of the one largest value, -1 when the largest is shared.
long ArgMax(const std::vector<double>& v) {
    auto best = std::max_element(v.begin(), v.end());
    if (std::count(v.begin(), v.end(), *best) != 1) return -1;
    return static_cast<long>(best - v.begin());
}

TEST(VoteExampleTest, TrainsRecallsAndListsPrototypesOnTheVotingRecords) {
    TempDir dir;
    for (const char* name : {"vote_initial.nvn", "vote_train.dat", "vote_test.dat", "netlearn.par", "netquery.par"})
        std::filesystem::copy_file(Example(name), dir.File(name));
    std::filesystem::create_directory(dir.File("results"));

    auto learn = RunProgram("netlearn", {"netlearn.par"}, dir.Path());
    ASSERT_EQ(learn.status, 0) << learn.err;
    const std::string log = ReadFile(dir.File("results/vote_train.log"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 290);
    EXPECT_NE(log.find("\nPattern 289 "), std::string::npos);
    // The last line ends with the number of rule nodes the network holds.
    const std::size_t nodesAt = log.rfind("Nodes ");
    ASSERT_NE(nodesAt, std::string::npos);
    long nodes = 0;
    ASSERT_EQ(Portable::ScanLong(std::string_view(log).substr(nodesAt + 6), nodes), Portable::ScanStatus::Ok);

    auto query = RunProgram("netquery", {"netquery.par"}, dir.Path());
    ASSERT_EQ(query.status, 0) << query.err;
    auto pairs = RunProgram("protopairs", {"results/vote_trained.nvn", "results/prototypes.dat"}, dir.Path());
    ASSERT_EQ(pairs.status, 0) << pairs.err;

    std::unique_ptr<Data> prototypes = Load(dir.File("results/prototypes.dat"));
    std::unique_ptr<Data> recalled = Load(dir.File("results/vote_recalled.dat"));
    std::unique_ptr<Data> expected = Load(dir.File("vote_test.dat"));
    ASSERT_TRUE(prototypes && recalled && expected);
    EXPECT_EQ(prototypes->GetNumDataRows(), nodes);
    EXPECT_EQ(prototypes->GetNumInputs(), 16);
    ASSERT_EQ(recalled->GetNumDataRows(), 145);
    ASSERT_EQ(recalled->GetNumOutputs(), 2);

    long correct = 0;
    for (long row = 0; row < 145; ++row) {
        long want = ArgMax(TestSupport::OutputsOf(*expected, row));
        if (want >= 0 && ArgMax(TestSupport::OutputsOf(*recalled, row)) == want) ++correct;
    }
    // The shipped settings recall 132 of the 145 held-out records (91%) to
    // their party; always answering the larger party would reach 59%.
    EXPECT_GE(static_cast<double>(correct) / 145.0, 0.86) << correct << " of 145";
}

}  // namespace
