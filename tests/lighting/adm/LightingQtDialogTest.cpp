// The lighting module's dialog as the orvo program shows it: the module loaded from the build, the
// dialog-manager suites on Qt widgets (offscreen platform), the preview drawn through displayPixels,
// and a screenshot for a person to judge (dialog-screenshots/QEV_Beamwork2.png in the build).

#include "app/adm/QtAdm.h"
#include "app/core/HostSession.h"
#include "app/core/Module.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace orvo::test {
namespace {

namespace fs = std::filesystem;

// A chart of smooth ramps: red across, green down, blue along the diagonal.
Document ramps(int32_t width, int32_t height)
{
    Document d(width, height, 8);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            d.set(x, y, 0, static_cast<uint16_t>(x * 255 / (width - 1)));
            d.set(x, y, 1, static_cast<uint16_t>(y * 255 / (height - 1)));
            d.set(x, y, 2, static_cast<uint16_t>((x + y) * 255 / (width + height - 2)));
        }
    return d;
}

struct QtRun {
    fxtest::TempFolder folder;
    std::unique_ptr<Module> module;
    QImage shot;
    std::vector<QString> buttons;

    QtRun()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        module = Module::load(ORVO_MODULE_BEAMWORK2);
    }
    ~QtRun() { adm::setModalWatcher(nullptr); }

    // Runs the filter over the document with its dialog; the dialog is grabbed, then the button with
    // the text is clicked.
    RunResult run(Document& document, const char* click, bool about = false, std::function<bool()> abort = {})
    {
        adm::setModalWatcher([this, click](void* widget) {
            auto* dialog = static_cast<QDialog*>(widget);
            shot = dialog->grab().toImage();
            if (!click)
                return;  // left open
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                buttons.push_back(b->text());
                if (b->text() == QLatin1String(click)) {
                    b->click();
                    return;
                }
            }
            dialog->reject();
        });
        HostOptions options;
        options.registryFolder = folder.path / "registry";
        options.abort = std::move(abort);
        HostSession session(document, options);
        RunOptions run;
        run.about = about;
        run.playInfo = kFpDialogDisplay;
        return runFilter(session, *module, "PIMAIN_Light", run);
    }
};

TEST(LightingQtDialog, OrvoShowsTheDialogWithItsRenderedPreviewAndRendersOnOk)
{
    QtRun qt;
    const Document source = ramps(600, 400);
    Document document = source;
    const RunResult r = qt.run(document, "OK");
    ASSERT_EQ(r.result, kFpNoErr);
    ASSERT_FALSE(qt.shot.isNull());
    EXPECT_EQ(qt.shot.width(), 795);
    EXPECT_FALSE(document == source);

    // The preview holds the image (fit: 470 / 600 of it, centred), not the background.
    const QRgb centre = qt.shot.pixel(5 + 240, 5 + 175);
    EXPECT_NE(centre, qRgb(0x80, 0x80, 0x80));
    int coloured = 0;
    for (int x = 20; x < 470; x += 10)
        coloured += qRed(qt.shot.pixel(x, 180)) != qRed(qt.shot.pixel(x + 10, 180)) ? 1 : 0;
    EXPECT_GT(coloured, 20);  // the red ramp runs across the preview

    const fs::path folder = ORVO_SCREENSHOT_DIR;
    fs::create_directories(folder);
    const fs::path file = folder / "QEV_Beamwork2.png";
    ASSERT_TRUE(qt.shot.save(QString::fromStdString(file.string()), "PNG"));
    EXPECT_GT(fs::file_size(file), 1000u);
}

TEST(LightingQtDialog, CancelLeavesTheDocument)
{
    QtRun qt;
    const Document source = ramps(120, 90);
    Document document = source;
    EXPECT_EQ(qt.run(document, "Cancel").result, kFpUserCanceledErr);
    EXPECT_TRUE(document == source);
    for (const char* text : {"Load...", "Save...", "Reset", "Cancel"})
        EXPECT_NE(std::find(qt.buttons.begin(), qt.buttons.end(), QLatin1String(text)), qt.buttons.end()) << text;
}

TEST(LightingQtDialog, TheProgramsAbortClosesTheOpenDialogAsCancel)
{
    QtRun qt;
    const Document source = ramps(64, 48);
    Document document = source;
    int polls = 0;
    // The host asks to stop while the dialog is open (after the run's first polls).
    EXPECT_EQ(qt.run(document, nullptr, false, [&polls] { return ++polls > 3; }).result, kFpUserCanceledErr);
    EXPECT_FALSE(qt.shot.isNull());
    EXPECT_TRUE(document == source);
}

TEST(LightingQtDialog, AboutBoxShowsAndClosesOnOk)
{
    QtRun qt;
    Document document = ramps(16, 16);
    EXPECT_EQ(qt.run(document, "OK", true).result, kFpNoErr);
    EXPECT_EQ(qt.shot.size(), QSize(290, 200));
}

} // namespace
} // namespace orvo::test
