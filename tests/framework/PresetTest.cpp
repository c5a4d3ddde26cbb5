/*
 * Exercises presets end to end: savePreset writes the effect's parameter blob through an atomic
 * replace, and loadPreset reads it back in either flavour, refusing a preset of another effect, a
 * cut-short blob, a folder, a missing or oversize file and handle callbacks that give no memory.
 * The film lab flavour also reads a file whose version word is not 1, or that is too short for
 * one, as a text preset, which applyTextPreset parses line by line into records found by key.
 * AtomicFile and writeFileAtomically are checked for keeping a replaced file's permission bits,
 * owner and group, and for counting its other hard links.
 */
#include "framework/AtomicFile.h"
#include "framework/Effect.h"
#include "framework/ParameterBlob.h"
#include "framework/Preset.h"

#include "support/PresetEffects.h"
#include "support/TempFolder.h"
#include "support/TestEffects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using fx::PresetFlavour;
using fxtest::KindsEffect;
using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

namespace {

// Snapshot of an effect's whole state as its serialized blob, sized by blobSize and filled by
// writeBlob; comparing two snapshots compares every serialized value at once.
Bytes blobOf(fx::Effect& effect)
{
    Bytes bytes(fx::blobSize(effect));
    fx::writeBlob(effect, bytes.data());
    return bytes;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the caller reads or loads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

class PresetFiles : public ::testing::Test {
protected:
    // Counts every entry in the test folder; a count above the files a test made means a temporary
    // was left behind.
    std::size_t entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    // temp is declared before folder, so it is constructed when folder is initialised from its
    // path; swapping the two would read an unconstructed member.
    const fxtest::TempFolder temp;
    const fs::path folder = temp.path;
};

// Non-default values in a range, a list and an image-file record, so a round trip that dropped any
// of these kinds would show.
void setSample(KindsEffect& e)
{
    e.table[KindsEffect::Amount].range.current = 12.5;
    e.table[KindsEffect::Mode].list.current = 2;
    e.table[KindsEffect::Texture].setImagePath("/tex/a.png");
}

TEST_F(PresetFiles, SavedFileIsTheBlobAndLoadsBack)
{
    KindsEffect source;
    setSample(source);
    const fs::path path = folder / "look.qev";
    ASSERT_TRUE(fx::savePreset(source, path.c_str()));
    const Bytes blob = blobOf(source);
    // The saved file holds the blob byte for byte, with nothing before or after it.
    EXPECT_EQ(readFile(path), std::string(blob.begin(), blob.end()));
    EXPECT_EQ(entries(), 1u);  // no temporary left behind

    // Both flavours read a version-1 blob the same way and restore the exact blob.
    for (PresetFlavour flavour : {PresetFlavour::Collection, PresetFlavour::FilmLab}) {
        KindsEffect e;
        EXPECT_TRUE(fx::loadPreset(e, path.c_str(), flavour));
        EXPECT_EQ(blobOf(e), blob);
    }

    // Saving again replaces the file.
    source.table[KindsEffect::Amount].range.current = 99;
    ASSERT_TRUE(fx::savePreset(source, path.c_str()));
    KindsEffect e;
    ASSERT_TRUE(fx::loadPreset(e, path.c_str()));
    EXPECT_EQ(e.valueAsDouble(KindsEffect::Amount), 99.0);
}

TEST_F(PresetFiles, PresetOfAnotherEffectFailsWithoutChange)
{
    fxtest::OtherKindsEffect other;
    other.table[KindsEffect::Amount].range.current = 1;
    const fs::path path = folder / "other.qev";
    ASSERT_TRUE(fx::savePreset(other, path.c_str()));
    KindsEffect e;
    const Bytes before = blobOf(e);
    // The load is refused in both flavours, and comparing with before shows no value changed.
    EXPECT_FALSE(fx::loadPreset(e, path.c_str()));
    EXPECT_FALSE(fx::loadPreset(e, path.c_str(), PresetFlavour::FilmLab));
    EXPECT_EQ(blobOf(e), before);
}

TEST_F(PresetFiles, UnreadableEmptyAndForeignFiles)
{
    KindsEffect e;
    const Bytes before = blobOf(e);
    const fs::path empty = folder / "empty.qev";
    writeFile(empty, "");
    // An empty file counts as a successful load in both flavours and changes nothing; the
    // comparison with before further down depends on that.
    EXPECT_TRUE(fx::loadPreset(e, empty.c_str()));
    EXPECT_TRUE(fx::loadPreset(e, empty.c_str(), PresetFlavour::FilmLab));

    EXPECT_FALSE(fx::loadPreset(e, (folder / "missing.qev").c_str()));
    EXPECT_FALSE(fx::loadPreset(e, folder.c_str()));  // a folder is not a preset
    EXPECT_FALSE(fx::loadPreset(e, nullptr));

    // Version word 1 but cut short: refused, never read past the end.
    KindsEffect source;
    setSample(source);
    const Bytes blob = blobOf(source);
    const fs::path cut = folder / "cut.qev";
    writeFile(cut, std::string(blob.begin(), blob.begin() + 52 + 152 * 3));
    EXPECT_FALSE(fx::loadPreset(e, cut.c_str()));

    // A version word other than 1 is ignored by the collection.
    const fs::path text = folder / "text.qev";
    writeFile(text, "kAmount 7\n");
    EXPECT_TRUE(fx::loadPreset(e, text.c_str(), PresetFlavour::Collection));
    // Neither the empty file nor the text file loaded as a collection changed any value: the blob
    // still equals the fresh one.
    EXPECT_EQ(blobOf(e), before);
    // ... and read as a text preset by the film lab; files shorter than a version word too.
    EXPECT_TRUE(fx::loadPreset(e, text.c_str(), PresetFlavour::FilmLab));
    EXPECT_EQ(e.valueAsDouble(KindsEffect::Amount), 7.0);
    const fs::path tiny = folder / "tiny.qev";
    writeFile(tiny, "x 1");
    // A three-byte file is still read as text, and a line whose key names no record is not an
    // error.
    EXPECT_TRUE(fx::loadPreset(e, tiny.c_str(), PresetFlavour::FilmLab));

    const fs::path huge = folder / "huge.qev";
    // The comma expression creates the empty file through a temporary ofstream, then hands its
    // path to resize_file, which makes it one byte over MaxPresetFileSize, so the load fails.
    fs::resize_file((std::ofstream(huge), huge), fx::MaxPresetFileSize + 1);
    EXPECT_FALSE(fx::loadPreset(e, huge.c_str(), PresetFlavour::FilmLab));
}

// Handle callbacks that never give memory: allocate and lock return null and size returns 0, so a
// save or load that needs a buffer from them fails.
struct NoMemoryHandles final : fx::HandleProcs {
    fx::Handle allocate(std::size_t) override { return nullptr; }
    void dispose(fx::Handle) override {}
    std::size_t size(fx::Handle) override { return 0; }
    void* lock(fx::Handle) override { return nullptr; }
    void unlock(fx::Handle) override {}
};

TEST_F(PresetFiles, FailedSaveKeepsTheExistingFile)
{
    const fs::path path = folder / "keep.qev";
    writeFile(path, "old content");
    KindsEffect e;
    NoMemoryHandles none;
    // The save cannot get its buffer, fails, and leaves the old file untouched.
    EXPECT_FALSE(fx::savePreset(e, path.c_str(), none));
    EXPECT_EQ(readFile(path), "old content");
    // Loading through the same callbacks fails as well.
    EXPECT_FALSE(fx::loadPreset(e, path.c_str(), PresetFlavour::FilmLab, none));

    // The final rename fails when the name is taken by a folder: nothing is left behind.
    const fs::path taken = folder / "taken.qev";
    // A folder holding an entry cannot be replaced by renaming a file over it, so the last step of
    // the save fails.
    fs::create_directory(taken);
    fs::create_directory(taken / "inside");
    EXPECT_FALSE(fx::savePreset(e, taken.c_str()));
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    // Two entries, keep.qev and the taken folder: the failed save removed its temporary.
    EXPECT_EQ(entries(), 2u);

    EXPECT_FALSE(fx::savePreset(e, (folder / "no such folder" / "x.qev").c_str()));
    EXPECT_FALSE(fx::savePreset(e, nullptr));
    // An empty path fails too; none of these three failures leaves a file behind.
    EXPECT_FALSE(fx::writeFileAtomically("", "x", 1));
    EXPECT_EQ(entries(), 2u);
}

// A file replaced through its name keeps what it was besides its content: its permission bits, and
// its owner and group as far as the writer may give them. Other hard links cannot follow a rename:
// they keep the old content, which the writer can tell.
TEST_F(PresetFiles, AReplacedFileKeepsItsPermissionsAndTellsOfItsOtherLinks)
{
    const fs::path path = folder / "look.qev", other = folder / "other-name.qev";
    writeFile(path, "old");
    // An unusual mode, owner read-write plus group read, so keeping it cannot be mistaken for a
    // fresh file's default.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_hard_link(path, other);
    fx::AtomicFile file(path.string());
    ASSERT_TRUE(file.open());
    // open() reports the link count of the file it will replace: the original name plus the hard
    // link.
    EXPECT_EQ(file.replacedLinks(), 2u);
    std::fputs("new", file.stream());
    // commit renames the new content over path; the other name still points at the old file.
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(readFile(other), "old");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The whole-file writer too (registry, presets), and a new file has nothing to keep.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    // A different mode again, so this checks writeFileAtomically's own copying rather than a
    // leftover of the previous commit.
    ASSERT_TRUE(fx::writeFileAtomically(path.c_str(), "again", 5));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    fx::AtomicFile fresh((folder / "new.qev").string());
    ASSERT_TRUE(fresh.open());
    EXPECT_EQ(fresh.replacedLinks(), 0u);
}

TEST_F(PresetFiles, AFileReplacedByAnAdministratorKeepsItsOwnerAndGroup)
{
    // Giving a file to another owner needs effective user id 0, so elsewhere the test is skipped
    // rather than failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs the administrator";
    const fs::path path = folder / "theirs.qev";
    // Owner and group are changed together and each alone, to show that both are carried across
    // independently.
    for (const auto& [owner, group] : {std::pair<uid_t, gid_t>{65534, 65534}, {0, 65534}, {65534, 0}}) {
        SCOPED_TRACE(std::to_string(owner) + ":" + std::to_string(group));
        writeFile(path, "old");
        ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
        ASSERT_TRUE(fx::writeFileAtomically(path.c_str(), "new", 3));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        // Masking with 07777 drops the file-type bits of st_mode and compares only permission and
        // special bits.
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(readFile(path), "new");
    }
}

// Each case applies one line to a fresh effect whose defaults show whenever a line is refused:
// amount 50, mode 0, tint 1 0.5 0, the group on.
TEST(TextPreset, ValuesByKind)
{
    struct Case { const char* line; int index; const char* expect; };
    // expect: the parameter's value as text after applying the line to a fresh effect.
    const Case cases[] = {
        {"kAmount 12.25", KindsEffect::Amount, "12.25"},
        {"kAmount 1e3", KindsEffect::Amount, "1000"},
        {"kAmount -500", KindsEffect::Amount, "-500"},            // no clamping
        {"kAmount abc", KindsEffect::Amount, "50"},               // unparsable: unchanged
        {"kAmount  7", KindsEffect::Amount, "7"},                 // "%lf" skips white space
        {"kActive 0", KindsEffect::Active, "0"},
        {"kActive 7", KindsEffect::Active, "1"},
        {"kActive 99999999999", KindsEffect::Active, "1"},
        {"kMode 2", KindsEffect::Mode, "2"},
        {"kMode 3", KindsEffect::Mode, "0"},                      // outside the items
        {"kMode -1", KindsEffect::Mode, "0"},
        {"kMode x", KindsEffect::Mode, "0"},
        {"kTint (0.1, 0.2, 0.3)", KindsEffect::Tint, "0.1 0.2 0.3"},
        {"kTint (0.1,0.2,0.3)", KindsEffect::Tint, "0.1 0.2 0.3"},
        {"kTint (0.1, 0.2)", KindsEffect::Tint, "1 0.5 0"},       // incomplete: unchanged
        {"kTint 0.1, 0.2, 0.3", KindsEffect::Tint, "1 0.5 0"},
        {"kCenter (0.25, -0.5)", KindsEffect::Center, "0.25 -0.5"},
        {"kTexture /tex/a b.png", KindsEffect::Texture, "/tex/a b.png"},
        {"kTexture ", KindsEffect::Texture, "(none)"},
        {"kAmount", KindsEffect::Amount, "50"},                   // no space: skipped
        {"kamount 3", KindsEffect::Amount, "50"},                 // keys are exact
        {"input 3", KindsEffect::Amount, "50"},
        {"kGroup 0", KindsEffect::Group, "group on"},              // other kinds are skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        KindsEffect e;
        // Texture starts as "/old.png" only for kTexture lines, so the empty-value case shows a
        // path being cleared; every other line runs with no path.
        e.table[KindsEffect::Texture].setImagePath("/old.png");
        if (std::string(c.line).rfind("kTexture", 0) != 0)
            e.table[KindsEffect::Texture].setImagePath(nullptr);
        // applyTextPreset returns true whatever happens to the single line, even when it is
        // skipped or unparsable.
        EXPECT_TRUE(fx::applyTextPreset(e, c.line, std::strlen(c.line)));
        const fx::Parameter& p = e.table[c.index];
        char text[128];
        // Formats the record's current value by kind with %g or %d to match the expect strings;
        // any other kind, such as a group, prints its GroupState bit.
        switch (p.kind) {
        case fx::ParamKind::Range: std::snprintf(text, sizeof text, "%g", p.range.current); break;
        case fx::ParamKind::Boolean: std::snprintf(text, sizeof text, "%d", p.boolean.current); break;
        case fx::ParamKind::List: std::snprintf(text, sizeof text, "%d", p.list.current); break;
        case fx::ParamKind::Color:
            std::snprintf(text, sizeof text, "%g %g %g", p.color.current[0], p.color.current[1], p.color.current[2]);
            break;
        case fx::ParamKind::Point:
            std::snprintf(text, sizeof text, "%g %g", p.point.current[0], p.point.current[1]);
            break;
        case fx::ParamKind::ImageFile:
            std::snprintf(text, sizeof text, "%s", p.file.path ? p.file.path : "(none)");
            break;
        default:
            std::snprintf(text, sizeof text, "group %s", (p.flags & fx::ParamFlag::GroupState) ? "on" : "off");
            break;
        }
        EXPECT_STREQ(text, c.expect);
    }
}

TEST(TextPreset, LinesAndLookup)
{
    // CR, LF and CR LF end lines; leading white space and empty lines are skipped; the value runs
    // to the line end.
    const std::string text = "kAmount 1\r  \tkMode 2\n\n\r\nkTexture /a.png \r\nkActive 0";
    KindsEffect e;
    EXPECT_TRUE(fx::applyTextPreset(e, text.data(), text.size()));
    EXPECT_EQ(e.valueAsDouble(KindsEffect::Amount), 1.0);
    EXPECT_EQ(e.valueAsInt(KindsEffect::Mode), 2);
    // The value keeps its trailing space; only the CR LF after it ends the line.
    EXPECT_STREQ(e.imageFilePath(KindsEffect::Texture), "/a.png ");
    EXPECT_EQ(e.valueAsBool(KindsEffect::Active), 0);

    // Only the given length is read.
    KindsEffect cut;
    // Ten bytes stop at "kAmount 12", so the value read is 12.
    EXPECT_TRUE(fx::applyTextPreset(cut, "kAmount 123", 10));
    EXPECT_EQ(cut.valueAsDouble(KindsEffect::Amount), 12.0);

    // No title check: any effect with the keys takes the values.
    fxtest::OtherKindsEffect other;
    EXPECT_TRUE(fx::applyTextPreset(other, text.data(), text.size()));
    EXPECT_EQ(other.valueAsInt(KindsEffect::Mode), 2);

    // The first parameter with the key wins.
    fxtest::LargeEffect large;
    const char* line = "value 42";
    EXPECT_TRUE(fx::applyTextPreset(large, line, std::strlen(line)));
    // Only record 1 takes the value and record 2 keeps its 2.0, so lookup stops at the first
    // matching key.
    EXPECT_EQ(large.valueAsDouble(1), 42.0);
    EXPECT_EQ(large.valueAsDouble(2), 2.0);
}

TEST(TextPreset, OverlongKeysAndValuesAreSkipped)
{
    KindsEffect e;
    // key99 is 99 characters long and key100 one more; only the shorter key still matches, so
    // Amount becomes 5 while Mode stays 0.
    const std::string key99 = "k" + std::string(98, 'z');
    const std::string key100 = key99 + "z";
    e.table[KindsEffect::Amount].setKey(key99.c_str());
    e.table[KindsEffect::Mode].setKey(key100.c_str());
    const std::string longPath(fx::MaxTextPresetValue + 1, 'p');
    const std::string okPath(fx::MaxTextPresetValue, 'q');
    // The overlong path line is skipped on its own: the kCenter line after it still applies.
    const std::string text = key99 + " 5\n" + key100 + " 2\nkTexture " + longPath + "\nkCenter (0.5, 0.5)";
    EXPECT_TRUE(fx::applyTextPreset(e, text.data(), text.size()));
    EXPECT_EQ(e.valueAsDouble(KindsEffect::Amount), 5.0);
    EXPECT_EQ(e.valueAsInt(KindsEffect::Mode), 0);
    EXPECT_EQ(e.imageFilePath(KindsEffect::Texture), nullptr);
    EXPECT_EQ(e.pointValue(KindsEffect::Center).y, 0.5);

    const std::string ok = "kTexture " + okPath;
    EXPECT_TRUE(fx::applyTextPreset(e, ok.data(), ok.size()));
    EXPECT_EQ(std::string(e.imageFilePath(KindsEffect::Texture)), okPath);

    // Bytes of every value, NULs included, are taken safely.
    KindsEffect fresh;
    const char binary[] = "kAmount 3\0junk\xff\x80\nkMode \x01\x02";
    // sizeof minus 1 drops only the literal's final NUL; Amount still reads 3 despite the NUL and
    // high bytes after it, and the control bytes given to kMode leave Mode at 0.
    EXPECT_TRUE(fx::applyTextPreset(fresh, binary, sizeof binary - 1));
    EXPECT_EQ(fresh.valueAsDouble(KindsEffect::Amount), 3.0);
    EXPECT_EQ(fresh.valueAsInt(KindsEffect::Mode), 0);
}

} // namespace
