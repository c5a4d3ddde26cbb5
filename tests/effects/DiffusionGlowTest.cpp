// The glow family of the diffusion filters end to end: Mist, Black Mist, Warm Mist, Fog, Glow,
// Diffusion, Low Contrast, Faux Film and Infrared. Their parameter tables and gang rules, the Mist
// render against the matte and glow engines it drives, the shadow matte of Black Mist, Diffusion's
// texture, Low Contrast's shadow lift and light weight at full 16-bit scale, and the order of the
// stages of Faux Film and Infrared.

#include "EffectTestSupport.h"
#include "effects/diffusion/MistEffect.h"
#include "framework/Host.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/BlackAndWhiteConversion.h"
#include "imaging/color/ColorOps.h"
#include "imaging/glow/Glow.h"
#include "imaging/matte/Selection.h"
#include "imaging/texture/TextureEncoding.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace effecttest;
using pixeltest::get;

// The parameter keys of an effect in table order, "-" for a record without a key.
std::string keysOf(fx::Effect& e)
{
    std::string keys;
    for (int i = 0; i < e.parameterCount(); ++i) {
        const char* key = e.parameterAt(i)->key;
        if (i)
            keys += ',';
        keys += key ? key : "-";
    }
    return keys;
}

const std::string kMistBlurs = "glowBlurH,glowBlurV,glowBlurGang";
const std::string kMatteKeys = "matte,mattePosition,matteRange,matteBlur,-";
const std::string kMistKeys =
    "background,view,glow,mist,glowBlend,glowBrightness," + kMistBlurs + ",glowColor,-," + kMatteKeys;
const std::string kDve = "dve,dveCrop,dveCropTop,dveCropBottom,dveCropLeft,dveCropRight,-,dveCornerPin,dveCornerPinUL,"
                         "dveCornerPinUR,dveCornerPinLR,dveCornerPinLL,-,dvePosition,dveScaleX,dveScaleY,dveScaleGang,"
                         "dveRotate,dveShearX,dveShearY,dveAnchorX,dveAnchorY,-";
const std::string kGrainKeys = "grainRSize,grainGSize,grainBSize,grainRAmount,grainGAmount,grainBAmount,grainRSoftness,"
                               "grainGSoftness,grainBSoftness,grainResponse,grainPos,grainRange,grainMin,-";

struct TableCase {
    const char* name;
    const char* title;
    const char* description;
    int count;
    std::string keys;
};

TEST(DiffusionGlow, ParameterTablesTitlesAndDescriptions)
{
    const char* const mistText =
        "Creates atmosphere by reducing contrast and sharpness and creating a glow around the highlights.";
    const TableCase cases[] = {
        {"Mist", "Orvo Mist", mistText, 16, kMistKeys},
        {"BlackMist", "Orvo Black Mist", "", 16, kMistKeys},
        {"WarmMist", "Orvo Warm Mist", "", 16, kMistKeys},
        {"Fog", "Orvo Fog", "Creates a soft, misty atmosphere over the whole picture.", 16,
         "background,view,fogGroup,fog,fogBlend,fogLevel,fogBlurH,fogBlurV,fogBlurGang,fogColor,-," + kMatteKeys},
        {"Glow", "Orvo Glow", mistText, 16,
         "background,view,glow,glowMode,glowBlend,glowBrightness,glowHBlur,glowVBlur,glowGangBlur,glowColor,-," +
             kMatteKeys},
        {"Diffusion", "Orvo Diffusion", mistText, 43,
         "background,view,glow,diffusion,glowBlend,glowBrightness," + kMistBlurs + ",glowColor,-," + kMatteKeys +
             ",texture,diffTexture,diffTexBlend," + kDve + ",-"},
        {"LowContrast", "Orvo Low Contrast", mistText, 12,
         "background,view,contrast,lightBrightness,lightSpread,shadowBrightness,-," + kMatteKeys},
        {"FauxFilm", "Orvo Faux Film", "Gives video the look of motion picture film.", 43,
         "background,view,glow,mist,glowBlend,glowBrightness," + kMistBlurs + ",glowColor,-,grain," + kGrainKeys +
             ",-,density,hue,saturation,brightness,contrast,gamma,red,green,blue,warmCool,-," + kMatteKeys},
        {"InfraRed", "Orvo Infrared", "Simulates the effect of infra-red photography.", 21,
         "background,view,filter,glow,mist,glowBlend,glowBrightness," + kMistBlurs +
             ",-,density,brightness,contrast,gamma,-," + kMatteKeys},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        EffectPtr e = make(c.name);
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->ops->title(e.get()), c.title);
        EXPECT_STREQ(e->ops->description(e.get()), c.description);
        EXPECT_EQ(e->parameterCount(), c.count);
        EXPECT_EQ(keysOf(*e), c.keys);
    }
}

