// The editor-independent part of the GIMP plug-in: procedure names and types from the build's
// modules, the settings text, the values a run plays, and the pixel strips.
#include "app/gimp/FilterProcedures.h"
#include "app/gimp/FilterRun.h"
#include "app/core/DescriptorRegistry.h"
#include "platform/FilterRecord.h"
#include "support/AddressSpace.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace orvo;
using namespace orvo::gimp;

// hyphenated lowercases the name and turns each byte that is not an ASCII letter, digit or hyphen
// into one hyphen, without collapsing runs. So "a  b" keeps two hyphens, "Warm/Cool" becomes
// "warm-cool", a two-byte character gives two hyphens, and the empty name stays empty.
TEST(GimpProcedures, HyphenatedNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Grain", "grain"},       {"WarmCool", "warmcool"}, {"Warm/Cool", "warm-cool"},
        {"F-Stop", "f-stop"},     {"ND Grad", "nd-grad"},   {"Beamwork v2", "beamwork-v2"},
        {"a  b", "a--b"},         {"", ""},                 {"\xC3\xA9t\xC3\xA9", "--t--"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(hyphenated(in), out) << in;
}

// When the enable expression lists modes, it alone decides and the mode word is ignored: the RGB
// modes give "RGB*", GrayScaleMode or Gray16Mode give "GRAY*", and CMYKMode alone gives nothing.
// Only an empty expression falls back to the word: per this table, bit 0x10 yields "RGB*", bit
// 0x40 "GRAY*", both bits (0x50) list RGB first, and zero yields "".
TEST(GimpProcedures, ImageTypesFollowTheEnableExpressionElseTheModeWord)
{
    struct Case {
        const char* expression;
        uint32_t modes;
        const char* types;
    } cases[] = {
        {"in (PSHOP_ImageMode, RGBMode, RGB48Mode)", 0, "RGB*"},
        {"in (PSHOP_ImageMode, RGBMode)", 0x40, "RGB*"}, // the expression decides
        {"in (PSHOP_ImageMode, GrayScaleMode, Gray16Mode, RGBMode)", 0, "RGB*, GRAY*"},
        {"in (PSHOP_ImageMode, Gray16Mode)", 0, "GRAY*"},
        {"in (PSHOP_ImageMode, CMYKMode)", 0x10, ""},
        {"", 0x10, "RGB*"},
        {"", 0x50, "RGB*, GRAY*"},
        {"", 0x40, "GRAY*"},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageTypesFor(c.expression, c.modes), c.types) << c.expression << " / " << c.modes;
}

// Each filter the catalogue finds in the build's plugin folder must get exactly one procedure.
// Problems must be empty first, since a module the catalogue could not read would lower both
// counts alike and hide a gap. The 64 pins the build's set of filters.
TEST(GimpProcedures, EveryFilterOfTheBuildHasOneProcedure)
{
    const cli::Catalogue catalogue({ORVO_PLUGIN_DIR});
    ASSERT_TRUE(catalogue.problems().empty());
    const std::vector<FilterProcedure> procedures = filterProcedures(catalogue);
    ASSERT_EQ(procedures.size(), catalogue.filters().size());
    EXPECT_EQ(procedures.size(), 64u);

    // byName keys procedures by name; emplace returns false on a second procedure with the same
    // name, which the EXPECT reports with that name.
    std::map<std::string, const FilterProcedure*> byName;
    for (const FilterProcedure& p : procedures) {
        EXPECT_TRUE(byName.emplace(p.name, &p).second) << "two procedures named " << p.name;
        EXPECT_EQ(p.imageTypes, "RGB*") << p.name;
        EXPECT_EQ(p.menuLabel, p.filter.menuName);
    }
    // The two PIMAIN_Light entries live in different modules yet get different procedure names and
    // menu paths, so a name cannot come from the entry name alone.
    struct Expected {
        const char* name;
        const char* module;
        const char* entry;
        const char* menuPath;
        const char* label;
    } expected[] = {
        {"orvo-grain", "Orvo.so", "PIMAIN_Grain", "<Image>/Filters/Tessmark Orvo v5", "Orvo Grain..."},
        {"orvo-fastblur", "Orvo.so", "PIMAIN_FastBlur", "<Image>/Filters/Tessmark Orvo v5", "Orvo Fast Blur..."},
        {"orvo-warmcool", "Orvo.so", "PIMAIN_WarmCool", "<Image>/Filters/Tessmark Orvo v5", "Orvo Warm/Cool..."},
        {"orvo-gels", "Orvo.so", "PIMAIN_Gels", "<Image>/Filters/Tessmark Orvo v5", "Orvo Gels..."},
        {"orvo-beamwork", "Orvo.so", "PIMAIN_Light", "<Image>/Filters/Tessmark Orvo v5", "Orvo Beamwork..."},
        {"orvo-light", "QEV_Beamwork2.so", "PIMAIN_Light", "<Image>/Filters/Tessmark", "Beamwork v2..."},
        {"orvo-lumenvat", "QEV_ZOR2.so", "PIMAIN_Lumenvat", "<Image>/Filters/Tessmark", "Lumenvat 2..."},
    };
    for (const Expected& e : expected) {
        const auto it = byName.find(e.name);
        ASSERT_NE(it, byName.end()) << e.name;
        const FilterProcedure& p = *it->second;
        EXPECT_EQ(p.filter.module.filename(), e.module) << e.name;
        EXPECT_EQ(p.filter.entryName, e.entry) << e.name;
        EXPECT_EQ(p.menuPath, e.menuPath) << e.name;
        EXPECT_EQ(p.menuLabel, e.label) << e.name;
    }
}

TEST(GimpProcedures, NamesDoNotDependOnTheOrderTheModulesAreFound)
{
    // The same modules found through two folders in either order name their filters alike.
    fxtest::TempFolder folder;
    const std::filesystem::path lighting = folder.path / "first";
    // Linking QEV_Beamwork2.so into a second folder makes the catalogue find that module through
    // two folders, and the folder order decides which copy is met first.
    std::filesystem::create_directories(lighting);
    std::filesystem::create_symlink(std::filesystem::path(ORVO_PLUGIN_DIR) / "QEV_Beamwork2.so",
                                    lighting / "QEV_Beamwork2.so");
    // Results are keyed by module file name plus entry name, not by full path, so the two folder
    // orders can compare equal although their paths differ.
    auto names = [](const std::vector<std::filesystem::path>& folders) {
        std::map<std::string, std::string> out;
        for (const FilterProcedure& p : filterProcedures(cli::Catalogue(folders)))
            out[p.filter.module.filename().string() + "/" + p.filter.entryName] = p.name;
        return out;
    };
    const auto a = names({lighting, ORVO_PLUGIN_DIR});
    const auto b = names({ORVO_PLUGIN_DIR, lighting});
    EXPECT_EQ(a, b);
    // Whichever folder comes first, the second module's PIMAIN_Light stays "orvo-light" and
    // Orvo.so's keeps "orvo-beamwork".
    EXPECT_EQ(a.at("QEV_Beamwork2.so/PIMAIN_Light"), "orvo-light");
    EXPECT_EQ(a.at("Orvo.so/PIMAIN_Light"), "orvo-beamwork");
}

// Items split on unescaped ';'. Spaces around keys and values are trimmed but inner ones kept,
// empty items are skipped, and only the first '=' separates key from value. A backslash escapes
// ';' or another backslash, and repeated keys are all returned in their order for the caller to
// apply.
TEST(GimpSettings, ParsesKeyValueItems)
{
    using Items = std::vector<std::pair<std::string, std::string>>;
    const std::pair<const char*, Items> cases[] = {
        {"", {}},
        {" ; ;", {}},
        {"blurX=12", {{"blurX", "12"}}},
        {"blurX=12;gang=off", {{"blurX", "12"}, {"gang", "off"}}},
        {" blurX = 12 ; gang=off ;", {{"blurX", "12"}, {"gang", "off"}}},
        {"color=0.5,0.25,1;center=-0.1,0.2", {{"color", "0.5,0.25,1"}, {"center", "-0.1,0.2"}}},
        {"file=/a\\;b\\\\c.png", {{"file", "/a;b\\c.png"}}},
        {"list=Soft Light", {{"list", "Soft Light"}}},
        {"key=a=b", {{"key", "a=b"}}},
        {"empty=", {{"empty", ""}}},
        {"x=1;x=2", {{"x", "1"}, {"x", "2"}}},
    };
    for (const auto& [text, items] : cases)
        EXPECT_EQ(parseSettings(text), items) << text;
}

TEST(GimpSettings, RefusesItemsWithoutAKey)
{
    // An item without '=' or with an empty key throws RunError mentioning "is not key=value". One
    // bad item among good ones, as in "blurX=1; 12", refuses the whole text; if parseSettings
    // returns instead, ADD_FAILURE records the input that got through.
    for (const char* text : {"blurX", "=3", "blurX=1; 12", " = "}) {
        try {
            parseSettings(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const RunError& e) {
            EXPECT_NE(std::string(e.what()).find("is not key=value"), std::string::npos) << e.what();
        }
    }
}

// Each test gets a fresh temporary folder used as its registry folder, so last-used values written
// by one test never reach another; the catalogue reads the build's plugin folder.
class GimpValues : public ::testing::Test {
protected:
    const cli::CatalogueFilter& filter(const std::string& name) { return catalogue.resolve(name); }
    // Returns the RunError message prepareValues throws, or an empty string when the request is
    // accepted. Exceptions of any other type pass through and fail the test.
    std::string errorOf(const std::string& name, const RunRequest& request)
    {
        try {
            prepareValues(catalogue, filter(name), request);
        } catch (const RunError& e) {
            return e.what();
        }
        return "";
    }

    fxtest::TempFolder folder;
    cli::Catalogue catalogue{{ORVO_PLUGIN_DIR}};
};

TEST_F(GimpValues, MistakesInTheSettingsAreRefusedWithTheMessagesOfOrvoApply)
{
    RunRequest r;
    r.registryFolder = folder.path;
    // Messages are matched as substrings, so for the range and value errors only the key's name
    // has to appear. The unknown-key message also lists FastBlur's keys in their order.
    const std::pair<const char*, const char*> cases[] = {
        {"nosuchkey=1", "unknown key \"nosuchkey\" for Orvo Fast Blur; its keys are: view, blurX, blurY, gang"},
        {"blurX=1001", "blurX"},
        {"gang=maybe", "gang"},
        {"blurX", "is not key=value"},
    };
    for (const auto& [settings, message] : cases) {
        r.settings = settings;
        const std::string error = errorOf("FastBlur", r);
        EXPECT_NE(error.find(message), std::string::npos) << settings << ": " << error;
    }
}

TEST_F(GimpValues, SettingsApplyInOrderAndNameTheOnesLeftDisabled)
{
    RunRequest r;
    r.registryFolder = folder.path;
    // Ganged, the vertical blur follows the horizontal one and its own setting is disabled.
    r.settings = "blurY=7";
    // With gang at its default, blurY is accepted but disabled, which gives exactly one note
    // naming it rather than an error.
    PreparedValues ganged = prepareValues(catalogue, filter("FastBlur"), r);
    ASSERT_EQ(ganged.notes.size(), 1u);
    EXPECT_NE(ganged.notes[0].text.find("blurY"), std::string::npos);
    // Turning gang off before setting blurY leaves blurY enabled, so no note: items apply left to
    // right and their order in the text matters.
    r.settings = "gang=off;blurY=7";
    EXPECT_TRUE(prepareValues(catalogue, filter("FastBlur"), r).notes.empty());
    r.settings = "blurX=5";
    const PreparedValues five = prepareValues(catalogue, filter("FastBlur"), r);
    // A repeated key applies each time and the last value wins, so "blurX=9;blurX=5" gives the
    // same blob as "blurX=5".
    r.settings = "blurX=9;blurX=5";
    EXPECT_EQ(prepareValues(catalogue, filter("FastBlur"), r).blob, five.blob);
    // The empty text gives the defaults, whose blob differs from blurX=5, which shows the setting
    // reaches the blob at all.
    r.settings = "";
    EXPECT_NE(prepareValues(catalogue, filter("FastBlur"), r).blob, five.blob);
}

TEST_F(GimpValues, StartingValuesComeFromAPresetOrTheRegistry)
{
    RunRequest r;
    r.registryFolder = folder.path;
    r.settings = "blurX=33";
    const PreparedValues custom = prepareValues(catalogue, filter("FastBlur"), r);
    // The blob of a customised run is written out as a preset file, and loading that file as the
    // starting preset reproduces it byte for byte.
    const std::string preset = folder.write("blur.preset", custom.blob);

    RunRequest fromPreset;
    fromPreset.registryFolder = folder.path;
    fromPreset.presetPath = preset;
    EXPECT_EQ(prepareValues(catalogue, filter("FastBlur"), fromPreset).blob, custom.blob);

    // No last-used values yet: the defaults, with a note.
    RunRequest last;
    last.registryFolder = folder.path;
    last.start = StartValues::LastUsed;
    const PreparedValues none = prepareValues(catalogue, filter("FastBlur"), last);
    ASSERT_EQ(none.notes.size(), 1u);
    EXPECT_EQ(none.notes[0].kind, cli::NoteKind::NoLastUsedValues);
    RunRequest defaults;
    defaults.registryFolder = folder.path;
    // A plain request's defaults equal the result of asking for missing last-used values, so the
    // note is the only difference.
    EXPECT_EQ(none.blob, prepareValues(catalogue, filter("FastBlur"), defaults).blob);

    // A preset of another filter, a missing file and bytes that are no preset.
    fromPreset.presetPath = preset;
    // The FastBlur preset given to Grain is refused because it names another filter, not read as
    // Grain's values.
    EXPECT_NE(errorOf("Grain", fromPreset).find("cannot be used: it is not for Orvo Grain"), std::string::npos);
    fromPreset.presetPath = (folder.path / "missing.preset").string();
    EXPECT_NE(errorOf("FastBlur", fromPreset).find("cannot open the preset"), std::string::npos);
    fromPreset.presetPath = folder.write("binary.preset", {0x00, 0xff, 0x13});
    EXPECT_NE(errorOf("FastBlur", fromPreset).find("not a preset file"), std::string::npos);
}

TEST_F(GimpValues, LastUsedValuesOfAnotherFilterUnderTheSameKeyGiveTheDefaults)
{
    // The lighting module's filter stores its values under Selective Saturation's key.
    const cli::CatalogueFilter& saturation = filter("SelectiveSaturation");
    RunRequest r;
    r.registryFolder = folder.path;
    r.settings = "blurX=40";
    Descriptor stored;
    // FastBlur's blob is stored as text under the 'parM' key in Selective Saturation's scope. This
    // puts values that do not belong to Saturation where its last-used values would be looked up.
    stored.put(FP_FOURCC('p', 'a', 'r', 'M'), kFpTypeText, prepareValues(catalogue, filter("FastBlur"), r).blob);
    DescriptorRegistry registry(folder.path);
    ASSERT_TRUE(registry.put(saturation.scope, stored, true));

    RunRequest last;
    last.registryFolder = folder.path;
    last.start = StartValues::LastUsed;
    // Starting from last-used finds the foreign values and falls back to the defaults with an
    // OtherFiltersValues note instead of failing the run.
    const PreparedValues values = prepareValues(catalogue, saturation, last);
    ASSERT_EQ(values.notes.size(), 1u);
    EXPECT_EQ(values.notes[0].kind, cli::NoteKind::OtherFiltersValues);
    EXPECT_NE(values.notes[0].text.find("belong to another filter; using the defaults"), std::string::npos);
    RunRequest defaults;
    defaults.registryFolder = folder.path;
    EXPECT_EQ(values.blob, prepareValues(catalogue, saturation, defaults).blob);
}

// A document with a reproducible pattern.
Document patternDocument(int32_t width, int32_t height, int depth)
{
    Document d(width, height, depth);
    // The fixed seed gives every call the same pixels. Taking rng() modulo maxValue()+1 keeps each
    // sample inside the document's range, and only channels 0 to 2 are set.
    std::mt19937 rng(3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                d.set(x, y, c, static_cast<uint16_t>(rng() % (d.maxValue() + 1u)));
    return d;
}

TEST_F(GimpValues, RunsChangeOnlyTheFilterRectangleAndReportProgress)
{
    // At both depths, only samples inside the filter rectangle may differ afterwards, and some
    // must. Progress must never go back and must end with done equal to total.
    for (const int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        const Document before = patternDocument(200, 600, depth);
        Document document = before;
        const DocRect rect{250, 30, 420, 130}; // across a band boundary
        document.setFilterRect(rect);
        RunRequest r;
        r.registryFolder = folder.path;
        r.settings = "blurX=6";
        std::vector<std::pair<int32_t, int32_t>> progress;
        r.progress = [&](int32_t done, int32_t total) { progress.emplace_back(done, total); };
        const RunOutcome outcome =
            runOnDocument(catalogue, filter("FastBlur"), prepareValues(catalogue, filter("FastBlur"), r), r, document);
        ASSERT_EQ(outcome.status, RunStatus::Done) << outcome.message;
        size_t inside = 0, outside = 0;
        for (int32_t y = 0; y < before.height(); ++y)
            for (int32_t x = 0; x < before.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    if (document.at(x, y, c) != before.at(x, y, c))
                        ++(x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom ? inside : outside);
        EXPECT_EQ(outside, 0u);
        EXPECT_GT(inside, 0u);
        ASSERT_FALSE(progress.empty());
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_LE(progress[i - 1].first, progress[i].first);
        EXPECT_EQ(progress.back().first, progress.back().second);
    }
}

TEST_F(GimpValues, AnAbortedRunLeavesTheDocumentAsItWas)
{
    const Document before = patternDocument(300, 700, 8);
    Document document = before;
    RunRequest r;
    r.registryFolder = folder.path;
    int asked = 0;
    // The first call answers false and every later call true, so the run starts at least one band
    // before it is stopped.
    r.abort = [&] { return ++asked > 1; }; // stop after the first band
    const RunOutcome outcome =
        runOnDocument(catalogue, filter("Grain"), prepareValues(catalogue, filter("Grain"), r), r, document);
    EXPECT_EQ(outcome.status, RunStatus::Cancelled);
    // More than one question shows the run consulted abort again after its first answer.
    EXPECT_GT(asked, 1);
    // A cancelled run must leave every pixel as before; work done ahead of the stop is not merged.
    EXPECT_TRUE(document == before);
}

// The editor stores a run's last-used values only once the result is merged into the layer: a run
// given a registry that holds its changes writes none of them itself.
TEST_F(GimpValues, LastUsedValuesWaitForTheMergeWhenTheRegistryHoldsThem)
{
    Document document = patternDocument(40, 30, 8);
    RunRequest r;
    r.registryFolder = folder.path;
    r.settings = "blurX=6";
    DescriptorRegistry lastUsed(folder.path);
    // holdChanges keeps this registry's writes in memory until saveHeldChanges, standing in for
    // the editor's wait for the merge.
    lastUsed.holdChanges();
    r.lastUsed = &lastUsed;
    const RunOutcome outcome =
        runOnDocument(catalogue, filter("FastBlur"), prepareValues(catalogue, filter("FastBlur"), r), r, document);
    ASSERT_EQ(outcome.status, RunStatus::Done) << outcome.message;
    // The run put its values into the held registry, while a registry freshly opened on the same
    // folder still finds nothing for that scope.
    EXPECT_NE(lastUsed.find(filter("FastBlur").scope), nullptr);
    EXPECT_EQ(DescriptorRegistry(folder.path).find(filter("FastBlur").scope), nullptr);
    ASSERT_TRUE(lastUsed.saveHeldChanges());
    RunRequest last;
    last.registryFolder = folder.path;
    last.start = StartValues::LastUsed;
    // After saving, starting from last-used reproduces the blob of the settings the run used.
    EXPECT_EQ(prepareValues(catalogue, filter("FastBlur"), last).blob, prepareValues(catalogue, filter("FastBlur"), r).blob);
}

// What a run came to: "done", or the failure's message; a failed run that left the document changed
// says so.
std::string outcomeText(const RunOutcome& outcome, const Document& document, const Document& before)
{
    if (outcome.status == RunStatus::Done)
        return "done";
    // The suffix lets one string comparison check both the failure message and that the document
    // stayed as it was.
    return outcome.message + (document == before ? "" : " (the document was changed)");
}

// A tile the filter cannot render fails the run rather than leave a blank band in the layer, and so
// does a tile that runs out of memory: nothing is merged.
TEST_F(GimpValues, AFailedTileFailsTheRunAndLeavesTheDocumentAsItWas)
{
    // This catalogue reads only the test module's folder, which holds the "Test Throw" filter.
    cli::Catalogue withThrow{{std::filesystem::path(ORVO_BRIDGE_TEST_MODULE).parent_path()}};
    // throwTile=-1 runs to "done", throwTile=1 fails with the tile's message, and adding
    // throwMemory turns that failure into out of memory with result -108. No failure may carry the
    // changed-document suffix.
    const std::pair<const char*, const char*> cases[] = {
        {"throwTile=-1", "done"},
        {"throwTile=1", "tile failed"},
        {"throwTile=1; throwMemory=on", "out of memory (result -108)"},
    };
    for (const auto& [settings, want] : cases) {
        const Document before = patternDocument(40, 700, 8);
        Document document = before;
        RunRequest r;
        r.registryFolder = folder.path;
        r.settings = settings;
        const cli::CatalogueFilter& f = withThrow.resolve("Test Throw");
        const RunOutcome outcome = runOnDocument(withThrow, f, prepareValues(withThrow, f, r), r, document);
        EXPECT_EQ(outcomeText(outcome, document, before), want) << settings;
    }
}

// On a machine out of memory (the address space that the run may still take is limited, in a child
// process) a filter that needs more fails the run with "out of memory"; one that fits still runs.
TEST_F(GimpValues, ARunOutOfMemoryFailsAndLeavesTheDocumentAsItWas)
{
    // Where an address-space limit cannot be enforced, the test is skipped with the reason rather
    // than giving a false pass.
    if (!addresstest::kLimitWorks)
        GTEST_SKIP() << addresstest::kWhyNot;
    // A 16-bit picture of 20 MB; the run may take 24 MB more. Grain works in bands of 256 rows; a
    // blur as large as the picture needs all of it twice over.
    constexpr std::size_t kBudget = 24u << 20;
    const std::pair<const char*, const char*> cases[] = {
        {"Grain", "done"},
        {"FastBlur", "out of memory (result -108)"},
    };
    for (const auto& [name, want] : cases) {
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        // The run happens in a forked child, so the limit binds only there; the parent keeps its
        // full address space and reads the result through the pipe.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(channel[0]);
            std::string text;
            try {
                const cli::CatalogueFilter& f = filter(name);
                RunRequest r;
                r.registryFolder = folder.path;
                r.settings = std::string(name) == "FastBlur" ? "blurX=1000" : "";
                // Values and both documents are made before the limit is set. Their memory is then
                // part of mappedBytes, and only the run itself must fit the budget.
                const PreparedValues values = prepareValues(catalogue, f, r);
                const Document before = patternDocument(1600, 1600, 16);
                Document document = before;
                // When the run asks for the original pixels it gets a copy of before.
                r.reloadOriginal = [&] { return before; };
                // The limit is the space mapped now plus the budget; exit code 2 marks a limit
                // that could not be set.
                if (!addresstest::limitAddressSpace(addresstest::mappedBytes() + kBudget))
                    _exit(2);
                const RunOutcome outcome = runOnDocument(catalogue, f, values, r, document);
                text = outcomeText(outcome, document, before);
            } catch (const std::exception& e) {
                text = std::string("threw ") + e.what();
            }
            const bool written = ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            // _exit ends the child without running the atexit handlers and static destructors of
            // the copied test process; code 3 marks a short write to the pipe.
            _exit(written ? 0 : 3);
        }
        ::close(channel[1]);
        std::string text;
        char chunk[256];
        // Everything the child wrote is collected until end of file or a read error.
        for (ssize_t n; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<size_t>(n));
        ::close(channel[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Status 0 only when the child set its limit and wrote all of its text.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": status " << status;
        EXPECT_EQ(text, want) << name;
    }
}

TEST(GimpPixels, EveryHostLevelSurvivesTheSixteenBitMapping)
{
    // Every host level from 0 to 32768 survives the trip to 16 bits and back, with 32768 mapping
    // to 65535 and 65535 mapping back to 32768.
    for (uint32_t v = 0; v <= 32768; ++v)
        ASSERT_EQ(hostLevelFrom16(hostLevelTo16(v)), v) << v;
    EXPECT_EQ(hostLevelFrom16(0), 0);
    EXPECT_EQ(hostLevelFrom16(65535), 32768);
    EXPECT_EQ(hostLevelTo16(32768), 65535);
    // A value above the top level is clamped to 65535.
    EXPECT_EQ(hostLevelTo16(40000), 65535); // not a level: read as full scale
    // Samples in order keep their order.
    for (uint32_t v = 1; v <= 65535; ++v)
        ASSERT_LE(hostLevelFrom16(v - 1), hostLevelFrom16(v));
}

// Strips in the work format with random samples (16-bit ones not of the form hostLevelTo16(v)).
template <class Sample>
std::vector<Sample> randomStrip(int32_t width, int32_t height, uint32_t seed)
{
    // Four samples per pixel with alpha last. Casting rng() to Sample keeps its low bits, so
    // 16-bit samples range over all 65536 values. hostLevelTo16 yields at most 32769 of those, so
    // about half of these samples are values it never produces.
    std::mt19937 rng(seed);
    std::vector<Sample> s(static_cast<size_t>(width * height * 4));
    for (Sample& v : s)
        v = static_cast<Sample>(rng());
    return s;
}

// Loads a 9×5 strip at (3,2) into a 16×12 document and checks each RGB sample arrives, through
// hostLevelFrom16 at depth 16. It then composes the strip back twice: once with nothing changed,
// then after two pixels change.
template <class Sample>
void checkStrips(int depth)
{
    SCOPED_TRACE(depth);
    const int32_t width = 9, height = 5, left = 3, top = 2;
    Document document(16, 12, depth);
    const std::vector<Sample> original = randomStrip<Sample>(width, height, 7);
    std::vector<Sample> strip = original;
    // Rows are packed: 9 pixels × 4 samples × sizeof(Sample) gives 36 bytes at 8 bits and 72 at
    // 16.
    const size_t stride = width * 4 * sizeof(Sample);
    loadStrip(document, {strip.data(), stride, left, top, width, height});
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const Sample v = original[static_cast<size_t>((y * width + x) * 4 + c)];
                // Only channels 0 to 2 are compared, since the document holds no alpha.
                ASSERT_EQ(document.at(left + x, top + y, c), depth == 16 ? hostLevelFrom16(v) : v);
            }

    // Nothing changed: the strip keeps every sample, even those the mapping would round.
    std::vector<uint8_t> changed;
    // composeStrip returns the number of changed pixels and fills changed with 1 or 0 per pixel;
    // an unchanged pixel keeps its original samples even where the round trip would not reproduce
    // them.
    EXPECT_EQ(composeStrip(document, {strip.data(), stride, left, top, width, height}, changed), 0u);
    EXPECT_EQ(strip, original);
    EXPECT_EQ(changed, std::vector<uint8_t>(width * height, 0));

    // Two pixels changed: they get the document's colour, their alpha kept; the rest stay.
    document.set(left + 4, top + 1, 2, static_cast<uint16_t>(document.at(left + 4, top + 1, 2) ^ 1));
    // Pixel (0,4) gets two channels changed yet counts once, making the total two pixels.
    document.set(left, top + 4, 0, document.maxValue());
    document.set(left, top + 4, 1, 0);
    EXPECT_EQ(composeStrip(document, {strip.data(), stride, left, top, width, height}, changed), 2u);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y * width + x);
            const bool isChanged = (x == 4 && y == 1) || (x == 0 && y == 4);
            EXPECT_EQ(changed[i], isChanged ? 1 : 0) << x << "," << y;
            for (int c = 0; c < 4; ++c) {
                const Sample got = strip[i * 4 + static_cast<size_t>(c)];
                // Alpha and every sample of an unchanged pixel must equal the original; a changed
                // pixel's colour is the document's level, mapped through hostLevelTo16 at 16 bits.
                if (!isChanged || c == 3)
                    EXPECT_EQ(got, original[i * 4 + static_cast<size_t>(c)]) << x << "," << y << "," << c;
                else if (depth == 16)
                    EXPECT_EQ(got, hostLevelTo16(document.at(left + x, top + y, c)));
                else
                    EXPECT_EQ(got, document.at(left + x, top + y, c));
            }
        }
}

TEST(GimpPixels, StripsKeepUnchangedPixelsAndAlphaExactly)
{
    // The same checks run once with 8-bit samples and once with 16-bit ones.
    checkStrips<uint8_t>(8);
    checkStrips<uint16_t>(16);
}

} // namespace
