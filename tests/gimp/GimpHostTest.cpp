// The GIMP plug-in end to end: a headless GIMP (gimp-console, Script-Fu batch commands) with a
// private profile whose plug-in path holds the build's plug-in folder, compared with orvo apply on
// the same files and settings. Skipped, with a message, when gimp-console is not installed.
#include "app/io/ImageFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using orvo::Document;
using orvo::Picture;

std::string findProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / name).c_str(), X_OK) == 0)
            return (fs::path(folder) / name).string();
    return {};
}

std::string readText(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using Clock = std::chrono::steady_clock;

// The longest any program the tests start may take: a GIMP that hangs fails its test after this,
// its processes killed, instead of running into the test runner's limit. The longest test here (one
// GIMP and nine orvo runs) takes about a minute in the sanitizer build on a busy machine.
constexpr std::chrono::seconds kProgramLimit{90};

// The process ids whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> out;
    std::error_code ec;
    for (fs::directory_iterator e("/proc", ec), end; !ec && e != end; e.increment(ec)) {
        const std::string name = e->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readText(e->path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 > stat.size())
            continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent)
            out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

// `root`'s children, their children and so on.
std::vector<pid_t> descendantsOf(pid_t root)
{
    std::vector<pid_t> out = childrenOf(root);
    for (size_t i = 0; i < out.size(); ++i)
        for (pid_t child : childrenOf(out[i]))
            out.push_back(child);
    return out;
}

// Polls `ready` every 10 ms until it holds or `deadline` passes.
bool waitFor(const std::function<bool()>& ready, Clock::time_point deadline)
{
    for (;;) {
        if (ready())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A Script-Fu string literal.
std::string quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// A picture with gradients, edges and noise, so that blur and grain change every band.
Picture testPicture(int depth, bool alpha, int32_t width = 320, int32_t height = 600)
{
    Picture p;
    p.document = Document(width, height, depth);
    p.fileDepth = depth;
    std::mt19937 rng(5);
    const uint32_t full = p.document.maxValue();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            p.document.set(x, y, 0, static_cast<uint16_t>(full * static_cast<uint32_t>(x) / static_cast<uint32_t>(width - 1)));
            p.document.set(x, y, 1, static_cast<uint16_t>(((x / 16 + y / 16) % 2) ? full : full / 5));
            p.document.set(x, y, 2, static_cast<uint16_t>(rng() % (full + 1)));
        }
    if (alpha) {
        p.alphaDepth = depth;
        p.alpha.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (uint16_t& a : p.alpha)
            a = static_cast<uint16_t>(1 + rng() % (depth == 16 ? 65535 : 255)); // never 0: colour kept
    }
    return p;
}

// Raw 16-bit RGB PNG files, written and read without any mapping.
void writeRawPng16(const std::string& path, int32_t width, int32_t height, const std::vector<uint16_t>& rgb)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        FAIL() << "cannot write " << path;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_swap(png);
    for (int32_t y = 0; y < height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(rgb.data() + static_cast<size_t>(y) * width * 3));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

struct RawPng {
    int32_t width = 0, height = 0, channels = 0, depth = 0;
    std::vector<uint16_t> samples;
};

RawPng readRawPng(const std::string& path)
{
    RawPng r;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return r;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return RawPng{};
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    r.width = static_cast<int32_t>(png_get_image_width(png, info));
    r.height = static_cast<int32_t>(png_get_image_height(png, info));
    r.channels = png_get_channels(png, info);
    r.depth = png_get_bit_depth(png, info);
    if (r.depth == 16)
        png_set_swap(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<uint8_t> row(rowBytes);
    for (int32_t y = 0; y < r.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (size_t i = 0; i < static_cast<size_t>(r.width * r.channels); ++i)
            r.samples.push_back(r.depth == 16 ? reinterpret_cast<const uint16_t*>(row.data())[i] : row[i]);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return r;
}

class GimpHost : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gimp_ = findProgram("gimp-console");
        if (gimp_.empty())
            return;
        suite_ = fs::temp_directory_path() / ("orvo-gimp-" + std::to_string(::getpid()));
        fs::remove_all(suite_);
        for (const char* sub : {"profile", "config", "cache", "files", "tmp"})
            fs::create_directories(suite_ / sub);
        // GIMP's own plug-ins (Script-Fu, the file formats) and the build's plug-in folder.
        std::ofstream(suite_ / "profile" / "gimprc")
            << "(plug-in-path \"${gimp_plug_in_dir}/plug-ins:" << ORVO_GIMP_PLUGIN_PATH << "\")\n";
    }
    static void TearDownTestSuite()
    {
        if (!suite_.empty())
            fxtest::removeFolder(suite_);
    }
    void SetUp() override
    {
        if (gimp_.empty())
            GTEST_SKIP() << "gimp-console is not installed (scripts/setup installs GIMP); the GIMP plug-in is not tested";
    }

    static std::string file(const std::string& name) { return (suite_ / "files" / name).string(); }

    struct Run {
        int exitCode = -1;
        std::string output; // stdout and stderr
        size_t succeeded = 0, failed = 0;
        bool killed = false; // it did not end within kProgramLimit
    };

    // Starts GIMP without a display, runs each Script-Fu command as a batch command and quits.
    // The profile, the registry of last-used values and the caches are the test's own.
    static Run gimp(const std::vector<std::string>& commands, const fs::path& profile = {})
    {
        return execute(gimpArguments(commands), true, profile);
    }

    // orvo apply with the same settings, the registry in the test's folder.
    static Run orvoApply(const std::string& filter, const std::string& in, const std::string& out,
                         const std::string& settings, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> args{ORVO_PROGRAM, "apply", filter, in, out, "--quiet"};
        args.insert(args.end(), options.begin(), options.end());
        std::stringstream items(settings);
        for (std::string item; std::getline(items, item, ';');) {
            args.push_back("--set");
            args.push_back(item);
        }
        return execute(args, false);
    }

    static Run execute(std::vector<std::string> args, bool isGimp, const fs::path& profile = {})
    {
        return finish(start(std::move(args), profile), isGimp, Clock::now() + kProgramLimit);
    }

    // Starts a program with the test's environment (no display; with offscreenDisplay the toolkit's
    // headless platform, so that dialogs open), its output in the suite's log, in a process group of
    // its own that finish() can kill.
    static pid_t start(std::vector<std::string> args, const fs::path& profile = {}, bool offscreenDisplay = false)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            if (!std::freopen((suite_ / "output.txt").c_str(), "w", stdout) || ::dup2(::fileno(stdout), 2) < 0)
                _exit(127);
            ::setenv("GIMP2_DIRECTORY", (profile.empty() ? suite_ / "profile" : profile).c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (suite_ / "config").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (suite_ / "cache").c_str(), 1);
            // What GIMP and the plug-in's toolkit keep in the temporary folder goes with the suite's.
            ::setenv("TMPDIR", (suite_ / "tmp").c_str(), 1);
            ::unsetenv("ORVO_PLUGIN_PATH");
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            // A sanitizer build of the plug-in, which inherits GIMP's environment: GLib, GEGL and the
            // toolkit keep allocations for the whole process, some from modules unloaded before the
            // leak check at its exit, which would report them (and GIMP ignores a plug-in's exit
            // status). orvo apply keeps its leak check.
            if (args.front() == gimp_) {
                const char* sanitizer = std::getenv("ASAN_OPTIONS");
                ::setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") +
                                          (sanitizer && *sanitizer ? ":" : "") + "detect_leaks=0").c_str(), 1);
            }
            if (offscreenDisplay)
                ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            else
                ::unsetenv("QT_QPA_PLATFORM");
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            _exit(127);
        }
        if (pid > 0)
            ::setpgid(pid, pid); // also here, so that a kill right after the start reaches the group
        return pid;
    }

    // Waits for a program start() began, until `deadline`; then kills it with every process it
    // started (a plug-in GIMP left behind included) and fails the test.
    static Run finish(pid_t pid, bool isGimp, Clock::time_point deadline)
    {
        Run r;
        if (pid <= 0) {
            ADD_FAILURE() << "cannot start a process";
            return r;
        }
        int status = 0;
        if (!waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, deadline)) {
            r.killed = true;
            const std::vector<pid_t> all = descendantsOf(pid);
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            for (pid_t p : all)
                ::kill(p, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        r.output = readText(suite_ / "output.txt");
        if (r.killed)
            ADD_FAILURE() << (isGimp ? "gimp-console" : "the program") << " did not end within "
                          << kProgramLimit.count() << " s and was killed; its output:\n"
                          << r.output;
        if (isGimp) {
            r.succeeded = count(r.output, "batch command executed successfully");
            r.failed = count(r.output, "batch command experienced an execution error");
        }
        return r;
    }

    static std::vector<std::string> gimpArguments(const std::vector<std::string>& commands)
    {
        std::vector<std::string> args{gimp_, "-i", "-d", "-f"};
        for (const std::string& c : commands) {
            args.push_back("-b");
            args.push_back(c);
        }
        args.push_back("-b");
        args.push_back("(gimp-quit 0)");
        return args;
    }

    // The start of a command that loads IN as `image` with its `drawable`; the caller closes it.
    static std::string loaded(const std::string& in)
    {
        return "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE " + quoted(in) + " " + quoted(in) + ")))"
               " (drawable (car (gimp-image-get-active-drawable image))))";
    }
    static std::string saved(const std::string& out)
    {
        return " (gimp-file-save RUN-NONINTERACTIVE image drawable " + quoted(out) + " " + quoted(out) + ")";
    }
    static std::string called(const std::string& procedure, const std::string& settings, const std::string& preset = "",
                              const std::string& mode = "RUN-NONINTERACTIVE", const std::string& drawable = "drawable")
    {
        return " (" + procedure + " " + mode + " image " + drawable + " " + quoted(settings) + " " + quoted(preset) + ")";
    }
    // Prints "orvo-test: clean" or "orvo-test: dirty".
    static constexpr const char* kSayWhetherDirty =
        " (gimp-message (if (= 0 (car (gimp-image-is-dirty image))) \"orvo-test: clean\" \"orvo-test: dirty\"))";

    // Loads IN, selects a rectangle when one is given, runs the procedure and saves OUT.
    static std::string filterCommand(const std::string& in, const std::string& out, const std::string& procedure,
                                     const std::string& settings, const std::string& selection = "",
                                     const std::string& mode = "RUN-NONINTERACTIVE")
    {
        return loaded(in) +
               (selection.empty() ? "" : " (gimp-image-select-rectangle image CHANNEL-OP-REPLACE " + selection + ")") +
               called(procedure, settings, "", mode) + saved(out) + ")";
    }

    static inline std::string gimp_;
    static inline fs::path suite_;
};