// The default of a Range, List or Boolean record, and its current value (they must agree).
double defaultOf(const fx::Parameter& p)
{
    switch (p.kind) {
    case fx::ParamKind::Range: return p.range.defaultValue;
    case fx::ParamKind::List: return p.list.defaultIndex;
    case fx::ParamKind::Boolean: return p.boolean.defaultValue;
    default: return -12345;
    }
}
double currentOf(const fx::Parameter& p)
{
    switch (p.kind) {
    case fx::ParamKind::Range: return p.range.current;
    case fx::ParamKind::List: return p.list.current;
    case fx::ParamKind::Boolean: return p.boolean.current;
    default: return -12345;
    }
}

TEST(DiffusionGlow, DefaultsWhereTheMembersDiffer)
{
    const struct {
        const char* name;
        const char* key;
        double value;
    } cases[] = {
        {"Mist", "mist", 1},              {"Mist", "glowBlend", 0},          {"Mist", "glowBrightness", 75},
        {"Mist", "glowBlurH", 50},        {"Mist", "glowBlurGang", 1},       {"Mist", "mattePosition", 100},
        {"Mist", "matteRange", 80},       {"Mist", "matteBlur", 0},          {"BlackMist", "mattePosition", 0},
        {"BlackMist", "matteRange", 80},  {"Fog", "fogLevel", 100},          {"Fog", "fogBlurH", 150},
        {"Fog", "fogBlurV", 150},         {"Fog", "matteRange", 100},        {"Glow", "glowMode", 1},
        {"Glow", "glowBlend", 1},         {"Glow", "glowHBlur", 50},         {"Glow", "glowVBlur", 50},
        {"Diffusion", "glowBlurH", 20},   {"Diffusion", "glowBlurV", 20},    {"Diffusion", "diffTexBlend", 0},
        {"LowContrast", "lightBrightness", 125}, {"LowContrast", "lightSpread", 200},
        {"LowContrast", "shadowBrightness", 5},  {"FauxFilm", "warmCool", 0}, {"FauxFilm", "grainRAmount", 15},
        {"InfraRed", "filter", 1},        {"InfraRed", "glowBrightness", 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.key);
        EffectPtr e = make(c.name);
        const fx::Parameter& p = parameter(*e, c.key);
        EXPECT_EQ(defaultOf(p), c.value);
        EXPECT_EQ(currentOf(p), c.value);
    }
    EffectPtr warm = make("WarmMist");
    const fx::Parameter& color = parameter(*warm, "glowColor");
    const double expected[3] = {254.0 / 255, 203.0 / 255, 121.0 / 255};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(color.color.current[c], expected[c]);
        EXPECT_EQ(color.color.defaultValue[c], expected[c]);
    }
    EXPECT_EQ(parameter(*make("Mist"), "glowColor").color.defaultValue[1], 1.0);
    EXPECT_TRUE(parameter(*make("Mist"), "glowBrightness").flags & fx::ParamFlag::Percent);
    EXPECT_TRUE(parameter(*make("Mist"), "glowBlurH").flags & fx::ParamFlag::NotifyOnChange);
    EffectPtr diffusion = make("Diffusion");
    const fx::Parameter& views = parameter(*diffusion, "view");
    ASSERT_EQ(views.list.count, 4);
    EXPECT_STREQ(views.list.items[2], "Texture");
    EXPECT_STREQ(views.list.items[3], "Original");
    EXPECT_STREQ(parameter(*make("LowContrast"), "view").list.items[2], "Spread");
}

