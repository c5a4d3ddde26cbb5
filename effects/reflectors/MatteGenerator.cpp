// "MatteGenerator" ("Orvo Selection"): the complete selection group; the matte itself is the output,
// as a grey picture, for use as a mask in the host.

#include "effects/EffectSupport.h"
#include "effects/blocks/MatteBlock.h"
#include "imaging/matte/Selection.h"
#include "imaging/pixel/ImageOps.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Selection", "Original"};

struct MatteGenerator : fx::Effect {
    enum : int { Input = 0, View, Matte, Count = Matte + blocks::MatteBlock::Count };
    // The group's defaults: a highlight matte, full at white and reaching into the shadows.
    static constexpr imaging::SelectionSettings kDefaults{.position = 1.0f, .range = 1.6f};
    static constexpr blocks::MatteBlock kMatte{Matte};
    static constexpr auto kParameters = fx::join(fx::input("matte", "Selection"),
                                                 fx::list("view", "View", kViews).with(fx::ParamFlag::Chooser),
                                                 blocks::MatteBlock::rows(kDefaults));
    static_assert(kParameters.size() == Count);

    imaging::Selection selection;

    MatteGenerator() : Effect(&MatteGeneratorOps)
    {
        fx::declareParameters(*this, table, kParameters);
        selection.update(kDefaults);
    }
};

void parameterChanged(fx::Effect& e, int index)
{
    MatteGenerator::kMatte.parameterChanged(e, index);
}

// The matte at a pixel depends on its neighbours through the shrink/grow and the blur: the input
// reaches that far past the band on every side, so bands join without seams.
void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = MatteGenerator::kMatte.reach(e, *info, *rect);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<MatteGenerator&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, MatteGenerator::View))
        return;
    self.selection.update(MatteGenerator::kMatte.read(self));
    const fx::ImageRef matte = self.selection.buildMatte(*in, info->renderRect, *info);
    // "Output" and "Selection" both show the matte as grey.
    imaging::expandGrey(*matte, *out, info->renderRect);
}

} // namespace

const fx::EffectOps MatteGeneratorOps = fx::effectOps<MatteGenerator>({
    .title = fx::text<"Orvo Selection">,
    .description = fx::text<"Extract a matte">,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
