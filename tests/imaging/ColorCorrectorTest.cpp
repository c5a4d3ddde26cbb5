/*
 * Checks ColorCorrector at both channel widths, driving it through settings read from a parameter
 * block, or through its setters, and then inspecting its lookup tables and the pixels it writes.
 * Block is an effect whose parameter records follow ColorCorrectorBlock's rows; tests change
 * records by index and read back a ColorCorrectorSettings that update() turns into channel tables,
 * per-range weight tables and per-channel delta tables. update() must run before applyRow,
 * applyRect, maskRow or maskRect, and it returns whether anything was rebuilt. Typed tests run
 * once for Channel8 and once for Channel16, and the last case checks the parameter block's layout.
 */
#include "imaging/color/ColorCorrector.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/color/SplineCurve.h"

#include "effects/blocks/ColorCorrectorBlock.h"
#include "framework/ChannelTraits.h"
#include "framework/Effect.h"
#include "framework/Image.h"
#include "framework/Parameter.h"
#include "framework/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>

using namespace imaging;
using orvo::blocks::ColorCorrectorBlock;

namespace {

// An owner of the corrector's full block at index 0, read as the full block (42) or the master
// group alone (12).
struct Block : fx::Effect {
    fx::Parameter records[ColorCorrectorBlock::FullCount];
    // The records array gives the block its storage, and declareParameters fills it from
    // ColorCorrectorBlock's rows, defaults included, so a fresh Block reads as neutral settings.
    Block() : Effect(nullptr) { fx::declareParameters(*this, records, ColorCorrectorBlock::rows()); }
    Block& set(int i, double v)
    {
        // Only the range value is written, and returning *this lets calls chain, as in set(Hue,
        // 120).set(Sat, 60).
        params[i].range.current = v;
        return *this;
    }
    ColorCorrectorSettings read(int count) const
    {
        // Any count other than the full count reads the master group only, so passing 12 ignores
        // every range record even if it was set.
        return ColorCorrectorBlock{0, count == ColorCorrectorBlock::FullCount}.read(*this);
    }
};

// Indices into the master group, whose group-begin record sits at index 0. A record of 100 reads
// as 1.0, so Red 50 is a gain of 0.5.
enum : int { Hue = 1, Sat = 2, Bri = 3, Con = 4, Gam = 5, Red = 6, Green = 7, Blue = 8, Flash = 9, FlashColor = 10 };
// First record of range k's Position/Range/Brightness/.../Blue run.
constexpr int rangeBase(int k) { return 13 + 10 * k; }

// Deterministic pseudo-random colours covering the channel range, with a few greys.
template <class Traits>
fx::ImageRef testImage(int w = 37, int h = 5)
{
    using V = typename Traits::value_type;
    // Four channels per pixel, so alpha is generated and checked along with the colour channels.
    fx::ImageRef img = fx::makeImage(w, h, 4, Traits::bytes);
    // The fixed seed makes every call with the same size return the same pixels, which is what
    // lets UnchangedStoredNaNKeepsTheTables compare two separately made images.
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y) {
        V* p = img->rowAs<V>(y);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Unsigned arithmetic wraps modulo 2^32. The shift drops the low bits, which cycle
                // with a short period in this kind of generator.
                s = s * 1103515245u + 12345u;
                // Taken modulo fullScale + 1, so values run from 0 to full scale inclusive.
                p[4 * x + c] = static_cast<V>((s >> 8) % (Traits::fullScale + 1));
            }
            // Pixels 0, 7, 14 and so on get green and blue copied from red, giving greys that the
            // hue and saturation steps must leave unchanged.
            if (x % 7 == 0)
                p[4 * x + 1] = p[4 * x + 2] = p[4 * x];
        }
    }
    return img;
}

template <class Traits>
fx::ImageRef copyOf(const fx::Image& src)
{
    // The copy is made before the in-place correction, so it serves as the unmodified reference.
    fx::ImageRef img = fx::makeImage(src.width, src.height, 4, Traits::bytes);
    img->copyPixels(src);
    return img;
}

// Rows are compared only over width times bytesPerPixel, so any row padding is ignored. b must
// have at least a's height and row length.
bool samePixels(const fx::Image& a, const fx::Image& b)
{
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width) * a.bytesPerPixel) != 0)
            return false;
    return true;
}