// The gang of each member's blur pair: a change of the horizontal value while ganged is copied into
// the vertical one; a change of the gang enables the vertical control exactly when it is off.
TEST(DiffusionGlow, GangRules)
{
    const struct {
        const char* name;
        const char* h;
        const char* v;
        const char* gang;
    } cases[] = {
        {"Mist", "glowBlurH", "glowBlurV", "glowBlurGang"},     {"BlackMist", "glowBlurH", "glowBlurV", "glowBlurGang"},
        {"Fog", "fogBlurH", "fogBlurV", "fogBlurGang"},         {"Glow", "glowHBlur", "glowVBlur", "glowGangBlur"},
        {"Diffusion", "glowBlurH", "glowBlurV", "glowBlurGang"}, {"FauxFilm", "glowBlurH", "glowBlurV", "glowBlurGang"},
        {"InfraRed", "glowBlurH", "glowBlurV", "glowBlurGang"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffectPtr e = make(c.name);
        fx::Parameter& v = parameter(*e, c.v);
        setValue(*e, c.h, 321.0);
        parameterChanged(*e, c.h);
        EXPECT_EQ(v.range.current, 321);
        setValue(*e, c.gang, false);
        parameterChanged(*e, c.gang);
        EXPECT_TRUE(v.enabled());
        setValue(*e, c.h, 17.0);
        parameterChanged(*e, c.h);
        EXPECT_EQ(v.range.current, 321) << "not ganged: the vertical value stays";
        setValue(*e, c.gang, true);
        parameterChanged(*e, c.gang);
        EXPECT_FALSE(v.enabled());
    }
}

// A render information as the render loop fills it for a whole image at scale 1.
struct WholeImageInfo : fx::HostRenderInfo {
    explicit WholeImageInfo(const fx::Image& image)
    {
        imageWidth = image.width;
        imageHeight = image.height;
        passes = 1;
        sixteenBit = image.sixteenBit();
    }
};

// The glow family's matte of the whole image, from the engine directly.
fx::ImageRef referenceMatte(const fx::Image& src, double position, double range, double blur)
{
    imaging::Selection selection;
    selection.update({.position = static_cast<float>(position * 0.01),
                      .range = static_cast<float>(range * 0.02),
                      .blurX = blur,
                      .blurY = blur});
    WholeImageInfo info(src);
    return selection.buildMatte(src, {0, 0, src.height, src.width}, info);
}

struct MistCase {
    int bpc;
    int mode;
    int blend;
    double brightness;
    double blurH;
    double storedBlurV;
    bool gang;
    fx::ColorD color;
    double matteBlur;
};

// Mist in one band is the glow engine over the luminance matte (position × 0.01, range × 0.02), the
// blur amounts in pixels of the image height, the vertical one the horizontal while ganged; in bands
// the result is the same.
TEST(DiffusionGlow, MistIsTheGlowOfTheMatte)
{
    const MistCase cases[] = {
        {1, 1, 0, 0.75, 50, 50, true, {1, 1, 1}, 0},
        {2, 1, 0, 0.75, 50, 50, true, {1, 1, 1}, 0},
        {1, 0, 0, 2.5, 80, 0, true, {1, 1, 1}, 60},
        {2, 0, 1, 1.3, 0, 90, false, {1, 0.5, 0.25}, 30},
        {1, 1, 1, 3.0, 120, 10, true, {0.2, 0.9, 1}, 0},
        {2, 1, 0, 8.0, 20, 200, false, {1, 1, 0.999}, 100},
    };
    for (const MistCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "bpc " << c.bpc << " mode " << c.mode << " blend " << c.blend << " b "
                                        << c.brightness << " blur " << c.blurH << "/" << c.storedBlurV);
        const fx::ImageRef src = pixeltest::noise(29, 41, 4, c.bpc, 7);
        EffectPtr e = make("Mist");
        setValue(*e, "mist", c.mode);
        setValue(*e, "glowBlend", c.blend);
        setValue(*e, "glowBrightness", c.brightness * 100);
        setValue(*e, "glowBlurH", c.blurH);
        setValue(*e, "glowBlurV", c.storedBlurV);
        setValue(*e, "glowBlurGang", c.gang);
        setValue(*e, "glowColor", c.color);
        setValue(*e, "matteBlur", c.matteBlur);
        const fx::ImageRef whole = render(*e, *src, src->height);
        const fx::ImageRef bands = render(*e, *src, 4);
        EXPECT_TRUE(pixeltest::samePixels(*whole, *bands)) << "bands join without seams";

        const fx::ImageRef expected = pixeltest::copyOf(*src);
        const fx::ImageRef matte = referenceMatte(*src, 100, 80, c.matteBlur);
        WholeImageInfo info(*src);
        const double v = c.gang ? c.blurH : c.storedBlurV;
        imaging::applyGlow(*expected, *matte, {0, 0, src->height, src->width},
                           info.unitsToPixelsX(static_cast<float>(c.blurH)), info.unitsToPixelsY(static_cast<float>(v)),
                           c.brightness * 100 * 0.01, c.mode, c.blend, c.color, 1);
        EXPECT_TRUE(pixeltest::samePixels(*whole, *expected));
    }
}

