#include "FileHandler/OutputFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/RunProgram.h"

using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

TEST(TOutputFile, ReplacesTheTargetOnlyWhenCommitted) {
    TempDir dir;
    std::string target = dir.File("result.txt");
    WriteFile(target, "old");
    {
        TOutputFile out(target);
        ASSERT_TRUE(out.IsOpen());
        out.Stream() << "half";
    }  // abandoned
    EXPECT_EQ(ReadFile(target), "old");
    {
        TOutputFile out(target);
        out.Stream() << "new";
        EXPECT_TRUE(out.Commit());
    }
    EXPECT_EQ(ReadFile(target), "new");
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST(TOutputFile, AFileThatCannotBeCreatedIsNotOpen) {
    TempDir dir;
    TOutputFile out(dir.File("no/such/folder/x.txt"));
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(out.Commit());
    TException e = TOutputFile::CannotCreate("x.txt");
    EXPECT_EQ(*e.Message(), "Unable to create file x.txt");
    EXPECT_EQ(e.Category(), nullptr);
}