// Rect fields run top, left, bottom, right with exclusive ends, as the maskRect check below shows:
// {1, 2, 3, 9} covers rows 1 and 2 and columns 2 to 8.
fx::Rect whole(const fx::Image& img) { return {0, 0, img.height, img.width}; }

// One pixel's colour through the corrector at the given width.
std::array<int, 3> correctPixel(ColorCorrector& cc, bool sixteenBit, const std::array<int, 3>& in)
{
    std::array<int, 3> out{};
    // A generic lambda, so the same steps run on a uint8_t or a uint16_t pixel. The inputs are
    // narrowed by a cast, so callers keep them within the chosen width.
    auto run = [&](auto* px) {
        using V = std::remove_pointer_t<decltype(px)>;
        for (int c = 0; c < 3; ++c)
            px[c] = static_cast<V>(in[c]);
        px[3] = 0;
        // Source and destination are the same one-pixel buffer, so the row is corrected in place.
        cc.applyRow(px, px, 1);
        std::copy(px, px + 3, out.begin());
    };
    if (sixteenBit) {
        uint16_t px[4];
        run(px);
    } else {
        uint8_t px[4];
        run(px);
    }
    return out;
}

template <class T>
class ColorCorrectorWidth : public ::testing::Test {};
using Widths = ::testing::Types<fx::Channel8, fx::Channel16>;
// Every TYPED_TEST below runs twice, with TypeParam set to Channel8 and then to Channel16.
TYPED_TEST_SUITE(ColorCorrectorWidth, Widths);

} // namespace

TYPED_TEST(ColorCorrectorWidth, NeutralSettingsCopyBitForBit)
{
    using T = TypeParam;
    using V = typename T::value_type;
    Block b;
    ColorCorrector cc;
    // The first update on a new corrector always reports a rebuild. Default settings leave it
    // inactive.
    EXPECT_TRUE(cc.update(b.read(42), T::sixteenBit));
    EXPECT_FALSE(cc.active());
    fx::ImageRef img = testImage<T>();
    fx::ImageRef ref = copyOf<T>(*img);
    cc.applyRect(*img, whole(*img));
    EXPECT_TRUE(samePixels(*img, *ref));
    std::vector<V> out(4 * img->width);
    // The row is written into a separate buffer, so even the inactive path must copy the source
    // rather than skip the write.
    cc.applyRow(ref->rowAs<V>(2), out.data(), img->width);
    EXPECT_EQ(std::memcmp(out.data(), ref->row(2), out.size() * sizeof(V)), 0);
    // Moving a range without adjusting it changes nothing either.
    b.set(rangeBase(1), 30).set(rangeBase(1) + 1, 10);
    // A changed position and range still count as new settings, but with no gain or tone the
    // corrector stays inactive.
    EXPECT_TRUE(cc.update(b.read(42), T::sixteenBit));
    EXPECT_FALSE(cc.active());
}

TYPED_TEST(ColorCorrectorWidth, ContrastHundredIsThreshold)
{
    using T = TypeParam;
    using V = typename T::value_type;
    Block b;
    b.set(Con, 100);
    ColorCorrector cc;
    // Contrast 100 needs no HSV step, so only the channel tables are used.
    cc.update(b.read(42), T::sixteenBit);
    EXPECT_TRUE(cc.active());
    EXPECT_TRUE(cc.tablesOnly());
    fx::ImageRef img = testImage<T>();
    fx::ImageRef ref = copyOf<T>(*img);
    cc.applyRect(*img, whole(*img));
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x)
            for (int c = 0; c < 4; ++c) {
                const V in = ref->rowAs<V>(y)[4 * x + c], out = img->rowAs<V>(y)[4 * x + c];
                if (c == 3)
                    ASSERT_EQ(out, in);  // alpha copied
                else
                    ASSERT_EQ(out, 2 * in >= T::fullScale ? T::fullScale : 0) << in;
            }
}

