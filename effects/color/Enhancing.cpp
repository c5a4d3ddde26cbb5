// "Enhancing": raises the saturation of the colours a hue matte selects. Every pixel whose matte is
// non-zero gets the whole boost, s = min(1, (1 + Enhancing / 100) s) (hueSaturationShift): the matte
// gates, it does not weight. "Selection" shows the matte as grey.

#include "effects/EffectSupport.h"
#include "effects/blocks/ShortMatteBlock.h"
#include "imaging/color/ColorOps.h"
#include "imaging/matte/ExtractKey.h"
#include "imaging/matte/Selection.h"

#include <cstddef>
#include <cstring>

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Selection", "Original"};
enum View : int32_t { Output = 0, SelectionView = 1 };

constexpr auto kKey = static_cast<int32_t>(imaging::ExtractOn::Hue);

struct Enhancing : fx::Effect {
    enum : int { Input = 0, ViewParam, Amount, Matte, Count = Matte + blocks::ShortMatteBlock::Count };
    static constexpr blocks::ShortMatteBlock kMatte{Matte};
    static constexpr auto kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::range("enhancing", "Enhancing", 0, 100, 50),
        blocks::ShortMatteBlock::rows(0, 30));
    static_assert(kParameters.size() == Count);

    imaging::Selection selection;

    Enhancing() : Effect(&EnhancingOps) { fx::declareParameters(*this, table, kParameters); }
};

bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, Enhancing::ViewParam);
}

void beginRender(fx::Effect& e, fx::RenderInfo*)
{
    auto& self = static_cast<Enhancing&>(e);
    self.selection.update(Enhancing::kMatte.read(self, kKey));
}

// The matte at a pixel depends on its neighbours through the blur.
void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = Enhancing::kMatte.reach(e, *info, *rect);
}

// Where the matte is 0, out takes back the pixel of in.
template <class Traits>
void keepOutsideMatte(const fx::Image& in, const fx::Image& matte, fx::Image& out, const fx::Rect& r)
{
    using V = typename Traits::value_type;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const V* m = matte.rowAs<V>(y);
        const V* src = in.rowAs<V>(y);
        V* dst = out.rowAs<V>(y);
        for (int32_t x = r.left; x < r.right; ++x)
            if (m[x] == 0)
                std::memcpy(dst + 4 * static_cast<std::ptrdiff_t>(x), src + 4 * static_cast<std::ptrdiff_t>(x),
                            4 * sizeof(V));
    }
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Enhancing&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!startTile(self, info, &in, &out, &rect) || fx::showsOriginal(self, Enhancing::ViewParam))
        return;
    const fx::ImageRef matte = self.selection.buildMatte(*in, rect, *info);
    if (fx::selectedView(self, Enhancing::ViewParam) == SelectionView) {
        imaging::expandGrey(*matte, *out, rect);
        return;
    }
    // A percent: divided by 100 in single precision, then taken as a double by the shift.
    const double amount = static_cast<float>(self.valueAsDouble(Enhancing::Amount)) / 100.0f;
    if (amount == 0)
        return;
    imaging::hueSaturationShift(*out, rect, 0, amount);
    fx::withChannelTraits(in->sixteenBit(), [&](auto traits) {
        keepOutsideMatte<decltype(traits)>(*in, *matte, *out, rect);
    });
}

} // namespace

const fx::EffectOps EnhancingOps = fx::effectOps<Enhancing>({
    .title = fx::text<"Orvo Enhancing">,
    .description = fx::text<"Selectively adjust color.">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
    .inputRect = inputRect,
});

} // namespace orvo
