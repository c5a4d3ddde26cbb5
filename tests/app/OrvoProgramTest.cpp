// The orvo program end to end, through the build's installed layout (bin/orvo, bin/plugins/).
#include "app/cli/ValuePreparation.h"
#include "app/core/DescriptorRegistry.h"
#include "app/gimp/FilterRun.h"
#include "app/io/ImageFile.h"
#include "effects/OrvoEffects.h"
#include "framework/EffectRegistry.h"
#include "framework/ParameterBlob.h"
#include "framework/Preset.h"
#include "platform/FilterRecord.h"
#include "app/PagedTiff.h"
#include "modules/BridgeTestSupport.h"
#include "support/AddressSpace.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using orvo::Document;
using orvo::Picture;

struct Outcome {
    int exitCode = -1;
    std::string err;
};

class OrvoProgram : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Runs orvo with args (the registry in the test folder); interrupted: SIGINT is pending when it
    // starts, as if the user pressed Ctrl-C during the run.
    Outcome run(std::vector<std::string> args, bool interrupted = false) const
    {
        if (!args.empty() && args[0] == "apply") {
            args.push_back("--registry");
            args.push_back(path("registry"));
        }
        const std::string errFile = path("stderr.txt");
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::FILE* err = std::freopen(errFile.c_str(), "w", stderr);
            if (!err)
                _exit(127);
            if (!stdout_.empty() && !std::freopen(stdout_.c_str(), "w", stdout))
                _exit(127);
            ::unsetenv("ORVO_PLUGIN_PATH");
            if (!becomeUser())
                _exit(126);
            if (fileSizeLimit_ != 0) {
                const struct rlimit limit {fileSizeLimit_, fileSizeLimit_};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    _exit(125);
            }
            if (addressSpaceLimit_ != 0 && !addresstest::limitAddressSpace(addressSpaceLimit_))
                _exit(125);
            if (interrupted) {
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, pendingSignal_);
                sigprocmask(SIG_BLOCK, &set, nullptr);
                ::kill(::getpid(), pendingSignal_);
            }
            std::vector<char*> argv{const_cast<char*>(program_.c_str())};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program_.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        Outcome o;
        o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        std::ifstream in(errFile);
        std::stringstream text;
        text << in.rdbuf();
        o.err = text.str();
        return o;
    }

    // The files of the test folder that a run must not leave: temporaries beside the outputs.
    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            if (e.path().extension() == ".tmp")
                found.push_back(e.path().string());
        return found;
    }

    // An administrator may write every file, so a case about what the user may not write runs orvo
    // as the unprivileged user instead. The test folder is opened to that user and orvo runs from a
    // copy of the program and its modules in it, as the build may lie in a folder only its owner
    // can enter. Returns why that cannot be done; "" when it is done or not needed.
    std::string runAsUnprivilegedUserWhenAdministrator()
    {
        if (::geteuid() != 0)
            return "";
        const fs::path bin = dir_ / "bin";
        fs::create_directory(bin);
        fs::copy_file(ORVO_PROGRAM, bin / "orvo");
        fs::copy(fs::path(ORVO_PROGRAM).parent_path() / "plugins", bin / "plugins", fs::copy_options::recursive);
        // Everything readable (folders and programs entered and run) whatever the umask; the test
        // folder writable, so that only what a case locks is locked.
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            const fs::file_status s = e.symlink_status();
            if (fs::is_symlink(s))
                continue;
            const bool entered = fs::is_directory(s) || (s.permissions() & fs::perms::owner_exec) != fs::perms::none;
            fs::permissions(e.path(),
                            fs::perms::group_read | fs::perms::others_read |
                                (entered ? fs::perms::group_exec | fs::perms::others_exec : fs::perms::none),
                            fs::perm_options::add);
        }
        fs::permissions(dir_, fs::perms::all);
        user_ = kUnprivilegedUser;
        program_ = (bin / "orvo").string();
        const pid_t pid = ::fork();
        if (pid == 0)
            _exit(becomeUser() && ::access(program_.c_str(), X_OK) == 0 &&
                          ::access((bin / "plugins").c_str(), R_OK | X_OK) == 0 &&
                          ::access(dir_.c_str(), W_OK | X_OK) == 0
                      ? 0
                      : 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return "";
        return "the unprivileged user (" + std::to_string(kUnprivilegedUser) + ") cannot run orvo in " + dir_.string() +
               ": the temporary folder or one above it is closed to that user or does not allow programs; "
               "set TMPDIR to a folder every user can enter";
    }

    // In a child process: takes the identity of user_ (and the group of the same number) when set.
    bool becomeUser() const
    {
        return user_ == 0 || (::setgroups(0, nullptr) == 0 && ::setgid(user_) == 0 && ::setuid(user_) == 0);
    }

    static constexpr uid_t kUnprivilegedUser = 65534;
    const fxtest::TempFolder folder_;
    const fs::path dir_ = folder_.path;
    std::string program_ = ORVO_PROGRAM; // the orvo that runs
    int pendingSignal_ = SIGINT;
    uid_t user_ = 0; // run orvo as this user (and group of the same number) when not 0
    rlim_t fileSizeLimit_ = 0; // the largest file orvo may write, when not 0
    std::size_t addressSpaceLimit_ = 0; // the address space orvo may take, when not 0
    std::string stdout_;       // orvo's standard output goes to this file when given
};

// A small picture with every kind of content the filters react to.
Picture testPicture(int depth, int32_t width = 48, int32_t height = 40)
{
    Picture p;
    p.document = Document(width, height, depth);
    p.fileDepth = depth;
    const uint32_t full = p.document.maxValue();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            p.document.set(x, y, 0, static_cast<uint16_t>(full * static_cast<uint32_t>(x) / static_cast<uint32_t>(width - 1)));
            p.document.set(x, y, 1, static_cast<uint16_t>(full * static_cast<uint32_t>(y) / static_cast<uint32_t>(height - 1)));
            p.document.set(x, y, 2, static_cast<uint16_t>(((x / 5 + y / 7) % 2) ? full : full / 5));
        }
    return p;
}

void save(const std::string& file, const Picture& p) { ASSERT_TRUE(orvo::writeImage(file, p)); }

// The effect rendered in process with values set as the dialog sets them (value, then
// parameterChanged for NotifyOnChange records).
// The collection's effects, registered in this process once.
const fx::EffectRegistry& collection()
{
    static const bool registered = [] {
        orvo::registerEffects(fx::effectRegistry());
        return true;
    }();
    (void)registered;
    return fx::effectRegistry();
}

Document renderInProcess(const char* registrationName, const Document& source,
                         const std::function<void(fx::Effect&)>& set, int32_t bandHeight = 0)
{
    collection();
    std::unique_ptr<fx::Effect, void (*)(fx::Effect*)> effect(fx::createEffect(registrationName),
                                                              [](fx::Effect* e) { e->ops->destroy(e); });
    EXPECT_TRUE(effect);
    effect->setFlagBits(fx::EffectFlag::HostCreated);
    set(*effect);
    return bridgetest::renderInMemory(*effect, source, bandHeight);
}

int indexOf(fx::Effect& e, const char* key)
{
    for (int i = 0; i < e.parameterCount(); ++i)
        if (e.parameterAt(i)->key && std::strcmp(e.parameterAt(i)->key, key) == 0)
            return i;
    ADD_FAILURE() << "no parameter " << key;
    return 0;
}

void setRange(fx::Effect& e, const char* key, double v)
{
    const int i = indexOf(e, key);
    e.parameterAt(i)->range.current = v;
    if (e.parameterAt(i)->flags & fx::ParamFlag::NotifyOnChange)
        e.ops->parameterChanged(e, i);
}

void setBool(fx::Effect& e, const char* key, bool v)
{
    const int i = indexOf(e, key);
    e.parameterAt(i)->boolean.current = v;
    if (e.parameterAt(i)->flags & fx::ParamFlag::NotifyOnChange)
        e.ops->parameterChanged(e, i);
}

