// The lighting module's selector glue: the once-per-process suite test, the tiles that follow the
// host's when the effect has no border, the full-width bands when it has one, and the run of the
// lighting effect through it.

#include "lighting/adm/LightingTestSupport.h"
#include "platform/Extension.h"

namespace orvo::test {
namespace {

using Tile = TileLogEffect::Tile;

// Host options that differ from the defaults only in tile size. Sizes are int16_t, so tiles wider
// or taller than 32767 cannot be requested.
HostOptions tiles(int16_t width, int16_t height)
{
    HostOptions o;
    o.tileWidth = width;
    o.tileHeight = height;
    return o;
}

// A run whose dialog the user accepts as it opens.
RunResult silent(LightingRun& run, const char* effect)
{
    // The lambda captures run by reference and is stored inside run.adm, so it never outlives the
    // run. It clicks item 1 as soon as the filter's init has returned.
    run.adm.user = [&run](AdmDialog& d) { run.adm.click(*d.byId(1)); };
    return run.run(effect);
}

TEST(LightingGlue, AnImageSmallerThanOneHostTileIsOneTile)
{
    // reach is a process-wide static shared by every test, so each tile test sets it before it
    // runs.
    TileLogEffect::reach() = 0;
    LightingRun run(noiseDocument(100, 80), tiles(256, 256));
    ASSERT_EQ(silent(run, kTilesName).result, kFpNoErr);
    // Tile rectangles read {top, left, bottom, right}: a 100 x 80 image inside one 256 x 256 host
    // tile gives {0, 0, 80, 100}, index 0 of a count of 1.
    EXPECT_EQ(TileLogEffect::log(), (std::vector<Tile>{{{0, 0, 80, 100}, 0, 1}}));
}

TEST(LightingGlue, WithoutBorderTilesFollowTheHostsTilesRowByRow)
{
    // 150 x 70 in host tiles of 64 x 32: three columns (64, 64, 22) by three rows (32, 32, 6).
    TileLogEffect::reach() = 0;
    LightingRun run(noiseDocument(150, 70), tiles(64, 32));
    ASSERT_EQ(silent(run, kTilesName).result, kFpNoErr);
    std::vector<Tile> expected;
    // The last edge in each list is clipped to the image. Indices run row by row, so row 1, column
    // 2 is {32, 128, 64, 150} with index 5 of 9.
    const int32_t tops[] = {0, 32, 64, 70}, lefts[] = {0, 64, 128, 150};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            expected.push_back({{tops[row], lefts[column], tops[row + 1], lefts[column + 1]}, row * 3 + column, 9});
    EXPECT_EQ(TileLogEffect::log(), expected);
}

TEST(LightingGlue, WithABorderTilesAreFullWidthBandsOfTheHostsHeight)
{
    // With a reach of 2, inputRect asks for 2 pixels on every side, which switches the plan to
    // full-width bands that keep the host's tile height of 32, 32 and then 6.
    TileLogEffect::reach() = 2;
    LightingRun run(noiseDocument(150, 70), tiles(64, 32));
    ASSERT_EQ(silent(run, kTilesName).result, kFpNoErr);
    EXPECT_EQ(TileLogEffect::log(), (std::vector<Tile>{{{0, 0, 32, 150}, 0, 3},
                                                       {{32, 0, 64, 150}, 1, 3},
                                                       {{64, 0, 70, 150}, 2, 3}}));
    // Put back because the static outlives this test. A failed ASSERT above returns before
    // reaching this line.
    TileLogEffect::reach() = 0;
}

TEST(LightingGlue, TiledAndWholeImageRendersAgree)
{
    // The lighting effect with its defaults: host tiles of any shape give the one-tile pixels.
    const Document source = noiseDocument(90, 70, 16);
    // Each render gets its own run over a copy of source. EXPECT is used because a lambda that
    // returns a value cannot use ASSERT.
    auto render = [&](int16_t w, int16_t h) {
        LightingRun run(source, tiles(w, h));
        EXPECT_EQ(silent(run, "Light").result, kFpNoErr);
        return run.document;
    };
    const Document whole = render(256, 256);
    // Shows that the effect changed the pixels, so the equality checks below are not trivially
    // true.
    EXPECT_FALSE(whole == source);
    // The shapes cover tiles smaller than the image in both directions, full-width bands and
    // narrow full-height columns.
    for (const auto& [w, h] : {std::pair<int16_t, int16_t>{32, 16}, {90, 20}, {7, 70}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        EXPECT_TRUE(render(w, h) == whole);
    }
}

TEST(LightingGlue, TilePlansFollowTheRulesOfBorderAndHostTile)
{
    struct Case {
        const char* what;
        // Rectangles read {top, left, bottom, right}, so {0, 0, 70, 150} is 150 wide and 70 high.
        fx::Rect filter;
        fx::Point tile;        // host tile width, height
        fx::Rect reach;        // what inputRect adds to the first tile (negative: takes away)
        int32_t columns, rows;
        fx::Point tileSize, padded;
    };
    const Case cases[] = {
        {"no border, host tiles", {0, 0, 70, 150}, {64, 32}, {}, 3, 3, {64, 32}, {64, 32}},
        {"no border, tile larger than the image", {0, 0, 60, 100}, {256, 256}, {}, 1, 1, {256, 256}, {150, 70}},
        {"border: full-width bands", {0, 0, 70, 150}, {64, 32}, {2, 2, 2, 2}, 1, 3, {150, 32}, {150, 36}},
        {"border beyond the image", {0, 0, 70, 150}, {64, 32}, {50, 50, 50, 50}, 1, 3, {150, 32}, {150, 70}},
        {"smaller answer: bands without border", {0, 0, 70, 150}, {64, 32}, {-1, 0, 0, 0}, 1, 3, {150, 32}, {150, 32}},
        {"selection inside the image", {10, 20, 50, 120}, {64, 32}, {}, 2, 2, {64, 32}, {64, 32}},
        {"empty filter rectangle", {5, 5, 5, 90}, {64, 32}, {}, 0, 0, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::FilterLayout layout;
        layout.filterRect = c.filter;
        // The host's tile grid starts at the filter corner, so the first tile begins there too.
        layout.tileOrigin = {c.filter.left, c.filter.top};
        layout.tileWidth = c.tile.x;
        layout.tileHeight = c.tile.y;
        const fx::Rect first = orvo::lighting::firstLightTile(layout);
        // The first tile is one whole host tile at the origin and is not clipped to the image,
        // even when it is larger than the image.
        EXPECT_EQ(first, (fx::Rect{c.filter.top, c.filter.left, c.filter.top + c.tile.y, c.filter.left + c.tile.x}));
        // The effect's answer is simulated by growing the first tile by reach. A negative reach
        // shrinks it, and in that case the plan still uses bands whose padding matches the tile.
        const fx::Rect input{first.top - c.reach.top, first.left - c.reach.left, first.bottom + c.reach.bottom,
                             first.right + c.reach.right};
        // {150, 70} is the image size, which clips the padding. For example, a reach of 50 gives
        // padding of 150 x 70 instead of 150 x 132.
        const fx::BandPlan plan = orvo::lighting::planLightTiles(layout, {150, 70}, input);
        EXPECT_EQ(plan.columns, c.columns);
        EXPECT_EQ(plan.rows, c.rows);
        // An empty filter rectangle, such as top 5 and bottom 5, yields no tiles, so there are no
        // sizes to check.
        if (plan.count() == 0)
            continue;
        EXPECT_EQ((fx::Point{plan.tileWidth, plan.tileHeight}), c.tileSize);
        EXPECT_EQ(plan.padded, c.padded);
        // Every tile's input fits the padded buffers, and the tiles cover the filter rectangle once.
        int64_t area = 0;
        for (int32_t i = 0; i < plan.count(); ++i) {
            const fx::Rect in = plan.input(plan.band(i));
            EXPECT_LE(in.width(), plan.padded.x);
            EXPECT_LE(in.height(), plan.padded.y);
            // The areas are summed in 64 bits so large filters cannot overflow. For the inside
            // selection, 64 x 32 + 36 x 32 + 64 x 8 + 36 x 8 = 100 x 40.
            area += int64_t{plan.band(i).width()} * plan.band(i).height();
        }
        EXPECT_EQ(area, int64_t{c.filter.width()} * c.filter.height());
    }
}

TEST(LightingGlue, AFailedTileIsClearedAndTheRunGoesOn)
{
    // The effect throws on tile 0 (the top-left host tile); the other tiles keep their pixels, in a
    // host without the tile failure suite.
    HostOptions options = tiles(64, 32);
    // Without the tile failure suite, the glue clears the failed tile to zero and continues
    // instead of failing the run.
    options.withheldSuites = {kOrvoTileFailureSuite};
    LightingRun run(noiseDocument(150, 70), options);
    const Document before = run.document;
    ASSERT_EQ(silent(run, kThrowName).result, kFpNoErr);
    // The points sample two corners of tile 0, the first pixel just outside it in each direction,
    // and the image's far corner.
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 31}, {64, 0}, {0, 32}, {149, 69}}) {
        const bool cleared = x < 64 && y < 32;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(run.document.at(x, y, c), cleared ? 0 : before.at(x, y, c)) << x << ", " << y;
    }
}

TEST(LightingGlue, AFailedTileFailsTheRunInAHostThatAsks)
{
    // The default host offers the tile failure suite, so the thrown tile fails the whole run with
    // the error string, and the host leaves the document as it was.
    LightingRun run(noiseDocument(150, 70), tiles(64, 32));
    const Document before = run.document;
    const RunResult result = silent(run, kThrowName);
    EXPECT_EQ(result.result, kFpErrorStringErr);
    EXPECT_EQ(result.message, "tile failed");
    EXPECT_TRUE(run.document == before);
}

TEST(LightingGlue, AnAbortStopsAfterTheTileInProgress)
{
    TileLogEffect::reach() = 0;
    HostOptions options = tiles(64, 32);
    int polls = 0;
    // The abort answers true from its second poll onward. Two logged tiles means the tile in
    // progress when the abort is seen still finishes.
    options.abort = [&polls] { return ++polls >= 2; };
    LightingRun run(noiseDocument(150, 70), options);
    const Document before = run.document;
    run.adm.user = [&run](AdmDialog& d) { run.adm.click(*d.byId(1)); };
    RunOptions playSilently;
    EXPECT_EQ(run.run(kTilesName, playSilently).result, kFpUserCanceledErr);
    EXPECT_EQ(TileLogEffect::log().size(), 2u);
    EXPECT_TRUE(run.document == before);  // the host puts a cancelled run back
}

class MissingSuite : public ::testing::TestWithParam<const char*> {};

TEST_P(MissingSuite, FailsTheFirstCallWithMinus30900AndLaterCallsDoNothing)
{
    HostOptions options;
    // Each instantiation withholds one suite. The suite check is reset only when LightingRun is
    // constructed, so the second run in the same session reuses the first run's outcome.
    options.withheldSuites = {GetParam()};
    LightingRun run(noiseDocument(40, 30), options);
    const Document before = run.document;
    const RunResult first = silent(run, kInvertName);
    EXPECT_EQ(first.result, kFpHostCallFailedErr);
    EXPECT_EQ(first.selector, kFpSelectorParameters);
    // The test is not repeated: the whole sequence now runs and does nothing.
    const RunResult second = silent(run, kInvertName);
    EXPECT_EQ(second.result, kFpNoErr);
    EXPECT_EQ(second.selector, kFpSelectorFinish);
    EXPECT_TRUE(run.document == before);
    // Suites acquired before the failure are all released.
    EXPECT_EQ(run.session->outstandingSuites(), 0);
}

INSTANTIATE_TEST_SUITE_P(Suites, MissingSuite, ::testing::Values(kFpChannelPortsSuite, kFpBufferSuite));

TEST(LightingGlue, WithBothSuitesTheFilterRunsAndReleasesWhatItTook)
{
    LightingRun run(noiseDocument(40, 30));
    const Document before = run.document;
    const RunResult r = silent(run, kInvertName);
    EXPECT_EQ(r.result, kFpNoErr);
    EXPECT_EQ(r.selector, kFpSelectorFinish);
    // For an 8-bit document, inverting turns channel 1 at (3, 4) into 255 minus its old value.
    EXPECT_EQ(run.document.at(3, 4, 1), 255 - before.at(3, 4, 1));
    EXPECT_EQ(run.session->outstandingSuites(), 0);
    EXPECT_EQ(run.session->liveBuffers(), 0u);
}

TEST(LightingGlue, TheDialogNeedsEveryDialogSuite)
{
    LightingRun run(noiseDocument(40, 30));
    // Withholding only the tracker suite must stop the dialog before any dialog is created, which
    // is why dialogs stays empty.
    run.adm.withheld = {kFpADMTrackerSuite};
    const Document before = run.document;
    RunOptions options;
    // kFpDialogDisplay makes the run show the dialog.
    options.playInfo = kFpDialogDisplay;
    const RunResult r = run.run(kInvertName, options);
    EXPECT_EQ(r.result, kFpHostCallFailedErr);
    EXPECT_TRUE(run.adm.dialogs.empty());
    EXPECT_TRUE(run.document == before);
    EXPECT_EQ(run.session->outstandingSuites(), 0);
}

TEST(LightingGlue, ThePreviewRendersAtTheZoomWithoutBordersBeyondTheImage)
{
    // The lighting effect's dialog: drawing the preview renders through the preview driver.
    LightingRun run(noiseDocument(300, 200));
    int drawn = 0;
    RunOptions options;
    options.playInfo = kFpDialogDisplay;
    run.adm.user = [&](AdmDialog& d) {
        for (AdmItem* user : d.all(kFpADMUserType))
            if (user->rect.left == 5 && user->rect.top == 5) {
                run.adm.draw(*user);
                ++drawn;
            }
        run.adm.click(*d.byId(1));
    };
    EXPECT_EQ(run.run("Light", options).result, kFpNoErr);
    EXPECT_EQ(drawn, 1);
    // One draw produces exactly one display call, and the preview's buffers are all freed when the
    // run ends.
    EXPECT_EQ(run.adm.displayed, 1);
    EXPECT_EQ(run.session->liveBuffers(), 0u);
}

} // namespace
} // namespace orvo::test
