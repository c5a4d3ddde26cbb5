// "NightVision": a night-vision scope. The picture turns black and white through a taking filter, gets
// brightness, contrast and gamma, takes the tint colour (green by default), glows where the highlight
// matte says so, and gets coarse colour grain. The "Selection" view shows the matte the glow uses.

#include "effects/EffectSupport.h"
#include "effects/blocks/GlowBlock.h"
#include "effects/blocks/ShortMatteBlock.h"
#include "effects/blocks/TintModeBlock.h"
#include "effects/color/ToneEffectSupport.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/color/BlackAndWhiteConversion.h"
#include "imaging/color/ColorOps.h"
#include "imaging/glow/Glow.h"
#include "imaging/grain/GrainEngine.h"
#include "imaging/gradient/Tint.h"
#include "imaging/matte/Selection.h"

#include <algorithm>

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Selection", "Original"};
constexpr blocks::GlowKeys kGlowKeys{"glowMode", "Glow", "glowBlend", "glowBrightness", "glowBlurH", "glowBlurV",
                                     "glowBlurGang", nullptr};

struct NightVision : fx::Effect {
    enum : int {
        Input = 0, View, Filter,
        TintGroup, TintColor, Mode, Highlights, TintGroupEnd,
        GlowGroup, GlowMode, GlowBlend, GlowBrightness, GlowBlurH, GlowBlurV, GlowGang, GlowGroupEnd,
        GrainGroup, GrainSize, GrainAmount, GrainSoftness, GrainGroupEnd,
        Density, Brightness, Contrast, Gamma, DensityEnd,
        Matte, Count = Matte + blocks::ShortMatteBlock::Count
    };
    enum : int32_t { OutputView = 0, SelectionView = 1 };
    static constexpr blocks::TintModeBlock kTint{Mode};
    static constexpr blocks::GlowBlock kGlow{GlowMode, false, false};
    static constexpr blocks::ShortMatteBlock kMatte{Matte};
    static_assert(GlowGroupEnd == GlowMode + int{blocks::GlowBlock::Color});
    static constexpr fx::ParamRows<Count> kParameters = [] {
        using namespace fx::ParamFlag;
        return fx::join(
            fx::input("background", "Background"),
            fx::list("view", "View", kViews),
            fx::list("filter", "Black and White", imaging::kBlackAndWhiteFilterLabels),
            fx::group("Tint", "Tint"),
            fx::color("TintColor", "Color", 0, 1, 0),
            blocks::TintModeBlock::rows(75, "tintMode", "highlights", 2),
            fx::groupEnd(),
            fx::group("glow", "Glow"),
            blocks::GlowBlock::whiteRows(kGlowKeys),
            fx::groupEnd(),
            fx::group("grain", "Grain"),
            fx::range("GrainSize", "Size", 1, 10, 1).with(IntegerValued),
            fx::range("GrainAmount", "Amount", 0, 100, 25).with(Percent),
            fx::range("GrainSoftness", "Softness", 0, 10, 0),
            fx::groupEnd(),
            fx::group("density", "Color Correct"),
            fx::range("brightness", "Brightness", -100, 100, 0).with(Percent),
            fx::range("contrast", "Contrast", -100, 100, 0).with(Percent),
            fx::range("gamma", "Gamma", -100, 100, 0).with(Percent),
            fx::groupEnd(),
            blocks::ShortMatteBlock::rows(100, 80));
    }();

    NightVision() : Effect(&NightVisionOps) { fx::declareParameters(*this, own, kParameters); }

    fx::Parameter own[Count];
    imaging::Selection selection;
    imaging::GlowWorkspace glowWorkspace;
    imaging::GrainEngine grain;

    // The highlight matte, keyed on luminance.
    imaging::SelectionSettings matteSettings() const { return kMatte.read(*this, 0); }

    // The grain: one size, amount and softness for all three channels, the engine's film response.
    imaging::GrainSettings grainSettings() const
    {
        imaging::GrainSettings s;
        for (int c = 0; c < 3; ++c) {
            s.size[c] = valueAsDouble(GrainSize);
            s.amount[c] = valueAsDouble(GrainAmount);
            s.softness[c] = valueAsDouble(GrainSoftness);
        }
        return s;
    }

    // The glow of a render: white, brightness = "Brightness" / 100.
    imaging::GlowSettings glow(const fx::RenderInfo& info) const
    {
        imaging::GlowSettings g = kGlow.read(*this, info);
        g.brightness = valueAsDouble(GlowBrightness) / 100.0;
        return g;
    }
    bool glows() const { return valueAsDouble(GlowBrightness) > 0; }
};

// A change of the mode enables "Preserve Highlights" in "HLS"; the glow blurs follow their gang.
void parameterChanged(fx::Effect& e, int index)
{
    NightVision::kTint.parameterChanged(e, index);
    NightVision::kGlow.parameterChanged(e, index);
}

// The glow at a pixel spreads the matte, which itself reaches as far as its blur: the input reaches
// past the band by both borders, so bands join without seams.
void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    const auto& self = static_cast<const NightVision&>(e);
    const imaging::GlowSettings glow = self.glow(*info);
    const int32_t x = imaging::blurBorder(glow.blurX, info->passes);
    const int32_t y = imaging::blurBorder(glow.blurY, info->passes);
    *rect = fx::grow(NightVision::kMatte.reach(e, *info, *rect), x, y);
}

void beginRender(fx::Effect& e, fx::RenderInfo*)
{
    auto& self = static_cast<NightVision&>(e);
    self.grain.set(self.grainSettings());
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<NightVision&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, NightVision::View) ||
        in->bytesPerChannel != out->bytesPerChannel || in->width != out->width || in->height != out->height)
        return;
    const fx::Rect rect = fx::clipToImage(info->renderRect, *in);
    const bool selectionView = fx::selectedView(self, NightVision::View) == NightVision::SelectionView;
    fx::ImageRef matte;
    if (selectionView || self.glows()) {
        self.selection.update(self.matteSettings());
        matte = self.selection.buildMatte(*in, rect, *info);
        if (selectionView) {
            imaging::expandGrey(*matte, *out, rect);
            return;
        }
    }
    imaging::convertToBlackAndWhite(*out, rect, self.valueAsInt(NightVision::Filter));
    const double brightness = tone::fraction(self, NightVision::Brightness);
    const double contrast = tone::fraction(self, NightVision::Contrast);
    const double gamma = tone::fraction(self, NightVision::Gamma);
    if (brightness != 0 || contrast != 0 || gamma != 0)
        imaging::toneAdjust(*out, rect, 0, 0, brightness, contrast, gamma, 0, 0, 0, false);
    imaging::tintByColor(*out, rect, self.colorValue(NightVision::TintColor), 1.0, NightVision::kTint.mode(self),
                         NightVision::kTint.highlights(self));
    if (matte) {
        imaging::applyGlow(*out, *matte, rect, self.glow(*info), self.glowWorkspace);
        self.glowWorkspace.releaseAfterLastTile(*info);
    }
    if (info->cancelRequested())
        return;
    // Colour grain, on the band being produced only.
    self.grain.setScale(info->scaleX, info->scaleY);
    self.grain.setPasses(info->passes);
    self.grain.render(*out, producedBand(*info, *out, rect), *info, false);
}

} // namespace

const fx::EffectOps NightVisionOps = fx::effectOps<NightVision>({
    .title = fx::text<"Orvo Night Vision">,
    .description = fx::text<"Creates the effect of a Night Vision lens.">,
    .beginRender = beginRender,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
