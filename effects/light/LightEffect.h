#pragma once

// The light effect, shared by the collection's "Light" and the lighting module's effect: a matte
// keyed from the picture and/or a grey pattern placed over it decides where light falls; inside it a
// tinted copy of the picture is added or screened, optionally spread by a blur; outside it the
// picture darkens (the shadow). The two effects differ only in what LightConfig holds: the name of
// the matte view and group, some ranges and defaults, the pattern's flags, how sizes become pixels
// and the enabling rules. Each declares its own type over LightEffect with its entry table, its
// configuration and the rows built from it.
//
// Views: "Output", "Original", the shape alone ("Shape") and the matte in use ("Selection" or
// "Matte"); a stored index outside the list shows the input.

#include "effects/EffectSupport.h"
#include "effects/blocks/TransformBlock.h"
#include "framework/Numeric.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/light/Light.h"
#include "imaging/matte/Selection.h"
#include "imaging/pixel/ImageOps.h"
#include "imaging/texture/KeptTexture.h"
#include "imaging/transform/Transform2D.h"
#include "imaging/transform/WarpOntoQuad.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace orvo::light {

// How the blur amounts (light, matte, shape) and the input margin become pixels: thousandths of the
// image height through the render's unit conversions, or pixels of the full-size image multiplied by
// the render's scale.
enum class SizeUnits { HeightThousandths, Pixels };

struct LightConfig {
    const char* const* views;   // four items: "Output", "Original", "Shape", the matte view
    const char* matteLabel;     // the matte group's label
    double lightBlurMax;        // "Horizontal Blur" / "Vertical Blur" of the light: range and default
    double lightBlurDefault;
    double matteBlurMax;        // the matte's "Blur" range
    double shapeBlurMax;        // the shape's blur range
    uint32_t patternFlags;      // flags of the "Pattern" file
    const char* product;        // the product naming itself when it asks for the "Textures" folder
    SizeUnits units;
    // The collection's enabling rules: under a chosen pattern the shape's "Vertical Blur" and the
    // transform's "Scale.Y" still follow their gangs, and the shape's gang enables its "Vertical
    // Blur" only when a pattern is chosen. Without them each of 23..50 simply follows the pattern
    // and the shape's gang alone decides its "Vertical Blur".
    bool shapeRulesNeedPattern;
};

struct LightEffect : fx::Effect {
    enum : int {
        Input = 0,
        View,
        LightGroup,
        Blend,
        Brightness,
        Displacement,
        LightBlurX,
        LightBlurY,
        LightBlurGang,
        LightColor,
        LightEnd,
        ShadowGroup,
        Shadow,
        ShadowEnd,
        MatteGroup,
        ExtractOn,
        MattePosition,
        MatteRange,
        MatteBlur,
        MatteEnd,
        ShapeGroup,
        Pattern,
        ShapeInput,
        CompositeFunc,
        Opacity,
        ShapeBlurX,
        ShapeBlurY,
        ShapeBlurGang,
        Transform,
        ShapeEnd = Transform + blocks::TransformBlock::Count,
        Count,
    };
    enum : int32_t { OutputView = 0, OriginalView, ShapeView, MatteView, ViewCount };

    static constexpr blocks::TransformBlock kTransform{Transform};
    static constexpr fx::Gang kLightGang{LightBlurGang, LightBlurX, {LightBlurY, -1}, true};
    static constexpr fx::Gang kShapeGang{ShapeBlurGang, ShapeBlurX, {ShapeBlurY, -1}, true};