TYPED_TEST(ColorCorrectorWidth, GammaHundredIsTwoRootXMinusX)
{
    using T = TypeParam;
    Block b;
    b.set(Gam, 100);
    ColorCorrector cc;
    cc.update(b.read(12), T::sixteenBit);
    const double full = T::fullScale;
    for (int i : {0, 1, 7, 100, 200, T::fullScale / 3, T::fullScale}) {
        const double x = i / full;
        // For example, at 8 bits i = 100 gives x = 0.392, sqrt(x) = 0.626 and 2 * 0.626 - 0.392 =
        // 0.860, times 255 = 219.4, which rounds to 219. The endpoints stay at 0 and full scale.
        const int expect = static_cast<int>((2 * std::sqrt(x) - x) * full + 0.5);
        const int got = T::sixteenBit ? cc.channelTable16(1)[i] : cc.channelTable8(1)[i];
        EXPECT_EQ(got, expect) << i;
    }
}

TYPED_TEST(ColorCorrectorWidth, HueAndSaturationLeaveGreysAlone)
{
    using T = TypeParam;
    using V = typename T::value_type;
    Block b;
    b.set(Hue, 120).set(Sat, 60).set(Bri, 20);
    ColorCorrector cc;
    cc.update(b.read(42), T::sixteenBit);
    // A non-zero hue or saturation brings in the per-pixel HSV step, so tables alone no longer
    // suffice.
    EXPECT_FALSE(cc.tablesOnly());
    const V q = T::fullScale / 4;
    V px[8] = {q, q, q, 9, T::fullScale, 0, 0, 3};  // a grey, then pure red
    cc.applyRow(px, px, 2);
    // Both table pointers are read as V, so the grey's expected level comes from the red channel
    // table of the active width.
    const V* table = T::sixteenBit ? reinterpret_cast<const V*>(cc.channelTable16(0))
                                   : reinterpret_cast<const V*>(cc.channelTable8(0));
    EXPECT_EQ(px[0], table[q]);  // tone still applies
    EXPECT_EQ(px[1], px[0]);
    EXPECT_EQ(px[2], px[0]);
    EXPECT_EQ(px[3], 9);
    // Red rotated by 120 degrees is green (the brightness lifts it to the table's top).
    EXPECT_EQ(px[4], 0);
    EXPECT_EQ(px[5], T::fullScale);
    EXPECT_EQ(px[6], 0);
    EXPECT_EQ(px[7], 3);
}

TYPED_TEST(ColorCorrectorWidth, HueShiftOfFullTurnKeepsColours)
{
    using T = TypeParam;
    using V = typename T::value_type;
    Block b;
    b.set(Hue, 360);
    ColorCorrector cc;
    cc.update(b.read(42), T::sixteenBit);
    fx::ImageRef img = testImage<T>();
    fx::ImageRef ref = copyOf<T>(*img);
    // Rotating hue by 360 degrees sends every pixel through the HSV step without moving any hue.
    cc.applyRect(*img, whole(*img));
    // Within one level: the HSV round trip truncates, but no hue moves.
    for (int y = 0; y < img->height; ++y)
        for (int i = 0; i < 4 * img->width; ++i)
            ASSERT_LE(std::abs(img->rowAs<V>(y)[i] - ref->rowAs<V>(y)[i]), 1) << y << ":" << i;
}

TYPED_TEST(ColorCorrectorWidth, FlashHundredWhiteIsConstantFull)
{
    using T = TypeParam;
    Block b;
    b.set(Flash, 100).set(Bri, -50);
    ColorCorrector cc;
    // The flash mixes toward the flash colour after the tone step: with amount 100 every entry is
    // full scale, even though brightness is -50.
    cc.update(b.read(12), T::sixteenBit);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i <= T::fullScale; ++i)
            ASSERT_EQ(T::sixteenBit ? cc.channelTable16(c)[i] : cc.channelTable8(c)[i], T::fullScale);
    // Half a flash toward black halves every entry: (a*0 + e*(max - a)) / max.
    b.set(Flash, 50).set(Bri, 0);
    b.params[FlashColor].color.current[0] = 0;
    cc.update(b.read(12), T::sixteenBit);
    // 0.5f * 255 = 127.5 truncates to 127 at 8 bits, so red at full becomes 255 * 128 / 255 = 128
    // and green at 0 becomes 127. At 16 bits both are 16384.
    const int a = static_cast<int>(0.5f * T::fullScale);
    const int k = T::fullScale;  // green stays white
    EXPECT_EQ(T::sixteenBit ? cc.channelTable16(0)[T::fullScale] : cc.channelTable8(0)[T::fullScale],
              (T::fullScale * (T::fullScale - a)) / T::fullScale);
    EXPECT_EQ(T::sixteenBit ? cc.channelTable16(1)[0] : cc.channelTable8(1)[0], (a * k) / T::fullScale);
}

