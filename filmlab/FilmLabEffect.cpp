// "ZOR2", the film lab: a photographic laboratory chain in one pass. Each stage has its group of
// controls and is skipped when its strength is 0, so the defaults copy the input:
//   Black & White, Color Correct, Diffusion, Color Grad (and ND), Gels, Bleach, Cross Process,
//   Flashing, Overexpose, Grain, Post Color Correct.
// Percentages are read as value × 0.01 with the constant in single precision where the engine takes
// floats (the product as C forms it, then narrowed), and in double where the stage works in double;
// the diffusion's strength keeps that product in double (Amount 1000 gives just below 10).

#include "effects/EffectSupport.h"
#include "filmlab/FilmLab.h"
#include "filmlab/FilmLabStages.h"
#include "filmlab/FilmLabTables.h"
#include "framework/EffectRegistry.h"
#include "framework/Numeric.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/BlackAndWhiteConversion.h"
#include "imaging/color/ColorCorrector.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/color/FilmProcess.h"
#include "imaging/gradient/Gradient.h"
#include "imaging/grain/GrainEngine.h"
#include "imaging/matte/Selection.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

namespace orvo {

namespace {

// Each list's order fixes the index its control stores. The View enum below gives the first three
// of these entries their numbers. "Original" is detected through fx::showsOriginal rather than by
// index.
const char* const kViews[] = {"Output", "Diffusion Matte", "Grad", "Original"};
// renderTile reads this index as bw. 0 (Off) skips the conversion; any other index n reaches
// convertToBlackAndWhite as n - 1, so Normal becomes 0 and Orange becomes 5.
const char* const kBlackAndWhite[] = {"Off", "Normal", "Red", "Green", "Blue", "Yellow", "Orange"};
// diffuse compares the stored index with filmlab::DiffusionBlend::Normal, and diffusionComposite
// compares it with Add. The declared default, index 1, is Screen.
const char* const kDiffusionBlends[] = {"Add", "Screen", "Normal"};
// The index is passed unchanged as GradientSettings::direction.
const char* const kDirections[] = {"Top-to-bottom", "Bottom-to-top", "Left-to-right", "Right-to-left"};
// The index goes to setCrossProcess as its mode. The default, 1, is Slide to Print.
const char* const kCrossProcessTypes[] = {"Print to Slide", "Slide to Print"};
// filmlab::flash receives this index and compares it with FlashBlend::Add and FlashBlend::Screen.
// Any other index mixes toward the flash colour.
const char* const kFlashBlends[] = {"Normal", "Add", "Screen"};

// Views without a name here fall to the default branch of renderTile and run the full pipeline.
enum View : int32_t { Output = 0, DiffusionMatte = 1, GradMask = 2 };

// The film lab's own effect bits, read by no part of the framework.
constexpr uint32_t kFilmLabEffectFlags = 0x1 | 0x8;

// The "Custom" colour of both preset groups.
constexpr fx::ColorD kCustom{0.9961, 0.7961, 0.4784};

// One instance holds the control records and the state that carries from beginRender into the
// tiles: the cross-process corrector, the grad and gel tables with the colours they were built
// from, the glow workspace, the grain engine and the bleach tone cache.
struct FilmLabEffect : fx::Effect {
    // These indices must follow the rows of kParameters one for one, group and end markers
    // included. parameterChanged also relies on GrainMono through GrainResponseMin being
    // contiguous.
    enum : int {
        Input = 0, Preset, ViewParam,
        CcGroup, CcBW, CcHue, CcSat, CcBri, CcCon, CcGam, CcR, CcG, CcB, CcEnd,
        DiffGroup, DiffBlend, DiffBrightness, DiffColor, DiffBlurX, DiffBlurY, DiffGang, DiffPosition, DiffRange,
        DiffEnd,
        GradGroup, GradPreset, GradColor, GradOpacity, GradHighlights, GradND, GradDirection, GradSize,
        GradUL, GradUR, GradLR, GradLL, GradEnd,
        GelGroup, GelPreset, GelColor, GelOpacity, GelHighlights, GelEnd,
        LabGroup, BbAmount, BbSaturation, BbContrast, CpAmount, CpMode, FlashAmount, FlashBlend, FlashColor,
        ExposeAmount, ExposeIntensity, ExposeBlur, LabEnd,
        GrainGroup, GrainEnable, GrainMono, GrainSizeR, GrainSizeG, GrainSizeB, GrainAmountR, GrainAmountG,
        GrainAmountB, GrainSoftR, GrainSoftG, GrainSoftB, GrainResponsePos, GrainResponseRange, GrainResponseMin,
        GrainEnd,
        PostGroup, PostTemp, PostCyanMagenta, PostHue, PostSat, PostBri, PostCon, PostGam, PostEnd,
        Count
    };
    // Adding or removing a control without updating both the enum and the row table breaks this
    // assertion.
    static_assert(Count == 81);