    // The 52 rows of a configuration. Every Range shows one decimal; the vertical blurs start
    // disabled while their gangs are on.
    static constexpr fx::ParamRows<Count> rows(const LightConfig& c)
    {
        using namespace fx::ParamFlag;
        return fx::join(
            fx::input("background", "Background"),
            fx::list("view", "View", c.views, ViewCount, OutputView),
            fx::group("light", "Light"),
            fx::list("lBlend", "Blend", imaging::kLightBlendLabels).notify(),
            fx::range("lBrightness", "Brightness", 0, 500, 100, 1),
            fx::range("lDisplacement", "Displacement", -100, 100, 0, 1),
            fx::range("lBlurX", "Horizontal Blur", 0, c.lightBlurMax, c.lightBlurDefault, 1).notify(),
            fx::range("lBlurY", "Vertical Blur", 0, c.lightBlurMax, c.lightBlurDefault, 1).disabled(),
            fx::boolean("lBlurGang", "Gang Blur", true).notify(),
            fx::color("lColor", "Color", 1, 1, 1),
            fx::groupEnd(),
            fx::group("shadow", "Shadow"),
            fx::range("sBrightness", "Brightness", 0, 100, 0, 1),
            fx::groupEnd(),
            fx::group("matte", c.matteLabel),
            fx::list("extractOn", "Extract On", imaging::kExtractOnLabels, imaging::kExtractOnCount, 0)
                .with(Chooser),
            fx::range("mattePosition", "Position", 0, 100, 100, 1).with(Percent),
            fx::range("matteRange", "Range", 0, 100, 80, 1).with(Percent),
            fx::range("matteBlur", "Blur", 0, c.matteBlurMax, 0, 1),
            fx::groupEnd(),
            fx::group("shape", "Shape"),
            fx::imageFile("pattern", "Pattern", "QEV Orvo", "textures").with(c.patternFlags),
            fx::input("shapeInput", "Input"),
            fx::list("compositeFunc", "Blend Mode", imaging::kShapeBlendLabels),
            fx::range("sOpacity", "Opacity", 0, 100, 100, 1).with(Percent),
            fx::range("sBlurX", "Horizontal Blur", 0, c.shapeBlurMax, 0, 1).notify(),
            fx::range("sBlurY", "Vertical Blur", 0, c.shapeBlurMax, 0, 1).disabled(),
            fx::boolean("sBlurGang", "Gang Blur", true).notify(),
            blocks::TransformBlock::rows(),
            fx::groupEnd());
    }

    const LightConfig& config;
    fx::Parameter own[Count];

    imaging::Selection selection;   // the light matte: keyed on "Extract On", blurred by the effect
    imaging::Transform2D transform; // the pattern's placement
    imaging::SeparableBlur blur;    // shape, matte and light blurs share its scratch line

    // The pattern as read from the "Textures" folder: kept while the file name and the channel width
    // stay the same; none when it cannot be had, and then a black image stands in.
    imaging::KeptTexture pattern;
    fx::ImageRef blackPattern;
    // The pattern transformed and blurred for the current render; made by the first tile.
    fx::ImageRef placed;
    // The light's per-level tables, rebuilt only when the setting they serve changes.
    imaging::LightTables lightTables;
    // The spread light (the picture weighted by the matte, blurred): one block for the tiles of a
    // render, let go after its last tile.
    imaging::ScratchImage spreadScratch;

    LightEffect(const fx::EffectOps* ops, const LightConfig& c, std::span<const fx::ParamRow> parameters)
        : Effect(ops), config(c), pattern(c.product, "Textures")
    {
        fx::declareParameters(*this, own, parameters);
        own[ShapeInput].input.given = 1;  // the second image input
    }

    // The view in use; a stored index outside the list shows the input.
    int32_t view() const
    {
        const int32_t v = valueAsInt(View);
        return v >= 0 && v < ViewCount ? v : OriginalView;
    }
    bool hasPattern() const
    {
        const char* name = imageFilePath(Pattern);
        return name && *name;
    }

    // Sizes in pixels of this render, horizontally and vertically.
    float pixelsX(const fx::RenderInfo& info, double size) const
    {
        return config.units == SizeUnits::Pixels ? static_cast<float>(size * info.scaleX)
                                                 : info.unitsToPixelsX(static_cast<float>(size));
    }
    float pixelsY(const fx::RenderInfo& info, double size) const
    {
        return config.units == SizeUnits::Pixels ? static_cast<float>(size * info.scaleY)
                                                 : info.unitsToPixelsY(static_cast<float>(size));
    }
};

// ---- Rules -------------------------------------------------------------------------------------