// With "Brightness" 0 the output view is the input bit for bit and no matte is built (the
// selection keeps the settings it was constructed with); the selection view still shows the matte.
TEST(DiffusionGlow, MistWithoutBrightnessIsTheInputAndBuildsNoMatte)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(bpc);
        const fx::ImageRef src = pixeltest::noise(23, 17, 4, bpc, 11);
        EffectPtr e = make("Mist");
        setValue(*e, "glowBrightness", 0.0);
        setValue(*e, "matteBlur", 40.0);
        const fx::ImageRef out = render(*e, *src);
        EXPECT_TRUE(pixeltest::samePixels(*out, *src));
        const auto& mist = static_cast<const orvo::diffusion::Mist&>(*e);
        EXPECT_EQ(mist.selection.position(), 0.5f) << "the matte was never set up";
        EXPECT_EQ(mist.selection.blurX(), 0.0);

        setValue(*e, "view", 1);
        const fx::ImageRef shown = render(*e, *src, src->height);
        const fx::ImageRef matte = referenceMatte(*src, 100, 80, 40);
        for (int y = 0; y < src->height; ++y)
            for (int x = 0; x < src->width; ++x) {
                ASSERT_EQ(get(*shown, x, y, 0), get(*matte, x, y, 0));
                ASSERT_EQ(get(*shown, x, y, 3), pixeltest::fullScale(bpc));
            }
    }
}

// A picture dark on the left, bright on the right.
fx::ImageRef halves(int bpc)
{
    const int full = pixeltest::fullScale(bpc);
    fx::ImageRef image = pixeltest::constant(16, 9, 4, bpc, full);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                pixeltest::set(*image, x, y, c, full / 10);
    return image;
}

// Black Mist is Mist with the matte position at 0: the same picture as a Mist set so, and its
// matte (and so its glow) is strongest in the shadows where Mist's is strongest in the highlights.
TEST(DiffusionGlow, BlackMistDiffersFromMistOnlyByThePosition)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(bpc);
        const fx::ImageRef src = pixeltest::noise(31, 19, 4, bpc, 5);
        EffectPtr black = make("BlackMist");
        EffectPtr mist = make("Mist");
        setValue(*mist, "mattePosition", 0.0);
        EXPECT_TRUE(pixeltest::samePixels(*render(*black, *src), *render(*mist, *src)));

        const fx::ImageRef picture = halves(bpc);
        setValue(*mist, "mattePosition", 100.0);
        setValue(*black, "view", 1);
        setValue(*mist, "view", 1);
        const fx::ImageRef blackMatte = render(*black, *picture);
        const fx::ImageRef mistMatte = render(*mist, *picture);
        EXPECT_GT(get(*blackMatte, 2, 4, 0), get(*blackMatte, 13, 4, 0));
        EXPECT_LT(get(*mistMatte, 2, 4, 0), get(*mistMatte, 13, 4, 0));

        // The glow itself: the dark half brightens more under Black Mist than under Mist.
        setValue(*black, "view", 0);
        setValue(*mist, "view", 0);
        setValue(*black, "mist", 0);
        setValue(*mist, "mist", 0);
        const int dark = pixeltest::fullScale(bpc) / 10;
        const int underBlack = get(*render(*black, *picture), 2, 4, 1);
        const int underMist = get(*render(*mist, *picture), 2, 4, 1);
        EXPECT_GT(underBlack, dark);
        EXPECT_GT(underBlack, underMist);
    }
}

