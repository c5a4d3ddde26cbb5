// The dialog as the bridge runs it at Start: in process through the collection's module as orvo
// loads it, OK rendering and Cancel leaving the document alone; the orvo program without a
// display; and screenshots of real effects' dialogs over the test chart for a person to judge.

#include "DialogTestSupport.h"

#include "app/cli/Chart.h"
#include "app/core/Module.h"
#include "dialog/Controls.h"
#include "dialog/DialogRun.h"
#include "dialog/MainDialog.h"
#include "dialog/Viewer.h"
#include "effects/OrvoEffects.h"
#include "framework/EffectRegistry.h"
#include "framework/ParameterBlob.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QSet>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dialogtest;
namespace fs = std::filesystem;

const char* const kViews[] = {"Output", "Original"};
const fx::ParamRow kViewRows[] = {fx::input("input", "Input"), fx::list("view", "View", kViews),
                                  fx::range("a", "A", 0, 100, 0)};

// Each pass picks "Original" in the view list before the dialog opens, then answers the dialog
// with OK on the first pass and Cancel on the second; only OK should put the view back to its
// first entry.
TEST(DialogRun, OkResetsTheViewAndCancelKeepsIt)
{
    // The test clears the dialog and About runners at its end, so that later tests in this
    // executable start without them.
    orvo::dialog::installDialog({});
    // Each pass builds a fresh Harness, so the Cancel pass does not inherit the effect or session
    // of the OK pass.
    for (bool accept : {true, false}) {
        Harness h(chartDocument(300, 200), EffectPtr(new TableEffect(kViewRows)));
        // Parameter 1 is the view list of kViewRows, and current 1 selects "Original". The test
        // expects 0 after OK and 1 after Cancel.
        h.effect->parameterAt(1)->list.current = 1;
        QString className, title;
        QPoint position, centred;
        // The poll is queued before runDialog blocks in the dialog's own event loop. It finds the
        // modal dialog, records its class, title and position, and then answers it.
        whenModal([&](QWidget* modal) {
            className = modal->metaObject()->className();
            title = modal->windowTitle();
            position = modal->pos();
            const QRect screen = QGuiApplication::screens().first()->geometry();
            // The expected position centres the dialog on the first screen, measured from that
            // screen's size alone. For example, an 800×600 screen with a 600×400 dialog gives
            // (100, 100).
            centred = QPoint((screen.width() - modal->width()) / 2, (screen.height() - modal->height()) / 2);
            if (accept)
                static_cast<QDialog*>(modal)->accept();
            else
                static_cast<QDialog*>(modal)->reject();
        });
        // runDialog reports the answer: true for accept and false for reject.
        EXPECT_EQ(h.call.runDialog(), accept);
        EXPECT_EQ(className, "MainDialog");
        EXPECT_EQ(title, "Orvo Dialog Test");
        EXPECT_EQ(position, centred);
        EXPECT_EQ(h.effect->valueAsInt(1), accept ? 0 : 1);
        // The wrapper went with the dialog.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_STRNE(w->metaObject()->className(), "QWinWidget");
    }
    // This undoes the runners that installDialog set up at the start of the test.
    orvo::host::setDialogRunner(nullptr);
    orvo::host::setAboutRunner(nullptr);
}

// No modal answer is queued here, so only the host's abort can end the dialog.
TEST(DialogRun, TheHostsAbortCancelsTheDialog)
{
    orvo::dialog::installDialog({});
    int polls = 0;
    // The abort callback counts its polls and answers yes from the second poll on.
    Harness h(chartDocument(64, 48), EffectPtr(new TableEffect(kViewRows)), [&polls] { return ++polls >= 2; });
    EXPECT_FALSE(h.call.runDialog());
    // Exactly two polls show that polling stops once the host has answered yes.
    EXPECT_EQ(polls, 2);
    orvo::host::setDialogRunner(nullptr);
    orvo::host::setAboutRunner(nullptr);
}