TYPED_TEST(ColorCorrectorWidth, GainAddsToTableAndClamps)
{
    using T = TypeParam;
    Block b;
    b.set(Red, 50).set(Blue, -100);
    ColorCorrector cc;
    cc.update(b.read(12), T::sixteenBit);
    auto entry = [&](int c, int i) { return T::sixteenBit ? cc.channelTable16(c)[i] : cc.channelTable8(c)[i]; };
    // Both widths give 150, so the gain scales the level by 1 + gain rather than adding a fraction
    // of full scale. Blue at -100 gives a factor of 0 at every level.
    EXPECT_EQ(entry(0, 100), 150);  // trunc(0.5 * 100 + 100)
    // 1.5 times full scale clamps to full scale.
    EXPECT_EQ(entry(0, T::fullScale), T::fullScale);
    EXPECT_EQ(entry(1, 100), 100);
    EXPECT_EQ(entry(2, 100), 0);
}

TYPED_TEST(ColorCorrectorWidth, ZeroRangeHasNoEffect)
{
    using T = TypeParam;
    Block b;
    // Midtones range 0 carries brightness 0.8 and red gain 1.0, yet nothing may change.
    b.set(rangeBase(1) + 1, 0).set(rangeBase(1) + 2, 80).set(rangeBase(1) + 5, 100);  // midtones range 0
    ColorCorrector cc;
    cc.update(b.read(42), T::sixteenBit);
    // Any range setting keeps the corrector active and off the tables-only path, even though every
    // weight turns out to be 0.
    EXPECT_TRUE(cc.active());
    EXPECT_FALSE(cc.tablesOnly());
    for (int i = 0; i <= T::fullScale; ++i) {
        ASSERT_EQ(T::sixteenBit ? cc.weightTable16(1)[i] : cc.weightTable8(1)[i], 0);
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(cc.deltaTable(c)[i], 0);
    }
    fx::ImageRef img = testImage<T>();
    fx::ImageRef ref = copyOf<T>(*img);
    cc.applyRect(*img, whole(*img));
    EXPECT_TRUE(samePixels(*img, *ref));
}

TEST(ColorCorrector, DeltaTableWeighsGainByLevelAndRange)
{
    // 16-bit, midtones at 0.5: full weight at level 16384, so a green gain of +1 adds
    // trunc(0.5 * (0 + 1) * 32768) there.
    Block b;
    b.set(rangeBase(1) + 6, 100);
    ColorCorrector cc;
    cc.update(b.read(42), true);
    // Weights are stored in full-scale units, so 32768 is full weight at the midtones position.
    EXPECT_EQ(cc.weightTable16(1)[16384], 32768);
    EXPECT_EQ(cc.deltaTable(1)[16384], 16384);
    EXPECT_EQ(cc.deltaTable(0)[16384], 0);
    EXPECT_EQ(cc.deltaTable(1)[0], 0);        // the level factor
    EXPECT_EQ(cc.deltaTable(1)[32768], 0);    // outside the midtones
    uint16_t px[4] = {16384, 16384, 16384, 77};
    cc.applyRow(px, px, 1);
    EXPECT_EQ(px[0], 16384);
    // Green gets delta 16384 added, so 16384 becomes 32768 while red, blue and alpha keep their
    // values.
    EXPECT_EQ(px[1], 32768);
    EXPECT_EQ(px[2], 16384);
    EXPECT_EQ(px[3], 77);

    // 8-bit highlights gain +1 at white: (255 * 0.003921569) * (1 * 255), just above 255.
    Block h;
    h.set(rangeBase(2) + 5, 100);
    cc.update(h.read(42), false);
    // The product lands just above 255 and is clamped to 255.
    EXPECT_EQ(cc.deltaTable(0)[255], 255);
    // A range's own tone: shadows brightness -1 pulls a level L in full shadow down to 0.
    Block s;
    s.set(rangeBase(0) + 2, -100);
    cc.update(s.read(42), false);
    EXPECT_EQ(cc.weightTable8(0)[0], 255);
    EXPECT_LT(cc.deltaTable(0)[20], 0);
    // Brightness is not tied to one channel, so the red and blue deltas are equal.
    EXPECT_EQ(cc.deltaTable(0)[20], cc.deltaTable(2)[20]);
}