// The converted blur amounts of Glow (and Infrared) follow the render's scales, Mist's do not: at
// half scale Glow's input rect reaches less far than Mist's with the same values.
TEST(DiffusionGlow, GlowBlursFollowTheRenderScale)
{
    EffectPtr mist = make("Mist");
    EffectPtr glow = make("Glow");
    for (fx::Effect* e : {mist.get(), glow.get()}) {
        setValue(*e, Key(e == glow.get() ? "glowHBlur" : "glowBlurH"), 400.0);
    }
    fx::HostRenderInfo info;
    info.imageWidth = 1000;
    info.imageHeight = 1000;
    info.scaleX = info.scaleY = 0.5f;
    fx::Rect a{100, 100, 200, 200}, b = a;
    mist->ops->inputRect(*mist, &info, &a);
    glow->ops->inputRect(*glow, &info, &b);
    EXPECT_EQ(b.left - a.left, imaging::blurBorder(400, 1) - imaging::blurBorder(200, 1));
    EXPECT_EQ(a.top - b.top, a.left - b.left);
}

// A host whose folders live in a temporary folder.
struct FolderHost : fx::Host {
    std::string root;
    std::string resolvePath(const char*, const char* folder, const char* file) override
    {
        return root + "/" + folder + "/" + (file ? file : "");
    }
};

// The module's host for the scope, the one before restored on every way out.
struct HostInstalled {
    fx::Host* previous = fx::host();
    explicit HostInstalled(fx::Host* host) { fx::setHost(host); }
    ~HostInstalled() { fx::setHost(previous); }
    HostInstalled(const HostInstalled&) = delete;
    HostInstalled& operator=(const HostInstalled&) = delete;
};

// A grey PNG of one level.
std::vector<uint8_t> greyPng(int w, int h, int level)
{
    imaging::PngPicture p;
    p.width = w;
    p.height = h;
    p.samples.assign(static_cast<std::size_t>(w) * h, static_cast<uint16_t>(level));
    return imaging::encodePng(p);
}

// A texture file that cannot be read acts as a black texture: with "Texture Only" the matte is
// black and nothing glows; the "Texture" view is opaque black.
TEST(DiffusionGlow, DiffusionWithAMissingTextureChangesNothing)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(bpc);
        const fx::ImageRef src = pixeltest::noise(21, 15, 4, bpc, 3);
        EffectPtr e = make("Diffusion");
        setValue(*e, "glowBrightness", 300.0);
        parameter(*e, "diffTexture").setImagePath("no such texture.png");
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *src), *src));
        setValue(*e, "view", 2);
        const fx::ImageRef shown = render(*e, *src);
        for (int x = 0; x < 21; ++x) {
            EXPECT_EQ(get(*shown, x, 7, 0), 0);
            EXPECT_EQ(get(*shown, x, 7, 3), pixeltest::fullScale(bpc));
        }
    }
}

