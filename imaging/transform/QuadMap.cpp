/*
 * Single-precision 3×3 matrix arithmetic and the projective maps built from it. squareToQuad
 * solves for the matrix that takes the unit square onto four corners, affine for a parallelogram;
 * quadToRect puts a rectangle-to-square step in front of it and inverts the result with the
 * adjoint, because the scale factor 1 / determinant drops out when points are divided through.
 * mapRow then sends a run of pixel positions through a matrix, choosing its integer type so that
 * the column index cannot overflow.
 */
#include "imaging/transform/QuadMap.h"

#include <climits>
#include <cmath>

namespace imaging {

// Cofactor expansion along the first row.
float Matrix3::determinant() const
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Entry (i, j) is the cofactor of m[j][i], so M × adjoint = determinant × identity.
Matrix3 Matrix3::adjoint() const
{
    Matrix3 a;
    a.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    a.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    a.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    a.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    a.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    a.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    a.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    a.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    a.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    return a;
}

bool Matrix3::finite() const
{
    for (const auto& row : m)
        for (float v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

namespace {

// One row of mapRow over x = X(k), a plain loop the compiler turns into vector instructions.
template <class X>
void mapPoints(const Matrix3& t, X x0, float y, int32_t count, float scaleX, float scaleY, float offset, float* xs,
               float* ys)
{
    // The y terms are the same for the whole row and are taken once.
    const float uRow = y * t.m[1][0], vRow = y * t.m[1][1], wRow = y * t.m[1][2];
    const float m00 = t.m[0][0], m01 = t.m[0][1], m02 = t.m[0][2];
    const float m20 = t.m[2][0], m21 = t.m[2][1], m22 = t.m[2][2];
    for (int32_t k = 0; k < count; ++k) {
        // The column is formed in X (int32 or int64) and only then converted to float.
        const float x = static_cast<float>(x0 + static_cast<X>(k));
        // The parentheses fix the order of the additions, so that both paths give the same bits.
        const float d = (x * m02 + wRow) + m22;
        xs[k] = ((x * m00 + uRow) + m20) / d * scaleX - offset;
        ys[k] = ((x * m01 + vRow) + m21) / d * scaleY - offset;
    }
}

} // namespace

void Matrix3::mapRow(int64_t firstX, float y, int32_t count, float scaleX, float scaleY, float offset, float* xs,
                     float* ys) const
{
    // The int32 loop is used when every x from firstX to firstX + count - 1 fits in int32;
    // otherwise the int64 loop avoids overflowing the column.
    if (firstX >= INT32_MIN && firstX + count <= INT32_MAX)
        mapPoints(*this, static_cast<int32_t>(firstX), y, count, scaleX, scaleY, offset, xs, ys);
    else
        mapPoints(*this, firstX, y, count, scaleX, scaleY, offset, xs, ys);
}

// Row-vector convention: [x y 1] · (a × b) applies a first, then b.
Matrix3 operator*(const Matrix3& a, const Matrix3& b)
{
    Matrix3 p;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return p;
}

std::optional<Matrix3> squareToQuad(const Quad& q)
{
    const float x0 = q[0].x, y0 = q[0].y, x1 = q[1].x, y1 = q[1].y;
    const float x2 = q[2].x, y2 = q[2].y, x3 = q[3].x, y3 = q[3].y;
    // px and py vanish when corner 0 - corner 1 + corner 2 - corner 3 is zero, the parallelogram
    // test. For the unit square (0,0), (1,0), (1,1), (0,1), both are 0 and the affine branch gives
    // the identity matrix.
    const float px = x0 - x1 + x2 - x3;
    const float py = y0 - y1 + y2 - y3;
    Matrix3 s;
    if (std::fabs(px) < 1e-13f && std::fabs(py) < 1e-13f) {
        s = {{{x1 - x0, y1 - y0, 0}, {x2 - x1, y2 - y1, 0}, {x0, y0, 1}}};
    } else {
        // The projective terms g and h come from a 2×2 linear system over the edges leaving corner
        // 2, solved with the determinant del; del is 0 when those edges are parallel.
        const float dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const float del = dx1 * dy2 - dx2 * dy1;
        if (del == 0 || !std::isfinite(del))
            return std::nullopt;
        const float g = (px * dy2 - py * dx2) / del;
        const float h = (dx1 * py - dy1 * px) / del;
        s = {{{x1 - x0 + g * x1, y1 - y0 + g * y1, g}, {x3 - x0 + h * x3, y3 - y0 + h * y3, h}, {x0, y0, 1}}};
    }
    // A parallelogram on one line (or pins that are not numbers) maps the square onto no area.
    const float det = s.determinant();
    if (det == 0 || !std::isfinite(det) || !s.finite())
        return std::nullopt;
    return s;
}

std::optional<Matrix3> quadToRect(const Quad& quad, float u0, float v0, float u1, float v1)
{
    const float du = u1 - u0;
    const float dv = v1 - v0;
    if (du == 0 || dv == 0 || !std::isfinite(du) || !std::isfinite(dv))
        return std::nullopt;
    std::optional<Matrix3> s = squareToQuad(quad);
    if (!s)
        return std::nullopt;
    // Rectangle to quad: the rectangle's point first to the unit square, then onto the quad.
    Matrix3 r = *s;
    // Scaling rows 0 and 1 and then subtracting u0 × row 0 + v0 × row 1 from row 2 puts (u - u0) /
    // du, (v - v0) / dv in front of the square map. With (0, 0)-(2, 4), rows 0 and 1 are halved
    // and quartered, and row 2 is unchanged.
    const float su = 1.0f / du;
    const float sv = 1.0f / dv;
    for (int j = 0; j < 3; ++j) {
        r.m[0][j] *= su;
        r.m[1][j] *= sv;
    }
    for (int j = 0; j < 3; ++j)
        r.m[2][j] -= u0 * r.m[0][j] + v0 * r.m[1][j];
    // The adjoint is used in place of the inverse, so only its entries are checked for being
    // finite.
    const Matrix3 inverse = r.adjoint();
    if (!inverse.finite())
        return std::nullopt;
    return inverse;
}

} // namespace imaging
