#pragma once

#include "framework/ChannelTraits.h"

#include <array>
#include <cstdint>
#include <vector>

namespace imaging {

struct CurvePoint {
    double x = 0, y = 0;
};

// A curve through control points given in ascending x: linear between two nodes, a natural cubic
// spline (second derivative 0 at both ends) through more. Outside the nodes the end values hold.
// setPoints turns on clamping of the result to 0..1.
class SplineCurve {
public:
    void setPoints(const CurvePoint* points, int count);
    double value(double x) const;
    // Exactly the two nodes (0,0) and (1,1).
    bool isIdentity() const;
    int nodeCount() const { return static_cast<int>(nodes_.size()); }

private:
    struct Node {
        double x, y, d2;  // d2: second derivative at the node
    };
    void solve() const;

    mutable std::vector<Node> nodes_;
    bool spline_ = false;
    bool clamp_ = false;
    mutable bool needsSolve_ = false;
};

// 256 entries trunc(value(i / 255) * 255) and 32769 entries trunc(value(i / 32768) * 32768),
// clamped to the channel range; an identity curve gives the identity table.
void buildCurveTable8(uint8_t* table, const SplineCurve& curve);
void buildCurveTable16(uint16_t* table, const SplineCurve& curve);

template <class Traits>
void buildCurveTable(typename Traits::value_type* table, const SplineCurve& curve)
{
    if constexpr (Traits::sixteenBit)
        buildCurveTable16(table, curve);
    else
        buildCurveTable8(table, curve);
}

// The five points of a tonal range's weight curve, centred on `position` and reaching `range` either
// side: (p - r, 0), (p - r/2, 0.2), (p, 1), (p + r/2, 0.2), (p + r, 0). The x positions are computed
// in single precision and the flanks' 0.2 is the single-precision constant widened to double. The
// colour corrector's range weights and the matte's channel key both take their curve from here, so
// the same position and range give the same weights in either.
std::array<CurvePoint, 5> rangeCurvePoints(float position, float range);

// The curve through rangeCurvePoints; tabulated as above it holds 0..255 or 0..32768, and 0 outside
// [p - r, p + r] (all of it for a range of 0, whose points coincide).
void setRangeCurve(SplineCurve& curve, float position, float range);

template <class Traits>
void buildRangeWeightTable(typename Traits::value_type* table, float position, float range)
{
    SplineCurve curve;
    setRangeCurve(curve, position, range);
    buildCurveTable<Traits>(table, curve);
}

} // namespace imaging