// The static local is initialised only once, so the collection is registered on the first call.
// Later calls do nothing, and no effect is registered twice.
void registerCollection()
{
    static const bool done = [] {
        orvo::registerEffects(fx::effectRegistry());
        return true;
    }();
    (void)done;
}

// A recorded action of Grain at its defaults.
orvo::Descriptor grainScript()
{
    // createEffect finds "Grain" only after the collection has been registered.
    registerCollection();
    EffectPtr grain(fx::createEffect("Grain"));
    // The blob is sized for the effect's serialised parameters and filled from a new effect, so
    // the script holds Grain's default values.
    std::vector<uint8_t> blob(fx::blobSize(*grain));
    fx::writeBlob(*grain, blob.data());
    orvo::Descriptor script;
    // The blob is stored as a text entry under the four-character key built here.
    script.put(FP_FOURCC('p', 'a', 'r', 'M'), kFpTypeText, blob);
    return script;
}

// Grain run through the collection's module as orvo runs it: the action played with the dialog
// shown (answered by answer) or silently.
struct ModuleRun {
    // Each run gets its own temporary folder, so the registry of one run cannot be seen by
    // another.
    orvo::test::TempFolder folder;
    // This is the document the module renders into. Tests compare it against a fresh chart of the
    // same size and depth.
    orvo::Document document = orvo::cli::makeChart(240, 160, 8);
    orvo::RunResult result;

    // A null answer means no dialog is expected. playInfo chooses between showing the dialog and a
    // silent run.
    ModuleRun(std::function<void(QDialog*)> answer, int16_t playInfo)
    {
        // app() makes the QApplication, on the offscreen platform by default, before the module is
        // loaded.
        app();
        auto module = orvo::Module::load(ORVO_MODULE_ORVO);
        orvo::HostOptions options;
        options.registryFolder = folder.path / "registry";
        orvo::HostSession session(document, options);
        if (answer)
            whenModal([answer](QWidget* modal) { answer(static_cast<QDialog*>(modal)); });
        const orvo::Descriptor script = grainScript();
        orvo::RunOptions run;
        run.playScript = &script;
        run.playInfo = playInfo;
        result = orvo::runFilter(session, *module, "PIMAIN_Grain", run);
    }
};

TEST(DialogRun, TheModuleShowsTheDialogAndRendersOnOk)
{
    // The silent run at defaults is the expected output: the dialog's OK at untouched defaults
    // must render the same pixels.
    ModuleRun reference(nullptr, kFpDialogSilent);
    ASSERT_EQ(reference.result.result, 0);
    QString className, title;
    ModuleRun ok(
        [&](QDialog* dialog) {
            className = dialog->metaObject()->className();
            title = dialog->windowTitle();
            dialog->accept();
        },
        kFpDialogDisplay);
    EXPECT_EQ(className, "MainDialog");
    EXPECT_EQ(title, "Orvo Grain");
    EXPECT_EQ(ok.result.result, 0);
    EXPECT_TRUE(ok.document == reference.document);
    // This guards against a run that renders nothing, since that would also make the two documents
    // equal.
    EXPECT_FALSE(ok.document == orvo::cli::makeChart(240, 160, 8));
    // The OK path creates the registry folder, while Cancel must leave it absent or empty.
    EXPECT_TRUE(fs::exists(ok.folder.path / "registry"));
}

TEST(DialogRun, CancelInTheModulesDialogLeavesTheDocumentAndTheRegistryAlone)
{
    ModuleRun cancelled([](QDialog* dialog) { dialog->reject(); }, kFpDialogDisplay);
    // Cancel surfaces as the user-cancelled result, not as 0.
    EXPECT_EQ(cancelled.result.result, kFpUserCanceledErr);
    EXPECT_TRUE(cancelled.document == orvo::cli::makeChart(240, 160, 8));
    // The check passes if the folder was never created or was created but left empty.
    EXPECT_FALSE(fs::exists(cancelled.folder.path / "registry") &&
                 !fs::is_empty(cancelled.folder.path / "registry"));
}