TEST_F(GimpHost, FiltersGiveTheResultsOfOrvoApplyBitForBit)
{
    struct Case {
        const char* procedure;
        const char* filter;
        const char* settings;
        int depth;
        bool alpha;
    } cases[] = {
        {"orvo-grain", "Grain", "", 8, false},
        {"orvo-grain", "Grain", "grainAmountRed=60;grainSizeGrn=3;grainSoftnessBlu=1.5", 8, true},
        {"orvo-grain", "Grain", "grainMono=on;grainAmountGrn=70", 16, false},
        {"orvo-fastblur", "FastBlur", "blurX=7", 8, false},
        {"orvo-fastblur", "FastBlur", "gang=off;blurX=3;blurY=40", 8, true},
        {"orvo-fastblur", "FastBlur", "blurX=25", 16, true},
        // Reads rows above its band, so the source is read again from the layer.
        {"orvo-lensdistortion", "LensDistortion", "amount=0.6", 8, true},
        // The other modules and the collection's filter that shares the lighting module's export.
        {"orvo-light", "Beamwork v2", "", 8, false},
        {"orvo-beamwork", "Orvo Beamwork", "", 16, false},
        {"orvo-lumenvat", "Lumenvat 2", "ccSat=40;ccCon=25;diffBrightness=300", 8, true},
    };
    std::vector<std::string> commands;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string in = file("in" + std::to_string(i) + ".png");
        ASSERT_TRUE(orvo::writeImage(in, testPicture(c.depth, c.alpha)));
        commands.push_back(filterCommand(in, file("gimp" + std::to_string(i) + ".png"), c.procedure, c.settings));
    }
    const Run run = gimp(commands);
    ASSERT_EQ(run.succeeded, std::size(cases)) << run.output;

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.procedure) + " \"" + c.settings + "\" " + std::to_string(c.depth) + "-bit");
        const std::string in = file("in" + std::to_string(i) + ".png");
        const std::string ref = file("orvo" + std::to_string(i) + ".png");
        const Run apply = orvoApply(c.filter, in, ref, c.settings);
        ASSERT_EQ(apply.exitCode, 0) << apply.output;
        const Picture fromGimp = orvo::readImage(file("gimp" + std::to_string(i) + ".png"));
        const Picture fromOrvo = orvo::readImage(ref);
        const Picture input = orvo::readImage(in);
        EXPECT_EQ(fromGimp.fileDepth, c.depth);
        EXPECT_FALSE(fromOrvo.document == input.document) << "the settings change nothing";
        EXPECT_TRUE(fromGimp.document == fromOrvo.document);
        EXPECT_EQ(fromGimp.alpha, input.alpha);
    }
}