// The HSV step takes an 8-bit level as level / 255 in single precision, which for 126 of the 256
// levels is not level x 0.003921569 (the single-precision 1/255); hue rotations of such levels land on
// other output levels than through the constant would (given in the comments).
TEST(ColorCorrector, EightBitHsvStepDividesBy255)
{
    struct Case {
        double hue;
        std::array<int, 3> in, out;
    };
    const Case cases[] = {
        {120, {126, 198, 65}, {64, 125, 198}},  // not 65, 126, 198
        {120, {34, 124, 35}, {35, 34, 124}},    // not 34, 33, 124
        {120, {60, 19, 225}, {225, 59, 19}},    // not 225, 59, 18
        {30, {126, 198, 65}, {64, 198, 70}},    // not 65, 198, 70
        {-40, {47, 101, 222}, {46, 217, 222}},  // not 47, 217, 222
    };
    for (const Case& c : cases) {
        // Each case builds a new Block and corrector, so no case's settings leak into the next.
        SCOPED_TRACE(testing::Message() << c.hue << ": " << c.in[0] << "," << c.in[1] << "," << c.in[2]);
        Block b;
        b.set(Hue, c.hue);
        ColorCorrector cc;
        // Only the master group is read, at 8 bits, so the hue shift alone drives the HSV step.
        cc.update(b.read(12), false);
        EXPECT_EQ(correctPixel(cc, false, c.in), c.out);
    }
}

// The saturation factor 1 + saturation * 0.01 is taken in double from the stored value (33.3 has no
// exact single-precision form) and the scaled saturation stored in single precision; a factor in
// single precision gives the levels in the comments. The 8-bit levels here convert to unit values
// alike either way.
TEST(ColorCorrector, SaturationFactorInDouble)
{
    struct Case {
        bool sixteenBit;
        double saturation;
        std::array<int, 3> in, out;
    };
    const Case cases[] = {
        {false, 30, {41, 39, 11}, {41, 38, 1}},                        // not 41, 38, 2
        {false, 30, {83, 81, 153}, {61, 59, 153}},                     // not 62, 59, 153
        {true, -30, {29823, 5923, 15887}, {29823, 13093, 20067}},      // not 29823, 13092, 20067
        {true, 45, {14063, 31543, 27230}, {6197, 31543, 25289}},       // not 6196, 31543, 25289
        {true, 33.3, {24731, 13645, 32642}, {22096, 7318, 32642}},     // not 22096, 7319, 32642
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saturation << ": " << c.in[0] << "," << c.in[1] << "," << c.in[2]);
        Block b;
        b.set(Sat, c.saturation);
        ColorCorrector cc;
        // Cases mix 8-bit and 16-bit widths, and each builds its tables at its own width.
        cc.update(b.read(12), c.sixteenBit);
        EXPECT_EQ(correctPixel(cc, c.sixteenBit, c.in), c.out);
    }
}

TEST(ColorCorrector, WidthSwitchRebuildsEveryTable)
{
    Block b;
    // Midtones position 0.6 with green gain 0.4, plus master brightness 0.3, so the channel tables
    // and the delta tables both differ from neutral.
    b.set(Bri, 30).set(rangeBase(1) + 6, 40).set(rangeBase(1), 60);
    ColorCorrector cc;
    EXPECT_TRUE(cc.update(b.read(42), false));
    // Equal settings at the same width rebuild nothing and return false.
    EXPECT_FALSE(cc.update(b.read(42), false));  // nothing changed
    const int32_t delta8 = cc.deltaTable(1)[153];
    // A change of width alone must rebuild, or the 8-bit tables would be indexed with 16-bit
    // levels.
    EXPECT_TRUE(cc.update(b.read(42), true));     // same settings, new width

    ColorCorrector fresh;
    fresh.update(b.read(42), true);
    for (int i = 0; i <= 32768; ++i) {
        ASSERT_EQ(cc.channelTable16(0)[i], fresh.channelTable16(0)[i]);
        ASSERT_EQ(cc.deltaTable(1)[i], fresh.deltaTable(1)[i]);
    }
    EXPECT_NE(cc.deltaTable(1)[153 * 128], 0);
    // 153 * 32768 / 255 is 19660 in integer arithmetic, the 16-bit level matching 8-bit level 153.
    // Dividing by about 32768 / 255 = 128.5 brings the delta back to 8-bit units, within 2 of the
    // 8-bit value.
    EXPECT_NEAR(cc.deltaTable(1)[153 * 32768 / 255] / 128.5, delta8, 2.0);  // same curve, finer levels

    // Rows of the other width rebuild on the way in.
    fx::ImageRef img8 = testImage<fx::Channel8>();
    fx::ImageRef ref8 = copyOf<fx::Channel8>(*img8);
    ColorCorrector other;
    other.update(b.read(42), false);
    other.applyRect(*ref8, whole(*ref8));
    // cc last built 16-bit tables, so it must rebuild to 8-bit before correcting this image. The
    // match with an 8-bit-only corrector shows that it did.
    cc.applyRect(*img8, whole(*img8));
    EXPECT_TRUE(samePixels(*img8, *ref8));
}