    // Ranges are in slider units. Most are later read as hundredths, so Opacity 100 becomes 1.0;
    // hue and saturation are passed through as raw numbers.
    static constexpr fx::ParamRow kParameters[Count] = {
        fx::input("input", "Input"),
        fx::presetFolder("preset", "Preset"),
        fx::list("view", "View", kViews),

        fx::group("colorCorrect", "Color Correct"),
        fx::list("ccBW", "Black & White", kBlackAndWhite),
        fx::range("ccHue", "Hue", -360, 360, 0, 1),
        fx::range("ccSat", "Saturation", -100, 100, 0, 1),
        fx::range("ccBri", "Brightness", -100, 100, 0, 1),
        fx::range("ccCon", "Contrast", -100, 100, 0, 1),
        fx::range("ccGam", "Gamma", -100, 100, 0, 1),
        fx::range("ccR", "Red", -100, 100, 0, 1).with(fx::ParamFlag::RedMark),
        fx::range("ccG", "Green", -100, 100, 0, 1).with(fx::ParamFlag::GreenMark),
        fx::range("ccB", "Blue", -100, 100, 0, 1).with(fx::ParamFlag::BlueMark),
        fx::groupEnd(),

        fx::group("diffusion", "Diffusion"),
        fx::list("diffBlend", "Blend", kDiffusionBlends, 1),
        fx::range("diffBrightness", "Amount", 0, 1000, 0, 1),
        fx::color("diffColor", "Color", 1, 1, 1),
        fx::range("diffBlurX", "Blur X", 0, 500, 30, 1),
        fx::range("diffBlurY", "Blur Y", 0, 500, 30, 1),
        fx::boolean("diffBlurGang", "Gang", true).notify(),
        fx::range("diffPosition", "Position", 0, 100, 100, 1),
        fx::range("diffRange", "Range", 0, 100, 80, 1),
        fx::groupEnd(),

        fx::group("Grad", "Color Grad"),
        fx::list("gradPreset", "Presets", filmlab::kGradPresetNames.data(),
                 static_cast<int32_t>(filmlab::kGradPresetCount), 0).notify(),
        fx::color("gradColor", "Color", kCustom.r, kCustom.g, kCustom.b),
        fx::range("gradOpacity", "Opacity", 0, 100, 0, 1),
        fx::range("gradHighlights", "Preserve Highlights", 0, 100, 0, 1),
        fx::range("gradNDOpacity", "ND", 0, 100, 0, 1),
        fx::list("gradDirection", "Direction", kDirections),
        fx::range("gradSize", "Size", 1, 199, 100, 1),
        fx::point("grad_ul", "Upper-Left", -0.5, -0.5).hidden(),
        fx::point("grad_ur", "Upper-Right", 0.5, -0.5).hidden(),
        fx::point("grad_lr", "Lower-Right", 0.5, 0.5).hidden(),
        fx::point("grad_ll", "Lower-Left", -0.5, 0.5).hidden(),
        fx::groupEnd(),

        fx::group("gels", "Gels"),
        fx::list("gelPreset", "Presets", filmlab::kGelPresetNames.data(),
                 static_cast<int32_t>(filmlab::kGelPresetCount), 0).notify(),
        fx::color("color", "Color", kCustom.r, kCustom.g, kCustom.b),
        fx::range("opacity", "Opacity", 0, 100, 0, 1),
        fx::range("highlights", "Preserve Highlights", 0, 100, 0, 1),
        fx::groupEnd(),

        fx::group("lab", "Lab"),
        fx::range("bbAmount", "Bleach Amount", 0, 100, 0, 1),
        fx::range("bbSaturation", "Bleach Saturation", -100, 100, 0, 1),
        fx::range("bbContrast", "Bleach Contrast", -100, 100, 0, 1),
        fx::range("cpAmount", "Cross Process Amount", 0, 100, 0, 1).with(fx::ParamFlag::Percent),
        fx::list("cpMode", "Cross Process Type", kCrossProcessTypes, 1),
        fx::range("flashAmount", "Flashing Amount", 0, 100, 0, 1),
        fx::list("flashBlend", "Flashing Blend", kFlashBlends),
        fx::color("flashColor", "Flashing Color", 1, 1, 1),
        fx::range("exposeAmount", "Overexpose Amount", 0, 100, 0, 1),
        fx::range("exposeIntensity", "Overexpose Intensity", 0, 1000, 1000, 1),
        fx::range("exposeBlur", "Overexpose Blur", 0, 200, 50, 1),
        fx::groupEnd(),

        fx::group("grainGroup", "Grain"),
        fx::boolean("grainEnable", "Enable", false).notify(),
        fx::boolean("grainMono", "Monochrome", false).notify(),
        fx::range("grainSizeRed", "Red Size", 1, 10, 1, 1).with(fx::ParamFlag::IntegerValued),
        fx::range("grainSizeGrn", "Green Size", 1, 10, 1, 1).with(fx::ParamFlag::IntegerValued),
        fx::range("grainSizeBlu", "Blue Size", 1, 10, 1, 1).with(fx::ParamFlag::IntegerValued),
        fx::range("grainAmountRed", "Red Amount", 0, 100, 25, 1),
        fx::range("grainAmountGrn", "Green Amount", 0, 100, 25, 1),
        fx::range("grainAmountBlu", "Blue Amount", 0, 100, 25, 1),
        fx::range("grainSoftnessRed", "Red Softness", 0, 10, 0, 1),
        fx::range("grainSoftnessGrn", "Green Softness", 0, 10, 0, 1),
        fx::range("grainSoftnessBlu", "Blue Softness", 0, 10, 0, 1),
        fx::range("grainResponsePos", "Response Position", 0, 100, 50, 1),
        fx::range("grainResponseRange", "Response Range", 0, 100, 80, 1),
        fx::range("grainResponseMin", "Response Minimum", 0, 100, 20, 1),
        fx::groupEnd(),

        fx::group("postColorCorrect", "Post Color Correct"),
        fx::range("postCcTemp", "Temperature", -100, 100, 0, 1),
        fx::range("postCcCyanMagenta", "Cyan/Magenta", -100, 100, 0, 1),
        fx::range("postCcHue", "Hue", -360, 360, 0, 1),
        fx::range("postCcSat", "Saturation", -100, 100, 0, 1),
        fx::range("postCcBri", "Brightness", -100, 100, 0, 1),
        fx::range("postCcCon", "Contrast", -100, 100, 0, 1),
        fx::range("postCcGam", "Gamma", -100, 100, 0, 1),
        fx::groupEnd(),
    };

