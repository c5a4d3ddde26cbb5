// The lighting module's effect: the collection's light (effects/light/LightEffect.h) with its own
// identity, the matte view and group called "Matte", shorter blur ranges, and sizes in pixels of the
// full-size image multiplied by the render's scale. Under the pattern rule each shape control simply
// follows the pattern; the shape's gang alone enables its "Vertical Blur".

#include "lighting/LightingEffect.h"

#include "effects/light/LightEffect.h"

namespace orvo::lighting {

namespace {

const char* const kViews[] = {"Output", "Original", "Shape", "Matte"};

constexpr light::LightConfig kConfig{
    .views = kViews,
    .matteLabel = "Matte",
    .lightBlurMax = 500,
    .lightBlurDefault = 10,
    .matteBlurMax = 200,
    .shapeBlurMax = 200,
    .patternFlags = fx::ParamFlag::NotifyOnChange,
    .product = "QEV Orvo",
    .units = light::SizeUnits::Pixels,
    .shapeRulesNeedPattern = false,
};

struct Lighting : light::LightEffect {
    static constexpr auto kParameters = rows(kConfig);
    Lighting() : LightEffect(&LightingOps, kConfig, kParameters) {}
};

// The effect's own constant block: the bytes of its scripting scope
// 95218E11-D2AE-4039-A269-B5E34C887F27.
constexpr uint8_t kReserved[16] = {0x95, 0x21, 0x8E, 0x11, 0xD2, 0xAE, 0x40, 0x39,
                                   0xA2, 0x69, 0xB5, 0xE3, 0x4C, 0x88, 0x7F, 0x27};

const uint8_t* reservedBlock(fx::Effect*)
{
    return kReserved;
}

void version(fx::Effect*, int* major, int* minor, int* patch)
{
    *major = 2;
    *minor = 0;
    *patch = 0;
}

} // namespace

const fx::EffectOps LightingOps = light::lightOps<Lighting>({
    .title = fx::text<"QEV Beamwork 2">,
    .vendorName = fx::text<"Tessmark">,
    .productTitle = fx::text<"QEV Beamwork">,
    .productKey = fx::text<"Beamwork PS">,
    .description = fx::text<"Add light and shadow into a scene.">,
    .reservedBlock = reservedBlock,
    .version = version,
});

} // namespace orvo::lighting
