// The start of a tile that reads the input and writes the output pixel for pixel: the output
// becomes a copy of the input, and the rect to work on is the render rectangle within both images.

#include "effects/EffectSupport.h"

#include "EffectTestSupport.h"

namespace {

// startTile must return the input and output images and a rect clipped to the render rect and both
// images, then copy the input into the output within that rect only.
TEST(TileStart, WorksOnTheRenderRectWithinBothImages)
{
    struct Case {
        int inWidth, inHeight, outWidth, outHeight;
        fx::Rect render;
        fx::Rect expected;
    };
    // Rects are {top, left, bottom, right}: the render rect {-3, -2, 9, 12} on 8x6 images clips to
    // {0, 0, 6, 8}.
    const Case cases[] = {
        {8, 6, 8, 6, {0, 0, 6, 8}, {0, 0, 6, 8}},
        {8, 6, 8, 6, {-3, -2, 9, 12}, {0, 0, 6, 8}},   // beyond both
        {8, 6, 5, 4, {0, 0, 6, 8}, {0, 0, 4, 5}},      // a smaller output
        {5, 4, 8, 6, {1, 2, 6, 8}, {1, 2, 4, 5}},      // a smaller input
        {8, 6, 8, 6, {2, 3, 5, 7}, {2, 3, 5, 7}},      // inside both
        {8, 6, 8, 6, {7, 9, 10, 12}, {7, 9, 6, 8}},    // outside: empty
    };
    for (int bpc : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bpc << " bytes, input " << c.inWidth << "x" << c.inHeight
                                            << ", output " << c.outWidth << "x" << c.outHeight);
            effecttest::EffectPtr effect = effecttest::make("Vignette");
            ASSERT_TRUE(effect);
            const fx::ImageRef in = pixeltest::noise(c.inWidth, c.inHeight, 4, bpc, 7);
            // A constant output makes any pixel written outside the rect show up against before.
            const fx::ImageRef out = pixeltest::constant(c.outWidth, c.outHeight, 4, bpc, 1);
            const fx::ImageRef before = pixeltest::copyOf(*out);
            // The input reaches startTile through the effect's first parameter record.
            effect->params[0].input.image = in.get();
            fx::HostRenderInfo info;
            info.output = out.get();
            info.renderRect = c.render;
            const fx::Image* tileIn = nullptr;
            fx::Image* tileOut = nullptr;
            // Starting every field at -1 makes a field that startTile leaves unset fail the
            // comparisons.
            fx::Rect rect{-1, -1, -1, -1};
            ASSERT_TRUE(orvo::startTile(*effect, &info, &tileIn, &tileOut, &rect));
            EXPECT_EQ(tileIn, in.get());
            EXPECT_EQ(tileOut, out.get());
            EXPECT_EQ(rect.top, c.expected.top);
            EXPECT_EQ(rect.left, c.expected.left);
            EXPECT_EQ(rect.bottom, c.expected.bottom);
            EXPECT_EQ(rect.right, c.expected.right);
            for (int y = 0; y < c.outHeight; ++y)
                for (int x = 0; x < c.outWidth; ++x) {
                    const bool inside = y >= rect.top && y < rect.bottom && x >= rect.left && x < rect.right;
                    for (int ch = 0; ch < 4; ++ch)
                        ASSERT_EQ(pixeltest::get(*out, x, y, ch),
                                  pixeltest::get(inside ? *in : *before, x, y, ch)) << x << "," << y;
                }
            // Detaches the input so the effect keeps no pointer to an image released at the end of
            // the iteration.
            effect->params[0].input.image = nullptr;
        }
    }
}

// With no input image, startTile returns false and leaves both image pointers null; a null render
// info also returns false.
TEST(TileStart, WithoutImagesThereIsNothingToDo)
{
    effecttest::EffectPtr effect = effecttest::make("Vignette");
    const fx::ImageRef out = pixeltest::constant(4, 3, 4, 1, 9);
    fx::HostRenderInfo info;
    info.output = out.get();
    info.renderRect = {0, 0, 3, 4};
    const fx::Image* in = nullptr;
    fx::Image* tileOut = nullptr;
    fx::Rect rect;
    effect->params[0].input.image = nullptr;
    EXPECT_FALSE(orvo::startTile(*effect, &info, &in, &tileOut, &rect));
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(tileOut, nullptr);
    EXPECT_FALSE(orvo::startTile(*effect, nullptr, &in, &tileOut, &rect));
}

} // namespace
