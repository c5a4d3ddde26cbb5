#pragma once

// The gold and silver reflectors: a bounce card that adds a coloured copy of the picture to itself
// where a luminance matte (the shadows by default) says so. The two differ only in their name, title
// and default colour: each is a Reflector declared with its colour's rows, and its entry table is
// reflectorOps with its title.

#include "effects/EffectSupport.h"
#include "framework/ChannelTraits.h"
#include "imaging/matte/Selection.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/ImageOps.h"

#include <algorithm>
#include <cstdint>

namespace orvo {

struct Reflector : fx::Effect {
    enum : int { Input = 0, View, Brightness, Color, Position, Range, Count };
    enum : int32_t { SelectionView = 1 };  // "Output" is 0, "Original" the last
    static constexpr const char* const kViews[] = {"Output", "Selection", "Original"};

    // The table with the reflector's default colour.
    static constexpr fx::ParamRows<Count> rows(double r, double g, double b)
    {
        return {
            fx::input("background", "Background"),
            fx::list("view", "View", kViews),
            fx::range("brightness", "Brightness", 0, 500, 50),
            fx::color("color", "Color", r, g, b),
            fx::range("position", "Position", 0, 100, 0),
            fx::range("range", "Range", 0, 100, 80),
        };
    }

    // Luminance, no clip, no shrink/grow, no blur, no invert; position and range set per render.
    imaging::Selection selection;

    Reflector(const fx::EffectOps* ops, std::span<const fx::ParamRow> parameters) : Effect(ops)
    {
        fx::declareParameters(*this, table, parameters);
    }
};

inline bool reflectorIsActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, Reflector::View) && e.valueAsDouble(Reflector::Brightness) > 0;
}

inline void reflectorBeginRender(fx::Effect& e, fx::RenderInfo*)
{
    auto& self = static_cast<Reflector&>(e);
    self.selection.setPosition(static_cast<float>(self.valueAsDouble(Reflector::Position) * 0.01));
    self.selection.setRange(static_cast<float>(self.valueAsDouble(Reflector::Range) * 0.02));
}

// out_c = min(full, in_c + trunc(mul(in_c, m) × k_c)) where the matte m is not 0; alpha and pixels
// outside the matte keep their copied values.
template <class Traits>
void reflect(fx::Image& out, const fx::Image& matte, const fx::Rect& r, const float (&k)[3])
{
    using V = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        V* p = out.rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left);
        const V* m = matte.rowAs<V>(y) + r.left;
        for (int32_t x = 0; x < r.width(); ++x, p += 4) {
            const int32_t t = m[x];
            if (t == 0)
                continue;
            for (int c = 0; c < 3; ++c) {
                const int32_t v = fx::storedLevel<Traits>(p[c]);
                const float lift = static_cast<float>(imaging::mul<Traits>(v, t)) * k[c];
                p[c] = static_cast<V>(lift >= full ? full : std::min(full, v + static_cast<int32_t>(lift)));
            }
        }
    }
}

inline void reflectorRenderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Reflector&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, Reflector::View))
        return;
    const fx::Rect r = fx::clipToSize(info->renderRect, std::min(in->width, out->width),
                                      std::min(in->height, out->height));
    const fx::ImageRef matte = self.selection.buildMatte(*in, r, *info);
    if (fx::selectedView(self, Reflector::View) == Reflector::SelectionView) {
        imaging::expandGrey(*matte, *out, r);
        return;
    }
    const double amount = self.valueAsDouble(Reflector::Brightness) * 0.01;
    const fx::ColorD color = self.colorValue(Reflector::Color);
    // Three single-precision factors; a negative (or NaN) stored colour adds nothing. A factor
    // above 65536 lifts every non-zero product to full scale anyway, so it is held there: an
    // infinite one would make 0 × k a NaN for black pixels.
    auto factor = [amount](double c) {
        const auto f = static_cast<float>(amount * c);
        return f > 0 ? std::min(f, 65536.0f) : 0.0f;
    };
    const float k[3] = {factor(color.r), factor(color.g), factor(color.b)};
    fx::withChannelTraits(out->sixteenBit(), [&](auto traits) {
        reflect<decltype(traits)>(*out, *matte, r, k);
    });
}

// A reflector type's entry table, with its title.
template <class T>
constexpr fx::EffectOps reflectorOps(const char* (*title)(fx::Effect*))
{
    return fx::effectOps<T>({
        .title = title,
        .isActive = reflectorIsActive,
        .beginRender = reflectorBeginRender,
        .renderTile = reflectorRenderTile,
    });
}

} // namespace orvo
