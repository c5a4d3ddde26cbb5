// "ColorCorrect": the full three-range colour corrector as a filter. Parameters: the input, the
// view, then the corrector's 42-row block. The range views show each range's weight as grey.

#include "effects/EffectSupport.h"
#include "effects/blocks/ColorCorrectorBlock.h"
#include "framework/ChannelTraits.h"
#include "imaging/color/ColorCorrector.h"

#include <cstring>

namespace orvo {

namespace {

// Runs a three-range colour corrector over each tile, shows one range's weight as grey, or copies
// the input. beginRender loads the corrector block into the corrector for the render's channel
// width and caches the selected view. renderTile checks both images and then calls renderRows for
// the 8- or 16-bit channel type. renderRows clips the render rect and handles it row by row
// according to the cached view. isActive reports inactive for the Original view, and for Output
// while the corrector does nothing.
const char* const kViews[] = {"Output", "Shadows", "Midtones", "Highlights", "Original"};
// The range views are consecutive, so view - ShadowsView gives range 0, 1 or 2; for example
// MidtonesView gives 2 - 1 = 1.
enum View : int32_t { Output = 0, ShadowsView = 1, MidtonesView = 2, HighlightsView = 3, Original = 4 };

struct ColorCorrect : fx::Effect {
    enum : int { Input = 0, ViewParam, Block, Count = Block + blocks::ColorCorrectorBlock::FullCount };
    static constexpr auto kParameters = fx::join(
        fx::input("input", "Input"),
        fx::list("view", "View", kViews),
        blocks::ColorCorrectorBlock::rows());
    static constexpr blocks::ColorCorrectorBlock kCorrector{Block};

    fx::Parameter own[Count];
    imaging::ColorCorrector corrector;
    // Set by beginRender, so every tile of a render uses the same view; renderRows reads this
    // field, not the parameter.
    int32_t view = Output;

    ColorCorrect() : Effect(&ColorCorrectOps) { fx::declareParameters(*this, own, kParameters); }
};
// Keeps the joined rows in step with Count, which sizes own.
static_assert(ColorCorrect::kParameters.size() == ColorCorrect::Count);

bool isActive(const fx::Effect& e)
{
    const auto& self = static_cast<const ColorCorrect&>(e);
    const int32_t view = fx::selectedView(self, ColorCorrect::ViewParam);
    // Range views are active even when the corrector would change nothing.
    return view != Original && (self.corrector.active() || view != Output);
}

void beginRender(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<ColorCorrect&>(e);
    self.corrector.update(ColorCorrect::kCorrector.read(self), info->sixteenBit != 0);
    self.view = fx::selectedView(self, ColorCorrect::ViewParam);
}

template <class Traits>
void renderRows(ColorCorrect& self, const fx::Image& in, fx::Image& out, const fx::Rect& rect)
{
    using V = typename Traits::value_type;
    // The input buffer covers the output buffer (same size without a border).
    const fx::Rect r = fx::clipToSize(fx::clipToSize(rect, in.width, in.height), out.width, out.height);
    // A rect lying outside either buffer clips to empty, and nothing is written.
    if (r.empty())
        return;
    const int32_t n = r.width();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* src = in.rowAs<V>(y) + 4 * r.left;
        V* dst = out.rowAs<V>(y) + 4 * r.left;
        switch (self.view) {
        case Output:
            self.corrector.applyRow(src, dst, n);
            break;
        case ShadowsView:
        case MidtonesView:
        case HighlightsView:
            self.corrector.maskRow(src, dst, n, self.view - ShadowsView);
            break;
        // Covers Original and any unlisted view with a plain copy of four channels per pixel;
        // memmove also tolerates in and out sharing memory.
        default:
            std::memmove(dst, src, static_cast<std::size_t>(n) * 4 * sizeof(V));
            break;
        }
    }
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<ColorCorrect&>(e);
    const fx::Image* in = self.params[ColorCorrect::Input].input.image;
    fx::Image* out = info->output;
    // renderRows assumes four interleaved channels of the same width in both images.
    if (!in || !out || in->channels != 4 || out->channels != 4 || in->bytesPerChannel != out->bytesPerChannel)
        return;
    fx::withChannelTraits(out->sixteenBit(), [&](auto traits) {
        renderRows<decltype(traits)>(self, *in, *out, info->renderRect);
    });
}

} // namespace

const fx::EffectOps ColorCorrectOps = fx::effectOps<ColorCorrect>({
    .title = fx::text<"Orvo Color Correct">,
    .description = fx::text<"Color correction">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
});

} // namespace orvo