inline void beginRender(fx::Effect& e, fx::RenderInfo*)
{
    auto& self = static_cast<LightEffect&>(e);
    // The matte's blur is the effect's own (its size units depend on the configuration), so the
    // selection only keys.
    self.selection.update({
        .extractOn = self.valueAsInt(LightEffect::ExtractOn),
        .position = static_cast<float>(self.valueAsDouble(LightEffect::MattePosition) * 0.01),
        .range = static_cast<float>(self.valueAsDouble(LightEffect::MatteRange) * 0.02),
    });
    LightEffect::kTransform.updateFromParameters(self, self.transform);
    self.placed.reset();
}

inline void parameterChanged(fx::Effect& e, int index)
{
    auto& self = static_cast<LightEffect&>(e);
    const bool needPattern = self.config.shapeRulesNeedPattern;
    const bool pattern = self.hasPattern();
    auto enable = [&](int i, bool on) { self.parameterAt(i)->setEnabled(on); };
    auto gangOff = [&](int gang) { return self.valueAsBool(gang) == 0; };
    if (index >= LightEffect::Transform && index < LightEffect::ShapeEnd) {
        LightEffect::kTransform.parameterChanged(self, index);
    } else if (index == LightEffect::LightBlurGang || index == LightEffect::LightBlurX) {
        LightEffect::kLightGang.parameterChanged(self, index);
    } else if (index == LightEffect::ShapeBlurX) {
        LightEffect::kShapeGang.parameterChanged(self, index);  // the vertical blur follows while ganged
    } else if (index == LightEffect::Pattern) {
        enable(LightEffect::ShapeInput, false);
        for (int i = LightEffect::CompositeFunc; i < LightEffect::ShapeEnd; ++i)
            enable(i, pattern);
        // The gangs' followers stay disabled while their gang is on, whichever module's rules.
        enable(LightEffect::ShapeBlurY, pattern && gangOff(LightEffect::ShapeBlurGang));
        const int scaleY = LightEffect::kTransform.index(blocks::TransformBlock::ScaleY);
        enable(scaleY, pattern && gangOff(LightEffect::kTransform.index(blocks::TransformBlock::ScaleGang)));
    } else if (index == LightEffect::ShapeBlurGang) {
        LightEffect::kShapeGang.parameterChanged(self, index);
        enable(LightEffect::ShapeBlurY, gangOff(LightEffect::ShapeBlurGang) && (pattern || !needPattern));
    }
}

// How far the picture reaches past the band: the widest of the light's, the matte's and the shape's
// blurs as given; and never less than what the blurs truly reach, the matte's blur border plus the
// light's, since the light spreads a matte that is itself blurred.
inline void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    auto& self = static_cast<LightEffect&>(e);
    auto size = [](double v) { return v > 0 ? v : 0.0; };  // NaN and negative reach nothing
    const double matte = size(self.valueAsDouble(LightEffect::MatteBlur));
    const double lx = size(self.valueAsDouble(LightEffect::LightBlurX));
    const double ly = size(LightEffect::kLightGang.value(self, LightEffect::LightBlurY));
    const double sx = size(self.valueAsDouble(LightEffect::ShapeBlurX));
    const double sy = size(LightEffect::kShapeGang.value(self, LightEffect::ShapeBlurY));
    const double X = std::max({matte, lx, sx});
    const double Y = std::max({matte, ly, sy});
    // ceil of a pixel amount, limited as the blur's border is.
    auto ceilPixels = [](float v) -> int64_t {
        constexpr float limit = 1 << 28;
        return v > 0 ? static_cast<int64_t>(std::ceil(std::min(v, limit))) : 0;
    };
    const int32_t passes = info->passes;
    auto reach = [&](float matteAmount, float lightAmount) {
        return int64_t{imaging::blurBorder(matteAmount, passes)} + imaging::blurBorder(lightAmount, passes);
    };
    const int64_t dx = std::max(ceilPixels(self.pixelsX(*info, X)),
                                reach(self.pixelsX(*info, matte), self.pixelsX(*info, lx)));
    const int64_t dy = std::max(ceilPixels(self.pixelsY(*info, Y)),
                                reach(self.pixelsY(*info, matte), self.pixelsY(*info, ly)));
    *rect = fx::grow(*rect, dx, dy);
}