// Runs orvo with the given display variables only (the others removed); with interrupted, SIGINT
// is pending when it starts, as if the user pressed Ctrl-C. The exit code and standard error.
std::pair<int, std::string> runOrvo(const std::vector<std::string>& args, const fs::path& folder,
                                    const std::vector<std::pair<const char*, std::string>>& environment = {},
                                    bool interrupted = false)
{
    // The child's standard error goes to this file so the parent can read it after the child
    // exits. Each call overwrites the file.
    const std::string errFile = (folder / "stderr.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // If the redirect fails, the child exits with 127, the same code as a failed exec.
        if (!std::freopen(errFile.c_str(), "w", stderr))
            _exit(127);
        // These four variables are removed first, so only the entries in environment decide the
        // display and plugin path.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ORVO_PLUGIN_PATH"})
            ::unsetenv(name);
        for (const auto& [name, value] : environment)
            ::setenv(name, value.c_str(), 1);
        // SIGINT is blocked and then raised, so it stays pending. Both the blocked mask and the
        // pending signal survive execv, and orvo starts with Ctrl-C already delivered.
        if (interrupted) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGINT);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            ::kill(::getpid(), SIGINT);
        }
        // argv[0] is the program path. The vector ends with a null pointer, as execv requires.
        std::vector<char*> argv{const_cast<char*>(ORVO_PROGRAM)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ORVO_PROGRAM, argv.data());
        // This line is reached only if execv failed. _exit skips the parent's exit handlers, which
        // were copied into the child by fork.
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    // A normal exit gives its code. Death by a signal gives 1000 plus the signal number, so SIGINT
    // (2) gives 1002, kept apart from real exit codes 0–255.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status), text.str()};
}

// No environment is passed, so every display variable stays removed.
std::pair<int, std::string> runWithoutDisplay(const std::vector<std::string>& args, const fs::path& folder)
{
    return runOrvo(args, folder);
}