    // DiffGang ties DiffBlurY to DiffBlurX. blurY reads Blur Y through this object rather than
    // directly, and parameterChanged forwards every change to it first.
    static constexpr fx::Gang kGang{DiffGang, DiffBlurX, {DiffBlurY}};

    // Storage for the declared parameters. The copy constructor copies these records and nothing
    // else from the source.
    fx::Parameter records[Count];
    // beginRender configures this corrector once per render; crossProcess then applies it in every
    // tile. It is reconfigured only when the amount is above 0 and render info is present.
    imaging::ColorCorrector crossProcessCorrector;
    // Shared by all tiles. addGrain resets all of its settings before each use.
    imaging::GrainEngine grain;
    // The diffusion's memory (its glow, or Normal's blurred copy) and the overexposure's blurred
    // picture, kept across the tiles of a render.
    imaging::GlowWorkspace glowWorkspace;
    // Rebuilt in beginRender only when the grad colour differs bitwise from lastGradColor;
    // colorGrad reads it during the tiles.
    filmlab::MultiplyTables gradTables;
    // The gel's equivalent of gradTables, kept in step with lastGelColor.
    filmlab::MultiplyTables gelTables;
    // The colour the current tables were built from. It starts as white alongside identity tables,
    // so a colour that is exactly white causes no build.
    fx::ColorD lastGradColor{1, 1, 1};
    fx::ColorD lastGelColor{1, 1, 1};
    // The bleach's contrast tone table per channel width.
    fx::ChannelTableCache<double> bleachTones;

    // Declares the rows, sets the effect bits and starts both multiply tables at identity to match
    // the white cached colours.
    FilmLabEffect() : Effect(&FilmLabOps)
    {
        fx::declareParameters(*this, records, kParameters);
        setFlagBits(kFilmLabEffectFlags);
        gradTables.setIdentity();
        gelTables.setIdentity();
    }
    // A clone starts like a new instance: white cached colours, identity tables, a reset corrector.
    FilmLabEffect(const FilmLabEffect& source) : FilmLabEffect()
    {
        // The flags and parameter records are copied and handed to setParameters. Tables,
        // corrector, workspace and caches come from the delegated default constructor, and
        // beginRender rebuilds the tables if the copied colours differ from white.
        flags = source.flags;
        for (int i = 0; i < Count; ++i)
            records[i] = source.records[i];
        setParameters(records, Count);
    }

    // Every percentage helper below starts from this double value.
    double value(int i) const { return valueAsDouble(i); }
    // value × 0.01 as a percentage in double.
    double percent(int i) const { return value(i) * 0.01; }
    // value × 0.01f: the single-precision constant, the product in double (as C forms it).
    double hundredth(int i) const { return value(i) * 0.01f; }
    // For example, a slider at 50 gives 50 × 0.01f, narrowed to the float 0.5f.
    float hundredthF(int i) const { return static_cast<float>(hundredth(i)); }

