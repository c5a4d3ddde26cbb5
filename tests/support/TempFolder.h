#pragma once

// A fresh folder under the system's temporary folder, named after the running test and removed with
// its contents at the end, whatever the test left in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fxtest {

// Removes `folder` with everything in it, also the folders a test took its owner's permissions from
// (they are given back first). A folder that cannot be removed fails the running test with the
// reason instead of throwing, so that the other cleanups still run.
inline void removeFolder(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const auto giveBack = [](const fs::path& p, const auto& self) -> void {
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(p, ec)))
            return;
        fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::directory_iterator e(p, ec), end; !ec && e != end; e.increment(ec))
            self(e->path(), self);
    };
    giveBack(folder, giveBack);
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec)
        ADD_FAILURE() << "cannot remove the test folder " << folder << ": " << ec.message();
}

struct TempFolder {
    std::filesystem::path path;

    TempFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // One folder also for a parameterized test, whose names hold a '/'.
        std::string name = "orvo-test-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '-');
        path = std::filesystem::temp_directory_path() / name;
        removeFolder(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { removeFolder(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes bytes to the file `name` in the folder; returns its path.
    std::string write(const char* name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(path / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (path / name).string();
    }
};

} // namespace fxtest
