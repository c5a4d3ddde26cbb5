#pragma once

// The colour-temperature conversion filter: the three transmission factors that turn light of one
// colour temperature into light of another, from the spectrum of a black body weighed by the
// colour-matching functions of the three primaries. The filter itself is applied as a gel
// (imaging/gels/GelFilter.h, GelRounding::DoubleProduct).

#include <array>
#include <cstdint>

namespace imaging {

// The RGB colour-matching functions r̄, ḡ, b̄ sampled every kCmfStepNm nanometres from kCmfFirstNm.
inline constexpr int32_t kCmfFirstNm = 390;
inline constexpr int32_t kCmfStepNm = 5;
inline constexpr int32_t kCmfSamples = 69;  // 390..730 nm
struct ColorMatch {
    double r, g, b;
};
extern const std::array<ColorMatch, kCmfSamples> kColorMatchingFunctions;

// The spectral weight of a black body at temperature kelvin at the wavelength nm:
// 1 / ((exp(14.3877 / (λmm × T)) - 1) × λµm³) with λmm = nm × 1e-6 and λµm = λmm × 1000 (the third
// power of the wavelength, as the filter is defined), double precision.
double blackBodyWeight(double nm, double kelvin);

// Per channel, Σ P_destination(λ) cmf(λ) / Σ P_source(λ) cmf(λ) over the samples in wavelength order,
// double precision.
std::array<double, 3> temperatureRatios(double destinationKelvin, double sourceKelvin);

// The filter's factors: negative ratios count as 0; with m the largest ratio, each channel is
// quantised as w = trunc(ratio / m × 65535 + 0.5), w2 = trunc(w / 256 - 0.5), factor = w2 / 255, so
// the strongest channel gets exactly 1 and equal temperatures give (1, 1, 1). Temperatures with no
// usable ratio (a ratio that is not a finite number, or none above 0; only stored values outside the
// controls' 1300..14000 give them) leave the picture as it is: (1, 1, 1).
std::array<double, 3> temperatureFilter(double destinationKelvin, double sourceKelvin);

} // namespace imaging
