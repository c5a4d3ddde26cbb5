/*
 * Tests the registry that keeps descriptors on disk under a folder: entries put as persistent
 * reach a registry opened later on the same folder, while the others stay in memory. The tests
 * also cover its failure paths. A failed write leaves the old file byte for byte. A malformed
 * file, or anything at the file's name that is not a regular file of bounded size, is moved to
 * registry.damaged-1 and reported through loadMessage. Held changes wait for saveHeldChanges,
 * writers merge with what others wrote, a symbolic link stays one, and Descriptor::parse rejects
 * bad bytes.
 */
#include "app/core/DescriptorRegistry.h"
#include "platform/FilterRecord.h"

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvo {
namespace {

using test::TempFolder;

// The single integer under 'valu' tells which put a reader sees, since descriptors are compared
// whole with ==.
Descriptor withInteger(int32_t v)
{
    Descriptor d;
    d.putInteger(FP_FOURCC('v', 'a', 'l', 'u'), v);
    return d;
}

// Lowers the process's file-size limit for its lifetime, so that writes past it fail (EFBIG).
class FileSizeLimit {
public:
    // The current limits are saved first so that the destructor can restore them; SIGXFSZ is
    // ignored because its default action ends the process, while ignored it lets the write fail
    // with EFBIG. Only the soft limit is lowered; the hard limit is kept from saved_.
    explicit FileSizeLimit(std::size_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores in the reverse order of the constructor: the limit first, then the earlier SIGXFSZ
    // handler.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// All bytes of the file, unchanged; a file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DescriptorRegistry, PersistentEntriesSurviveANewRegistry)
{
    TempFolder tmp;
    // Two levels that do not exist yet, so the first persistent put must create the folders.
    const auto folder = tmp.path / "nested" / "orvo";
    {
        DescriptorRegistry reg(folder);
        EXPECT_TRUE(reg.put("keep", withInteger(1), true));
        EXPECT_TRUE(reg.put("session-only", withInteger(2), false));
        EXPECT_TRUE(reg.put("erased", withInteger(3), true));
        EXPECT_TRUE(reg.erase("erased"));
        EXPECT_TRUE(reg.put("keep", withInteger(4), true)) << "replacing rewrites the file";
    }
    DescriptorRegistry again(folder);
    // An empty message means the file loaded without complaint.
    EXPECT_EQ(again.loadMessage(), "");
    ASSERT_NE(again.find("keep"), nullptr);
    EXPECT_EQ(*again.find("keep"), withInteger(4));
    EXPECT_EQ(again.find("session-only"), nullptr);
    EXPECT_EQ(again.find("erased"), nullptr);
    // The folder must hold only the registry file: any temporary used while writing is gone after
    // each put and erase.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(e.path().filename(), DescriptorRegistry::kFileName) << "no temporary file left behind";
}

TEST(DescriptorRegistry, FailedWriteLeavesThePreviousFileWhole)
{
    TempFolder tmp;
    DescriptorRegistry reg(tmp.path);
    ASSERT_TRUE(reg.put("a", withInteger(1), true));
    const std::string before = readFile(reg.file());
    // A file-size limit below the new content makes the write itself fail half-way.
    std::string error;
    {
        // The limit equals the size of the file with one entry, so the larger two-entry content
        // cannot be written whole.
        FileSizeLimit limit(before.size());
        EXPECT_FALSE(reg.put("b", withInteger(2), true, &error));
    }
    // The error names the registry file's path.
    EXPECT_NE(error.find(reg.file().string()), std::string::npos) << error;
    EXPECT_EQ(readFile(reg.file()), before);
    DescriptorRegistry reread(tmp.path);
    EXPECT_NE(reread.find("a"), nullptr);
    EXPECT_EQ(reread.find("b"), nullptr);
}

TEST(DescriptorRegistry, MalformedFilesAreIgnored)
{
    TempFolder tmp;
    std::string good;
    {
        DescriptorRegistry reg(tmp.path);
        reg.put("guid", withInteger(9), true);
        good = readFile(reg.file());
    }
    // Cases: empty, the header alone, a wrong header, one byte short, one byte extra, and the four
    // bytes at offset 12 set to all ones.
    const std::vector<std::string> bad = {
        "", "ORVOREG1", "NOTAREG1\0\0\0\0", good.substr(0, good.size() - 1), good + "x",
        good.substr(0, 12) + std::string(4, '\xff') + good.substr(16),
    };
    for (const std::string& content : bad) {
        // Each case overwrites the file and then loads it in a fresh registry; the failure message
        // prints the content's size to tell the cases apart.
        std::ofstream(tmp.path / DescriptorRegistry::kFileName, std::ios::binary) << content;
        DescriptorRegistry reg(tmp.path);
        EXPECT_EQ(reg.find("guid"), nullptr);
        EXPECT_NE(reg.loadMessage().find("malformed"), std::string::npos) << content.size();
    }
}

TEST(DescriptorRegistry, AMalformedFileIsKeptAsideNotReplaced)
{
    TempFolder tmp;
    const std::string damaged = "ORVOREG1\x02\x00\x00\x00cut";
    std::ofstream(tmp.path / DescriptorRegistry::kFileName, std::ios::binary) << damaged;
    DescriptorRegistry reg(tmp.path);
    EXPECT_NE(reg.loadMessage().find("kept as registry.damaged-1"), std::string::npos) << reg.loadMessage();
    EXPECT_EQ(readFile(tmp.path / "registry.damaged-1"), damaged);
    // The first persistent put after a damaged load writes a new file and leaves the copy kept
    // aside untouched.
    ASSERT_TRUE(reg.put("a", withInteger(1), true));
    EXPECT_EQ(readFile(tmp.path / "registry.damaged-1"), damaged) << "the kept file is left alone";
}

// Whatever is at the registry's name and is not a regular file of a bounded size is neither read
// (a pipe would block or never end, a huge file would fill the memory) nor replaced: it is kept
// aside as a malformed file is, with the reason.
TEST(DescriptorRegistry, WhatIsNoRegularFileOfBoundedSizeIsKeptAsideNotReplaced)
{
    // make puts the object at the registry's name, kept checks that the same object now stands at
    // the kept-aside name, and reason is the text expected in loadMessage.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::function<bool(const std::filesystem::path&)> kept;
        const char* reason;
    };
    const Case cases[] = {
        {"pipe", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         [](const auto& p) { return std::filesystem::is_fifo(p); }, "not a regular file"},
        {"huge file",
         [](const auto& p) {
             std::ofstream(p) << "ORVOREG1";
             // One byte past 256 MiB, that is 268435457 bytes.
             std::filesystem::resize_file(p, (std::uintmax_t{256} << 20) + 1); // sparse: no disk used
         },
         [](const auto& p) { return std::filesystem::file_size(p) == (std::uintmax_t{256} << 20) + 1; }, "too large"},
        {"folder", [](const auto& p) { std::filesystem::create_directories(p / "inside"); },
         [](const auto& p) { return std::filesystem::is_directory(p / "inside"); }, "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new temporary folder per case, so the kept name is always the first one,
        // registry.damaged-1.
        TempFolder tmp;
        const auto file = tmp.path / DescriptorRegistry::kFileName;
        c.make(file);
        DescriptorRegistry reg(tmp.path);
        EXPECT_NE(reg.loadMessage().find(c.reason), std::string::npos) << reg.loadMessage();
        EXPECT_NE(reg.loadMessage().find("kept as registry.damaged-1"), std::string::npos) << reg.loadMessage();
        // The object was moved, not copied, emptied or deleted.
        EXPECT_TRUE(c.kept(tmp.path / "registry.damaged-1"));
        // On failure saveError is printed to give the reason.
        ASSERT_TRUE(reg.put("a", withInteger(1), true)) << reg.saveError();
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_TRUE(c.kept(tmp.path / "registry.damaged-1")) << "the kept one is left alone";
        // A registry opened afterwards reads the entry from the regular file that replaced it.
        ASSERT_NE(DescriptorRegistry(tmp.path).find("a"), nullptr);
    }
}

// A registry that holds its changes writes nothing until told: a run's last-used values are stored
// only once its result is in place, and a failed run leaves the file as it was.
TEST(DescriptorRegistry, HeldChangesAreWrittenOnlyWhenSaved)
{
    TempFolder tmp;
    ASSERT_TRUE(DescriptorRegistry(tmp.path).put("gone", withInteger(1), true));
    const std::string before = readFile(tmp.path / DescriptorRegistry::kFileName);
    {
        // Held and never saved: its changes must vanish when it is destroyed.
        DescriptorRegistry failedRun(tmp.path);
        failedRun.holdChanges();
        ASSERT_TRUE(failedRun.put("new", withInteger(2), true));
        ASSERT_TRUE(failedRun.erase("gone"));
        ASSERT_NE(failedRun.find("new"), nullptr) << "seen by the run itself";
    }
    // Byte-identical file: neither the put nor the erase reached the disk.
    EXPECT_EQ(readFile(tmp.path / DescriptorRegistry::kFileName), before);

    DescriptorRegistry run(tmp.path);
    run.holdChanges();
    ASSERT_TRUE(run.put("new", withInteger(2), true));
    ASSERT_TRUE(run.erase("gone"));
    // A write from a second registry between the held changes and their save; the save must keep
    // it, so it cannot just write out the run's in-memory entries.
    ASSERT_TRUE(DescriptorRegistry(tmp.path).put("other", withInteger(3), true)); // another process meanwhile
    // The held put is still only in memory.
    EXPECT_EQ(DescriptorRegistry(tmp.path).find("new"), nullptr);
    ASSERT_TRUE(run.saveHeldChanges());
    const DescriptorRegistry after(tmp.path);
    EXPECT_NE(after.find("new"), nullptr);
    EXPECT_EQ(after.find("gone"), nullptr);
    EXPECT_NE(after.find("other"), nullptr);
    // Nothing held: nothing written, no folder made.
    DescriptorRegistry idle(tmp.path / "unused");
    idle.holdChanges();
    // Saving with nothing held succeeds, and the missing folder is not created.
    EXPECT_TRUE(idle.saveHeldChanges());
    EXPECT_FALSE(std::filesystem::exists(tmp.path / "unused"));
}

TEST(DescriptorRegistry, RegistriesOfTwoRunsKeepBothEntries)
{
    TempFolder tmp;
    // Two runs that loaded the same (empty) file, each storing its own filter's values, and one
    // that erases a key the other stored.
    DescriptorRegistry first(tmp.path), second(tmp.path);
    // first and second loaded the same empty state; second's put must still keep "first", and
    // first's later put must keep "second".
    ASSERT_TRUE(first.put("first", withInteger(1), true));
    ASSERT_TRUE(second.put("second", withInteger(2), true));
    ASSERT_TRUE(first.put("first", withInteger(3), true));
    DescriptorRegistry after(tmp.path);
    ASSERT_NE(after.find("first"), nullptr);
    ASSERT_NE(after.find("second"), nullptr);
    EXPECT_EQ(*after.find("first"), withInteger(3));
    EXPECT_EQ(*after.find("second"), withInteger(2));
    // first's second put took in the entry second had written, so it is now in first's memory as
    // well.
    EXPECT_EQ(*first.find("second"), withInteger(2)) << "a write sees what the other wrote";
    // Erasing removes only the named key; "first" written by the other registry stays.
    ASSERT_TRUE(second.erase("second"));
    EXPECT_EQ(DescriptorRegistry(tmp.path).find("second"), nullptr);
    EXPECT_NE(DescriptorRegistry(tmp.path).find("first"), nullptr);
}

// A registry file kept elsewhere through a symbolic link (with the user's other settings) stays a
// link; its target takes the entries.
TEST(DescriptorRegistry, ARegistryFileThatIsALinkStaysOne)
{
    TempFolder tmp;
    const auto kept = tmp.path / "dotfiles";
    const auto folder = tmp.path / "orvo";
    DescriptorRegistry(kept).put("first", withInteger(1), true);
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink("../dotfiles/" + std::string(DescriptorRegistry::kFileName),
                                    folder / DescriptorRegistry::kFileName);
    DescriptorRegistry viaLink(folder);
    ASSERT_NE(viaLink.find("first"), nullptr);
    ASSERT_TRUE(viaLink.put("second", withInteger(2), true));
    // Writing by replacing the name would have swapped the link for a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / DescriptorRegistry::kFileName));
    const DescriptorRegistry target(kept);
    ASSERT_NE(target.find("second"), nullptr);
    EXPECT_EQ(*target.find("second"), withInteger(2));
    // The target holds the old entry together with the new one.
    EXPECT_NE(target.find("first"), nullptr);
}

// Concurrent processes: each child stores 20 entries of its own; every entry survives.
TEST(DescriptorRegistry, ConcurrentProcessesLoseNoEntry)
{
    TempFolder tmp;
    std::vector<pid_t> children;
    for (int child = 0; child < 4; ++child) {
        // Four children; each opens a new registry for every put, so each put is a separate load,
        // change and write racing with the others, 80 in all.
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = 0; i < 20; ++i) {
                DescriptorRegistry reg(tmp.path);
                if (!reg.put("key-" + std::to_string(child) + "-" + std::to_string(i), withInteger(i), true))
                    _exit(1);
            }
            // _exit leaves the forked child without running exit handlers or the test framework's
            // teardown of the parent's state.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child whose put failed exits with status 1 and fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    DescriptorRegistry reg(tmp.path);
    EXPECT_EQ(reg.loadMessage(), "");
    for (int child = 0; child < 4; ++child)
        for (int i = 0; i < 20; ++i)
            EXPECT_NE(reg.find("key-" + std::to_string(child) + "-" + std::to_string(i)), nullptr) << child << " " << i;
}

TEST(DescriptorRegistry, DefaultFolderFollowsXdgThenHome)
{
    // Saves an environment variable and restores it on scope exit: set again if it was set,
    // removed otherwise.
    struct Env {
        const char* name;
        std::optional<std::string> saved;
        explicit Env(const char* n) : name(n)
        {
            if (const char* v = std::getenv(n))
                saved = v;
        }
        ~Env() { saved ? ::setenv(name, saved->c_str(), 1) : ::unsetenv(name); }
    } xdg("XDG_CONFIG_HOME"), home("HOME");
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
    // XDG_CONFIG_HOME is used when set, with orvo appended.
    EXPECT_EQ(DescriptorRegistry::defaultFolder(), std::filesystem::path("/tmp/xdg-config/orvo"));
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/tmp/some-home", 1);
    // Without XDG_CONFIG_HOME, HOME/.config/orvo.
    EXPECT_EQ(DescriptorRegistry::defaultFolder(), std::filesystem::path("/tmp/some-home/.config/orvo"));
}

TEST(Descriptor, ParseRejectsMalformedBytes)
{
    Descriptor d;
    // A three-byte item under keys 1, 2 and an integer -1 under key 3; the serialized form must
    // parse back to an equal descriptor.
    d.put(1, 2, std::vector<uint8_t>{7, 8, 9});
    d.putInteger(3, -1);
    const auto bytes = d.serialize();
    EXPECT_EQ(Descriptor::parse(bytes), d);
    // Every strict prefix, the empty one included, is rejected.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(Descriptor::parse({bytes.data(), cut})) << cut;
    auto huge = bytes;
    huge[12] = 0xff; // first item's length
    EXPECT_FALSE(Descriptor::parse(huge));
    Descriptor dup;
    // Two items with the same key pair serialize, but parsing refuses them.
    dup.items = {{1, 2, {}}, {1, 2, {}}};
    EXPECT_FALSE(Descriptor::parse(dup.serialize())) << "duplicate keys";
}

} // namespace
} // namespace orvo
