// The SVorn road of the worked examples (docs/examples.md) as
// examples/svorn/run.sh takes it: a new network from the shipped parameter
// file, its prototypes listed, its class exported into the folder the
// network stands in.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "DataObject/Data.h"
#include "FileHandler/Filer.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::RunProgram;
using TestSupport::TempDir;

TEST(SVornExampleTest, CreatesListsAndExportsTheIrisNetwork) {
    TempDir dir;
    std::filesystem::copy_file(std::string(TOOLBOX_SOURCE_DIR) + "/examples/svorn/simplenew.par",
                               dir.File("simplenew.par"));
    std::filesystem::create_directory(dir.File("results"));

    auto created = RunProgram("simplenew", {"simplenew.par"}, dir.Path());
    ASSERT_EQ(created.status, 0) << created.err;
    auto listed = RunProgram("protolist", {"results/iris-SVorn.wgt", "results/iris-prototypes.dat"}, dir.Path());
    ASSERT_EQ(listed.status, 0) << listed.err;
    auto emitted = RunProgram("netemit", {"iris-SVorn.wgt", "IrisSVorn", "PY"}, dir.File("results"));
    ASSERT_EQ(emitted.status, 0) << emitted.err;
    EXPECT_TRUE(TestSupport::FileExists(dir.File("results/IrisSVorn.py")));

    std::unique_ptr<Data> prototypes;
    ASSERT_EQ(Filer().LoadData(dir.File("results/iris-prototypes.dat"), prototypes), Filer::SUCCESS);
    EXPECT_EQ(prototypes->GetNumDataRows(), 3);
    EXPECT_EQ(prototypes->GetNumInputs(), 4);
    EXPECT_EQ(prototypes->GetNumOutputs(), 0);
}

}  // namespace
