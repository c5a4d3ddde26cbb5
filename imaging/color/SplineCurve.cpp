/*
 * Evaluates a curve through control points and tabulates it into 8- and 16-bit lookup tables.
 * setPoints stores the nodes and marks a curve of three or more nodes for a spline. The first
 * value call that lands between two nodes then runs solve, which fills each node's second
 * derivative, and value interpolates with them. The range helpers build five-point curves that go
 * to the same tables.
 */
#include "imaging/color/SplineCurve.h"

namespace imaging {

void SplineCurve::setPoints(const CurvePoint* points, int count)
{
    nodes_.clear();
    for (int i = 0; i < count; ++i)
        nodes_.push_back({points[i].x, points[i].y, 0.0});
    spline_ = count > 2;
    clamp_ = true;
    needsSolve_ = spline_;
}

// Natural cubic spline: the tridiagonal system for the second derivatives, both ends 0.
void SplineCurve::solve() const
{
    // Cleared first, so a curve that solve leaves by the early return is not tried again. Its
    // second derivatives stay 0, which reduces the formula in value to straight-line
    // interpolation.
    needsSolve_ = false;
    const std::size_t n = nodes_.size();
    for (Node& node : nodes_)
        node.d2 = 0;
    // Coinciding or descending nodes have no spline through them: those curves stay piecewise linear.
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (!(nodes_[i + 1].x > nodes_[i].x))
            return;
    std::vector<double> u(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Node& a = nodes_[i - 1];
        const Node& b = nodes_[i];
        const Node& c = nodes_[i + 1];
        // Forward sweep: d2 holds each row's elimination multiplier and u the reduced right side
        // until back-substitution. solve runs only with three or more nodes, since only setPoints
        // sets spline_.
        const double sig = (b.x - a.x) / (c.x - a.x);
        const double p = sig * a.d2 + 2;
        nodes_[i].d2 = (sig - 1) / p;
        const double slopes = (c.y - b.y) / (c.x - b.x) - (b.y - a.y) / (b.x - a.x);
        u[i] = (6 * slopes / (c.x - a.x) - sig * u[i - 1]) / p;
    }
    nodes_[n - 1].d2 = 0;
    // Counts k down from n - 2 to 0 without unsigned wrap. d2[0] ends at 0 because its multiplier
    // and u[0] are both 0.
    for (std::size_t k = n - 1; k-- > 0;)
        nodes_[k].d2 = nodes_[k].d2 * nodes_[k + 1].d2 + u[k];
}

double SplineCurve::value(double x) const
{
    double y;
    if (nodes_.empty()) {
        y = x;
    } else if (x <= nodes_.front().x) {
        y = nodes_.front().y;
    } else if (x >= nodes_.back().x) {
        y = nodes_.back().y;
    } else {
        // The interval [x_i, x_i+1) holding x. Nodes out of order or coinciding never divide by a
        // zero width: such intervals are skipped, and no bracket at all yields the last value.
        std::size_t i = 0;
        const std::size_t n = nodes_.size();
        while (i + 1 < n && !(x >= nodes_[i].x && x < nodes_[i + 1].x))
            ++i;
        if (i + 1 >= n) {
            y = nodes_.back().y;
        } else {
            const Node& a = nodes_[i];
            const Node& b = nodes_[i + 1];
            const double h = b.x - a.x;
            const double t = x - a.x;
            if (!spline_) {
                y = a.y + t * (b.y - a.y) / h;
            } else {
                if (needsSolve_)
                    solve();
                // Example: the nodes (0,0), (0.5,1), (1,0) solve to d2 = 0, -12, 0, and x = 0.25
                // gives 0.25 × (2 + 1 - 0.25) = 0.6875.
                y = a.y + t * ((b.y - a.y) / h - h * (2 * a.d2 + b.d2) / 6
                               + t * (a.d2 / 2 + t * (b.d2 - a.d2) / (6 * h)));
            }
        }
    }
    if (clamp_) {
        if (!(y >= 0))  // also NaN
            y = 0;
        else if (y > 1)
            y = 1;
    }
    return y;
}

bool SplineCurve::isIdentity() const
{
    return nodes_.size() == 2 && nodes_[0].x == 0 && nodes_[0].y == 0 && nodes_[1].x == 1 && nodes_[1].y == 1;
}

namespace {

template <class Traits>
void buildCurveTableImpl(typename Traits::value_type* table, const SplineCurve& curve)
{
    using T = typename Traits::value_type;
    constexpr int32_t full = Traits::fullScale;
    // An identity curve writes i directly, not through the double division, product and
    // truncation.
    if (curve.isIdentity()) {
        for (int32_t i = 0; i <= full; ++i)
            table[i] = static_cast<T>(i);
        return;
    }
    for (int32_t i = 0; i <= full; ++i) {
        const double v = curve.value(static_cast<double>(i) / full) * full;
        table[i] = static_cast<T>(v >= full ? full : (v > 0 ? static_cast<int32_t>(v) : 0));  // NaN -> 0
    }
}

} // namespace

void buildCurveTable8(uint8_t* table, const SplineCurve& curve)
{
    buildCurveTableImpl<fx::Channel8>(table, curve);
}

void buildCurveTable16(uint16_t* table, const SplineCurve& curve)
{
    buildCurveTableImpl<fx::Channel16>(table, curve);
}

std::array<CurvePoint, 5> rangeCurvePoints(float p, float r)
{
    const double flank = 0.2f;
    const float half = r / 2;
    // Example: p = 0.5 and r = 0.25 give x at 0.25, 0.375, 0.5, 0.625 and 0.75.
    return {{{p - r, 0.0}, {p - half, flank}, {p, 1.0}, {p + half, flank}, {p + r, 0.0}}};
}

void setRangeCurve(SplineCurve& curve, float position, float range)
{
    const std::array<CurvePoint, 5> points = rangeCurvePoints(position, range);
    curve.setPoints(points.data(), static_cast<int>(points.size()));
}

} // namespace imaging
