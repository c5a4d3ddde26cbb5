// The exposure engine of "FStop" and "PrinterPoints" (see Exposure.h): the settings read from the
// table, the factor tables, the linear-light render and the range views.

#include "effects/color/Exposure.h"

#include "imaging/color/ColorPrimitives.h"
#include "imaging/color/LinearLight.h"

#include <cmath>

namespace orvo {

namespace {

using E = ExposureEffect;

// The gang of each group (master, shadows, midtones, highlights): red leads green and blue.
constexpr fx::Gang kGangs[4] = {
    {E::Gang, E::Red, {E::Green, E::Blue}},
    {E::SGang, E::SRed, {E::SGreen, E::SBlue}},
    {E::MGang, E::MRed, {E::MGreen, E::MBlue}},
    {E::HGang, E::HRed, {E::HGreen, E::HBlue}},
};
// The position of each range group; its range follows.
constexpr int kRangePositions[3] = {E::SPos, E::MPos, E::HPos};

constexpr int kLinearLevels = fx::Channel16::tableSize;

// trunc(v) limited to 0..32768.
inline int32_t linearLevel(float v)
{
    if (!(v > 0))
        return 0;
    return v >= 32768.0f ? 32768 : static_cast<int32_t>(v);
}

} // namespace

ExposureEffect::Settings ExposureEffect::settings() const
{
    Settings s;
    for (int g = 0; g < 4; ++g) {
        const fx::Gang& gang = kGangs[g];
        s.offsets[3 * g] = valueAsDouble(gang.leader) - scale.defaultValue;
        for (int c = 0; c < 2; ++c)
            s.offsets[3 * g + 1 + c] = gang.value(*this, gang.followers[c]) - scale.defaultValue;
    }
    for (int k = 0; k < 3; ++k) {
        s.ranges[2 * k] = tone::percent(*this, kRangePositions[k]);
        s.ranges[2 * k + 1] = tone::percent(*this, kRangePositions[k] + 1);
    }
    return s;
}

bool ExposureEffect::anyExposure() const
{
    for (double v : settings().offsets)
        if (v != 0)
            return true;
    return false;
}

// F_c[i] = 2^x_c with x_c = scale (wh high_c + ws shadow_c + wm mid_c + master_c), the weights of
// linear luminance level i taken as fractions of 32768.
void ExposureEffect::rebuild(const Settings& s)
{
    const uint16_t* w[3];
    for (int k = 0; k < 3; ++k)
        w[k] = weights[k].get<fx::Channel16>(s.ranges[2 * k], s.ranges[2 * k + 1]);
    const double stops = scale.stopsPerUnit;
    for (int c = 0; c < 3; ++c) {
        std::vector<float>& f = factors[c];
        f.resize(kLinearLevels);
        const double master = s.offsets[c], shadow = s.offsets[3 + c], mid = s.offsets[6 + c],
                     high = s.offsets[9 + c];
        for (int32_t i = 0; i < kLinearLevels; ++i) {
            const double ws = w[0][i] / 32768.0, wm = w[1][i] / 32768.0, wh = w[2][i] / 32768.0;
            const double x = stops * (wh * high + ws * shadow + wm * mid + master);
            f[i] = static_cast<float>(x < 0 ? 1.0 / std::exp2(-x) : std::exp2(x));
        }
    }
    built = s;
    builtValid = true;
}

namespace {

// The input decoded to 16-bit linear light (every channel), each colour channel multiplied by its
// factor at the linear luminance, and the result encoded back to the output's width (every channel
// again). This is the linear-light round trip through a work image, done pixel by pixel through the
// same process-wide tables.
template <class Traits>
void exposeLinear(const fx::Image& in, fx::Image& out, const fx::Rect& rect, const float* const f[3])
{
    using V = typename Traits::value_type;
    const auto codec = imaging::linearLightCodec<Traits>();
    const uint16_t* decode = codec.decode;
    const V* encode = codec.encode;
    const float *fr = f[0], *fg = f[1], *fb = f[2];
    tone::forEachRow<Traits>(in, out, rect, [&](const V* s, V* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i, s += 4, d += 4) {
            const int32_t r = decode[fx::storedLevel<Traits>(s[0])];
            const int32_t g = decode[fx::storedLevel<Traits>(s[1])];
            const int32_t b = decode[fx::storedLevel<Traits>(s[2])];
            const int32_t a = decode[fx::storedLevel<Traits>(s[3])];
            const int32_t y = imaging::luma16(r, g, b);
            d[0] = encode[linearLevel(static_cast<float>(r) * fr[y])];
            d[1] = encode[linearLevel(static_cast<float>(g) * fg[y])];
            d[2] = encode[linearLevel(static_cast<float>(b) * fb[y])];
            d[3] = encode[a];
        }
    });
}

} // namespace

namespace exposure {

bool isActive(const fx::Effect& e)
{
    const auto& self = static_cast<const ExposureEffect&>(e);
    return !fx::showsOriginal(self, E::View)
        && (fx::selectedView(self, E::View) != E::OutputView || self.anyExposure());
}

void parameterChanged(fx::Effect& e, int index)
{
    for (const fx::Gang& gang : kGangs)
        gang.parameterChanged(e, index);
}

void beginRender(fx::Effect& e, fx::RenderInfo*)
{
    auto& self = static_cast<ExposureEffect&>(e);
    const ExposureEffect::Settings now = self.settings();
    if (!self.builtValid || !(now == self.built))
        self.rebuild(now);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<ExposureEffect&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out))
        return;
    if (fx::showsOriginal(self, E::View) || in->bytesPerChannel != out->bytesPerChannel)
        return;
    if (!self.builtValid)
        self.rebuild(self.settings());
    const int32_t view = fx::selectedView(self, E::View);
    fx::withChannelTraits(out->sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        if (view == E::OutputView) {
            const float* const f[3] = {self.factors[0].data(), self.factors[1].data(), self.factors[2].data()};
            exposeLinear<Traits>(*in, *out, info->renderRect, f);
            return;
        }
        const int k = view - E::ShadowsView;
        const auto* w = self.weights[k].get<Traits>(self.built.ranges[2 * k], self.built.ranges[2 * k + 1]);
        tone::showWeights<Traits>(*in, *out, info->renderRect, w, imaging::luma<Traits>);
    });
}

} // namespace exposure

} // namespace orvo