TEST(DialogRun, CtrlCWhileOrvosDialogIsOpenCancelsItAndWritesNothing)
{
    orvo::test::TempFolder tmp;
    const fs::path in = tmp.path / "in.png", out = tmp.path / "out.png", registry = tmp.path / "registry";
    // The chart subcommand needs no display, so it can make the 32×24 input in this stripped
    // environment.
    ASSERT_EQ(runOrvo({"chart", in.string(), "--size", "32x24"}, tmp.path).first, 0);
    // Under AddressSanitizer orvo's leak check leaves out fontconfig's caches, as the tests do.
    const fs::path suppressions = tmp.path / "lsan.supp";
    // orvo runs as a separate process, so the leak suppression must reach it through LSAN_OPTIONS.
    std::ofstream(suppressions) << "leak:libfontconfig.so\n";
    const auto [code, err] =
        runOrvo({"apply", "Grain", in.string(), out.string(), "--dialog", "--registry", registry.string()}, tmp.path,
                {{"QT_QPA_PLATFORM", "offscreen"}, {"LSAN_OPTIONS", "suppressions=" + suppressions.string()}}, true);
    // 130 is 128 plus SIGINT's number 2, the shell convention for an exit caused by Ctrl-C.
    EXPECT_EQ(code, 130) << err;
    EXPECT_NE(err.find("nothing was written"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(registry));
}

TEST(DialogRun, WithoutADisplayOrvoSaysSoAndTouchesNothing)
{
    orvo::test::TempFolder tmp;
    const fs::path in = tmp.path / "in.png", out = tmp.path / "out.png", registry = tmp.path / "registry";
    ASSERT_EQ(runWithoutDisplay({"chart", in.string(), "--size", "32x24"}, tmp.path).first, 0);
    // The input's modification time is recorded to prove that the failed apply does not rewrite
    // it.
    const auto written = fs::last_write_time(in);
    const auto [code, err] = runWithoutDisplay(
        {"apply", "Grain", in.string(), out.string(), "--dialog", "--registry", registry.string()}, tmp.path);
    // With no display variables set, the apply with --dialog must fail with code 2 before touching
    // any file.
    EXPECT_EQ(code, 2);
    EXPECT_NE(err.find("no display; set DISPLAY, or QT_QPA_PLATFORM=offscreen for a headless run"), std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(registry));
    EXPECT_EQ(fs::last_write_time(in), written);
}

// ---- Screenshots ----

// The dialog of a collection effect over the test chart with one Range set by key (none when key is
// null), shown on a page and grabbed; the file's path.
fs::path screenshot(const char* registrationName, const char* file, int page, const char* key, double value)
{
    // Registration is needed first, or createEffect finds no collection effect.
    registerCollection();
    EffectPtr effect(fx::createEffect(registrationName));
    // An empty path tells the caller that the name is not registered.
    if (!effect)
        return {};
    // The flag is set as the host would set it on an effect it creates.
    effect->setFlagBits(fx::EffectFlag::HostCreated);
    // When key is null the loop does not run. Otherwise every parameter whose key matches gets
    // value as its Range current; parameters without a key are skipped.
    for (int i = 0; key && i < effect->parameterCount(); ++i)
        if (fx::Parameter* p = effect->parameterAt(i); p->key && std::string(p->key) == key)
            p->range.current = value;
    // The chart is larger than the viewer, so the preview shows a fitted view.
    Harness h(orvo::cli::makeChart(900, 600, 8), std::move(effect));
    MainDialog dialog(nullptr, h.call, h.driver);
    dialog.setWindowTitle(QString::fromLatin1(h.effect->ops->title(h.effect.get())));
    // Page 0 or an index past the page buttons leaves the first page showing.
    if (page > 0 && page < dialog.pageButtons().size())
        dialog.pageButtons()[page]->click();
    // processEvents after show lets layout and the first preview render happen before the grab.
    dialog.show();
    QApplication::processEvents();
    const QImage shot = dialog.grab().toImage();
    const fs::path folder = ORVO_SCREENSHOT_DIR;
    fs::create_directories(folder);
    const fs::path path = folder / file;
    EXPECT_TRUE(shot.save(QString::fromStdString(path.string()), "PNG")) << path;
    // The preview shows the rendered chart: many colours inside the viewer's rectangle.
    const QRect view = QRect(dialog.viewer()->mapTo(&dialog, QPoint(0, 0)), dialog.viewer()->size());
    QSet<QRgb> colours;
    // Every third pixel is sampled. More than 200 distinct colours means the rendered chart is
    // showing, not a flat background.
    for (int y = view.top(); y < view.bottom(); y += 3)
        for (int x = view.left(); x < view.right(); x += 3)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 200) << registrationName;
    // The viewer must have rendered at least once for the preview to count.
    EXPECT_GE(dialog.viewer()->renderCount(), 1);
    dialog.hide();
    return path;
}

TEST(DialogScreenshots, CollectionDialogsOverTheTestChart)
{
    app();
    // key and value set one Range before the grab, and page picks the page button to click.
    struct Shot {
        const char* name;
        const char* file;
        int page;
        const char* key;
        double value;
    } shots[] = {
        {"Grain", "grain.png", 0, nullptr, 0},
        {"ColorCorrect", "color-correct.png", 0, "ccMasterSat", 60},
        {"ColorCorrect", "color-correct-midtones.png", 2, "ccMidR", 40},
        {"Temperature", "temperature.png", 0, "temperature", 50},
        {"Ozone", "ozone.png", 0, nullptr, 0},
    };
    for (const Shot& s : shots) {
        const fs::path path = screenshot(s.name, s.file, s.page, s.key, s.value);
        ASSERT_FALSE(path.empty()) << s.name << " is not registered";
        // A PNG over 10000 bytes is taken as a real picture and not an empty window.
        EXPECT_GT(fs::file_size(path), 10000u) << path;
    }
}

} // namespace