// A readable texture: "Texture Only" makes it the matte, "Multiply" by a white texture keeps the
// matte, by a black one clears it. The file is read once per name and channel width: a render after
// the file is gone still uses it. A name with a directory part is not opened. The texture blend
// control is enabled exactly while a file is set.
TEST(DiffusionGlow, DiffusionTexture)
{
    const fx::ImageRef src = pixeltest::noise(21, 15, 4, 1, 9);
    fxtest::TempFolder folder;
    std::filesystem::create_directories(folder.path / "Textures");
    FolderHost host;
    host.root = folder.path.string();
    const HostInstalled installed(&host);
    const std::string white = folder.write("Textures/white.png", greyPng(40, 30, 255));
    folder.write("Textures/black.png", greyPng(3, 3, 0));

    EffectPtr plain = make("Diffusion");
    setValue(*plain, "glowBrightness", 150.0);
    const fx::ImageRef withoutTexture = render(*plain, *src);

    EffectPtr e = make("Diffusion");
    setValue(*e, "glowBrightness", 150.0);
    EXPECT_FALSE(parameter(*e, "diffTexBlend").enabled());
    parameter(*e, "diffTexture").setImagePath("white.png");
    parameterChanged(*e, "diffTexture");
    EXPECT_TRUE(parameter(*e, "diffTexBlend").enabled());

    setValue(*e, "view", 2);
    const fx::ImageRef shown = render(*e, *src);
    EXPECT_EQ(get(*shown, 10, 7, 0), 255);

    setValue(*e, "view", 0);
    setValue(*e, "diffTexBlend", 3);  // Multiply
    EXPECT_TRUE(pixeltest::samePixels(*render(*e, *src), *withoutTexture));

    // "Texture Only" with a white texture: the glow of a full matte.
    setValue(*e, "diffTexBlend", 0);
    const fx::ImageRef full = render(*e, *src, src->height);
    const fx::ImageRef expected = pixeltest::copyOf(*src);
    const fx::ImageRef ones = pixeltest::constant(21, 15, 1, 1, 255);
    WholeImageInfo info(*src);
    imaging::applyGlow(*expected, *ones, {0, 0, 15, 21}, info.unitsToPixelsX(20), info.unitsToPixelsY(20), 1.5, 1, 0,
                       {1, 1, 1}, 1);
    EXPECT_TRUE(pixeltest::samePixels(*full, *expected));

    // Placed at half scale, the texture covers the middle of the frame only.
    setValue(*e, "view", 2);
    setValue(*e, "dveScaleX", 50.0);
    const fx::ImageRef half = render(*e, *src);
    EXPECT_EQ(get(*half, 10, 7, 0), 255);
    EXPECT_EQ(get(*half, 0, 0, 0), 0);
    EXPECT_EQ(get(*half, 20, 14, 0), 0);
    setValue(*e, "dveScaleX", 100.0);
    setValue(*e, "view", 0);

    // Placements a stored set may hold render safely, in every view that shows the texture.
    for (const char* key : {"dveScaleX", "dveScaleY", "dveRotate", "dveShearX", "dveAnchorY", "dveCropTop"})
        for (double v : {std::nan(""), 1e300, -1e300, 0.0}) {
            SCOPED_TRACE(testing::Message() << key << " " << v);
            EffectPtr placed = make("Diffusion");
            setValue(*placed, "glowBrightness", 150.0);
            setValue(*placed, "dveScaleGang", false);
            parameter(*placed, "diffTexture").setImagePath("white.png");
            setValue(*placed, key, v);
            for (int view : {0, 1, 2}) {
                setValue(*placed, "view", view);
                render(*placed, *src);  // every band renders
            }
        }

    std::filesystem::remove(white);
    EXPECT_TRUE(pixeltest::samePixels(*render(*e, *src, src->height), *full)) << "the kept texture is reused";

    parameter(*e, "diffTexture").setImagePath("black.png");
    setValue(*e, "diffTexBlend", 3);
    EXPECT_TRUE(pixeltest::samePixels(*render(*e, *src), *src)) << "a black texture multiplies the matte away";

    parameter(*e, "diffTexture").setImagePath("../Textures/black.png");
    setValue(*e, "view", 2);
    EXPECT_EQ(get(*render(*e, *src), 3, 3, 0), 0);

    parameter(*e, "diffTexture").setImagePath(nullptr);
    parameterChanged(*e, "diffTexture");
    EXPECT_FALSE(parameter(*e, "diffTexBlend").enabled());
}

// Low Contrast's shadow lift: L[i] = i + trunc(c × full) × S[i] / full with S the shadow curve
// (S[0] = full, S[full] = 0), light off so that only the lift shows.
TEST(DiffusionGlow, LowContrastLiftsTheShadows)
{
    const struct {
        int bpc;
        double shadow;
        int level;
        int expected;
    } cases[] = {
        {1, 5, 0, 12},  {1, 30, 0, 76},   {1, 5, 255, 255},  {2, 5, 0, 1638},
        {2, 30, 0, 9830}, {2, 30, 32768, 32768}, {1, 0, 0, 0},  {2, 1e300, 0, 32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpc << " " << c.shadow << " " << c.level);
        EffectPtr e = make("LowContrast");
        setValue(*e, "lightBrightness", 0.0);
        setValue(*e, "shadowBrightness", c.shadow);
        const fx::ImageRef src = pixeltest::constant(5, 4, 4, c.bpc, c.level);
        const fx::ImageRef out = render(*e, *src);
        EXPECT_EQ(get(*out, 2, 2, 0), c.expected);
        EXPECT_EQ(get(*out, 2, 2, 3), c.level);
    }
}

