// The tests' own folders: each is one folder in the temporary folder, gone with everything in it at
// the end of its test, whatever the test did to it.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A parameterized test's names hold a '/'; its folder is still one folder.
class TestFolders : public ::testing::TestWithParam<int> {};

TEST_P(TestFolders, AreOneFolderAndLeaveNothingBehind)
{
    fs::path made;
    {
        const fxtest::TempFolder folder;
        made = folder.path;
        EXPECT_TRUE(fs::equivalent(made.parent_path(), fs::temp_directory_path())) << made;
        // Folders the test locked: one its owner may only read, one it may not even enter.
        fs::create_directories(made / "read-only" / "closed");
        std::ofstream(made / "read-only" / "closed" / "file") << "x";
        std::ofstream(made / "read-only" / "file") << "x";
        fs::permissions(made / "read-only" / "closed", fs::perms::none);
        fs::permissions(made / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_FALSE(fs::exists(made)) << made;
    const fs::path first = *made.lexically_relative(fs::temp_directory_path()).begin();
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / first)) << first;
}

INSTANTIATE_TEST_SUITE_P(Named, TestFolders, ::testing::Values(1));

} // namespace
