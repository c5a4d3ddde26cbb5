// "Star": highlights that shine as four-pointed stars. The highlight matte (Position 90, Range 15)
// is spread along the rows and columns and, turned by 45 degrees, along both diagonals (the star
// matte, "Size" long); the picture then brightens itself through it in the colour "Color" ("Subtle"
// "Screen", tinted even when white). "Size" 0 glows through the plain matte. The views show the
// plain matte ("Selection") or the star matte ("Stars").

#include "effects/diffusion/MistEffect.h"
#include "imaging/glow/Glow.h"
#include "imaging/glow/StarMatte.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Selection", "Stars", "Original"};

struct Star : fx::Effect {
    enum : int {
        Input = 0, View, StarGroup, Brightness, Size, Color, StarGroupEnd,
        Matte, Count = Matte + blocks::ShortMatteBlock::Count
    };
    enum : int32_t { OutputView = 0, SelectionView = 1, StarsView = 2 };
    static constexpr blocks::ShortMatteBlock kMatte{Matte};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::group("star", "Star").with(fx::ParamFlag::BoxGroup),
        fx::range("StarBrightness", "Brightness", 0, 800, 200),
        fx::range("StarSize", "Size", 0, 500, 100),
        fx::color("StarColor", "Color", 1, 1, 1),
        fx::groupEnd(),
        blocks::ShortMatteBlock::rows(90, 15));

    Star() : Effect(&StarOps) { fx::declareParameters(*this, table, kParameters); }

    imaging::Selection selection;
    imaging::GlowWorkspace glowWorkspace;

    double strength() const { return valueAsDouble(Brightness) * 0.01; }

    // The star matte of a plain matte: "Size" converted to pixels per direction; the plain matte
    // itself while "Size" is 0.
    fx::ImageRef starMatte(const fx::ImageRef& matte, const fx::RenderInfo& info) const
    {
        const double size = valueAsDouble(Size);
        if (!(size > 0))
            return matte;
        const auto units = static_cast<float>(size);
        return imaging::starMatte(*matte, info.unitsToPixelsX(units), info.unitsToPixelsY(units), info.passes);
    }
};

// The diagonal rays come from turning the whole matte with whole-pixel shears, whose steps fall by
// the position in the frame turned: every tile turns the whole picture, so the run is one tile.
void inputRect(fx::Effect&, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = fx::grow(*rect, info->imageWidth, info->imageHeight);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Star&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, Star::View))
        return;
    if (in->channels != 4 || out->channels != 4 || in->bytesPerChannel != out->bytesPerChannel ||
        in->width != out->width || in->height != out->height)
        return;
    const fx::Rect rect = fx::clipToImage(info->renderRect, *in);
    const int32_t view = fx::selectedView(self, Star::View);
    if (rect.empty() || (view == Star::OutputView && !(self.strength() > 0)))
        return;
    fx::ImageRef matte = diffusion::buildGlowMatte(self.selection, self, Star::kMatte, *in, rect, *info);
    if (view == Star::SelectionView) {
        imaging::expandGrey(*matte, *out, rect);
        return;
    }
    const fx::ImageRef star = self.starMatte(matte, *info);
    matte.reset();
    if (view == Star::StarsView) {
        imaging::expandGrey(*star, *out, rect);
        return;
    }
    imaging::applyTintedGlow(*out, *star, rect,
                             {.mode = static_cast<int32_t>(imaging::GlowMode::Subtle),
                              .blend = static_cast<int32_t>(imaging::GlowBlend::Screen),
                              .brightness = self.strength(),
                              .blurX = 0,
                              .blurY = 0,
                              .color = self.colorValue(Star::Color),
                              .passes = info->passes},
                             self.glowWorkspace);
    self.glowWorkspace.releaseAfterLastTile(*info);
}

} // namespace

const fx::EffectOps StarOps = fx::effectOps<Star>({
    .title = fx::text<"Orvo Star">,
    .description =
        fx::text<"Creates atmosphere by reducing contrast and sharpness and creating a glow around the highlights.">,
    .renderTile = renderTile,
    .inputRect = inputRect,
});

} // namespace orvo