    // The colour of a preset group: its row when the index lies inside the table and is not 0,
    // otherwise the group's Color.
    fx::ColorD presetColor(int preset, int color, std::size_t count, fx::ColorD (*row)(int32_t)) const
    {
        // The preset list's stored index. 0 is the "Custom" entry.
        const int32_t index = valueAsInt(preset);
        // An index of 0, a negative index or one at or past count falls back to the group's Color
        // control. parameterChanged's custom test uses the same rule to enable that control.
        return index > 0 && static_cast<std::size_t>(index) < count ? row(index) : colorValue(color);
    }
    fx::ColorD gradColor() const
    {
        return presetColor(GradPreset, GradColor, filmlab::kGradPresetCount, filmlab::gradPresetColor);
    }
    fx::ColorD gelColor() const
    {
        return presetColor(GelPreset, GelColor, filmlab::kGelPresetCount, filmlab::gelPresetColor);
    }

    // Narrowed to float because the blur amounts are single precision.
    float blurY() const { return static_cast<float>(kGang.value(*this, DiffBlurY)); }
    // This state gates three things: the grain stage, the grain softness term of the margin and
    // the enabling of the grain controls.
    bool grainOn() const { return valueAsBool(GrainEnable) != 0; }

    // Maps the four hidden corner points from a frame centred on 0, running −0.5 to 0.5, into
    // whole-image pixels.
    imaging::GradientSettings gradient(const fx::RenderInfo& info) const
    {
        imaging::GradientSettings s;
        for (int k = 0; k < 4; ++k) {
            const fx::PointD p = pointValue(GradUL + k);
            // Adding 0.5 shifts a coordinate into 0..1. On a 1920×1080 image, Upper-Left (−0.5,
            // −0.5) becomes (0, 0) and Lower-Right (0.5, 0.5) becomes (1920, 1080).
            s.corners[static_cast<std::size_t>(k)] = {info.imageWidth * (p.x + 0.5), info.imageHeight * (p.y + 0.5)};
        }
        // Size is a percentage, so the default 100 gives 1.0 and the range 1..199 gives
        // 0.01..1.99.
        s.size = percent(GradSize);
        s.direction = valueAsInt(GradDirection);
        return s;
    }
};

// Compares bytes, not values. Any difference in bits, including 0.0 against −0.0, counts as a
// change and triggers a table rebuild.
bool sameColor(const fx::ColorD& a, const fx::ColorD& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- Preparation ----------------------------------------------------------------------------

void beginRender(fx::Effect& e, fx::RenderInfo* info)
{
    // Runs once per render, before any tile, so the per-tile stages read tables and a corrector
    // that do not change partway through the render.
    auto& self = static_cast<FilmLabEffect&>(e);
    const fx::ColorD grad = self.gradColor();
    // The colour is first resolved through its preset, so switching between a preset and an
    // identical custom colour does not rebuild.
    if (!sameColor(grad, self.lastGradColor)) {
        self.lastGradColor = grad;
        filmlab::buildMultiplyTables(grad, self.gradTables);
    }
    const fx::ColorD gel = self.gelColor();
    if (!sameColor(gel, self.lastGelColor)) {
        self.lastGelColor = gel;
        filmlab::buildMultiplyTables(gel, self.gelTables);
    }
    // The same single-precision fraction that runStages tests, so the corrector is set up exactly
    // when the cross-process stage will run.
    const float a = self.hundredthF(FilmLabEffect::CpAmount);
    if (a > 0 && info)
        imaging::setCrossProcess(self.crossProcessCorrector, self.valueAsInt(FilmLabEffect::CpMode), a,
                                 info->sixteenBit != 0);
}

bool isActive(const fx::Effect& e)
{
    // The effect reports itself inactive only when the view is Original.
    return !fx::showsOriginal(e, FilmLabEffect::ViewParam);
}

// ---- The stages -----------------------------------------------------------------------------

// The diffusion matte: a fresh luminance selection at Position × 0.01 and Range × 0.02 (single
// precision) over the input image itself.
fx::ImageRef diffusionMatte(FilmLabEffect& self, const fx::Image& input, const fx::Rect& rect, const fx::RenderInfo& info)
{
    // A new selection is built on every call. Both the diffusion stage and the matte view rebuild
    // it per tile from the unprocessed input.
    imaging::Selection selection;
    // The default Position of 100 gives 1.0f.
    selection.setPosition(static_cast<float>(self.value(FilmLabEffect::DiffPosition) * 0.01f));
    // The default Range of 80 gives 80 × 0.02f, about 1.6.
    selection.setRange(static_cast<float>(self.value(FilmLabEffect::DiffRange) * 0.02f));
    return selection.buildMatte(input, rect, info);
}

// The graduated mask over rect, placed at the output buffer's position in the whole image.
fx::ImageRef gradMask(const FilmLabEffect& self, const fx::Image& out, const fx::Rect& rect, const fx::RenderInfo& info)
{
    // A one-channel scratch image with out's size and channel width, which is what
    // applyColorGrad's size check and showGrey expect.
    fx::ImageRef mask = imaging::makeScratchImage(out.width, out.height, 1, out.bytesPerChannel);
    // Copying out's bounds places the mask in whole-image coordinates, which is where gradient's
    // corners are expressed.
    mask->bounds = out.bounds;
    imaging::makeGradientMask(*mask, self.gradient(info), rect);
    return mask;
}

// R = G = B = the one-channel value over rect, alpha kept.
void showGrey(const fx::Image& grey, fx::Image& out, const fx::Rect& rect)
{
    // A mismatched one-channel image leaves the output as it was instead of reading out of range.
    if (grey.width != out.width || grey.height != out.height || grey.bytesPerChannel != out.bytesPerChannel)
        return;
    const fx::Rect r = fx::clipToImage(rect, out);
    // A single body for 8- and 16-bit pixels; V is the channel's storage type.
    fx::withChannelTraits(out.sixteenBit(), [&](auto traits) {
        using V = typename decltype(traits)::value_type;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const V* g = grey.rowAs<V>(y);
            V* p = out.rowAs<V>(y);
            for (int32_t x = r.left; x < r.right; ++x)
                p[4 * x] = p[4 * x + 1] = p[4 * x + 2] = g[x];
        }
    });
}

void colorCorrect(const FilmLabEffect& self, fx::Image& out, const fx::Rect& rect, bool* applied)
{
    using P = FilmLabEffect;
    // Hue and saturation are passed as raw slider numbers. Brightness, contrast, gamma and the RGB
    // offsets go in as single-precision hundredths.
    imaging::ColorCorrector corrector;
    corrector.setAll(static_cast<float>(self.value(P::CcHue)), static_cast<float>(self.value(P::CcSat)),
                     self.hundredthF(P::CcBri), self.hundredthF(P::CcCon), self.hundredthF(P::CcGam),
                     self.hundredthF(P::CcR), self.hundredthF(P::CcG), self.hundredthF(P::CcB), out.sixteenBit());
    *applied = corrector.active();
    if (*applied)
        corrector.applyRect(out, rect);
}

// untouched: no stage before has changed the output, so it still holds the input over rect.
void diffuse(FilmLabEffect& self, const fx::Image& input, fx::Image& out, const fx::Rect& rect,
             const fx::RenderInfo& info, bool untouched)
{
    using P = FilmLabEffect;
    filmlab::DiffusionSettings s;
    s.blend = self.valueAsInt(P::DiffBlend);
    // "Normal" softens the whole picture: no matte.
    const bool normal = s.blend == static_cast<int32_t>(filmlab::DiffusionBlend::Normal);
    // The Add and Screen blends glow only through the luminance matte; Normal passes an empty
    // reference.
    const fx::ImageRef matte = normal ? fx::ImageRef() : diffusionMatte(self, input, rect, info);
    // Kept in double. Amount 500 gives about 5, and the Normal blend later caps its mix weight at
    // 1.
    s.brightness = self.hundredth(P::DiffBrightness);
    s.color = self.colorValue(P::DiffColor);
    // Blur sizes are scaled by the render's scale factors, so smaller scales blur by
    // proportionally fewer pixels.
    s.blurX = static_cast<float>(self.value(P::DiffBlurX) * info.scaleX);
    s.blurY = static_cast<float>(self.blurY() * info.scaleY);
    s.passes = info.passes;
    // Handing over the untouched input lets the Normal blend read the original from input instead
    // of copying out first.
    filmlab::diffusionComposite(out, matte.get(), rect, s, self.glowWorkspace, untouched ? &input : nullptr);
}

void colorGrad(FilmLabEffect& self, fx::Image& out, const fx::Rect& rect, const fx::RenderInfo& info)
{
    using P = FilmLabEffect;
    // The mask is built whenever this stage runs, because the grad and the ND share it.
    const fx::ImageRef mask = gradMask(self, out, rect, info);
    const float opacity = self.hundredthF(P::GradOpacity);
    // runStages enters this stage when either Opacity or ND is above 0, so each part is tested
    // again here.
    if (opacity > 0) {
        const float h = self.hundredthF(P::GradHighlights);
        // The highlight matte is taken from out as the earlier stages left it, and only when
        // highlights are preserved.
        const fx::ImageRef matte = h > 0 ? imaging::highlightMatte(out, rect) : fx::ImageRef();
        filmlab::applyColorGrad(out, *mask, matte.get(), rect, self.gradTables, opacity, h);
    }
    // The single-precision fraction; its product with 255 or 32768 is the same in double for every
    // value of the slider.
    const double nd = self.hundredthF(P::GradND);
    if (nd > 0)
        imaging::ndDarken(out, *mask, rect, nd);
}

void gel(FilmLabEffect& self, fx::Image& out, const fx::Rect& rect)
{
    using P = FilmLabEffect;
    const float h = self.hundredthF(P::GelHighlights);
    const fx::ImageRef matte = h > 0 ? imaging::highlightMatte(out, rect) : fx::ImageRef();
    // The gel has no mask. Without a usable matte, applyGel mixes every pixel by a single weight
    // derived from Opacity.
    filmlab::applyGel(out, matte.get(), rect, self.gelTables, self.hundredthF(P::GelOpacity), h);
}

void bleach(FilmLabEffect& self, fx::Image& out, const fx::Rect& rect)
{
    using P = FilmLabEffect;
    // Fractions in double. Bleach Amount 50 gives 0.5, which scaleToChannel then turns into a
    // channel-scale weight.
    const double amount = self.percent(P::BbAmount);
    const double saturation = self.percent(P::BbSaturation);
    const double contrast = self.percent(P::BbContrast);
    fx::withChannelTraits(out.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        // The tone table for this channel width comes from the cache. The lambda fills it with
        // buildToneTable at this contrast when the cache calls it.
        const auto* tone = self.bleachTones.get<Traits>(contrast, [&](typename Traits::value_type* t) {
            imaging::buildToneTable<Traits>(t, 0, contrast, 0);
        });
        // Source and destination are both out, so the bleach works in place.
        imaging::bleachBypass<Traits>(out, out, rect, tone, saturation,
                                      fx::scaleToChannel(amount, Traits::fullScale));
    });
}

// The corrector as beginRender set it, then the corrected picture overlaid on the picture before.
void crossProcess(FilmLabEffect& self, fx::Image& out, const fx::Rect& rect, float amount)
{
    // A four-channel copy of the picture before correction, with only rect copied into it.
    fx::ImageRef base = imaging::makeScratchImage(out.width, out.height, 4, out.bytesPerChannel);
    imaging::copyRect(*base, out, rect);
    // Correction happens in place, and then overlayOnBase merges the corrected picture with the
    // saved base at a strength of amount in channel scale.
    self.crossProcessCorrector.applyRect(out, rect);
    fx::withChannelTraits(out.sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        imaging::overlayOnBase<Traits>(*base, out, rect, fx::scaleToChannel(amount, Traits::fullScale));
    });
}