TEST(ColorCorrector, MaskShowsRangeWeightAndKeepsAlpha)
{
    Block b;
    ColorCorrector cc;
    cc.update(b.read(42), true);
    uint16_t px[8] = {16384, 16384, 16384, 5, 32768, 32768, 32768, 6};
    uint16_t out[8];
    cc.maskRow(px, out, 2, ColorCorrector::Midtones);
    // At 16 bits the midtones weight is full at level 16384 and 0 at 32768, where the highlights
    // weight is full.
    EXPECT_EQ(out[0], 32768);
    EXPECT_EQ(out[1], 32768);
    EXPECT_EQ(out[3], 5);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[7], 6);
    cc.maskRow(px, out, 2, ColorCorrector::Highlights);
    EXPECT_EQ(out[4], 32768);

    fx::ImageRef img = testImage<fx::Channel8>();
    fx::ImageRef ref = copyOf<fx::Channel8>(*img);
    cc.maskRect(*img, {1, 2, 3, 9}, ColorCorrector::Shadows);
    const uint8_t* w = cc.weightTable8(0);
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            const uint8_t* in = ref->row(y) + 4 * x;
            const uint8_t* o = img->row(y) + 4 * x;
            const bool inside = y >= 1 && y < 3 && x >= 2 && x < 9;
            // Inside the rectangle each colour channel shows the shadows weight at the pixel's
            // luma8 level. Outside it the pixel is left as it was.
            const int grey = inside ? w[luma8(in[0], in[1], in[2])] : in[0];
            ASSERT_EQ(o[0], grey);
            ASSERT_EQ(o[1], inside ? grey : in[1]);
            ASSERT_EQ(o[3], in[3]);
        }
}

TEST(ColorCorrector, DirectDrivingWithRanges)
{
    ColorCorrector cc;
    cc.setMaster(0, 0, 0, 0, 0, 0);
    // The range argument of -1 leaves the range at its default, and the 0.5 places the midtones
    // position.
    cc.setMidtones(0, 0, 0, 0, 1.0f, 0, 0.5f, -1);  // range kept at 0.4
    EXPECT_FLOAT_EQ(cc.range(ColorCorrector::Midtones).range, 0.4f);
    // The active and tables-only flags are set here and the 16-bit tables rebuilt directly. The
    // green delta then matches the 16384 that the settings path gives in
    // DeltaTableWeighsGainByLevelAndRange.
    cc.setActive(true);
    cc.setTablesOnly(false);
    cc.rebuildTables(true);
    EXPECT_EQ(cc.deltaTable(1)[16384], 16384);

    // setAll: master only, ranges ignored, tables rebuilt at once.
    cc.setAll(0, 0, 0, 0, 0, 0.5f, 0, 0, false);
    EXPECT_TRUE(cc.active());
    EXPECT_TRUE(cc.tablesOnly());
    // The last argument false built 8-bit tables, and red gain 0.5 takes 100 to 150 as in
    // GainAddsToTableAndClamps.
    EXPECT_EQ(cc.channelTable8(0)[100], 150);
    cc.setAll(10, 0, 0, 0, 0, 0, 0, 0, false);
    EXPECT_FALSE(cc.tablesOnly());
    // setAll ignores ranges, so the midtones gain set earlier no longer shows in the delta table.
    EXPECT_EQ(cc.deltaTable(1)[128], 0);

    // setTone reports whether the tone changed. Zero matches the current value, so it returns
    // false.
    EXPECT_FALSE(cc.setTone(0, 0, 0));
    EXPECT_TRUE(cc.setTone(0.1f, 0, 0));
}