TEST_F(GimpHost, ARectangularSelectionChangesOnlyTheSelectedPixels)
{
    const std::string in = file("selection-in.png"), out = file("selection-out.png");
    ASSERT_TRUE(orvo::writeImage(in, testPicture(8, false)));
    const int32_t x0 = 41, y0 = 230, w = 150, h = 97; // across the first band's end
    const Run run = gimp({filterCommand(in, out, "orvo-fastblur", "blurX=30", "41 230 150 97"),
                          filterCommand(in, file("selection-grain.png"), "orvo-grain", "grainAmountRed=90", "41 230 150 97")});
    ASSERT_EQ(run.succeeded, 2u) << run.output;
    const Picture input = orvo::readImage(in);
    for (const std::string& result : {out, file("selection-grain.png")}) {
        SCOPED_TRACE(result);
        const Picture filtered = orvo::readImage(result);
        size_t changedInside = 0, changedOutside = 0;
        for (int32_t y = 0; y < input.document.height(); ++y)
            for (int32_t x = 0; x < input.document.width(); ++x) {
                const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
                bool same = true;
                for (int c = 0; c < 3; ++c)
                    same = same && filtered.document.at(x, y, c) == input.document.at(x, y, c);
                (inside ? changedInside : changedOutside) += same ? 0 : 1;
            }
        EXPECT_EQ(changedOutside, 0u);
        EXPECT_GT(changedInside, static_cast<size_t>(w * h) / 2);
    }
}