// The light weight e = m + d - 2md / full at full 16-bit scale, where 2md no longer fits 32 bits: a
// white picture has m = d = 32768 and e = 0, so white stays white; near full scale the "Spread" view
// shows 2m - 2m² / 32768 of the selection view's m on a flat picture.
TEST(DiffusionGlow, LowContrastAtFullSixteenBitScale)
{
    for (int level : {32768, 32767, 32000, 30000}) {
        SCOPED_TRACE(level);
        const fx::ImageRef src = pixeltest::constant(9, 7, 4, 2, level);
        EffectPtr e = make("LowContrast");
        setValue(*e, "view", 1);
        const int64_t m = get(*render(*e, *src), 4, 3, 0);
        setValue(*e, "view", 2);
        const int64_t spread = get(*render(*e, *src), 4, 3, 0);
        EXPECT_EQ(spread, m + m - 2 * m * m / 32768);
        EXPECT_GE(spread, 0);
        setValue(*e, "view", 0);
        const fx::ImageRef out = render(*e, *src);
        if (level == 32768) {
            EXPECT_EQ(m, 32768);
            EXPECT_TRUE(pixeltest::samePixels(*out, *src));
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_GE(get(*out, 4, 3, c), level);
    }
}

// Low Contrast's light, written out step by step: the weight e = m + d - 2md / full of the matte m
// and its spread copy d; the picture multiplied by e (8-bit e·c / 255, 16-bit e·c >> 15) and blurred
// by the same spread; then every colour screened with it n times and once more with
// trunc(rem × G / full) (n, rem: the strength's whole passes and remainder).
TEST(DiffusionGlow, LowContrastLightIsTheWeightedPictureScreenedBack)
{
    const struct {
        int bpc;
        double light;
        double spread;
    } cases[] = {{1, 125, 100}, {2, 125, 100}, {1, 60, 0}, {2, 330, 40}, {1, 800, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpc << " " << c.light << " " << c.spread);
        const fx::ImageRef src = pixeltest::noise(23, 31, 4, c.bpc, 13);
        EffectPtr e = make("LowContrast");
        setValue(*e, "shadowBrightness", 0.0);
        setValue(*e, "lightBrightness", c.light);
        setValue(*e, "lightSpread", c.spread);
        const fx::ImageRef out = render(*e, *src, src->height);
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *src, 3), *out));

        const int64_t full = pixeltest::fullScale(c.bpc);
        const bool sixteen = c.bpc == 2;
        WholeImageInfo info(*src);
        const float px = info.unitsToPixelsX(static_cast<float>(c.spread));
        const float py = info.unitsToPixelsY(static_cast<float>(c.spread));
        imaging::SeparableBlur blur;
        blur.setAmounts(px, py);
        blur.setPasses(1);
        const fx::Rect all{0, 0, src->height, src->width};
        const fx::ImageRef m = referenceMatte(*src, 100, 80, 0);
        const fx::ImageRef d = pixeltest::copyOf(*m);
        blur.blurRect(*d, all);
        const fx::ImageRef g = pixeltest::copyOf(*src);
        for (int y = 0; y < src->height; ++y)
            for (int x = 0; x < src->width; ++x) {
                const int64_t mv = get(*m, x, y, 0), dv = get(*d, x, y, 0);
                const int64_t weight = mv + dv - 2 * mv * dv / full;
                for (int ch = 0; ch < 3; ++ch) {
                    const int64_t v = get(*g, x, y, ch);
                    pixeltest::set(*g, x, y, ch, static_cast<int32_t>(sixteen ? (weight * v) >> 15 : weight * v / 255));
                }
            }
        blur.blurRect(*g, all);
        const imaging::GlowStrength strength = imaging::splitBrightness(c.light * 0.01, sixteen);
        auto screen = [&](int64_t a, int64_t b) { return std::min(full, a + b - a * b / full); };
        for (int y = 0; y < src->height; ++y)
            for (int x = 0; x < src->width; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const int64_t glow = get(*g, x, y, ch);
                    int64_t v = get(*src, x, y, ch);
                    for (int k = 0; k < strength.passes; ++k)
                        v = screen(v, glow);
                    if (strength.remainder > 0)
                        v = screen(v, strength.remainder * glow / full);
                    ASSERT_EQ(get(*out, x, y, ch), v) << x << "," << y << " channel " << ch;
                    ASSERT_EQ(get(*out, x, y, 3), get(*src, x, y, 3)) << "alpha kept";
                }
    }
}