void addGrain(FilmLabEffect& self, fx::Image& out, const fx::Rect& rect, const fx::RenderInfo& info)
{
    using P = FilmLabEffect;
    // Raw slider values. Sizes, amounts and response settings go to the engine unscaled.
    auto v = [&](int i) { return self.value(i); };
    // The engine is shared by all tiles, so every setting is written before each render.
    imaging::GrainEngine& g = self.grain;
    g.setSizes(v(P::GrainSizeR), v(P::GrainSizeG), v(P::GrainSizeB));
    g.setSoftness(static_cast<float>(v(P::GrainSoftR)), static_cast<float>(v(P::GrainSoftG)),
                  static_cast<float>(v(P::GrainSoftB)));
    g.setAmounts(v(P::GrainAmountR), v(P::GrainAmountG), v(P::GrainAmountB));
    g.setResponse(v(P::GrainResponsePos), v(P::GrainResponseRange), v(P::GrainResponseMin));
    g.setScale(info.scaleX, info.scaleY);
    g.setPasses(info.passes);
    // The grain is limited to producedBand for this tile. Monochrome is passed as a flag.
    g.render(out, producedBand(info, out, rect), info, self.valueAsBool(P::GrainMono) != 0);
}

void postCorrect(const FilmLabEffect& self, fx::Image& out, const fx::Rect& rect)
{
    using P = FilmLabEffect;
    filmlab::PostCorrection c;
    // Temperature and cyan/magenta become hundredths, which postCorrect turns into per-channel
    // gains.
    c.temperature = self.hundredthF(P::PostTemp);
    c.cyanMagenta = self.hundredthF(P::PostCyanMagenta);
    // Hue and saturation stay in slider units, as they do for the first correction.
    c.hueShift = static_cast<float>(self.value(P::PostHue));
    c.saturation = static_cast<float>(self.value(P::PostSat));
    c.brightness = self.hundredthF(P::PostBri);
    c.contrast = self.hundredthF(P::PostCon);
    c.gamma = self.hundredthF(P::PostGam);
    // Always called. postCorrect returns early when neither the corrector nor the gains would
    // change anything.
    filmlab::postCorrect(out, rect, c);
}

