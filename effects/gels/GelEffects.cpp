// The twelve gel effects, one row each: title, description, label of the gel group, catalogue and, where
// it differs from 50, the default of "Preserve Highlights". They share one implementation
// (effects/gels/GelEffect.h) and differ only in these rows, so they are defined side by side here
// rather than in a file per registration name.

#include "effects/gels/GelEffect.h"

namespace orvo {

namespace {

using namespace imaging;

constexpr GelConfig kColorCompensating{"Orvo Color Compensating", "Color Compensating Gels", "Filters",
                                       kColorCompensatingGels};
constexpr GelConfig kColorConversion{"Orvo Color Conversion", "Color Conversion Gels", "Filters", kColorConversionGels};
constexpr GelConfig kLightBalancing{"Orvo Light Balancing", "Light Balancing Gels", "Filters", kLightBalancingGels};
constexpr GelConfig kPhotoFilters{"Orvo Photographic Filters", "Photo Filter Gels", "Filters", kPhotographicGels};
constexpr GelConfig kGamCineFilters{"Orvo GamColor CineFilters", "GamColor CineFilters", "Gels", kGamCineFiltersGels};
constexpr GelConfig kGamColor{"Orvo GamColor", "Gam Color", "Gels", kGamColorGels};
constexpr GelConfig kGamNakedCosmetics{"Orvo GamColor Naked Cosmetics", "GamColor Naked Cosmetics", "Gels",
                                       kGamNakedCosmeticsGels, 25};
constexpr GelConfig kLGels{"Orvo Gels", "Gels", "Gels", kLSeriesGels};
constexpr GelConfig kRoscoCalcolor{"Orvo Rosco Calcolor", "Rosco Calcolor", "Gels", kRoscoCalcolorGels};
constexpr GelConfig kRoscoCinegel{"Orvo Rosco Cinegel", "Rosco Cinegel", "Gels", kRoscoCinegelGels};
constexpr GelConfig kRoscoCinelux{"Orvo Rosco Cinelux", "Rosco Cinelux", "Gels", kRoscoCineluxGels};
// The title is the menu name without its dots, as for every effect; the catalogue is the "Selection".
constexpr GelConfig kRoscoCalvane{"Orvo Rosco Calvane", "Rosco Calvane", "Gels", kRoscoCalvaneGels};

} // namespace

const fx::EffectOps ColorCompensatingOps = gelEffectOps<ColorCompensatingOps, kColorCompensating>();
const fx::EffectOps ColorConversionOps = gelEffectOps<ColorConversionOps, kColorConversion>();
const fx::EffectOps LightBalancingOps = gelEffectOps<LightBalancingOps, kLightBalancing>();
const fx::EffectOps PhotoFiltersOps = gelEffectOps<PhotoFiltersOps, kPhotoFilters>();
const fx::EffectOps GamCineFiltersOps = gelEffectOps<GamCineFiltersOps, kGamCineFilters>();
const fx::EffectOps GamColorOps = gelEffectOps<GamColorOps, kGamColor>();
const fx::EffectOps GamNakedCosmeticsOps = gelEffectOps<GamNakedCosmeticsOps, kGamNakedCosmetics>();
const fx::EffectOps LGelsOps = gelEffectOps<LGelsOps, kLGels>();
const fx::EffectOps RoscoCalcolorOps = gelEffectOps<RoscoCalcolorOps, kRoscoCalcolor>();
const fx::EffectOps RoscoCinegelOps = gelEffectOps<RoscoCinegelOps, kRoscoCinegel>();
const fx::EffectOps RoscoCineluxOps = gelEffectOps<RoscoCineluxOps, kRoscoCinelux>();
const fx::EffectOps RoscoCalvaneOps = gelEffectOps<RoscoCalvaneOps, kRoscoCalvane>();

} // namespace orvo