TEST_F(GimpHost, SixteenBitImagesPassAnInactiveFilterUnchanged)
{
    // Samples of every value, most of which no 0..32768 level maps back to exactly.
    const int32_t width = 256, height = 300;
    std::vector<uint16_t> rgb(static_cast<size_t>(width) * height * 3);
    std::mt19937 rng(11);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = i < 65536 ? static_cast<uint16_t>(i) : static_cast<uint16_t>(rng());
    const std::string in = file("sixteen.png");
    writeRawPng16(in, width, height, rgb);

    const std::pair<const char*, const char*> cases[] = {
        {"orvo-grain", "view=Original"},
        {"orvo-fastblur", "blurX=0"},
        {"orvo-warmcool", "view=1"},
    };
    std::vector<std::string> commands;
    for (size_t i = 0; i < std::size(cases); ++i)
        commands.push_back(loaded(in) + " (gimp-image-clean-all image)" + called(cases[i].first, cases[i].second) +
                           kSayWhetherDirty + saved(file("sixteen" + std::to_string(i) + ".png")) + ")");
    const Run run = gimp(commands);
    ASSERT_EQ(run.succeeded, std::size(cases)) << run.output;
    EXPECT_EQ(count(run.output, "orvo-test: clean"), std::size(cases)) << run.output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first);
        const RawPng out = readRawPng(file("sixteen" + std::to_string(i) + ".png"));
        EXPECT_EQ(out.depth, 16);
        EXPECT_EQ(out.channels, 3);
        EXPECT_TRUE(out.samples == rgb);
    }
}