// Faux Film's stages run in the order tone, warm/cool, glow (matte from the input), grain; with the
// grain at 0 the picture is the engines called in that order, which differs from the other order.
TEST(DiffusionGlow, FauxFilmStageOrder)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(bpc);
        const fx::ImageRef src = pixeltest::noise(19, 13, 4, bpc, 21);
        EffectPtr e = make("FauxFilm");
        for (const char* key : {"grainRAmount", "grainGAmount", "grainBAmount"})
            setValue(*e, key, 0.0);
        setValue(*e, "brightness", 30.0);
        setValue(*e, "contrast", 40.0);
        setValue(*e, "warmCool", 40.0);
        setValue(*e, "glowBrightness", 120.0);
        const fx::ImageRef out = render(*e, *src, src->height);

        const fx::Rect all{0, 0, src->height, src->width};
        const fx::ImageRef matte = referenceMatte(*src, 100, 80, 0);
        WholeImageInfo info(*src);
        auto glow = [&](fx::Image& image) {
            imaging::applyGlow(image, *matte, all, info.unitsToPixelsX(50), info.unitsToPixelsY(50), 1.2, 1, 0,
                               {1, 1, 1}, 1);
        };
        const fx::ImageRef expected = pixeltest::copyOf(*src);
        imaging::toneAdjust(*expected, all, 0, 0, 0.3, 0.4, 0, 0, 0, 0, false);
        imaging::warmCoolShift(*expected, all, 0.4);
        glow(*expected);
        EXPECT_TRUE(pixeltest::samePixels(*out, *expected));

        const fx::ImageRef reversed = pixeltest::copyOf(*src);
        glow(*reversed);
        imaging::warmCoolShift(*reversed, all, 0.4);
        imaging::toneAdjust(*reversed, all, 0, 0, 0.3, 0.4, 0, 0, 0, 0, false);
        EXPECT_FALSE(pixeltest::samePixels(*out, *reversed));

        // The grain comes last: it changes the picture, and the same render reproduces it.
        setValue(*e, "grainGAmount", 60.0);
        const fx::ImageRef grainy = render(*e, *src, src->height);
        EXPECT_FALSE(pixeltest::samePixels(*grainy, *out));
        EXPECT_TRUE(pixeltest::samePixels(*grainy, *render(*e, *src, src->height)));
    }
}

// Faux Film with its colour controls at 0, no glow and no grain returns the input.
TEST(DiffusionGlow, FauxFilmAtRestIsTheInput)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(bpc);
        const fx::ImageRef src = pixeltest::noise(19, 13, 4, bpc, 8);
        EffectPtr e = make("FauxFilm");
        for (const char* key : {"grainRAmount", "grainGAmount", "grainBAmount", "glowBrightness"})
            setValue(*e, key, 0.0);
        EXPECT_TRUE(pixeltest::samePixels(*render(*e, *src), *src));
    }
}

// Infrared: tone, then the white glow, then black and white, last: every pixel is grey, and the
// picture is those engines in that order.
TEST(DiffusionGlow, InfraredTurnsBlackAndWhiteLast)
{
    for (int bpc : {1, 2}) {
        SCOPED_TRACE(bpc);
        const fx::ImageRef src = pixeltest::noise(17, 11, 4, bpc, 4);
        EffectPtr e = make("InfraRed");
        setValue(*e, "gamma", -30.0);
        setValue(*e, "mist", 0);
        const fx::ImageRef out = render(*e, *src, src->height);
        const fx::Rect all{0, 0, src->height, src->width};
        const fx::ImageRef expected = pixeltest::copyOf(*src);
        imaging::toneAdjust(*expected, all, 0, 0, 0, 0, -0.3, 0, 0, 0, false);
        WholeImageInfo info(*src);
        imaging::applyGlow(*expected, *referenceMatte(*src, 100, 80, 0), all, info.unitsToPixelsX(50),
                           info.unitsToPixelsY(50), 0.75, 0, 0, {1, 1, 1}, 1);
        imaging::convertToBlackAndWhite(*expected, all, 1);
        EXPECT_TRUE(pixeltest::samePixels(*out, *expected));
        for (int x = 0; x < src->width; ++x) {
            EXPECT_EQ(get(*out, x, 5, 0), get(*out, x, 5, 1));
            EXPECT_EQ(get(*out, x, 5, 1), get(*out, x, 5, 2));
        }
    }
}

} // namespace