// ---- The tile -------------------------------------------------------------------------------

constexpr int32_t kProgressSteps = 11;

// The pipeline in order; after each stage that ran, progress step k of 11. A false answer stops it.
void runStages(FilmLabEffect& self, const fx::Image& input, fx::Image& out, const fx::Rect& rect, fx::RenderInfo& info)
{
    using P = FilmLabEffect;
    // Returns false when the render should stop. Steps run from 0 to 9 out of 11, and postCorrect
    // reports no step.
    auto reported = [&](int32_t step) { return info.reportProgress(step, kProgressSteps); };

    // 0 is Off, so only positive indices convert.
    const int32_t bw = self.valueAsInt(P::CcBW);
    if (bw > 0) {
        imaging::convertToBlackAndWhite(out, rect, bw - 1);
        if (!reported(0))
            return;
    }
    // Needed separately because diffuse can use the input only while nothing has changed out.
    bool corrected = false;
    colorCorrect(self, out, rect, &corrected);
    if (corrected && !reported(1))
        return;
    // Uses the same hundredth test as inputRect, so the two-blur margin is added exactly when this
    // stage runs.
    if (self.hundredth(P::DiffBrightness) > 0) {
        // Out still equals the input only when neither black and white nor the correction changed
        // it.
        diffuse(self, input, out, rect, info, bw <= 0 && !corrected);
        if (!reported(2))
            return;
    }
    // Run when either Opacity or ND is above 0; the fractions are compared in double here.
    if (self.percent(P::GradOpacity) > 0 || self.percent(P::GradND) > 0) {
        colorGrad(self, out, rect, info);
        if (!reported(3))
            return;
    }
    if (self.percent(P::GelOpacity) > 0) {
        gel(self, out, rect);
        if (!reported(4))
            return;
    }
    if (self.percent(P::BbAmount) > 0) {
        bleach(self, out, rect);
        if (!reported(5))
            return;
    }
    // The same fraction beginRender used to set up the corrector.
    const float cross = self.hundredthF(P::CpAmount);
    if (cross > 0)
        crossProcess(self, out, rect, cross);
    // Step 6 is reported whether or not cross processing ran.
    if (!reported(6))
        return;
    const float flash = self.hundredthF(P::FlashAmount);
    if (flash > 0) {
        filmlab::flash(out, rect, self.valueAsInt(P::FlashBlend), flash, self.colorValue(P::FlashColor));
        if (!reported(7))
            return;
    }
    const double expose = self.percent(P::ExposeAmount);
    if (expose > 0) {
        // Kept as a raw amount in pixels and scaled per axis below.
        const double blur = self.value(P::ExposeBlur);
        // Intensity is a percentage, so the default of 1000 gives 10.0. This reuses glowWorkspace,
        // which diffuse may have filled earlier in the same tile.
        filmlab::overexpose(out, rect, expose, self.percent(P::ExposeIntensity),
                            static_cast<float>(blur * info.scaleX), static_cast<float>(blur * info.scaleY),
                            info.passes, self.glowWorkspace);
        if (!reported(8))
            return;
    }
    if (self.grainOn()) {
        addGrain(self, out, rect, info);
        if (!reported(9))
            return;
    }
    postCorrect(self, out, rect);
}