TEST_F(GimpHost, AnUnknownKeyFailsWithTheModulesMessageAndLeavesTheImageAlone)
{
    const std::string in = file("unknown-in.png"), out = file("unknown-out.png");
    ASSERT_TRUE(orvo::writeImage(in, testPicture(8, true)));
    const Run run = gimp({
        // Uncaught: the batch command fails with the message.
        loaded(in) + called("orvo-grain", "grainAmountRed=50;nosuchkey=1") + ")",
        // Caught: the image is neither changed nor dirtied (no undo step).
        loaded(in) + " (gimp-image-clean-all image) (catch #f" + called("orvo-grain", "nosuchkey=1") + ")" +
            kSayWhetherDirty + saved(out) + ")",
    });
    EXPECT_EQ(run.failed, 1u) << run.output;
    EXPECT_EQ(run.succeeded, 1u) << run.output;
    EXPECT_NE(run.output.find("unknown key \"nosuchkey\" for Orvo Grain; its keys are: view, preset, grainMono"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("orvo-test: clean"), std::string::npos) << run.output;
    const Picture input = orvo::readImage(in), output = orvo::readImage(out);
    EXPECT_TRUE(output.document == input.document);
    EXPECT_EQ(output.alpha, input.alpha);
}

TEST_F(GimpHost, RepeatedAndInteractiveRunsWithoutADisplayPlayTheLastUsedValues)
{
    const std::string in = file("last-in.png");
    ASSERT_TRUE(orvo::writeImage(in, testPicture(8, false)));
    const Run run = gimp({
        filterCommand(in, file("last-first.png"), "orvo-fastblur", "gang=off;blurX=2;blurY=17"),
        // With last values the settings argument is not used.
        filterCommand(in, file("last-repeat.png"), "orvo-fastblur", "blurX=1", "", "RUN-WITH-LAST-VALS"),
        filterCommand(in, file("last-interactive.png"), "orvo-fastblur", "", "", "RUN-INTERACTIVE"),
    });
    ASSERT_EQ(run.succeeded, 3u) << run.output;
    // The registry of last-used values is the one orvo apply --last reads.
    const Run apply = orvoApply("FastBlur", in, file("last-orvo.png"), "", {"--last"});
    ASSERT_EQ(apply.exitCode, 0) << apply.output;

    const Picture first = orvo::readImage(file("last-first.png"));
    EXPECT_FALSE(first.document == orvo::readImage(in).document);
    for (const char* name : {"last-repeat.png", "last-interactive.png", "last-orvo.png"})
        EXPECT_TRUE(orvo::readImage(file(name)).document == first.document) << name;
}

// A registry of last-used values that is no regular file (here a pipe, which would block a reader)
// is neither read nor replaced: it is kept aside as a damaged registry is, with the same warning.
TEST_F(GimpHost, ARegistryThatIsAPipeIsKeptAsideWithAWarning)
{
    const std::string in = file("pipe-in.png");
    ASSERT_TRUE(orvo::writeImage(in, testPicture(8, false, 40, 30)));
    const fs::path folder = suite_ / "config" / "orvo", registry = folder / "registry";
    fs::create_directories(folder);
    fs::remove(registry);
    ASSERT_EQ(::mkfifo(registry.c_str(), 0600), 0);
    const Run run = gimp({filterCommand(in, file("pipe-out.png"), "orvo-fastblur", "", "", "RUN-WITH-LAST-VALS")});
    EXPECT_EQ(run.succeeded, 1u) << run.output;
    EXPECT_NE(run.output.find("registry: is not a regular file"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("kept as registry.damaged-"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_regular_file(registry));
    size_t pipes = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("registry.damaged-", 0) == 0 && e.is_fifo()) {
            ++pipes;
            fs::remove(e.path());
        }
    EXPECT_EQ(pipes, 1u);
}

// The plug-in's run among `root`'s descendants (not its query, which GIMP starts first with a new
// profile), or 0.
pid_t pluginRun(pid_t root, const fs::path& plugin)
{
    for (pid_t p : descendantsOf(root)) {
        const fs::path proc = "/proc/" + std::to_string(p);
        std::error_code ec;
        if (fs::read_symlink(proc / "exe", ec) == plugin &&
            readText(proc / "cmdline").find(std::string("\0-run\0", 6)) != std::string::npos)
            return p;
    }
    return 0;
}

// Whether process `p` blocks or catches `signal` (a process that has just been started has neither,
// and the signal would end it before any of its code runs).
bool takesSignal(pid_t p, int signal)
{
    std::istringstream lines(readText("/proc/" + std::to_string(p) + "/status"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigCgt:", 0) == 0)
            if ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1)
                return true;
    return false;
}

TEST_F(GimpHost, InteractiveRunsShowTheDialogAndATerminationSignalCancelsIt)
{
    // A termination signal cancels an interactive run whenever it arrives: as soon as the plug-in
    // has started (before it reads the layer or builds the dialog), and while the dialog, on the
    // toolkit's headless platform, waits for an answer. The run ends cancelled, not killed, and the
    // image stays clean.
    struct Case {
        const char* when;
        bool dialogOpen;
        int signal;
    } cases[] = {
        {"as soon as the plug-in has started", false, SIGTERM},
        {"while the dialog is open", true, SIGTERM},
        {"while the dialog is open (hang-up)", true, SIGHUP},
    };
    const std::string in = file("dialog-in.png");
    ASSERT_TRUE(orvo::writeImage(in, testPicture(8, false)));
    const fs::path plugin = fs::canonical(fs::path(ORVO_GIMP_PLUGIN_PATH) / "orvo" / "orvo");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.when);
        const std::string out = file("dialog-out" + std::to_string(i) + ".png");
        const Clock::time_point deadline = Clock::now() + kProgramLimit;
        const pid_t gimp = start(gimpArguments({loaded(in) + " (gimp-image-clean-all image) (catch #f" +
                                                called("orvo-fastblur", "blurX=30", "", "RUN-INTERACTIVE") + ")" +
                                                kSayWhetherDirty + saved(out) + ")"}),
                                 {}, true);
        pid_t run = 0;
        const bool started = waitFor([&] { return (run = pluginRun(gimp, plugin)) != 0 && takesSignal(run, c.signal); },
                                     deadline);
        bool dialog = false;
        if (started && c.dialogOpen) {
            // The toolkit's platform is loaded as the dialog is made; a run without one ends first.
            const std::string maps = "/proc/" + std::to_string(run) + "/maps";
            dialog = waitFor([&] { return readText(maps).find("libqoffscreen") != std::string::npos; }, deadline);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        const bool signalled = started && ::kill(run, c.signal) == 0;
        const Run result = finish(gimp, true, deadline);
        ASSERT_TRUE(started) << "the plug-in's run did not start\n" << result.output;
        if (c.dialogOpen) {
            EXPECT_TRUE(dialog) << "the dialog was not shown";
            EXPECT_TRUE(signalled) << "the plug-in ended without waiting for its dialog";
        }
        ASSERT_EQ(result.succeeded, 1u) << result.output;
        EXPECT_NE(result.output.find("orvo-test: clean"), std::string::npos) << result.output;
        for (const char* death : {"terminated", "crashed"})
            EXPECT_EQ(result.output.find(death), std::string::npos) << result.output;
        EXPECT_TRUE(orvo::readImage(out).document == orvo::readImage(in).document);
    }
}

TEST_F(GimpHost, MistakesFailBeforeAnyPixelIsTouched)
{
    const std::string in = file("mistake-in.png");
    ASSERT_TRUE(orvo::writeImage(in, testPicture(8, true)));
    const std::string grainPreset = file("grain.preset");
    const Run preset = orvoApply("Grain", in, file("mistake-grain.png"), "grainAmountRed=40", {"--save-preset", grainPreset});
    ASSERT_EQ(preset.exitCode, 0) << preset.output;
    struct Case {
        const char* procedure;
        const char* settings;
        std::string preset;
        const char* before;   // Script-Fu run on the image first
        const char* drawable; // what the procedure is given
        const char* message;
    } cases[] = {
        {"orvo-fastblur", "blurX=5000", "", "", "drawable", "blurX"},
        {"orvo-fastblur", "gang=perhaps", "", "", "drawable", "gang"},
        {"orvo-grain", "grainMono", "", "", "drawable", "\"grainMono\" is not key=value"},
        {"orvo-grain", "", file("missing.preset"), "", "drawable", "cannot open the preset"},
        {"orvo-fastblur", "", grainPreset, "", "drawable", "cannot be used: it is not for Orvo Fast Blur"},
        {"orvo-grain", "", "", "(gimp-image-convert-grayscale image)", "drawable", "Orvo Grain works on RGB* images"},
        // A layer mask or a channel is no layer, whatever its colour model.
        {"orvo-grain", "", "", "(gimp-layer-add-mask drawable (car (gimp-layer-create-mask drawable ADD-MASK-WHITE)))",
         "(car (gimp-layer-get-mask drawable))", "Orvo Grain works on layers, not on a layer mask; select a layer"},
        {"orvo-grain", "", "",
         "(gimp-image-insert-channel image (car (gimp-channel-new image 320 600 \"c\" 50 '(0 0 0))) 0 0)",
         "(vector-ref (cadr (gimp-image-get-channels image)) 0)",
         "Orvo Grain works on layers, not on a channel; select a layer"},
    };
    std::vector<std::string> commands;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        commands.push_back(loaded(in) + " " + c.before + " (gimp-image-clean-all image) (catch #f" +
                           called(c.procedure, c.settings, c.preset, "RUN-NONINTERACTIVE", c.drawable) + ")" +
                           kSayWhetherDirty + saved(file("mistake" + std::to_string(i) + ".png")) + ")");
    }
    // Four commands a GIMP, so that each stays well within the program limit on a busy machine.
    Run run;
    for (size_t first = 0; first < commands.size(); first += 4) {
        const Run part = gimp({commands.begin() + static_cast<ptrdiff_t>(first),
                               commands.begin() + static_cast<ptrdiff_t>(std::min(commands.size(), first + 4))});
        run.succeeded += part.succeeded;
        run.output += part.output;
    }
    ASSERT_EQ(run.succeeded, std::size(cases)) << run.output;
    EXPECT_EQ(count(run.output, "orvo-test: clean"), std::size(cases)) << run.output;
    const Picture input = orvo::readImage(in);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].message);
        EXPECT_NE(run.output.find(cases[i].message), std::string::npos) << run.output;
        if (*cases[i].before)
            continue;
        const Picture output = orvo::readImage(file("mistake" + std::to_string(i) + ".png"));
        EXPECT_TRUE(output.document == input.document);
        EXPECT_EQ(output.alpha, input.alpha);
    }
}