// ---- Render ------------------------------------------------------------------------------------

namespace detail {

inline void clear(fx::Image& image)
{
    if (image.sixteenBit())
        imaging::fillImage(image, fx::Color16{});
    else
        imaging::fillImage(image, fx::Color8{});
}

inline fx::ImageRef zeroImage(int32_t width, int32_t height, int32_t bytesPerChannel)
{
    fx::ImageRef image = imaging::makeScratchImage(width, height, 1, bytesPerChannel);
    clear(*image);
    return image;
}

// The pattern of the render's channel width, read from the "Textures" folder when its name or the
// channel width changed; a pattern that cannot be had (a name with a directory part, "." or "..", a
// file that cannot be read) is black, of the input's size.
inline const fx::Image& loadPattern(LightEffect& self, const fx::Image& input, bool sixteenBit)
{
    if (self.pattern.update(self.imageFilePath(LightEffect::Pattern), sixteenBit ? 2 : 1)) {
        self.blackPattern.reset();
        self.placed.reset();
    }
    if (const fx::ImageRef& texture = self.pattern.texture())
        return *texture;
    if (!self.blackPattern)
        self.blackPattern = zeroImage(input.width, input.height, sixteenBit ? 2 : 1);
    return *self.blackPattern;
}

// The pattern placed for this render: transformed unless the placement is the identity, and
// blurred by the shape blur divided by the image-to-pattern size ratio. Kept for the render's
// other tiles.
inline const fx::Image& placedPattern(LightEffect& self, const fx::Image& input, const fx::RenderInfo& info)
{
    const fx::Image& texture = loadPattern(self, input, info.sixteenBit != 0);
    if (self.placed && self.placed->sixteenBit() == texture.sixteenBit())
        return *self.placed;
    const double bx = self.valueAsDouble(LightEffect::ShapeBlurX);
    const double by = LightEffect::kShapeGang.value(self, LightEffect::ShapeBlurY);
    const bool blurred = bx > 0 || by > 0;
    const bool transformed = !self.transform.isIdentity2D();
    if (!transformed && !blurred)
        return texture;
    fx::ImageRef copy = imaging::makeScratchImage(texture.width, texture.height, 1, texture.bytesPerChannel);
    copy->copyPixels(texture);
    if (transformed)
        self.transform.transformImage(*copy, info);
    if (blurred && texture.width > 0 && texture.height > 0) {
        // The texture is stretched over the whole image, so a pixel of it spans W / Tw pixels.
        const float rx = static_cast<float>(info.imageWidth) / static_cast<float>(texture.width);
        const float ry = static_cast<float>(info.imageHeight) / static_cast<float>(texture.height);
        self.blur.setAmounts(self.pixelsX(info, bx) / rx, self.pixelsY(info, by) / ry);
        self.blur.setPasses(info.passes);
        self.blur.blurRect(*copy, {0, 0, copy->height, copy->width});
    }
    self.placed = copy;
    return *self.placed;
}

// The shape S: the placed pattern over the whole image, seen through the output buffer, whose
// pixel (0, 0) lies at the buffer's position in the image. Stretched, or displaced by the input's
// luminance.
inline fx::ImageRef placeShape(LightEffect& self, const fx::Image& input, const fx::Image& output,
                               const fx::RenderInfo& info)
{
    const fx::Image& texture = placedPattern(self, input, info);
    fx::ImageRef shape = imaging::makeScratchImage(output.width, output.height, 1, output.bytesPerChannel);
    const fx::Point origin{output.bounds.left, output.bounds.top};
    const double d = self.valueAsDouble(LightEffect::Displacement);
    if (d == 0) {
        const auto W = static_cast<float>(info.imageWidth), H = static_cast<float>(info.imageHeight);
        const imaging::Quad quad{{{0, 0}, {W, 0}, {W, H}, {0, H}}};
        imaging::warpOntoQuad(texture, *shape, {0, 0, shape->height, shape->width}, origin, quad, 1.0f, 1.0f);
    } else {
        imaging::displaceTexture(texture, input, *shape,
                                 {.percent = d, .imageWidth = info.imageWidth, .imageHeight = info.imageHeight,
                                  .origin = origin});
    }
    return shape;
}

} // namespace detail