// Called once per tile after beginRender.
void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<FilmLabEffect&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    // For the Original view the tile is left as startTile delivered it.
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, FilmLabEffect::ViewParam))
        return;
    // Every stage indexes input and output rows with the same coordinates and four-channel
    // strides. Any mismatch leaves the tile untouched.
    if (out->channels != 4 || in->channels != 4 || in->bytesPerChannel != out->bytesPerChannel ||
        in->width != out->width || in->height != out->height)
        return;
    // All stages work on the render rectangle clipped to the output image.
    const fx::Rect rect = fx::clipToImage(info->renderRect, *out);
    switch (fx::selectedView(self, FilmLabEffect::ViewParam)) {
    case DiffusionMatte:
        // The matte view shows the selection from the raw input whether or not Amount is above 0.
        showGrey(*diffusionMatte(self, *in, rect, *info), *out, rect);
        return;
    case GradMask:
        showGrey(*gradMask(self, *out, rect, *info), *out, rect);
        return;
    default:
        // The Output view and any unlisted view run the pipeline.
        runStages(self, *in, *out, rect, *info);
        // The diffusion's and the overexposure's images are not held between renders.
        self.glowWorkspace.releaseAfterLastTile(*info);
    }
}

// ---- Controls and margins -------------------------------------------------------------------

void parameterChanged(fx::Effect& e, int index)
{
    using P = FilmLabEffect;
    auto& self = static_cast<FilmLabEffect&>(e);
    // The gang handles its own controls before the checks below.
    FilmLabEffect::kGang.parameterChanged(self, index);
    // A preset's Color is in use, and enabled, when the preset reads as "Custom".
    auto custom = [&](int preset, std::size_t count) {
        const int32_t i = self.valueAsInt(preset);
        // The Color control is enabled under the same rule presetColor uses to fall back to it: 0,
        // negative or past the table's end.
        return i <= 0 || static_cast<std::size_t>(i) >= count;
    };
    // Only the control that changed is rechecked.
    if (index == P::GradPreset)
        self.params[P::GradColor].setEnabled(custom(P::GradPreset, filmlab::kGradPresetCount));
    if (index == P::GelPreset)
        self.params[P::GelColor].setEnabled(custom(P::GelPreset, filmlab::kGelPresetCount));
    if (index == P::GrainEnable || index == P::GrainMono) {
        const bool on = self.grainOn();
        // Grain in colour means enabled and not Monochrome.
        const bool colour = on && self.valueAsBool(P::GrainMono) == 0;
        // For example, with grain on and Monochrome set, the Red size, amount and softness stay
        // enabled while the Green and Blue ones are disabled.
        for (int i = P::GrainMono; i <= P::GrainResponseMin; ++i) {
            const bool perChannel = i == P::GrainSizeG || i == P::GrainSizeB || i == P::GrainAmountG ||
                                    i == P::GrainAmountB || i == P::GrainSoftG || i == P::GrainSoftB;
            self.params[i].setEnabled(perChannel ? colour : on);
        }
    }
}

