/*
 * Applies a defocus to a four-channel picture. The picture is converted to 16-bit linear light,
 * blurred over the clipped rect by the given SeparableBlur, and written back through lookup
 * tables: colour channels go through a bloom-gained table and alpha through the plain encode
 * table. A 16-bit picture is converted and blurred in its own buffer, while an 8-bit one goes
 * through a two-byte scratch image. The Defocus object keeps one bloom table per channel width and
 * rebuilds it only when the bloom changes or on first use.
 */
#include "imaging/blur/Defocus.h"

#include "framework/ChannelTraits.h"
#include "imaging/color/LinearLight.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/ImageOps.h"
#include "imaging/pixel/PixelAccess.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace imaging {

namespace {

// One entry for each linear level 0..32768 inclusive, which is why encodeRows clamps every index
// at 32768.
constexpr std::size_t kLinearEntries = 32769;

template <class Traits, class V>
void buildBloom(std::vector<V>& table, const V* encode, double bloom)
{
    // Example: bloom 0.5 gives gain 1.5, so an 8-bit encode entry of 200 becomes 300 before
    // truncToChannel brings it into the channel range.
    const double gain = 1.0 + bloom;
    table.resize(kLinearEntries);
    for (std::size_t v = 0; v < kLinearEntries; ++v)
        table[v] = truncToChannel<Traits>(gain * encode[v]);
}

// Linear rows back to the picture's levels: colour through the bloom table, alpha through encode.
template <class V>
void encodeRows(const fx::Image& linear, fx::Image& picture, const V* colour, const V* encode)
{
    const std::size_t count = static_cast<std::size_t>(picture.width) * 4;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint16_t* s = linear.rowAs<uint16_t>(y);
        V* d = picture.rowAs<V>(y);
        for (std::size_t i = 0; i < count; i += 4) {
            for (std::size_t c = 0; c < 3; ++c) {
                const uint32_t v = s[i + c];
                d[i + c] = colour[v > 32768 ? 32768 : v];
            }
            const uint32_t a = s[i + 3];
            d[i + 3] = encode[a > 32768 ? 32768 : a];
        }
    }
}

double finiteBloom(double bloom)
{
    // Infinities and NaN become 0. A NaN left in place would never compare equal to the stored
    // bloom, so the table would be rebuilt on every call.
    return std::isfinite(bloom) ? bloom : 0.0;
}

} // namespace

const uint8_t* Defocus::bloomTable8(double bloom)
{
    bloom = finiteBloom(bloom);
    // The empty check is needed because the stored bloom starts at 0, which would otherwise match
    // a first request for bloom 0 with no table built yet.
    if (table8_.empty() || bloom8_ != bloom) {
        buildBloom<fx::Channel8>(table8_, linearLightTables().encode8, bloom);
        bloom8_ = bloom;
    }
    return table8_.data();
}

const uint16_t* Defocus::bloomTable16(double bloom)
{
    bloom = finiteBloom(bloom);
    if (table16_.empty() || bloom16_ != bloom) {
        buildBloom<fx::Channel16>(table16_, linearLightTables().encode16, bloom);
        bloom16_ = bloom;
    }
    return table16_.data();
}

void Defocus::render(fx::Image& picture, const fx::Rect& rect, SeparableBlur& blur, double bloom)
{
    if (!detail::hasPixels(picture))
        return;
    if (picture.channels != 4)
        throw std::invalid_argument("Defocus needs a four-channel picture");
    const fx::Rect r = fx::clipToImage(rect, picture);
    const LinearLightTables& tables = linearLightTables();
    if (picture.sixteenBit()) {
        toLinear(picture, picture);
        blur.blurRect(picture, r);
        // Source and destination are the same image here; this works because each value is read
        // before its own slot is written.
        encodeRows<uint16_t>(picture, picture, bloomTable16(bloom), tables.encode16);
    } else {
        // Linear levels up to 32768 do not fit 8-bit channels, so the linear copy uses two bytes
        // per channel at the picture's full size.
        fx::ImageRef linear = makeScratchImage(picture.width, picture.height, 4, 2);
        toLinear(picture, *linear);
        blur.blurRect(*linear, r);
        encodeRows<uint8_t>(*linear, picture, bloomTable8(bloom), tables.encode8);
    }
}

} // namespace imaging