TEST_F(GimpHost, FloatImagesAreFilteredThroughSixteenBitsAndKeptWhereNothingChanges)
{
    const std::string in = file("float-in.png");
    ASSERT_TRUE(orvo::writeImage(in, testPicture(8, true)));
    const std::string load =
        loaded(in) + " (gimp-image-convert-precision image PRECISION-FLOAT-LINEAR) (gimp-image-clean-all image)";
    const Run run = gimp({
        load + called("orvo-grain", "view=Original") + kSayWhetherDirty + ")",
        load + called("orvo-fastblur", "blurX=0") + kSayWhetherDirty + ")",
        load + called("orvo-grain", "grainAmountRed=80") + kSayWhetherDirty + ")",
    });
    ASSERT_EQ(run.succeeded, 3u) << run.output;
    const size_t first = run.output.find("orvo-test: ");
    const size_t second = run.output.find("orvo-test: ", first + 1);
    const size_t third = run.output.find("orvo-test: ", second + 1);
    ASSERT_NE(third, std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(first, 16), "orvo-test: clean");
    EXPECT_EQ(run.output.substr(second, 16), "orvo-test: clean");
    EXPECT_EQ(run.output.substr(third, 16), "orvo-test: dirty");
}

TEST_F(GimpHost, TheInstalledFolderRunsFromTheUsersPluginFolder)
{
    // A profile of its own with GIMP's default plug-in path: the user's plug-in folder and GIMP's.
    const fs::path profile = suite_ / "installed-profile";
    fs::create_directories(profile);
    const Run install = execute({"bash", ORVO_SOURCE_DIR "/scripts/install-gimp", "--from", ORVO_BUILD_DIR, "--dest",
                                 (profile / "plug-ins").string()},
                                false);
    ASSERT_EQ(install.exitCode, 0) << install.output;
    const fs::path folder = profile / "plug-ins" / "orvo";
    EXPECT_EQ(::access((folder / "orvo").c_str(), X_OK), 0);
    for (const char* module : {"Orvo.so", "QEV_ZOR2.so", "QEV_Beamwork2.so"})
        EXPECT_TRUE(fs::is_regular_file(folder / module)) << module;
    for (const char* sub : {"Textures", "Vignettes"})
        EXPECT_FALSE(fs::is_empty(folder / sub)) << sub;
    EXPECT_FALSE(fs::exists(folder / "plugins"));

    const std::string in = file("installed-in.png");
    ASSERT_TRUE(orvo::writeImage(in, testPicture(8, false)));
    const Run run = gimp({filterCommand(in, file("installed-gimp.png"), "orvo-grain", "grainSizeRed=2")}, profile);
    ASSERT_EQ(run.succeeded, 1u) << run.output;
    const Run apply = orvoApply("Grain", in, file("installed-orvo.png"), "grainSizeRed=2");
    ASSERT_EQ(apply.exitCode, 0) << apply.output;
    EXPECT_TRUE(orvo::readImage(file("installed-gimp.png")).document ==
                orvo::readImage(file("installed-orvo.png")).document);
}

