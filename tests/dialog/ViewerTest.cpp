// The preview: zoom limits and anchors, panning, point handles, and the rendered picture.

#include "DialogTestSupport.h"

#include "dialog/Controls.h"
#include "dialog/MainDialog.h"
#include "dialog/Viewer.h"

#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace dialogtest;

// Wraps a TableEffect built from the given rows; the tests read parameters back through this
// effect.
EffectPtr tableEffect(std::span<const fx::ParamRow> rows)
{
    return EffectPtr(new TableEffect(rows));
}

// Only an input and a range row: no point parameters, so no handles exist and a press on the
// preview starts a pan.
const fx::ParamRow kPlainRows[] = {fx::input("input", "Input"), fx::range("a", "A", 0, 100, 0)};

// A viewer of the dialog's size over a document of the given size.
struct ViewerHarness : Harness {
    // Declared in the derived struct, so it is built after Harness and can take Harness's call and
    // driver.
    Viewer viewer;
    ViewerHarness(int width, int height, std::span<const fx::ParamRow> rows = kPlainRows)
        : Harness(chartDocument(width, height), tableEffect(rows)), viewer(nullptr, call, driver)
    {
        // 480 × 350 puts the widget centre at (240, 175), the anchor used by zoomTo and by the
        // expected rectangles below.
        viewer.setFixedSize(480, 350);
    }
    void zoomTo(float zoom)
    {
        // Keeps the image centre under the widget centre, so each zoom gives a centred view
        // rectangle.
        viewer.setZoom(QPointF(viewer.imageWidth() / 2.0, viewer.imageHeight() / 2.0), QPointF(240, 175), zoom, false);
    }
    // Grabbing paints the widget, and painting is what renders; tests call this to force a render
    // and to read pixels.
    QImage picture() { return viewer.grab().toImage(); }
};

TEST(Viewer, ZoomInNeverMagnifies)
{
    ViewerHarness v(1000, 800);
    v.zoomTo(0.9f);
    // From 0.9 the step would pass 1:1, so zoomIn stops at exactly 1.0.
    v.viewer.zoomIn();
    EXPECT_EQ(v.viewer.zoom(), 1.0f);
    QSignalSpy zoomed(&v.viewer, &Viewer::zoomChanged);
    v.viewer.zoomIn();  // the same zoom: nothing
    v.viewer.zoom100();
    // At 1.0 neither zoomIn nor zoom100 changes the zoom, so no zoomChanged is emitted.
    EXPECT_EQ(zoomed.count(), 0);
}

TEST(Viewer, ZoomOutStopsWhereTheImageWouldBeSmallerThanHalfTheView)
{
    ViewerHarness v(1000, 800);
    v.zoomTo(0.25f);
    QSignalSpy zoomed(&v.viewer, &Viewer::zoomChanged);
    v.viewer.zoomOut();
    // 0.25 x 0.8 = 0.2 would make the image 200 wide, less than 240: min(175 / 800, 240 / 1000).
    EXPECT_EQ(v.viewer.zoom(), 0.21875f);
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_EQ(zoomed.at(0).at(0).toFloat(), 0.21875f);
    v.zoomTo(0.5f);
    v.viewer.zoomOut();
    // Above the floor zoomOut steps by 0.8: 0.5 gives 0.4.
    EXPECT_EQ(v.viewer.zoom(), 0.4f);
    // setZoom clamps only to 0.01, far below zoomOut's floor of 0.21875.
    v.zoomTo(0.001f);
    EXPECT_EQ(v.viewer.zoom(), 0.01f);
}

TEST(Viewer, FitNeverMagnifiesAndCentresTheImage)
{
    ViewerHarness small(200, 100);
    small.viewer.zoomToFit();
    EXPECT_EQ(small.viewer.zoom(), 1.0f);
    // At 1.0 the 200 × 100 image is centred: ((480 − 200) / 2, (350 − 100) / 2) = (140, 125).
    EXPECT_EQ(small.viewer.viewRect(), QRect(140, 125, 200, 100));
    ViewerHarness large(1000, 800);
    // Fit keeps 5 pixels clear on each side: 470 = 480 − 10 and 340 = 350 − 10 bound the scaled
    // image.
    large.viewer.zoomToFit();
    EXPECT_EQ(large.viewer.zoom(), 0.425f);  // min(470 / 1000, 340 / 800)
    EXPECT_EQ(large.viewer.viewRect(), QRect(28, 5, 425, 340));  // offset (480 - 425) / 2 rounded
}