TEST_F(OrvoProgram, ApplyWithSetGivesTheInProcessRenderOfTheSameValues)
{
    struct Case {
        const char* filter;
        const char* registration;
        int depth;
        std::vector<std::string> sets;
        std::function<void(fx::Effect&)> set;
    };
    const std::vector<Case> cases = {
        // The gang copies the horizontal value while on; the later vertical value wins once it is off.
        {"Orvo Fast Blur", "FastBlur", 8, {"blurX=40", "gang=off", "blurY=5"},
         [](fx::Effect& e) { setRange(e, "blurX", 40), setBool(e, "gang", false), setRange(e, "blurY", 5); }},
        {"fastblur", "FastBlur", 16, {"blurX=25"}, [](fx::Effect& e) { setRange(e, "blurX", 25); }},
        {"WarmCool", "WarmCool", 8, {"temperature=-35"}, [](fx::Effect& e) { setRange(e, "temperature", -35); }},
        {"Orvo Color Correct", "ColorCorrect", 16, {"ccMasterHue=40", "ccContrast=30", "ccShadBri=-20"},
         [](fx::Effect& e) {
             setRange(e, "ccMasterHue", 40), setRange(e, "ccContrast", 30), setRange(e, "ccShadBri", -20);
         }},
        // Reads source rows above its band, which the run reads again from the file.
        {"Lens Distortion", "LensDistortion", 16, {"amount=0.6"}, [](fx::Effect& e) { setRange(e, "amount", 0.6); }},
        // Seeds its grain by the band: the bands are --tile-height's.
        {"Grain", "Grain", 8, {}, [](fx::Effect&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + std::to_string(c.depth));
        const Picture in = testPicture(c.depth);
        save(path("in.png"), in);
        std::vector<std::string> args{"apply", c.filter, path("in.png"), path("out.png"), "--tile-height", "7"};
        for (const std::string& s : c.sets)
            args.insert(args.end(), {"--set", s});
        const Outcome o = run(args);
        ASSERT_EQ(o.exitCode, 0) << o.err;
        const Picture out = orvo::readImage(path("out.png"));
        const Document expected = renderInProcess(c.registration, in.document, c.set, 7);
        EXPECT_TRUE(out.document == expected);
        EXPECT_FALSE(out.document == in.document);
    }
}

// The host's band loop, with the originals it keeps of the rows it may still read (and reads again
// from the file for filters that read above their band), renders what the in-process loop renders,
// for every filter of the collection at its defaults.
TEST_F(OrvoProgram, EveryFilterInBandsGivesTheInProcessRenderInTheSameBands)
{
    const fx::EffectRegistry& registry = collection();
    for (int depth : {8, 16}) {
        const Picture in = testPicture(depth, 37, 45);
        save(path("in.png"), in);
        for (int i = 0; i < registry.count(); ++i) {
            const std::string name = registry.at(i).name;
            // Its default shape is a file beside the module, which only a host finds.
            if (name == "Vignette")
                continue;
            SCOPED_TRACE(name + " " + std::to_string(depth));
            const Outcome o = run({"apply", "Orvo:" + name, path("in.png"), path("out.png"), "--tile-height", "6",
                                   "--quiet"});
            ASSERT_EQ(o.exitCode, 0) << o.err;
            const Document expected = renderInProcess(name.c_str(), in.document, [](fx::Effect&) {}, 6);
            EXPECT_TRUE(orvo::readImage(path("out.png")).document == expected);
        }
    }
}

TEST_F(OrvoProgram, SixteenBitValuesRoundTripBitForBitThroughAnInactiveFilter)
{
    // Every document value 0..32768 in each channel, with an alpha channel that must come back too.
    Picture p;
    p.document = Document(182, 181, 16);
    p.fileDepth = 16;
    p.alphaDepth = 16;
    p.alpha.resize(182u * 181u);
    for (int32_t i = 0; i < 182 * 181; ++i) {
        const int32_t x = i % 182, y = i / 182;
        p.document.set(x, y, 0, static_cast<uint16_t>(std::min(i, 32768)));
        p.document.set(x, y, 1, static_cast<uint16_t>(32768 - std::min(i, 32768)));
        p.document.set(x, y, 2, static_cast<uint16_t>((i * 7) % 32769));
        p.alpha[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 2);
    }
    for (const char* ext : {".png", ".tif"}) {
        SCOPED_TRACE(ext);
        const std::string in = path(std::string("in") + ext), out = path(std::string("out") + ext);
        save(in, p);
        const Outcome o = run({"apply", "FastBlur", in, out, "--set", "blurX=0"});
        ASSERT_EQ(o.exitCode, 0) << o.err;
        const Picture back = orvo::readImage(out);
        EXPECT_TRUE(back.document == p.document);
        EXPECT_EQ(back.alpha, p.alpha);
        EXPECT_EQ(back.fileDepth, 16);
    }
    // The mapping itself: document values survive a save and a load; file values from elsewhere
    // lose their lowest bit once (65536 values onto 32769) and are stable from then on.
    for (uint32_t v = 0; v <= 32768; ++v)
        ASSERT_EQ(orvo::fileToDocument16(orvo::documentToFile16(v)), v);
    int changed = 0;
    for (uint32_t v = 0; v <= 65535; ++v) {
        const uint16_t once = orvo::documentToFile16(orvo::fileToDocument16(v));
        ASSERT_LE(std::abs(static_cast<int>(once) - static_cast<int>(v)), 1);
        ASSERT_EQ(orvo::documentToFile16(orvo::fileToDocument16(once)), once);
        changed += once != v;
    }
    EXPECT_GT(changed, 0);
}

TEST_F(OrvoProgram, EightBitSamplesWidenIntoSixteenBitDocumentsAndNarrowBackExactly)
{
    Picture grey = testPicture(8, 9, 5);
    save(path("rgb.png"), grey);
    const Outcome o = run({"apply", "FastBlur", path("rgb.png"), path("out.jpg"), "--depth", "16", "--quiet"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(orvo::readImage(path("out.jpg")).document.width(), 9);
    // 8-bit samples widen into a 16-bit document as (v * 32768 + 127) / 255 and narrow back exactly.
    const Picture wide = orvo::readImage(path("rgb.png"), 16);
    EXPECT_EQ(wide.document.at(8, 0, 0), 32768);
    EXPECT_EQ(wide.document.at(0, 0, 0), 0);
    for (uint32_t v = 0; v < 256; ++v)
        ASSERT_EQ(orvo::narrow16To8(orvo::widen8To16(v)), v);
}

// The film lab reads text presets (lines of "key value"), through --preset as in its dialog: the
// run equals the same values given with --set. The collection refuses such a file as not its
// preset, and bytes that are neither a parameter blob nor text are no preset at all.
TEST_F(OrvoProgram, FilmLabTextPresetRunsLikeTheSameValues)
{
    save(path("in.png"), testPicture(8));
    {
        std::ofstream text(path("look.txt"), std::ios::binary);
        text << "flashAmount 40\r\n  flashColor (1, 0.5, 0)\ncpMode 0\ncpAmount 30\ndiffBlurGang 0\nunknownKey 3\n";
        std::ofstream binary(path("noise.qev"), std::ios::binary);
        binary << std::string("\x02\x00\x00\x00\xff\x10", 6);
    }
    Outcome o = run({"apply", "Lumenvat", path("in.png"), path("a.png"), "--preset", path("look.txt"), "--quiet"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    o = run({"apply", "Lumenvat", path("in.png"), path("b.png"), "--set", "flashAmount=40", "--set",
             "flashColor=1,0.5,0", "--set", "cpMode=0", "--set", "cpAmount=30", "--set", "diffBlurGang=off",
             "--quiet"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const Document a = orvo::readImage(path("a.png")).document;
    EXPECT_TRUE(a == orvo::readImage(path("b.png")).document);
    EXPECT_FALSE(a == orvo::readImage(path("in.png")).document);

    o = run({"apply", "FastBlur", path("in.png"), path("c.png"), "--preset", path("look.txt")});
    EXPECT_EQ(o.exitCode, 3) << o.err;
    EXPECT_NE(o.err.find("not for"), std::string::npos) << o.err;
    o = run({"apply", "Lumenvat", path("in.png"), path("d.png"), "--preset", path("noise.qev")});
    EXPECT_EQ(o.exitCode, 3) << o.err;
    EXPECT_NE(o.err.find("not a preset file"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(path("c.png")));
    EXPECT_FALSE(fs::exists(path("d.png")));
}

TEST_F(OrvoProgram, SavedPresetReproducesTheRun)
{
    save(path("in.png"), testPicture(8));
    Outcome o = run({"apply", "FastBlur", path("in.png"), path("a.png"), "--set", "gang=off", "--set", "blurY=30",
                     "--save-preset", path("blur.qev")});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    o = run({"apply", "FastBlur", path("in.png"), path("b.png"), "--preset", path("blur.qev")});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(orvo::readImage(path("a.png")).document == orvo::readImage(path("b.png")).document);
    // --last starts from the values the registry kept from that run.
    o = run({"apply", "FastBlur", path("in.png"), path("c.png"), "--last"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(orvo::readImage(path("a.png")).document == orvo::readImage(path("c.png")).document);
    // A preset of another filter is refused.
    o = run({"apply", "WarmCool", path("in.png"), path("d.png"), "--preset", path("blur.qev")});
    EXPECT_EQ(o.exitCode, 3);
    EXPECT_NE(o.err.find("not for Orvo Warm/Cool"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(path("d.png")));
}

TEST_F(OrvoProgram, InterruptedRunWritesNothingAndExits130)
{
    save(path("in.png"), testPicture(8));
    save(path("out.png"), testPicture(8, 3, 3));
    const auto before = fs::file_size(path("out.png"));
    const Outcome o = run({"apply", "FastBlur", path("in.png"), path("out.png"), "--tile-height", "4"}, true);
    EXPECT_EQ(o.exitCode, 130) << o.err;
    EXPECT_NE(o.err.find("-128"), std::string::npos) << o.err;
    EXPECT_EQ(fs::file_size(path("out.png")), before);
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().extension() == ".tmp", false) << e.path();
}

TEST_F(OrvoProgram, ATextureIsNamedAsTheDialogNamesIt)
{
    save(path("in.png"), testPicture(8));
    Outcome o = run({"apply", "Beamwork v2", path("in.png"), path("with.png"), "--set", "pattern=clouds.png"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    o = run({"apply", "Beamwork v2", path("in.png"), path("without.png"), "--set", "pattern="});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_FALSE(orvo::readImage(path("with.png")).document == orvo::readImage(path("without.png")).document);
}

TEST_F(OrvoProgram, InputMayBeTheOutput)
{
    save(path("same.png"), testPicture(8));
    const Outcome o = run({"apply", "WarmCool", path("same.png"), path("same.png"), "--set", "temperature=50"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(orvo::readImage(path("same.png")).document ==
                renderInProcess("WarmCool", testPicture(8).document, [](fx::Effect& e) { setRange(e, "temperature", 50); }));
}

// A filter that reads above its band has the original read again from IN. IN rewritten in place
// during the run, at the same size and with its modification time put back, is not read as the
// original: the run fails and writes nothing, rather than mixing two pictures.
TEST_F(OrvoProgram, AnInputRewrittenInPlaceDuringTheRunIsNotReadAsTheOriginal)
{
    fs::create_directories(path("plugins"));
    fs::copy_file(ORVO_TEST_REREAD_MODULE, path("plugins/orvo_test_reread.so"));
    Picture other = testPicture(8, 48, 200);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 48; ++x)
            other.document.set(x, y, 1, static_cast<uint16_t>(255 - other.document.at(x, y, 1)));
    // Stored PNGs: files of one size.
    ASSERT_TRUE(orvo::writeImage(path("in.png"), testPicture(8, 48, 200), {.pngLevel = 0}));
    ASSERT_TRUE(orvo::writeImage(path("other.png"), other, {.pngLevel = 0}));
    ASSERT_EQ(fs::file_size(path("in.png")), fs::file_size(path("other.png")));
    ::setenv("ORVO_TEST_REWRITE", path("in.png").c_str(), 1);
    ::setenv("ORVO_TEST_REWRITE_FROM", path("other.png").c_str(), 1);
    const Outcome o = run({"apply", "orvo_test_reread:Reread", path("in.png"), path("out.png"), "--plugins",
                           path("plugins"), "--tile-height", "32"});
    ::unsetenv("ORVO_TEST_REWRITE");
    ::unsetenv("ORVO_TEST_REWRITE_FROM");
    EXPECT_EQ(o.exitCode, 3) << o.err;
    EXPECT_NE(o.err.find("the original image could not be read again: " + path("in.png") +
                         ": changed on disk during the run; nothing was written"),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists(path("out.png")));
}

TEST_F(OrvoProgram, BadInputsGiveClearMessagesAndNonZeroExits)
{
    save(path("in.png"), testPicture(8));
    {
        std::ofstream bad(path("corrupt.png"), std::ios::binary);
        std::ifstream good(path("in.png"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
        bad << bytes.substr(0, bytes.size() / 2);
    }
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::string in = path("in.png"), out = path("out.png");
    const std::vector<Case> cases = {
        {{"apply", "FastBlur", path("missing.png"), out}, 3, "missing.png: cannot open"},
        {{"apply", "FastBlur", path("corrupt.png"), out}, 3, "corrupt.png: not a valid PNG file"},
        {{"apply", "Fast Blurr", in, out}, 2, "did you mean: \"Orvo Fast Blur\""},
        {{"apply", "FastBlur", in, out, "--set", "radius=3"}, 2, "unknown key \"radius\" for Orvo Fast Blur; its keys are: view, blurX"},
        {{"apply", "FastBlur", in, out, "--set", "blurX=1001"}, 2, "out of range for blurX (Horizontal Blur); allowed: 0..1000"},
        {{"apply", "FastBlur", in, out, "--set", "gang=maybe"}, 2, "allowed: on|off"},
        {{"apply", "FastBlur", in, out, "--set", "view=Sideways"}, 2, "\"Output\", \"Original\""},
        {{"apply", "FastBlur", in, path("no/such/folder/out.png")}, 4, "cannot write into its folder"},
        {{"apply", "FastBlur", in, path("out.gif")}, 2, "unknown output format"},
        // A texture is a file of the module's folder, named as the dialog stores it: not a path,
        // not a name that is not there (the run would succeed without it).
        {{"apply", "Beamwork v2", in, out, "--set", "pattern=" + in}, 2, "is not a file of"},
        {{"apply", "Diffusion", in, out, "--set", "diffTexture=no-such-texture.png"}, 2,
         "Textures for diffTexture (Texture); allowed: \"canvas.png\""},
        {{"frobnicate"}, 2, "unknown command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 3 ? c.args[2] + " " + c.args.back() : c.args[0]);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(OrvoProgram, ChartAndListRun)
{
    // --quiet and --plugins go with every command.
    Outcome o = run({"chart", path("chart.tif"), "--size", "64x40", "--depth", "16", "--quiet", "--plugins", path("none")});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const Picture chart = orvo::readImage(path("chart.tif"));
    EXPECT_EQ(chart.document.width(), 64);
    EXPECT_EQ(chart.document.depth(), 16);
    o = run({"list"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
}

// ---- hostile inputs ----

uint32_t crc32(const std::string& bytes)
{
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::string be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A few bytes claiming a large image: a valid header, one small compressed chunk, the end.
std::string claimedPng(uint32_t width, uint32_t height, int bits, int colorType, bool interlaced)
{
    const std::string ihdr = be32(width) + be32(height) + std::string{static_cast<char>(bits), static_cast<char>(colorType),
                                                                      0, 0, static_cast<char>(interlaced ? 1 : 0)};
    const std::string idat("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat) + pngChunk("IEND", "");
}

void writeBytes(const std::string& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string readBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(OrvoProgram, HostileInputsAreRefusedWithTheirCodeAndNothingIsWritten)
{
    save(path("in.png"), testPicture(8));
    save(path("in.jpg"), testPicture(8));
    const std::string png = readBytes(path("in.png")), jpg = readBytes(path("in.jpg"));
    writeBytes(path("cut.png"), png.substr(0, png.size() * 2 / 3));
    writeBytes(path("cut.jpg"), jpg.substr(0, jpg.size() * 2 / 3));
    writeBytes(path("wide.png"), claimedPng(40000, 10, 8, 6, false));
    writeBytes(path("bomb.png"), claimedPng(20000, 20000, 8, 6, false));
    writeBytes(path("bomb16.png"), claimedPng(12000, 12000, 16, 6, true));
    ASSERT_EQ(run({"apply", "FastBlur", path("in.png"), path("saved.png"), "--save-preset", path("good.qev")}).exitCode, 0);
    const std::string preset = readBytes(path("good.qev"));
    writeBytes(path("cut.qev"), preset.substr(0, preset.size() - 100));
    writeBytes(path("header.qev"), preset.substr(0, 20));
    writeBytes(path("binary.qev"), std::string("\x02\x00\x00\x00\xff\x00", 6));
    {
        std::ofstream big(path("big.qev"), std::ios::binary);
        big.seekp((16 << 20) + 1);
        big.put('x');
    }
    fs::create_directories(path("folder.png"));
    ASSERT_EQ(::mkfifo(path("pipe.png").c_str(), 0600), 0);
    fs::create_directories(path("presets"));

    struct Case {
        std::vector<std::string> extra; // after apply FastBlur
        int exitCode;
        std::string message;
    };
    const std::string in = path("in.png"), out = path("out.png");
    const std::string longName = path(std::string(300, 'n') + ".png");
    const std::vector<Case> cases = {
        // Presets: size bound first, regular files only, a cut blob said to be cut.
        {{in, out, "--preset", "/dev/zero"}, 3, "is not a regular file"},
        {{in, out, "--preset", path("presets")}, 3, "is a folder"},
        {{in, out, "--preset", path("big.qev")}, 3, "is too large for a preset (16777218 bytes; at most 16777216)"},
        {{in, out, "--preset", path("cut.qev")}, 3, "truncated preset"},
        {{in, out, "--preset", path("header.qev")}, 3, "truncated preset (20 bytes"},
        {{in, out, "--preset", path("binary.qev")}, 3, "not a preset file"},
        {{in, out, "--preset", path("none.qev")}, 3, "none.qev: cannot open the preset"},
        // Images: sides, the pixel limit and data too short for the claimed size, before allocation.
        {{path("wide.png"), out}, 3, "40000x10 pixels; each side must be 1..32767"},
        {{path("bomb.png"), out}, 3, "400000000 pixels, more than the limit of 256000000"},
        {{path("bomb16.png"), out}, 3, "cannot hold a 12000x12000 image; it is truncated or damaged"},
        {{in, out, "--max-pixels", "1000"}, 3, "48x40 = 1920 pixels, more than the limit of 1000"},
        {{in, out, "--max-pixels", "0"}, 2, "--max-pixels: Value 0 not in range 1 to 1073676289"},
        {{path("cut.png"), out}, 3, "not a valid PNG file: truncated (it ends after"},
        {{path("cut.jpg"), out}, 3, "damaged JPEG data: Premature end of JPEG file (--lenient reads it anyway)"},
        {{path("folder.png"), out}, 3, "folder.png: is a folder, not an image file"},
        {{path("pipe.png"), out}, 3, "is not a regular file (pipes, devices and sockets are not read"},
        // The preset never replaces an image; its folder is checked before the render.
        {{in, out, "--save-preset", in}, 2, "names the input or the output image"},
        {{in, out, "--save-preset", out}, 2, "names the input or the output image"},
        {{in, out, "--save-preset", path("no/folder/p.qev")}, 4, "p.qev: cannot write into its folder"},
        // Names checked before the render; long values cut.
        {{in, longName}, 4, "the file name is too long"},
        {{in, out, "--set", "blurX=" + std::string(10000, '7')}, 2, "... (10000 characters)"},
    };
    const std::string before = readBytes(in);
    for (const Case& c : cases) {
        std::vector<std::string> args{"apply", "FastBlur"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        SCOPED_TRACE(c.extra[0] + " " + c.extra.back());
        const Outcome o = run(args);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_LT(o.err.size(), 400u) << "messages stay short";
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(readBytes(in), before);
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
    // A damaged JPEG is read on request, with a warning.
    const Outcome lenient = run({"apply", "FastBlur", path("cut.jpg"), out, "--lenient"});
    EXPECT_EQ(lenient.exitCode, 0) << lenient.err;
    EXPECT_NE(lenient.err.find("damaged JPEG data read leniently"), std::string::npos) << lenient.err;
}

TEST_F(OrvoProgram, OutputsKeepWhatTheirNamesAre)
{
    save(path("in.png"), testPicture(8));
    // A link stays a link; its target is replaced.
    fs::create_directories(path("real"));
    save(path("real/target.png"), testPicture(8, 3, 3));
    fs::create_symlink("real/target.png", path("link.png"));
    Outcome o = run({"apply", "WarmCool", path("in.png"), path("link.png"), "--set", "temperature=40"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(path("link.png")));
    EXPECT_EQ(orvo::readImage(path("real/target.png")).document.width(), 48);
    // An existing file keeps its permission bits (a new one gets the usual ones).
    save(path("private.png"), testPicture(8, 3, 3));
    fs::permissions(path("private.png"), fs::perms::owner_read | fs::perms::owner_write);
    o = run({"apply", "WarmCool", path("in.png"), path("private.png")});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(fs::status(path("private.png")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A file the user could not write is not replaced. An administrator can write every file, so
    // then orvo runs as the unprivileged user, in a folder it may write.
    save(path("locked.png"), testPicture(8, 3, 3));
    fs::permissions(path("locked.png"), fs::perms::owner_read);
    if (const std::string why = runAsUnprivilegedUserWhenAdministrator(); !why.empty())
        GTEST_SKIP() << why;
    o = run({"apply", "WarmCool", path("in.png"), path("locked.png")});
    EXPECT_EQ(o.exitCode, 4) << o.err;
    EXPECT_NE(o.err.find("not writable"), std::string::npos) << o.err;
    EXPECT_EQ(orvo::readImage(path("locked.png")).document.width(), 3);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(OrvoProgram, HangupAndTerminateStopTheRunLikeCtrlC)
{
    save(path("in.png"), testPicture(8));
    for (int signal : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal);
        pendingSignal_ = signal;
        const Outcome o = run({"apply", "FastBlur", path("in.png"), path("out.tif"), "--tile-height", "4"}, true);
        EXPECT_EQ(o.exitCode, 130) << o.err;
        EXPECT_FALSE(fs::exists(path("out.tif")));
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        // A batch stops too: no file is written.
        fs::copy_file(path("in.png"), path("in2.png"), fs::copy_options::overwrite_existing);
        const Outcome batch = run({"apply", "FastBlur", path("in.png"), path("in2.png"), "--out-dir", path("batch"),
                                   "--suffix", "-2", "--jobs", "2"},
                                  true);
        EXPECT_EQ(batch.exitCode, 130) << batch.err;
        EXPECT_TRUE(!fs::exists(path("batch")) || fs::is_empty(path("batch")));
    }
}

TEST_F(OrvoProgram, TheRegistryIsKeptWhenDamagedAndAnUnsavedOneIsAWarning)
{
    save(path("in.png"), testPicture(8));
    fs::create_directories(path("registry"));
    writeBytes(path("registry/registry"), "ORVOREG1\x05\x00");
    // Said even with --quiet, and the damaged file is kept aside.
    Outcome o = run({"apply", "FastBlur", path("in.png"), path("out.png"), "--quiet"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.err.find("malformed; kept as registry.damaged-1"), std::string::npos) << o.err;
    EXPECT_EQ(readBytes(path("registry/registry.damaged-1")), std::string("ORVOREG1\x05\x00"));
    // Also when --last is what reads it (once).
    writeBytes(path("registry/registry"), "ORVOREG1\x07\x00");
    o = run({"apply", "FastBlur", path("in.png"), path("out.png"), "--quiet", "--last"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.err.find("malformed; kept as registry.damaged-2"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("malformed"), o.err.rfind("malformed")) << o.err;
    EXPECT_EQ(readBytes(path("registry/registry.damaged-2")), std::string("ORVOREG1\x07\x00"));
    // A registry that cannot be written (its folder is a file): the image is written, a warning says so.
    fs::remove_all(path("registry"));
    writeBytes(path("registry"), "not a folder");
    fs::remove(path("out.png"));
    o = run({"apply", "FastBlur", path("in.png"), path("out.png"), "--quiet"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(fs::exists(path("out.png")));
    EXPECT_NE(o.err.find("the last-used values were not saved"), std::string::npos) << o.err;
}

// The starting values (defaults, a preset, the last-used values) and the edits are prepared by one
// unit for both hosts: each case goes through it (its kind of mistake or note), through orvo apply
// (exit code and message) and through the GIMP plug-in's preparation (its message, naming the
// filter). A preset's textures are checked as an edit's are, and a preset is read only from a
// regular file of bounded size.
TEST_F(OrvoProgram, ValuesArePreparedAlikeForEveryHost)
{
    using orvo::cli::NoteKind;
    using orvo::cli::Start;
    using orvo::cli::ValueProblem;
    using Edits = std::vector<std::pair<std::string, std::string>>;
    save(path("in.png"), testPicture(8));
    orvo::cli::Catalogue catalogue({fs::path(ORVO_PROGRAM).parent_path() / "plugins"});
    const auto prepared = [&](const char* filter, const Edits& edits) {
        orvo::cli::ValueSources sources;
        sources.edits = edits;
        return orvo::cli::prepareValues(catalogue, catalogue.resolve(filter), sources);
    };
    const std::vector<uint8_t> blur = prepared("FastBlur", {{"blurX", "33"}}).blob;
    // Diffusion's values with a texture that the folder does not hold, or a path out of it.
    const orvo::cli::PreparedValues diffusion = prepared("Diffusion", {{"diffTexture", "canvas.png"}});
    const auto withTexture = [&](const std::string& name) {
        std::vector<uint8_t> bytes = diffusion.blob;
        const size_t at = fx::blob::HeaderSize +
                          static_cast<size_t>(diffusion.table.find("diffTexture")->index) * fx::blob::RecordSize +
                          fx::blob::ValueOffset;
        std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(at), fx::blob::ValueSize, 0);
        std::copy(name.begin(), name.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
        return bytes;
    };
    const auto file = [&](const char* name, const std::vector<uint8_t>& bytes) {
        writeBytes(path(name), std::string(bytes.begin(), bytes.end()));
        return path(name);
    };
    const std::string blurPreset = file("blur.qev", blur);
    const std::string truncated = file("truncated.qev", {blur.begin(), blur.begin() + 100});
    const std::string gone = file("gone.qev", withTexture("gone.png"));
    const std::string outside = file("outside.qev", withTexture("../Vignettes/circle.png"));
    const std::string texture = file("texture.qev", diffusion.blob);
    const std::string empty = file("empty.qev", {});
    const std::string binary = file("binary.qev", {0x02, 0x00, 0x00, 0x00, 0xff});
    const std::string oversized = file("oversized.qev", {});
    fs::resize_file(oversized, fx::MaxPresetFileSize + 1);
    fs::create_directories(path("folder.qev"));
    ASSERT_EQ(::mkfifo(path("fifo.qev").c_str(), 0600), 0);

    // The registry each case starts from: none, one entry, or a damaged file.
    const auto registryWith = [&](const char* filter, const std::vector<uint8_t>& bytes) {
        return [&, filter, bytes] {
            orvo::Descriptor d;
            d.put(FP_FOURCC('p', 'a', 'r', 'M'), kFpTypeText, bytes);
            orvo::DescriptorRegistry(path("registry")).put(catalogue.resolve(filter).scope, d, true);
        };
    };
    const std::function<void()> damagedRegistry = [&] {
        fs::create_directories(path("registry"));
        writeBytes(path("registry/registry"), "ORVOREG1\x05\x00");
    };

    struct Case {
        const char* filter;
        Start start;
        std::string preset;
        Edits edits;
        std::function<void()> registry;
        std::optional<ValueProblem> problem; // else a note of `note`
        std::optional<NoteKind> note;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"FastBlur", Start::Preset, path("missing.qev"), {}, {}, ValueProblem::PresetUnreadable, {}, 3,
         "missing.qev: cannot open the preset"},
        {"FastBlur", Start::Preset, path("folder.qev"), {}, {}, ValueProblem::PresetUnreadable, {}, 3,
         "folder.qev: is a folder, not a preset file"},
        {"FastBlur", Start::Preset, path("fifo.qev"), {}, {}, ValueProblem::PresetUnreadable, {}, 3,
         "fifo.qev: is not a regular file"},
        {"FastBlur", Start::Preset, oversized, {}, {}, ValueProblem::PresetUnreadable, {}, 3,
         "is too large for a preset"},
        {"FastBlur", Start::Preset, empty, {}, {}, ValueProblem::NotAPreset, {}, 3, "empty preset file"},
        {"FastBlur", Start::Preset, truncated, {}, {}, ValueProblem::NotAPreset, {}, 3, "truncated preset"},
        {"FastBlur", Start::Preset, binary, {}, {}, ValueProblem::NotAPreset, {}, 3, "not a preset file"},
        {"Grain", Start::Preset, blurPreset, {}, {}, ValueProblem::NotForThisFilter, {}, 3,
         "cannot be used: it is not for Orvo Grain"},
        {"Diffusion", Start::Preset, gone, {}, {}, ValueProblem::MissingFile, {}, 3,
         "gone.qev: \"gone.png\" is not a file of"},
        {"Diffusion", Start::Preset, outside, {}, {}, ValueProblem::MissingFile, {}, 3,
         "\"../Vignettes/circle.png\" is not a file of"},
        {"Diffusion", Start::LastUsed, "", {}, registryWith("Diffusion", withTexture("gone.png")),
         ValueProblem::MissingFile, {}, 3, "the last-used values: \"gone.png\" is not a file of"},
        {"FastBlur", Start::Defaults, "", {{"radius", "3"}}, {}, ValueProblem::UnknownKey, {}, 2,
         "unknown key \"radius\" for Orvo Fast Blur"},
        {"FastBlur", Start::Defaults, "", {{"blurX", "1001"}}, {}, ValueProblem::BadValue, {}, 2,
         "out of range for blurX"},
        {"Diffusion", Start::Preset, texture, {{"diffTexture", "gone.png"}}, {}, ValueProblem::BadValue, {}, 2,
         "\"gone.png\" is not a file of"},
        // No mistakes: the run goes on, and the hosts pass the note on.
        {"FastBlur", Start::LastUsed, "", {}, {}, {}, NoteKind::NoLastUsedValues, 0,
         "no last-used values of Orvo Fast Blur"},
        // The lighting module stores its values under Selective Saturation's key.
        {"SelectiveSaturation", Start::LastUsed, "", {}, registryWith("SelectiveSaturation", blur), {},
         NoteKind::OtherFiltersValues, 0, "belong to another filter; using the defaults"},
        {"FastBlur", Start::LastUsed, "", {}, damagedRegistry, {}, NoteKind::RegistryDamaged, 0,
         "malformed; kept as registry.damaged-1"},
        {"FastBlur", Start::Defaults, "", {{"blurY", "7"}}, {}, {}, NoteKind::DisabledEdit, 0,
         "blurY (\"Vertical Blur\") is disabled by the other settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + ": " + c.message);
        const orvo::cli::CatalogueFilter& filter = catalogue.resolve(c.filter);
        const auto fresh = [&] {
            fs::remove_all(path("registry"));
            if (c.registry)
                c.registry();
        };

        // The unit.
        fresh();
        orvo::cli::ValueSources sources{c.start, c.preset, path("registry"), c.edits};
        // Accepted values carry the case's note.
        const auto expectNote = [&](const orvo::cli::PreparedValues& values) {
            EXPECT_FALSE(c.problem) << "accepted";
            const auto note = std::find_if(values.notes.begin(), values.notes.end(),
                                           [&](const orvo::cli::ValueNote& n) { return n.kind == c.note; });
            ASSERT_NE(note, values.notes.end()) << "no note of its kind";
            EXPECT_NE(note->text.find(c.message), std::string::npos) << note->text;
        };
        try {
            expectNote(orvo::cli::prepareValues(catalogue, filter, sources));
        } catch (const orvo::cli::ValuePreparationError& e) {
            EXPECT_TRUE(c.problem == e.problem) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }

        // orvo apply.
        fresh();
        fs::remove(path("out.png"));
        std::vector<std::string> args{"apply", c.filter, path("in.png"), path("out.png")};
        if (c.start == Start::Preset)
            args.insert(args.end(), {"--preset", c.preset});
        if (c.start == Start::LastUsed)
            args.push_back("--last");
        for (const auto& [key, value] : c.edits)
            args.insert(args.end(), {"--set", key + "=" + value});
        const Outcome o = run(args);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(fs::exists(path("out.png")), c.exitCode == 0);

        // The GIMP plug-in.
        fresh();
        orvo::gimp::RunRequest request;
        request.start = c.start == Start::LastUsed ? orvo::gimp::StartValues::LastUsed : orvo::gimp::StartValues::Defaults;
        request.presetPath = c.preset;
        request.registryFolder = path("registry");
        for (const auto& [key, value] : c.edits)
            request.settings += key + "=" + value + ";";
        try {
            expectNote(orvo::gimp::prepareValues(catalogue, filter, request));
        } catch (const orvo::gimp::RunError& e) {
            const std::string message = e.what();
            EXPECT_TRUE(c.problem) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_NE(message.find(filter.plainMenuName()), std::string::npos) << message;
        }
    }
}

TEST_F(OrvoProgram, AMissingPluginFolderIsSaid)
{
    const Outcome o = run({"list", "--plugins", path("nonexistent")});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.err.find("nonexistent: no such folder"), std::string::npos) << o.err;
    // --quiet: no warnings.
    const Outcome quiet = run({"list", "--plugins", path("nonexistent"), "--quiet"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// ---- names, listings, batches ----

// Runs orvo and returns its standard output (the exit code in code).
std::string runForOutput(const std::vector<std::string>& args, int& code)
{
    std::string command = "'" + std::string(ORVO_PROGRAM) + "'"; // the build may lie in a folder with spaces
    for (const std::string& a : args)
        command += " '" + a + "'";
    std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST_F(OrvoProgram, FiltersAreFoundByTheNamesPeopleUse)
{
    struct Case {
        const char* name;
        int exitCode;
        const char* heading; // the first line of describe, or a message fragment
    };
    const std::vector<Case> cases = {
        {"Orvo Gold Reflector", 0, "Orvo Gold Reflector (registration name GoldReflector"},
        {"Gold Reflector", 0, "Orvo Gold Reflector (registration name GoldReflector"},
        {"gold reflector...", 0, "Orvo Gold Reflector (registration name GoldReflector"},
        {"Warm/Cool", 0, "Orvo Warm/Cool (registration name WarmCool"},
        {"Black and White", 0, "Orvo Black and White (registration name BlackAndWhite"},
        {"PIMAIN_FastBlur", 0, "Orvo Fast Blur (registration name FastBlur"},
        {"Beamwork v2", 0, "module QEV_Beamwork2.so"},
        {"Orvo Beamwork", 0, "module Orvo.so"},
        {"QEV_Beamwork2:Light", 0, "module QEV_Beamwork2.so"},
        {"orvo.so:light", 0, "module Orvo.so"},
        {"Light", 2, "ambiguous filter name \"Light\"; it names: \"Orvo Beamwork (Orvo:Light in Orvo.so)\", "
                     "\"Beamwork v2 (QEV_Beamwork2:Light in QEV_Beamwork2.so)\""},
        {"Orvo:Lumenvat", 2, "unknown filter \"Orvo:Lumenvat\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int code = -1;
        const std::string out = runForOutput({"describe", c.name}, code);
        EXPECT_EQ(code, c.exitCode);
        if (c.exitCode == 0)
            EXPECT_NE(out.substr(0, out.find('\n')).find(c.heading), std::string::npos) << out.substr(0, 200);
        else
            EXPECT_NE(run({"describe", c.name}).err.find(c.heading), std::string::npos);
    }
    // The list qualifies the names that two modules share, and nothing else.
    int code = -1;
    const std::string list = runForOutput({"list", "--tsv"}, code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(list.find("\tOrvo Beamwork\tOrvo:Light\tOrvo.so\n"), std::string::npos);
    EXPECT_NE(list.find("\tBeamwork v2\tQEV_Beamwork2:Light\tQEV_Beamwork2.so\n"), std::string::npos);
    EXPECT_NE(list.find("\tOrvo Fast Blur\tFastBlur\tOrvo.so\n"), std::string::npos);
}

TEST_F(OrvoProgram, LongListingAndJsonDescriptionAgreeWithTheModules)
{
    int code = -1;
    const std::string list = runForOutput({"list", "--long", "--tsv"}, code);
    ASSERT_EQ(code, 0);
    std::istringstream lines(list);
    int filters = 0;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        ASSERT_EQ(f.size(), 8u) << line;
        SCOPED_TRACE(line);
        ++filters;
        EXPECT_EQ(f[4].rfind("PIMAIN_", 0), 0u);
        EXPECT_EQ(f[7], "yes");
        EXPECT_EQ(f[6].size(), 36u) << "a scope GUID";
        // Every filter's JSON description is well formed and holds what `describe` shows.
        const std::string json = runForOutput({"describe", f[3].substr(0, f[3].size() - 3) + ":" +
                                                               f[4].substr(7), "--json"}, code);
        ASSERT_EQ(code, 0);
        EXPECT_NE(json.find("\"entryPoint\": \"" + f[4] + "\""), std::string::npos);
        EXPECT_NE(json.find("\"scope\": \"" + f[6] + "\""), std::string::npos);
        EXPECT_NE(json.find("\"parameters\": ["), std::string::npos);
    }
    EXPECT_EQ(filters, 64);
}

TEST_F(OrvoProgram, ABatchSkipsAFailedFileAndRunsInParallelBitForBit)
{
    save(path("a.png"), testPicture(8));
    save(path("b.tif"), testPicture(16, 30, 20));
    save(path("c.jpg"), testPicture(8, 17, 9));
    writeBytes(path("bad.png"), "not an image");
    const std::vector<std::string> inputs = {path("a.png"), path("bad.png"), path("b.tif"), path("c.jpg")};
    auto batch = [&](const std::string& dir, const std::string& jobs) {
        std::vector<std::string> args{"apply", "Grain"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        args.insert(args.end(), {"--out-dir", path(dir), "--suffix", "-g", "--jobs", jobs, "--set", "grainAmountRed=60"});
        return run(args);
    };
    const Outcome one = batch("one", "1");
    EXPECT_EQ(one.exitCode, 3) << one.err;
    EXPECT_NE(one.err.find("bad.png: not a PNG, JPEG or TIFF file"), std::string::npos) << one.err;
    EXPECT_NE(one.err.find("3 of 4 files written to " + path("one") + "; failed: bad.png"), std::string::npos) << one.err;
    const Outcome two = batch("two", "2");
    EXPECT_EQ(two.exitCode, 3) << two.err;
    for (const char* name : {"a-g.png", "b-g.tif", "c-g.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(path(std::string("one/") + name)));
        EXPECT_EQ(readBytes(path(std::string("one/") + name)), readBytes(path(std::string("two/") + name)));
    }
    EXPECT_FALSE(fs::exists(path("one/bad-g.png")));
    EXPECT_EQ(orvo::readImage(path("one/b-g.tif")).document.depth(), 16);
    // A batch of good files exits 0; the format can be chosen; two inputs onto one output are refused.
    Outcome o = run({"apply", "Grain", path("a.png"), path("c.jpg"), "--out-dir", path("tif"), "--format", "tif"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(fs::exists(path("tif/a.tif")) && fs::exists(path("tif/c.tif")));
    fs::create_directories(path("sub"));
    save(path("sub/a.png"), testPicture(8));
    o = run({"apply", "Grain", path("a.png"), path("sub/a.png"), "--out-dir", path("clash")});
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_NE(o.err.find("would both be written to"), std::string::npos) << o.err;
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(OrvoProgram, EveryCommandHasItsHelpAndBadCommandLinesExit2)
{
    for (const char* command : {"list", "describe", "apply", "chart"}) {
        SCOPED_TRACE(command);
        int code = -1;
        const std::string help = runForOutput({command, "--help"}, code);
        EXPECT_EQ(code, 0);
        EXPECT_NE(help.find(std::string("Usage: orvo ") + command), std::string::npos) << help;
        EXPECT_NE(help.find("exit codes:"), std::string::npos);
        // orvo help COMMAND says the same.
        EXPECT_EQ(runForOutput({"help", command}, code), help);
        EXPECT_EQ(code, 0);
    }
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"apply", "FastBlur", "in.png", "out.png", "--depth", "12"}, "--depth: 12 not in {8,16}"},
        {{"apply", "FastBlur", "in.png", "out.png", "--bogus"}, "--bogus"},
        {{"apply", "FastBlur", "in.png"}, "apply takes FILTER IN OUT"},
        {{"apply", "FastBlur", "in.png", "out.png", "--jobs", "2"}, "go with --out-dir"},
        {{"describe"}, "FILTER is required"},
        {{}, "A subcommand is required"},
        {{"help", "frobnicate"}, "unknown command \"frobnicate\""},
        // An empty name (an unset variable in a script) is not taken for the option left out.
        {{"apply", "FastBlur", "in.png", "out.png", "--preset", ""}, "--preset takes a file name, not an empty one"},
        {{"apply", "FastBlur", "in.png", "out.png", "--save-preset", ""}, "--save-preset takes a file name"},
        {{"list", "--plugins", ""}, "--plugins takes a folder name, not an empty one"},
    };
    for (const auto& [args, message] : bad) {
        SCOPED_TRACE(message);
        const Outcome o = run(args);
        EXPECT_EQ(o.exitCode, 2) << o.err;
        EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
    }
    // (run gives apply its own registry folder)
    int code = -1;
    runForOutput({"apply", "FastBlur", path("in.png"), path("out.png"), "--registry", ""}, code);
    EXPECT_EQ(code, 2);
}

// A batch's output may replace its own input, never another input of the batch; an empty
// --out-dir is refused, not taken for IN OUT (which would write over the second file).
TEST_F(OrvoProgram, ABatchNeverWritesOverAnotherInput)
{
    save(path("a.png"), testPicture(8));
    save(path("a-g.png"), testPicture(8, 9, 7));
    const std::string before = readBytes(path("a-g.png"));
    Outcome o = run({"apply", "Grain", path("a.png"), path("a-g.png"), "--out-dir", dir_.string(), "--suffix", "-g"});
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_NE(o.err.find("a.png would be written to " + path("a-g.png") + ", which is the input"), std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists(path("a-g-g.png")));
    o = run({"apply", "Grain", path("a.png"), path("a-g.png"), "--out-dir", ""});
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_NE(o.err.find("--out-dir takes a folder name, not an empty one"), std::string::npos) << o.err;
    EXPECT_EQ(readBytes(path("a-g.png")), before);
    // Each file replaced by its own result.
    o = run({"apply", "Grain", path("a.png"), path("a-g.png"), "--out-dir", dir_.string(), "--quiet"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(readBytes(path("a-g.png")), before);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// Every output of a batch stays in --out-dir: a suffix that would make a name a path is refused
// before any work, and nothing outside the folder is written.
TEST_F(OrvoProgram, ASuffixNeverLeadsOutOfTheOutputFolder)
{
    save(path("in.png"), testPicture(8));
    save(path("evil.png"), testPicture(8, 3, 3));
    fs::create_directories(path("out/in"));
    const std::string before = readBytes(path("evil.png"));
    for (const char* suffix : {"/../../evil", "/x", "a/b", "/", ".", ".."}) {
        SCOPED_TRACE(suffix);
        const Outcome o = run({"apply", "Grain", path("in.png"), "--out-dir", path("out"), "--suffix", suffix});
        EXPECT_EQ(o.exitCode, 2) << o.err;
        EXPECT_NE(o.err.find("a suffix is part of a file name"), std::string::npos) << o.err;
        EXPECT_TRUE(readBytes(path("evil.png")) == before) << "written over";
        EXPECT_TRUE(fs::is_empty(path("out/in")));
    }
    // A suffix with dots is a suffix.
    const Outcome o = run({"apply", "Grain", path("in.png"), "--out-dir", path("out"), "--suffix", "..v2"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(fs::exists(path("out/in..v2.png")));
    EXPECT_TRUE(readBytes(path("evil.png")) == before) << "written over";
}

// The last-used values are those of the last run that wrote its image: a run that fails at the
// end (a file size limit while writing, an interruption) leaves the registry as it was.
TEST_F(OrvoProgram, ARunThatFailsLeavesTheLastUsedValuesAsTheyWere)
{
    save(path("in.png"), testPicture(8, 300, 200));
    Outcome o = run({"apply", "Grain", path("in.png"), path("kept.png"), "--set", "grainAmountRed=10"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const std::string registry = readBytes(path("registry/registry"));
    ASSERT_FALSE(registry.empty());
    fileSizeLimit_ = 16384;
    o = run({"apply", "Grain", path("in.png"), path("out.png"), "--set", "grainAmountRed=70"});
    EXPECT_EQ(o.exitCode, 4) << o.err;
    EXPECT_TRUE(readBytes(path("registry/registry")) == registry) << "values recorded";
    fileSizeLimit_ = 0;
    o = run({"apply", "Grain", path("in.png"), path("out.png"), "--set", "grainAmountRed=70", "--tile-height", "4"},
            true);
    EXPECT_EQ(o.exitCode, 130) << o.err;
    EXPECT_TRUE(readBytes(path("registry/registry")) == registry) << "values recorded";
    EXPECT_FALSE(fs::exists(path("out.png")));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// Replacing a file keeps its permissions; its other hard links cannot follow the new content, so
// the user is told that they keep the old one.
TEST_F(OrvoProgram, AnOutputsOtherHardLinksAreSaid)
{
    save(path("in.png"), testPicture(8));
    save(path("out.png"), testPicture(8, 3, 3));
    fs::create_hard_link(path("out.png"), path("other-name.png"));
    writeBytes(path("values.qev"), "old");
    fs::create_hard_link(path("values.qev"), path("other-values.qev"));
    Outcome o = run({"apply", "WarmCool", path("in.png"), path("out.png"), "--save-preset", path("values.qev")});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.err.find(path("out.png") + " is a new file; its other hard links (1) keep the old content"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find(path("values.qev") + " is a new file; its other hard links (1) keep the old content"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(orvo::readImage(path("out.png")).document.width(), 48);
    EXPECT_EQ(orvo::readImage(path("other-name.png")).document.width(), 3);
    EXPECT_EQ(readBytes(path("other-values.qev")), "old");
    // Once it has one name, there is nothing to say.
    o = run({"apply", "WarmCool", path("in.png"), path("out.png")});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err.find("hard links"), std::string::npos) << o.err;
}

// An administrator's run over another user's files leaves them that user's: the image, the preset
// and the registry of last-used values.
TEST_F(OrvoProgram, AnAdministratorsRunKeepsTheOwnersOfTheFilesItReplaces)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of another user can be replaced as such only by the administrator";
    save(path("in.png"), testPicture(8));
    Outcome o = run({"apply", "WarmCool", path("in.png"), path("out.png"), "--save-preset", path("values.qev")});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const std::vector<std::string> files = {path("out.png"), path("values.qev"), path("registry/registry")};
    for (const std::string& file : files)
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0) << file;
    o = run({"apply", "WarmCool", path("in.png"), path("out.png"), "--save-preset", path("values.qev"), "--set",
             "temperature=30"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

// An output folder that cannot be made says why (the user may not write its parent).
TEST_F(OrvoProgram, AnOutputFolderThatCannotBeMadeSaysWhy)
{
    save(path("in.png"), testPicture(8));
    fs::create_directories(path("locked"));
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // An administrator may write every folder, so then orvo runs as the unprivileged user.
    if (const std::string why = runAsUnprivilegedUserWhenAdministrator(); !why.empty())
        GTEST_SKIP() << why;
    const Outcome o = run({"apply", "FastBlur", path("in.png"), "--out-dir", path("locked/new")});
    EXPECT_EQ(o.exitCode, 4) << o.err;
    EXPECT_NE(o.err.find("locked/new: cannot create the output folder: Permission denied"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(path("locked/new")));
}

// A file size limit makes the write fail like a full disk: exit 4 with the reason, nothing left
// behind (the limit's signal would otherwise end the program with its temporaries in place).
TEST_F(OrvoProgram, AFileSizeLimitIsAWriteErrorWithNothingLeftBehind)
{
    save(path("in.png"), testPicture(8, 300, 200));
    fileSizeLimit_ = 16384;
    const Outcome o = run({"apply", "Grain", path("in.png"), path("out.png")});
    EXPECT_EQ(o.exitCode, 4) << o.err;
    EXPECT_NE(o.err.find("out.png: cannot write PNG: cannot write: File too large"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(path("out.png")));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// What list and describe print must reach the file they are sent to: a full disk is exit 4.
TEST_F(OrvoProgram, AnUnwritableStandardOutputIsAFailure)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no full device";
    stdout_ = "/dev/full";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"describe", "FastBlur", "--json"}, {"apply", "--help"}}) {
        SCOPED_TRACE(args[0]);
        const Outcome o = run(args);
        EXPECT_EQ(o.exitCode, 4) << o.err;
        EXPECT_NE(o.err.find("cannot write the standard output"), std::string::npos) << o.err;
    }
}

// The processes whose parent's parent is this one (a batch's file runs, started by orvo).
std::vector<pid_t> grandchildren()
{
    std::map<pid_t, pid_t> parents;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* e = ::readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string line;
            std::getline(stat, line);
            // pid (name) state ppid ...: the name may hold spaces and parentheses.
            const size_t close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state;
            pid_t parent = 0;
            if (rest >> state >> parent)
                parents[pid] = parent;
        }
        ::closedir(proc);
    }
    std::vector<pid_t> found;
    for (const auto& [pid, parent] : parents)
        if (const auto it = parents.find(parent); it != parents.end() && it->second == ::getpid())
            found.push_back(pid);
    return found;
}

// A batch file whose process is ended by a signal orvo did not get (the out-of-memory killer, a
// crash) failed: exit 1 with the signal said, not an interruption (130); its temporaries go.
TEST_F(OrvoProgram, ABatchFileEndedByASignalIsAFailureNotAnInterruption)
{
    save(path("in.png"), testPicture(8, 1500, 1200));
    std::atomic<bool> done{false};
    std::thread killer([&] {
        for (int i = 0; i < 60000 && !done; ++i) {
            const std::vector<pid_t> runs = grandchildren();
            if (!runs.empty()) {
                ::kill(runs.front(), SIGKILL);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const Outcome o = run({"apply", "Defocus", path("in.png"), "--out-dir", path("out"), "--jobs", "1"});
    done = true;
    killer.join();
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_NE(o.err.find("in.png: the run was ended by signal 9"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("0 of 1 files written"), std::string::npos) << o.err;
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// Every PNG, JPEG and TIFF of a third-party corpus (ORVO_CORPUS_DIR) through an inactive filter:
// read and written back unchanged (exit 0), or refused as an input (exit 3); never anything else.
TEST_F(OrvoProgram, CorpusImagesAreReadOrRefusedNeverAnythingElse)
{
    const char* corpus = std::getenv("ORVO_CORPUS_DIR");
    std::error_code ec;
    if (!corpus || !fs::is_directory(corpus, ec))
        GTEST_SKIP() << "ORVO_CORPUS_DIR does not name a folder";
    int read = 0, refused = 0;
    for (const auto& e : fs::recursive_directory_iterator(corpus, ec)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!e.is_regular_file() || (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".tif" && ext != ".tiff"))
            continue;
        SCOPED_TRACE(e.path().string());
        const std::string out = path("out.png");
        const Outcome o = run({"apply", "FastBlur", e.path().string(), out, "--set", "view=Original", "--quiet"});
        ASSERT_TRUE(o.exitCode == 0 || o.exitCode == 3) << o.exitCode << " " << o.err;
        if (o.exitCode == 3) {
            ++refused;
            EXPECT_FALSE(fs::exists(out));
            EXPECT_NE(o.err.find(e.path().string()), std::string::npos) << "the message names the file: " << o.err;
            continue;
        }
        ++read;
        EXPECT_TRUE(orvo::readImage(out).document == orvo::readImage(e.path().string()).document);
        fs::remove(out);
    }
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    std::printf("corpus: %d read, %d refused\n", read, refused);
}

// A camera picture stored sideways (EXIF orientation 6) is filtered upright: a position-dependent
// filter gives what it gives on the upright picture, and the output's EXIF says orientation 1.
TEST_F(OrvoProgram, ASidewaysCameraPictureIsFilteredUpright)
{
    constexpr int32_t kStoredWidth = 41, kStoredHeight = 29;
    Picture stored = testPicture(8, kStoredWidth, kStoredHeight);
    ASSERT_TRUE(orvo::writeImage(path("plain.jpg"), stored, {.jpegQuality = 100}));
    // IFD0 with one entry: the orientation, 6 (turn 90 degrees clockwise to show).
    stored.exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(orvo::writeImage(path("turned.jpg"), stored, {.jpegQuality = 100}));
    const Picture decoded = orvo::readImage(path("plain.jpg"));
    Picture upright;
    upright.document = Document(kStoredHeight, kStoredWidth, 8);
    for (int32_t y = 0; y < kStoredHeight; ++y)
        for (int32_t x = 0; x < kStoredWidth; ++x)
            for (int c = 0; c < 3; ++c)
                upright.document.set(kStoredHeight - 1 - y, x, c, decoded.document.at(x, y, c));
    save(path("upright.png"), upright);
    // A PNG's EXIF orientation is applied as a JPEG's is (the same pixels, stored sideways).
    Picture turnedPng = decoded;
    turnedPng.exif = stored.exif;
    save(path("turned.png"), turnedPng);
    for (const char* in : {"turned.jpg", "upright.png", "turned.png"}) {
        const Outcome o = run({"apply", "Orvo Vignette", path(in), path(std::string("out-") + in + ".png"), "--quiet"});
        ASSERT_EQ(o.exitCode, 0) << in << ": " << o.err;
    }
    const Picture fromTurned = orvo::readImage(path("out-turned.jpg.png"));
    const Picture fromUpright = orvo::readImage(path("out-upright.png.png"));
    EXPECT_TRUE(fromTurned.document == fromUpright.document);
    EXPECT_FALSE(fromUpright.document == upright.document) << "the filter changed the picture";
    ASSERT_EQ(fromTurned.exif.size(), stored.exif.size());
    EXPECT_EQ(fromTurned.exif[18], 1);
    const Picture fromTurnedPng = orvo::readImage(path("out-turned.png.png"));
    EXPECT_TRUE(fromTurnedPng.document == fromUpright.document);
    ASSERT_EQ(fromTurnedPng.exif.size(), stored.exif.size());
    EXPECT_EQ(fromTurnedPng.exif[18], 1);
    // A TIFF output, which carries no EXIF, shows the picture upright too, and says what it left out.
    const Outcome o = run({"apply", "Orvo Vignette", path("turned.png"), path("out.tif")});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(orvo::readImage(path("out.tif")).document == fromUpright.document);
    EXPECT_NE(o.err.find("out.tif: left out of the file: the EXIF block (TIFF output has no place for it)"),
              std::string::npos) << o.err;
}

// A JPEG's XMP packet, IPTC record and comments reach a JPEG output; an output that has no place
// for some of them says which, once.
TEST_F(OrvoProgram, MetadataIsCarriedOrItsLossIsSaid)
{
    Picture in = testPicture(8, 21, 13);
    in.xmp = {'<', 'x', '/', '>'};
    in.iptc = {{'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0, '8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 0}};
    in.comments = {"taken at dusk"};
    ASSERT_TRUE(orvo::writeImage(path("in.jpg"), in, {.jpegQuality = 100}));
    Outcome o = run({"apply", "Grain", path("in.jpg"), path("out.jpg")});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err.find("left out"), std::string::npos) << o.err;
    const Picture out = orvo::readImage(path("out.jpg"));
    EXPECT_EQ(out.xmp, in.xmp);
    EXPECT_EQ(out.iptc, in.iptc);
    EXPECT_EQ(out.comments, in.comments);
    o = run({"apply", "Grain", path("in.jpg"), path("out.png")});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.err.find("out.png: left out of the file: the IPTC record (PNG has no place for it)"), std::string::npos)
        << o.err;
    const Picture png = orvo::readImage(path("out.png"));
    EXPECT_EQ(png.xmp, in.xmp);
    EXPECT_EQ(png.comments, in.comments);
}

// Only a TIFF's first page is read: a multi-page TIFF is not written over in place (through a
// link neither, nor by a batch whose output is its input), and a run that reads one says so.
TEST_F(OrvoProgram, AMultiPageTiffIsNotWrittenOverInPlace)
{
    ASSERT_TRUE(orvo::test::writePagedTiff(path("pages.tif"), 16, 8, 3, 3, [](int page, uint32_t y, size_t i) {
        return static_cast<uint8_t>(i * 5 + y * 17 + static_cast<size_t>(page) * 60);
    }));
    const std::string original = readBytes(path("pages.tif"));
    fs::create_symlink(path("pages.tif"), path("link.tif"));
    save(path("single.tif"), testPicture(8, 16, 8));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* said;
    };
    const std::vector<Case> cases = {
        {{path("pages.tif"), path("pages.tif")}, 4, "cannot write "},
        {{path("pages.tif"), path("link.tif")}, 4, "cannot write "},
        {{path("single.tif"), path("pages.tif"), "--out-dir", path("")}, 4, "1 of 2 files written"},
        {{path("pages.tif"), path("out.png")}, 0, "pages.tif: page 1 of 3 was read"},
        {{path("pages.tif"), "--out-dir", path(""), "--suffix", "-g"}, 0, "pages.tif: page 1 of 3 was read"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"apply", "Grain"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[1]);
        const Outcome o = run(args);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
        if (c.exitCode != 0) {
            EXPECT_NE(o.err.find("TIFF of 3 pages"), std::string::npos) << o.err;
        }
        EXPECT_EQ(readBytes(path("pages.tif")), original);
    }
    EXPECT_TRUE(orvo::readImage(path("pages-g.tif")).document == orvo::readImage(path("out.png")).document);
    const Outcome quiet = run({"apply", "Grain", path("pages.tif"), path("quiet.png"), "--quiet"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

} // namespace

namespace {

// The bridge tests' module, whose Test Throw fails the tile it is told to ("tile failed", or out
// of memory), and its registry key.
const std::string kThrowModuleFolder = fs::path(ORVO_BRIDGE_TEST_MODULE).parent_path().string();
const char* const kThrowGuid = "1c1f8e3b-2d50-4e8f-ab62-402d7c9f1e22";

// A tile the filter cannot render fails the run rather than leave a blank band in OUT, and a tile
// out of memory fails it as out of memory: exit 1 with the reason, nothing written (an existing
// OUT keeps its picture), no last-used values recorded.
TEST_F(OrvoProgram, AFailedTileFailsTheRunAndWritesNothing)
{
    save(path("in.png"), testPicture(8, 40, 700));
    save(path("out.png"), testPicture(8, 3, 3));
    const std::string before = readBytes(path("out.png"));
    struct Case {
        std::vector<std::string> sets;
        const char* message;
    };
    const Case cases[] = {
        {{"throwTile=1"}, "orvo: Test Throw failed: tile failed\n"},
        {{"throwTile=1", "throwMemory=on"}, "orvo: Test Throw failed: out of memory (result -108)\n"},
        {{"throwTile=0", "throwMemory=on"}, "orvo: Test Throw failed: out of memory (result -108)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"apply", "Test Throw", path("in.png"), path("out.png"), "--plugins", kThrowModuleFolder};
        for (const std::string& set : c.sets)
            args.insert(args.end(), {"--set", set});
        const Outcome o = run(args);
        EXPECT_EQ(o.exitCode, 1) << o.err;
        EXPECT_EQ(o.err, c.message);
        EXPECT_TRUE(readBytes(path("out.png")) == before) << "OUT was replaced";
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        EXPECT_EQ(orvo::DescriptorRegistry(path("registry")).find(kThrowGuid), nullptr);
    }
    // With no tile failing the same filter writes OUT and records its values.
    const Outcome o = run({"apply", "Test Throw", path("in.png"), path("out.png"), "--plugins", kThrowModuleFolder,
                           "--set", "throwTile=-1"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(readBytes(path("out.png")) != before) << "OUT was not written";
    EXPECT_NE(orvo::DescriptorRegistry(path("registry")).find(kThrowGuid), nullptr);
}

} // namespace

namespace {

// On a machine out of memory (orvo's address space is limited) a filter whose render needs more
// than there is fails with exit 1 and "out of memory": nothing written, no last-used values. A
// glow, a distortion that reads the source at random and the film lab; Grain, which works
// in bands, still fits and shows that the picture itself could be read and written. The limit is
// what orvo needs for a small picture plus 2.5 times the large picture's document.
TEST_F(OrvoProgram, ARunOutOfMemoryFailsAndWritesNothing)
{
    if (!addresstest::kLimitWorks)
        GTEST_SKIP() << addresstest::kWhyNot;
    save(path("small.png"), testPicture(16, 48, 40));
    const Picture large = testPicture(16, 2000, 1500);
    save(path("large.png"), large);
    const std::size_t document = static_cast<std::size_t>(large.document.width()) *
                                 static_cast<std::size_t>(large.document.height()) * Document::kSamplesPerPixel * 2;

    // The smallest limit, to 2 MB, under which Grain runs on the small picture.
    constexpr std::size_t kMB = 1u << 20;
    std::size_t fails = 16 * kMB, runs = 4096 * kMB;
    while (runs - fails > 2 * kMB) {
        addressSpaceLimit_ = (fails + runs) / 2 / kMB * kMB;
        (run({"apply", "Grain", path("small.png"), path("small-out.png")}).exitCode == 0 ? runs : fails) =
            addressSpaceLimit_;
    }
    fs::remove_all(path("registry"));
    addressSpaceLimit_ = runs + document * 5 / 2;

    const std::vector<std::vector<std::string>> hungry = {
        {"Mist", "--set", "glowBlurH=1000"},
        {"Lens Distortion", "--set", "amount=3"},
        {"Lumenvat 2", "--set", "diffBlurX=500"},
    };
    for (const std::vector<std::string>& filter : hungry) {
        std::vector<std::string> args{"apply", filter[0], path("large.png"), path("out.png")};
        args.insert(args.end(), filter.begin() + 1, filter.end());
        const Outcome o = run(args);
        EXPECT_EQ(o.exitCode, 1) << filter[0] << ": " << o.err;
        EXPECT_NE(o.err.find("failed: out of memory"), std::string::npos) << filter[0] << ": " << o.err;
        EXPECT_FALSE(fs::exists(path("out.png"))) << filter[0];
        EXPECT_FALSE(fs::exists(path("registry/registry"))) << filter[0] << " recorded its values";
    }
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    const Outcome o = run({"apply", "Grain", path("large.png"), path("out.png")});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(fs::exists(path("out.png")));
}

} // namespace