inline void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<LightEffect&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out))
        return;
    const int32_t view = self.view();
    if (view == LightEffect::OriginalView)
        return;
    const fx::Rect r = fx::clipToSize(info->renderRect, std::min(in->width, out->width),
                                      std::min(in->height, out->height));
    const bool pattern = self.hasPattern();
    const int32_t mode = view == LightEffect::ShapeView ? 0 : self.valueAsInt(LightEffect::CompositeFunc);
    const bool shapeOnly = mode == static_cast<int32_t>(imaging::ShapeBlend::ShapeOnly);
    // The matte is keyed for the matte view, and for the output unless a pattern alone makes it.
    const bool keyed =
        view == LightEffect::MatteView || (view == LightEffect::OutputView && (!pattern || !shapeOnly));

    fx::ImageRef matte;
    if (keyed) {
        matte = self.selection.buildMatte(*in, r, *info);
        const double b = self.valueAsDouble(LightEffect::MatteBlur);
        if (b > 0) {
            self.blur.setAmounts(self.pixelsX(*info, b), self.pixelsY(*info, b));
            self.blur.setPasses(info->passes);
            self.blur.blurRect(*matte, r);
        }
    }
    if (pattern) {
        const fx::ImageRef shape = detail::placeShape(self, *in, *out, *info);
        if (!matte)
            matte = detail::zeroImage(in->width, in->height, in->bytesPerChannel);
        const auto opacity = static_cast<float>(self.valueAsDouble(LightEffect::Opacity) * 0.01);
        imaging::combineShape(*shape, *matte, r, mode, opacity);
    }
    if (view == LightEffect::ShapeView && !pattern) {
        detail::clear(*out);
        return;
    }
    if (view != LightEffect::OutputView) {
        imaging::expandGrey(*matte, *out, r);
        return;
    }

    // The light: the input weighted by the matte, or that weighted input spread by a blur (then
    // every pixel takes it at full weight).
    const double bx = self.valueAsDouble(LightEffect::LightBlurX);
    const double by = LightEffect::kLightGang.value(self, LightEffect::LightBlurY);
    fx::ImageRef spread;
    if (bx > 0 || by > 0) {
        spread = self.spreadScratch.get(in->width, in->height, 4, in->bytesPerChannel);
        fx::withChannelTraits(in->sixteenBit(), [&](auto traits) {
            using V = typename decltype(traits)::value_type;
            for (int32_t y = r.top; y < r.bottom; ++y)
                imaging::premultiplyByMask(in->rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left),
                                           matte->rowAs<V>(y) + r.left,
                                           spread->rowAs<V>(y) + 4 * static_cast<std::ptrdiff_t>(r.left),
                                           r.width());
        });
        self.blur.setAmounts(self.pixelsX(*info, bx), self.pixelsY(*info, by));
        self.blur.setPasses(info->passes);
        self.blur.blurRect(*spread, r);
    }
    imaging::applyLight(*in, spread ? *spread : *in, spread ? nullptr : matte.get(), *out, r,
                        {.blend = self.valueAsInt(LightEffect::Blend),
                         .brightness = static_cast<float>(self.valueAsDouble(LightEffect::Brightness) * 0.01),
                         .color = self.colorValue(LightEffect::LightColor),
                         .shadow = static_cast<float>(self.valueAsDouble(LightEffect::Shadow) * 0.01)},
                        self.lightTables);
    if (info->tileIndex + 1 >= info->tileCount)
        self.spreadScratch.release();
}

// The entry table of an effect type over LightEffect: the shared slots plus the identity given.
template <class T>
constexpr fx::EffectOps lightOps(fx::EffectOps identity)
{
    identity.beginRender = beginRender;
    identity.renderTile = renderTile;
    identity.parameterChanged = parameterChanged;
    identity.inputRect = inputRect;
    return fx::effectOps<T>(identity);
}

} // namespace orvo::light