TEST_F(GimpHost, EveryFilterIsRegisteredWithItsMenuPathTypesAndArguments)
{
    // GIMP keeps what the plug-in registered in the profile's pluginrc, one proc-def a procedure.
    const Run run = gimp({"(gimp-message (if (= 1 (car (gimp-procedural-db-proc-exists \"orvo-lumenvat\")))"
                          " \"orvo-test: registered\" \"orvo-test: missing\"))"});
    ASSERT_EQ(run.succeeded, 1u) << run.output;
    EXPECT_NE(run.output.find("orvo-test: registered"), std::string::npos) << run.output;
    const std::string pluginrc = readText(suite_ / "profile" / "pluginrc");
    EXPECT_EQ(count(pluginrc, "(proc-def \"orvo-"), 64u);
    const auto definition = [&](const std::string& name) {
        const size_t at = pluginrc.find("(proc-def \"" + name + "\" ");
        if (at == std::string::npos)
            return std::string();
        return pluginrc.substr(at, pluginrc.find("(proc-def ", at + 1) - at);
    };
    const std::pair<const char*, const char*> cases[] = {
        {"orvo-grain", "Orvo Grain..."},
        {"orvo-fastblur", "Orvo Fast Blur..."},
        {"orvo-warmcool", "Orvo Warm/Cool..."},
        {"orvo-colortemperature", "Orvo Color Temperature..."},
        {"orvo-beamwork", "Orvo Beamwork..."},
        {"orvo-light", "Beamwork v2..."},
        {"orvo-lumenvat", "Lumenvat 2..."},
    };
    for (const auto& [name, label] : cases) {
        SCOPED_TRACE(name);
        const std::string d = definition(name);
        ASSERT_FALSE(d.empty());
        const bool collection = std::string(label).rfind("Orvo ", 0) == 0;
        EXPECT_NE(d.find(std::string("\"") + label + "\""), std::string::npos) << d;
        EXPECT_NE(d.find(collection ? "(menu-path \"<Image>/Filters/Tessmark Orvo v5\")"
                                    : "(menu-path \"<Image>/Filters/Tessmark\")"),
                  std::string::npos)
            << d;
        EXPECT_NE(d.find("\"RGB*\"\n         5 0\n"), std::string::npos) << d;
        size_t next = 0;
        for (const char* arg : {"(proc-arg 0 \"run-mode\"", "(proc-arg 13 \"image\"", "(proc-arg 16 \"drawable\"",
                                "(proc-arg 4 \"settings\"", "(proc-arg 4 \"preset\""}) {
            next = d.find(arg, next);
            EXPECT_NE(next, std::string::npos) << arg << " in\n" << d;
        }
    }
}

} // namespace
