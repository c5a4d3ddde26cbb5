// "LensDistortion": barrel (Distortion > 0) and pincushion (< 0) warping around a centre point,
// with separate curvature along each axis and an anamorphic squeeze of the vertical terms. Every
// output pixel is the bilinear mix of the source around the point it maps to; a tiled render reads
// the source far from its band through the render's random source access.

#include "effects/EffectSupport.h"
#include "imaging/transform/LensDistortion.h"

namespace orvo {

namespace {

const char* const kViews[] = {"Output", "Original"};

struct LensDistortion : fx::Effect {
    enum : int { Input = 0, View, Amount, Squeeze, CurvatureX, CurvatureY, Center, Count };
    static constexpr fx::ParamRow kParameters[Count] = {
        fx::input("input", "Input"),
        fx::list("view", "View", kViews),
        fx::range("amount", "Distortion", -1, 10, 0, 2),
        fx::range("squeeze", "Anamorphic Squeeze", 0.1, 10, 1, 2),
        fx::range("asymetricX", "Curvature X", -5, 5, 0, 2),
        fx::range("asymetricY", "Curvature Y", -5, 5, 0, 2),
        fx::point("center", "Center", 0, 0),
    };

    LensDistortion() : Effect(&LensDistortionOps)
    {
        fx::declareParameters(*this, table, kParameters);
        // Tiles read source rows outside their band: the host restores the tile request after each.
        setFlagBits(fx::EffectFlag::RerequestTiles);
    }

    imaging::LensSettings settings(const fx::RenderInfo& info) const
    {
        const fx::PointD c = pointValue(Center);
        return {.amount = valueAsDouble(Amount),
                .squeeze = valueAsDouble(Squeeze),
                .curvatureX = valueAsDouble(CurvatureX),
                .curvatureY = valueAsDouble(CurvatureY),
                .centerX = c.x,
                .centerY = c.y,
                .pixelAspect = info.pixelAspect,
                .fieldDoubled = info.fieldMode == 0,
                .imageWidth = info.imageWidth,
                .imageHeight = info.imageHeight};
    }

    // The source rows a tiled render has read so far; forgotten when a render begins and after its
    // last tile.
    imaging::RenderSourceRows sourceRows;
};

bool isActive(const fx::Effect& e)
{
    return !fx::showsOriginal(e, LensDistortion::View) &&
           (e.valueAsDouble(LensDistortion::Amount) != 0 || e.valueAsDouble(LensDistortion::CurvatureX) != 0 ||
            e.valueAsDouble(LensDistortion::CurvatureY) != 0);
}

void beginRender(fx::Effect& e, fx::RenderInfo*)
{
    static_cast<LensDistortion&>(e).sourceRows.reset();
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<LensDistortion&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || !isActive(self) || in->bytesPerChannel != out->bytesPerChannel)
        return;
    const imaging::LensMap map(self.settings(*info));
    if (info->tileCount <= 1) {
        imaging::WholeSourceRows source(*in);
        imaging::lensDistort(map, source, *out, info->renderRect);
        return;
    }
    self.sourceRows.attach(info, {info->tileRect.left, info->tileRect.top});
    imaging::lensDistort(map, self.sourceRows, *out, info->renderRect);
    if (info->tileIndex >= info->tileCount - 1)
        self.sourceRows.reset();
}

} // namespace

const fx::EffectOps LensDistortionOps = fx::effectOps<LensDistortion>({
    .title = fx::text<"Orvo Lens Distortion">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
});

} // namespace orvo