TEST(Viewer, ZoomsKeepTheImagePointUnderTheCentreAsFarAsTheCanvasAllows)
{
    ViewerHarness v(1000, 800);
    v.viewer.zoom100();
    // Centred at 1:1: the image centre under the widget centre.
    EXPECT_EQ(v.viewer.viewRect(), QRect(-260, -225, 1000, 800));
    v.zoomTo(0.5f);
    // At 0.5 the 500 × 400 image is centred: 240 − 250 = −10, 175 − 200 = −25.
    EXPECT_EQ(v.viewer.viewRect(), QRect(-10, -25, 500, 400));
    const QPointF before = v.viewer.widgetToImage(QPointF(240, 175));
    v.viewer.zoomIn();
    EXPECT_EQ(v.viewer.zoom(), 0.625f);
    const QPointF after = v.viewer.widgetToImage(QPointF(240, 175));
    // One widget pixel of rounding is 1 / 0.625 = 1.6 image pixels, hence the tolerance.
    EXPECT_NEAR(after.x(), before.x(), 1.0 / 0.625);
    EXPECT_NEAR(after.y(), before.y(), 1.0 / 0.625);
    // An anchor near the corner: the scroll stops at the canvas edge.
    v.viewer.setZoom(QPointF(0, 0), QPointF(240, 175), 1.0f, false);
    // Anchoring image (0, 0) at the widget centre would put the origin at (240, 175); the clamp
    // pulls it back to (0, 0).
    EXPECT_EQ(v.viewer.viewRect(), QRect(0, 0, 1000, 800));
}