// A blur amount as a margin: 0 for amounts that are not above 0 (or NaN).
float amountOrZero(double v)
{
    // !(v > 0) also catches NaN, which would otherwise poison std::max.
    return v > 0 ? static_cast<float>(v) : 0.0f;
}

// The reach of a blur of `amount` pixels at this scale: at least ceil(amount × scale), and the whole
// reach of the blur's passes (imaging::blurBorder), so that bands join without seams.
int32_t margin(float amount, float scale, int32_t passes)
{
    // Amount 30 at scale 0.5 gives 15 pixels, so the margin is at least 15, or blurBorder's reach
    // if that is larger.
    const float pixels = amount * scale;
    // Zero, negative and NaN amounts all give no margin.
    if (!(pixels > 0))
        return 0;
    // Ceil rounds fractional reaches up, so 12.2 pixels needs 13.
    const int32_t least = fx::truncToInt32(std::ceil(static_cast<double>(pixels)));
    return std::max(least, imaging::blurBorder(pixels, passes));
}

// The margins come from the blur values alone, whether or not their stages are active: the largest
// of the diffusion blur, the overexpose blur and (with grain on) the grain softness. When Diffusion
// and Overexpose both run, the second blurs what the first blurred, so a pixel reaches as far as
// both blurs together; the margin then covers their sum.
void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    using P = FilmLabEffect;
    const auto& self = static_cast<const FilmLabEffect&>(e);
    // Grain softness contributes only while grain is enabled, matching whether addGrain runs.
    float s = 0;
    if (self.grainOn())
        for (int i : {P::GrainSoftR, P::GrainSoftG, P::GrainSoftB})
            s = std::max(s, amountOrZero(self.value(i)));
    const float expose = amountOrZero(self.value(P::ExposeBlur));
    const float diffX = amountOrZero(self.value(P::DiffBlurX));
    const float diffY = amountOrZero(self.blurY());
    // Without render info the margin assumes scale 1 and 0 passes.
    const float scaleX = info ? info->scaleX : 1.0f;
    const float scaleY = info ? info->scaleY : 1.0f;
    const int32_t passes = info ? info->passes : 0;
    // The largest single blur on each axis sets the base margin.
    int32_t dx = margin(std::max({diffX, expose, s}), scaleX, passes);
    int32_t dy = margin(std::max({diffY, expose, s}), scaleY, passes);
    // For example, Blur X 30 and Overexpose Blur 50 at scale 1 give a base margin of at least 50;
    // when both stages run, dx becomes at least 30 + 50 = 80.
    if (self.hundredth(P::DiffBrightness) > 0 && self.percent(P::ExposeAmount) > 0) {
        // Saturates at INT32_MAX instead of overflowing.
        auto sum = [](int32_t a, int32_t b) { return a > INT32_MAX - b ? INT32_MAX : a + b; };
        dx = std::max(dx, sum(margin(diffX, scaleX, passes), margin(expose, scaleX, passes)));
        dy = std::max(dy, sum(margin(diffY, scaleY, passes), margin(expose, scaleY, passes)));
    }
    *rect = fx::grow(*rect, dx, dy);
}

// Sixteen constant bytes returned as they are. Static storage keeps the pointer valid for the life
// of the program.
const uint8_t kReservedBlock[16] = {'Z', 'O', 'R', '2', 'L', 'u', 'm', 'e', 'n', 'v', 'a', 't', 2, 0, 0, 0};

const uint8_t* reservedBlock(fx::Effect*)
{
    return kReservedBlock;
}

// Reports version 2.0.0 through the three out-parameters.
void version(fx::Effect*, int* major, int* minor, int* patch)
{
    *major = 2;
    *minor = 0;
    *patch = 0;
}

} // namespace

// The callback table that ties the functions above to the framework; effectOps builds it around
// FilmLabEffect.
const fx::EffectOps FilmLabOps = fx::effectOps<FilmLabEffect>({
    .title = fx::text<"Lumenvat 2">,
    .vendorName = fx::text<"Tessmark">,
    .productTitle = fx::text<"QEV Lumenvat 2">,
    .productKey = fx::text<"ZOR2 PS">,
    .description = fx::text<"Lumenvat">,
    .reservedBlock = reservedBlock,
    .version = version,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

void registerFilmLab(fx::EffectRegistry& registry)
{
    // FilmLabOps is a namespace-scope constant, so the registered pointer stays valid for as long
    // as the registry holds it.
    registry.registerEffect("ZOR2", &FilmLabOps);
}

} // namespace orvo