TEST(ColorCorrector, ParameterBlockLayout)
{
    // The Position and Range defaults follow the ranges an owner gives: here moved shadows.
    ColorCorrector cc;
    // Shadows at position 0.1 with range 0.5 appear in the block as defaults of 10 and 50, in
    // percent.
    cc.setShadows(0, 0, 0, 0, 0, 0, 0.1f, 0.5f);
    const RangeAdjustment ranges[3] = {cc.range(ColorCorrector::Shadows), cc.range(ColorCorrector::Midtones),
                                       cc.range(ColorCorrector::Highlights)};
    const auto block = ColorCorrectorBlock::rows(ranges);
    std::vector<fx::Parameter> p(block.size());
    for (std::size_t i = 0; i < block.size(); ++i)
        fx::declareParameter(p[i], block[i]);
    struct Row {
        int index;
        const char* key;
        const char* label;
        fx::ParamKind kind;
        double def;
        uint32_t flags;
    };
    const Row rows[] = {
        {0, "ccMaster", "Master", fx::ParamKind::GroupBegin, 0, 256},
        {1, "ccMasterHue", "Hue", fx::ParamKind::Range, 0, 0},
        {2, "ccMasterSat", "Saturation", fx::ParamKind::Range, 0, 0x4000},
        {8, "ccMasterB", "Blue", fx::ParamKind::Range, 0, 1024},
        {9, "ccTintAmount", "Flash Amount", fx::ParamKind::Range, 0, 0x4000},
        {10, "ccTintColor", "Flash Color", fx::ParamKind::Color, 0, 0},
        {13, "ccShadPos", "Position", fx::ParamKind::Range, 10, 0},
        {14, "ccShadRange", "Range", fx::ParamKind::Range, 50, 0},
        {19, "ccShadG", "Green", fx::ParamKind::Range, 0, 512},
        {22, "ccMid", "Midtones", fx::ParamKind::GroupBegin, 0, 256},
        {24, "ccMidRange", "Range", fx::ParamKind::Range, 40, 0},
        {33, "ccHighPos", "Position", fx::ParamKind::Range, 100, 0},
        {37, "ccHighGam", "Gamma", fx::ParamKind::Range, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_STREQ(p[r.index].key, r.key);
        EXPECT_STREQ(p[r.index].label, r.label);
        EXPECT_EQ(p[r.index].kind, r.kind);
        // Only these four flag bits are compared, so other flag bits do not affect the rows
        // checked.
        EXPECT_EQ(p[r.index].flags & (256 | 512 | 1024 | 0x4000), r.flags);
        if (r.kind == fx::ParamKind::Range) {
            EXPECT_EQ(p[r.index].range.defaultValue, r.def);
        }
    }
    EXPECT_EQ(p[1].range.minimum, -360);
    EXPECT_EQ(p[1].range.maximum, 360);
    // Index 12 follows the master group's end at 11 and is checked for its group-state flag.
    EXPECT_TRUE(p[12].flags & fx::ParamFlag::GroupState);
    EXPECT_EQ(p[10].color.defaultValue[1], 1.0);
    for (int i : {11, 21, 31, 41})
        EXPECT_EQ(p[i].kind, fx::ParamKind::GroupEnd) << i;

    // The master-only block is the full block's first twelve rows.
    const auto master = ColorCorrectorBlock::masterRows();
    // Kind, flags and key must agree row by row, so a reader of 12 records sees the same master
    // records as a reader of the full block.
    ASSERT_EQ(master.size(), 12u);
    for (std::size_t i = 0; i < master.size(); ++i) {
        fx::Parameter m;
        fx::declareParameter(m, master[i]);
        EXPECT_EQ(m.kind, p[i].kind) << i;
        EXPECT_EQ(m.flags, p[i].flags) << i;
        EXPECT_STREQ(m.key, p[i].key) << i;
    }
    EXPECT_EQ(master[11].kind, fx::ParamKind::GroupEnd);
}

TEST(ColorCorrector, HostileValuesStayInTables)
{
    // Stored sets are not validated; 16-bit buffers may hold levels above full scale.
    Block b;
    // Extreme values: a hue beyond a full turn, saturation 1e30, a red gain of about -1e298, a
    // highlights red gain of 1e10 and a shadows position of -3.
    b.set(Hue, 5000).set(Sat, 1e30).set(Red, -1e300).set(rangeBase(2) + 5, 1e12).set(rangeBase(0), -300);
    b.set(Flash, 400);
    b.params[FlashColor].color.current[2] = -7;
    ColorCorrector cc;
    cc.update(b.read(42), true);
    uint16_t px[8] = {65535, 40000, 0, 65535, 100, 65535, 32768, 1};
    cc.applyRow(px, px, 2);
    // Colour channels must end at or below 32768, even for input levels of 65535. Alpha is not
    // checked.
    for (int c : {0, 1, 2, 4, 5, 6})
        EXPECT_LE(px[c], 32768);
    cc.maskRow(px, px, 2, 7);  // no such range: row left as it is
    fx::ImageRef grey = fx::makeImage(4, 4, 1, 1);
    // A single-channel image is rejected with invalid_argument rather than corrected.
    EXPECT_THROW(cc.applyRect(*grey, whole(*grey)), std::invalid_argument);
    fx::ImageRef img = testImage<fx::Channel16>();
    // The rectangle extends past every edge and is clipped to the image.
    cc.applyRect(*img, {-5, -5, 100, 100});  // clipped to the image
}

TEST(ColorCorrector, UnchangedStoredNaNKeepsTheTables)
{
    // A stored NaN equals itself: the second update with the same settings rebuilds nothing and
    // the picture is the one the first update gave.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using Edit = void (*)(ColorCorrectorSettings&, float);
    const struct {
        const char* field;
        Edit edit;
    } cases[] = {
        {"hueShift", [](ColorCorrectorSettings& s, float v) { s.hueShift = v; }},
        {"saturation", [](ColorCorrectorSettings& s, float v) { s.saturation = v; }},
        {"brightness", [](ColorCorrectorSettings& s, float v) { s.brightness = v; }},
        {"gamma", [](ColorCorrectorSettings& s, float v) { s.gamma = v; }},
        {"gainB", [](ColorCorrectorSettings& s, float v) { s.gainB = v; }},
        {"flashAmount", [](ColorCorrectorSettings& s, float v) { s.flashAmount = v; }},
        {"flashColor", [](ColorCorrectorSettings& s, float v) { s.flashColor[1] = v; }},
        {"range position", [](ColorCorrectorSettings& s, float v) { s.range[1].position = v; }},
        {"range width", [](ColorCorrectorSettings& s, float v) { s.range[2].range = v; }},
        {"range contrast", [](ColorCorrectorSettings& s, float v) { s.range[0].contrast = v; }},
    };
    for (const auto& c : cases) {
        for (bool sixteenBit : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.field << (sixteenBit ? " 16-bit" : " 8-bit"));
            ColorCorrectorSettings s;
            s.brightness = 0.2f;
            s.ranges = true;
            s.range[1].gainR = 0.3f;
            // Exactly one field becomes NaN in each case, on top of a brightness and a midtones
            // gain that keep the corrector active.
            c.edit(s, nan);
            ColorCorrector cc;
            EXPECT_TRUE(cc.update(s, sixteenBit));
            fx::ImageRef first = sixteenBit ? testImage<fx::Channel16>() : testImage<fx::Channel8>();
            fx::ImageRef second = sixteenBit ? testImage<fx::Channel16>() : testImage<fx::Channel8>();
            cc.applyRect(*first, whole(*first));
            // The settings comparison must treat NaN as equal to itself, or update would report a
            // rebuild every time.
            EXPECT_FALSE(cc.update(s, sixteenBit)) << "rebuilt for the same settings";
            cc.applyRect(*second, whole(*second));
            // testImage is deterministic, so equal output means the second pass used the tables
            // the first pass built.
            EXPECT_TRUE(samePixels(*first, *second));
            c.edit(s, 0.5f);
            EXPECT_TRUE(cc.update(s, sixteenBit)) << "a real change still rebuilds";
        }
    }
}