TEST(Viewer, PanningMovesTheViewAndRendersWithoutBordersUntilRelease)
{
    ViewerHarness v(1000, 800);
    v.viewer.zoom100();
    v.picture();
    EXPECT_FALSE(v.viewer.lastRenderSkippedBorders());
    const QRect start = v.viewer.viewRect();
    // A press away from any handle starts a pan: busy, with no handle selected.
    QTest::mousePress(&v.viewer, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(v.viewer.busy());
    EXPECT_EQ(v.viewer.selectedHandle(), -1);
    moveMouse(&v.viewer, QPoint(150, 120));
    // The view follows the mouse one to one: a move of (50, 20) shifts the rectangle by (50, 20).
    EXPECT_EQ(v.viewer.viewRect(), start.translated(50, 20));
    v.picture();
    EXPECT_TRUE(v.viewer.lastRenderSkippedBorders());
    QTest::mouseRelease(&v.viewer, Qt::LeftButton, {}, QPoint(150, 120));
    EXPECT_FALSE(v.viewer.busy());
    // Release ends the pan and marks a render due; that render draws the borders again.
    EXPECT_TRUE(v.viewer.needsRender());
    v.picture();
    EXPECT_FALSE(v.viewer.lastRenderSkippedBorders());
}

TEST(Viewer, ThePreviewShowsTheRenderedImageInsideTheBackground)
{
    ViewerHarness v(400, 300);
    v.viewer.zoomToFit();
    // 400 × 300 fits at 1:1 with the view at (40, 25), so image pixel (x, y) is widget pixel (40 +
    // x, 25 + y).
    const QImage shot = v.picture();
    EXPECT_EQ(v.viewer.renderCount(), 1);
    for (auto [x, y] : {std::pair{0, 0}, {399, 299}, {123, 45}}) {
        const QRgb p = shot.pixel(40 + x, 25 + y);
        // The test effect's output is expected to be 255 minus the document sample in each colour
        // channel.
        EXPECT_EQ(qRed(p), 255 - v.document.at(x, y, 0)) << x << "," << y;
        EXPECT_EQ(qGreen(p), 255 - v.document.at(x, y, 1)) << x << "," << y;
        EXPECT_EQ(qBlue(p), 255 - v.document.at(x, y, 2)) << x << "," << y;
    }
    // (10, 10) lies outside the view rectangle, so it shows the widget's window colour.
    EXPECT_EQ(QColor(shot.pixel(10, 10)), v.viewer.palette().color(QPalette::Window));
    // A repaint without a change does not render again.
    v.picture();
    EXPECT_EQ(v.viewer.renderCount(), 1);
    v.viewer.requestRender();
    v.picture();
    EXPECT_EQ(v.viewer.renderCount(), 2);
}

// Enabled point p at the centre, disabled point q, and point r without a handle.
const fx::ParamRow kPointRows[] = {
    fx::input("input", "Input"),
    fx::point("p", "P", 0, 0),
    fx::point("q", "Q", 0.25, 0.25).disabled(),
    fx::point("r", "R", -0.25, -0.25).with(fx::ParamFlag::NoViewerHandle),
};

TEST(Viewer, HandlesAreDraggedToImagePositions)
{
    ViewerHarness v(400, 300, kPointRows);
    PointControl p(v.effect->parameterAt(1), &v.viewer), q(v.effect->parameterAt(2), &v.viewer);
    v.viewer.addPointControl(&p);
    v.viewer.addPointControl(&q);
    v.viewer.zoomToFit();
    ASSERT_EQ(v.viewer.viewRect(), QRect(40, 25, 400, 300));
    // Point (0, 0) is the image centre: (40 + 200, 25 + 150).
    EXPECT_EQ(v.viewer.handlePosition(0), QPoint(240, 175));

    // Hovering selects; the hand cursor shows over a handle.
    moveMouse(&v.viewer, QPoint(244, 171));
    // (244, 171) is 4 pixels off on each axis and selects; (250, 175), 10 pixels off, does not.
    EXPECT_EQ(v.viewer.selectedHandle(), 0);
    EXPECT_EQ(v.viewer.cursor().shape(), Qt::PointingHandCursor);
    moveMouse(&v.viewer, QPoint(250, 175));
    EXPECT_EQ(v.viewer.selectedHandle(), -1);

    // Dragging to the image's right edge gives x = 0.5.
    QTest::mousePress(&v.viewer, Qt::LeftButton, {}, QPoint(243, 172));
    EXPECT_EQ(v.viewer.selectedHandle(), 0);
    EXPECT_TRUE(v.viewer.busy());
    moveMouse(&v.viewer, QPoint(440, 175));
    // Points are fractions of the image size from its centre: widget x 440 is 40 + 400, so x = 200
    // / 400 = 0.5, shown as 50.00.
    EXPECT_EQ(v.effect->parameterAt(1)->point.current[0], 0.5);
    EXPECT_EQ(v.effect->parameterAt(1)->point.current[1], 0.0);
    EXPECT_EQ(p.xEdit()->text(), "50.00");
    QTest::mouseRelease(&v.viewer, Qt::LeftButton, {}, QPoint(440, 175));
    EXPECT_FALSE(v.viewer.busy());

    // The disabled point has no handle: a press there pans.
    const double qx = v.effect->parameterAt(2)->point.current[0];
    // q's place: 40 + 200 + 0.25 × 400 = 340, 25 + 150 + 0.25 × 300 = 250.
    QTest::mousePress(&v.viewer, Qt::LeftButton, {}, QPoint(340, 250));
    EXPECT_EQ(v.viewer.selectedHandle(), -1);
    moveMouse(&v.viewer, QPoint(300, 200));
    QTest::mouseRelease(&v.viewer, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(v.effect->parameterAt(2)->point.current[0], qx);

    // Shift selects without dragging.
    QTest::mousePress(&v.viewer, Qt::LeftButton, Qt::ShiftModifier, QPoint(440, 175));
    // p now sits at (440, 175); Shift selects it but starts no drag, so the move leaves x at 0.5.
    EXPECT_EQ(v.viewer.selectedHandle(), 0);
    EXPECT_FALSE(v.viewer.busy());
    moveMouse(&v.viewer, QPoint(300, 175));
    EXPECT_EQ(v.effect->parameterAt(1)->point.current[0], 0.5);
    QTest::mouseRelease(&v.viewer, Qt::LeftButton, Qt::ShiftModifier, QPoint(300, 175));
}

TEST(Viewer, AHandleIsThreeNestedSquaresRedWhenSelected)
{
    ViewerHarness v(400, 300, kPointRows);
    PointControl p(v.effect->parameterAt(1), &v.viewer);
    v.viewer.addPointControl(&p);
    v.viewer.zoomToFit();
    for (bool selected : {false, true}) {
        if (selected)
            moveMouse(&v.viewer, QPoint(240, 175));
        const QImage shot = v.picture();
        // Offsets from the handle centre (240, 175): −5 black, −4 fill, −3 black; (245, 180) and
        // (243, 172) are corners of the outer and inner squares.
        EXPECT_EQ(QColor(shot.pixel(235, 175)), QColor(Qt::black)) << selected;
        EXPECT_EQ(QColor(shot.pixel(236, 175)), QColor(selected ? Qt::red : Qt::white)) << selected;
        EXPECT_EQ(QColor(shot.pixel(237, 175)), QColor(Qt::black)) << selected;
        EXPECT_EQ(QColor(shot.pixel(245, 180)), QColor(Qt::black)) << selected;
        EXPECT_EQ(QColor(shot.pixel(243, 172)), QColor(Qt::black)) << selected;
        // Inside the squares: the picture.
        EXPECT_EQ(qRed(shot.pixel(240, 175)), 255 - v.document.at(200, 150, 0)) << selected;
    }
}

TEST(Viewer, TheDialogRegistersPointsThatHaveAHandle)
{
    Harness h(chartDocument(400, 300), tableEffect(kPointRows));
    MainDialog dialog(nullptr, h.call, h.driver);
    // q is counted although disabled; r carries NoViewerHandle and is not registered.
    EXPECT_EQ(dialog.viewer()->handleCount(), 2);  // p and q; r has none
}

} // namespace
