// "Vignette": the picture stays sharp inside a soft shape and is blurred and tinted outside it.
// The shape ("circle.png" or "square.png" from the "Vignettes" folder beside the plug-in) is
// softened by "Softness" (pixels of the shape picture), placed at "Position" and scaled by "Size"
// / 100 with a transform that has no controls of its own, and stretched over the whole image; the
// blur is in thousandths of the image height, the tint is "Color" at "Opacity".

#include "effects/EffectSupport.h"
#include "effects/blocks/BlurBlock.h"
#include "imaging/blur/MaskedBlur.h"
#include "imaging/blur/SeparableBlur.h"
#include "imaging/blur/VignetteShape.h"
#include "imaging/texture/KeptTexture.h"
#include "imaging/transform/Transform2D.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Shape", "Original"};
enum View : int32_t { OutputView = 0, ShapeView };
const char* const kTypes[] = {"Circular", "Rectangular"};
// The shape file of each type; a stored index outside the list takes the first.
const char* const kShapeFiles[] = {"circle.png", "square.png"};

struct Vignette : fx::Effect {
    enum : int {
        Input = 0, ViewParam, VignetteGroup, Type, BlurX, BlurY, BlurGang, Color, Opacity, VignetteEnd,
        ShapeGroup, SoftnessX, SoftnessY, SoftnessGang, Position, ScaleX, ScaleY, ScaleGang, ShapeEnd, Count
    };
    static constexpr blocks::BlurBlock kBlur{BlurX};
    static constexpr fx::Gang kSoftness{SoftnessGang, SoftnessX, {SoftnessY, -1}, true};
    static constexpr fx::Gang kScale{ScaleGang, ScaleX, {ScaleY, -1}, true};
    static constexpr fx::ParamRows<Count> kParameters = fx::join(
        fx::input("background", "Background"),
        fx::list("view", "View", kViews),
        fx::group("vignette", "Vignette"),
        fx::list("type", "Type", kTypes),
        blocks::BlurBlock::rows("Horizontal Blur", "Vertical Blur", "Gang Blur", 20, "blurGang"),
        fx::color("color", "Color", 0, 0, 0),
        fx::range("opacity", "Opacity", 0, 100, 100),
        fx::groupEnd(),
        fx::group("shape", "Shape"),
        fx::range("softnessX", "Softness X", 1, 1000, 50),
        fx::range("softnessY", "Softness Y", 1, 1000, 50).disabled(),
        fx::boolean("softnessGang", "Gang Softness", true).notify(),
        fx::point("position", "Position", 0, 0),
        fx::range("scaleX", "Size X", 0, 500, 180),
        fx::range("scaleY", "Size Y", 0, 500, 180).disabled(),
        fx::boolean("scaleGang", "Gang Size", true).notify(),
        fx::groupEnd());

    Vignette() : Effect(&VignetteOps) { fx::declareParameters(*this, own, kParameters); }

    // More records than the embedded table holds.
    fx::Parameter own[Count];

    int32_t type() const { return valueAsInt(Type) == 1 ? 1 : 0; }

    // The shape picture of the type in the render's channel width, read once per type and width; a
    // file that cannot be read (or no host to find it) gives none, a black shape.
    const fx::ImageRef& shapePicture(bool sixteenBit)
    {
        picture.update(kShapeFiles[type()], sixteenBit ? 2 : 1);
        return picture.texture();
    }

    imaging::SeparableBlur blur;
    imaging::Transform2D transform;
    bool transformChanged = true;
    imaging::KeptTexture picture{"QEV Orvo v5", "Vignettes"};
    imaging::VignetteShape shape;
};

bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, Vignette::ViewParam) &&
           (fx::selectedView(e, Vignette::ViewParam) != OutputView || Vignette::kBlur.any(e) ||
            e.valueAsDouble(Vignette::Opacity) != 0);
}

void parameterChanged(fx::Effect& e, int index)
{
    Vignette::kBlur.parameterChanged(e, index);
    Vignette::kSoftness.parameterChanged(e, index);
    Vignette::kScale.parameterChanged(e, index);
}

// The transform placed at "Position" and scaled by "Size" / 100 (Y following X while ganged).
void beginRender(fx::Effect& e, fx::RenderInfo*)
{
    auto& self = static_cast<Vignette&>(e);
    const fx::PointD position = self.pointValue(Vignette::Position);
    imaging::Transform2DSettings s;
    s.positionX = position.x;
    s.positionY = position.y;
    s.scaleX = static_cast<float>(self.valueAsDouble(Vignette::ScaleX) * 0.01);
    s.scaleY = static_cast<float>(Vignette::kScale.value(self, Vignette::ScaleY) * 0.01);
    if (self.transform.update(s))
        self.transformChanged = true;
}

void inputRect(fx::Effect& e, fx::RenderInfo* info, fx::Rect* rect)
{
    *rect = Vignette::kBlur.reach(e, *info, *rect);
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Vignette&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    fx::Rect rect;
    if (!startTile(self, info, &in, &out, &rect) || !isActive(self))
        return;

    const imaging::VignetteShapeSettings settings{
        .softnessX = static_cast<float>(self.valueAsDouble(Vignette::SoftnessX)),
        .softnessY = static_cast<float>(Vignette::kSoftness.value(self, Vignette::SoftnessY)),
        .passes = info->passes,
        .render = imaging::transformRender(*info)};
    const fx::Image* placed =
        self.shape.placed(self.shapePicture(in->sixteenBit()), settings, self.transform, self.transformChanged);
    self.transformChanged = false;
    fx::ImageRef matte = imaging::makeScratchImage(in->width, in->height, 1, in->bytesPerChannel);
    imaging::VignetteShape::fill(placed, *matte, rect, {in->bounds.left, in->bounds.top}, info->imageWidth,
                                 info->imageHeight);
    if (fx::selectedView(self, Vignette::ViewParam) == ShapeView) {
        imaging::expandGrey(*matte, *out, rect);
        return;
    }
    Vignette::kBlur.configure(self.blur, self, *info);
    self.blur.blurRect(*out, rect);
    const fx::ColorD c = self.colorValue(Vignette::Color);
    imaging::vignetteComposite(*in, *out, *matte,
                               {.red = c.r, .green = c.g, .blue = c.b,
                                .opacity = self.valueAsDouble(Vignette::Opacity) * 0.01},
                               rect);
}

} // namespace

const fx::EffectOps VignetteOps = fx::effectOps<Vignette>({
    .title = fx::text<"Orvo Vignette">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
    .parameterChanged = parameterChanged,
    .inputRect = inputRect,
});

} // namespace orvo
