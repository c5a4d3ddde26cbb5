// The render of the gel effects: the filter over the picture, its highlights restored, then through
// the gradient when "Enable" is on, with neutral-density darkening under it.

#include "effects/gels/GelEffect.h"

#include "imaging/gradient/Gradient.h"

namespace orvo {

// If the catalogue returns a gel for the stored preset index, its colour wins; otherwise, as for
// "Custom", the "Color" parameter is used.
fx::ColorD GelEffect::chosenColor() const
{
    if (const imaging::Gel* gel = catalogue.gelAt(valueAsInt(Presets)))
        return {gel->r, gel->g, gel->b};
    return colorValue(Color);
}

// The Grad view is active even at Opacity 0, so the mask can still be inspected. Otherwise the
// effect needs visible filtering or neutral-density darkening under an enabled gradient.
bool gelIsActive(const fx::Effect& e)
{
    if (fx::showsOriginal(e, GelEffect::View))
        return false;
    if (fx::selectedView(e, GelEffect::View) == GelEffect::GradView)
        return true;
    return e.valueAsDouble(GelEffect::Opacity) > 0 || (GelEffect::grad.enabled(e) && GelEffect::grad.nd(e) > 0);
}

// The colour and amounts are read once per render into fields that gelRenderTile uses, so this
// must run before the tiles. Opacity 60 becomes 0.6f.
void gelBeginRender(fx::Effect& e, fx::RenderInfo*)
{
    auto& self = static_cast<GelEffect&>(e);
    const fx::ColorD c = self.chosenColor();
    self.filter.setColor(c.r, c.g, c.b);
    auto amount = [&](int i) { return static_cast<float>(self.valueAsDouble(i) / 100.0); };
    self.opacity = amount(GelEffect::Opacity);
    self.exposure = amount(GelEffect::Exposure);
    self.highlights = amount(GelEffect::Highlights);
}

void gelRenderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<GelEffect&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!startTile(self, info, &in, &out, &rect) || fx::showsOriginal(self, GelEffect::View))
        return;
    const int32_t view = fx::selectedView(self, GelEffect::View);
    // The Grad view skips the filter and highlight restoration and shows only the mask.
    if (view == GelEffect::OutputView) {
        self.filter.apply(*out, rect, self.opacity, self.exposure);
        imaging::preserveHighlights(*in, *out, rect, self.highlights);
    }
    if ((!GelEffect::grad.enabled(self) && view != GelEffect::GradView) || info->cancelRequested())
        return;
    // The mask is one channel at the input's size and depth. Its bounds are copied so that it
    // lines up with the input.
    fx::ImageRef mask = fx::makeImage(in->width, in->height, 1, in->bytesPerChannel);
    mask->bounds = in->bounds;
    imaging::makeGradientMask(*mask, GelEffect::grad.read(self, *info), rect);
    if (view == GelEffect::GradView) {
        imaging::expandGrey(*mask, *out, rect);
        return;
    }
    // The filtered output is mixed back toward the input where the mask is low, which confines the
    // gel to the gradient. ND darkening then uses the same mask.
    imaging::blendByMask(*in, *out, *mask, *out, rect);
    const double nd = GelEffect::grad.nd(self);
    if (nd > 0)
        imaging::ndDarken(*out, *mask, rect, nd);
}

// "Color" is enabled only when the chosen preset has no catalogue gel, as for "Custom".
void gelParameterChanged(fx::Effect& e, int index)
{
    auto& self = static_cast<GelEffect&>(e);
    if (index == GelEffect::Presets)
        self.params[GelEffect::Color].setEnabled(!self.catalogue.gelAt(self.valueAsInt(GelEffect::Presets)));
    GelEffect::grad.parameterChanged(self, index);
}

} // namespace orvo
