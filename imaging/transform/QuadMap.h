#pragma once

// Projective maps between quadrilaterals, in single precision. Matrices are 3×3, row-major, and act
// on row vectors: [x y 1] · M = (x', y', w'), the point (x'/w', y'/w'). A product A × B applies A
// first, then B.

#include <array>
#include <cstdint>
#include <optional>

namespace imaging {

struct PointF {
    float x = 0;
    float y = 0;
};

// Four corners in the order upper-left, upper-right, lower-right, lower-left.
using Quad = std::array<PointF, 4>;

struct Matrix3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    static Matrix3 translation(float tx, float ty) { return {{{1, 0, 0}, {0, 1, 0}, {tx, ty, 1}}}; }
    static Matrix3 scaling(float sx, float sy) { return {{{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}}}; }

    float determinant() const;
    // The transposed cofactor matrix: the inverse up to the factor 1 / determinant, which a
    // projective map does not need.
    Matrix3 adjoint() const;
    // True when every entry is a finite number.
    bool finite() const;

    // The points (firstX + k, y), k = 0 .. count - 1, mapped and divided through:
    // xs[k] = x' / w' × scaleX - offset and ys[k] = y' / w' × scaleY - offset, in single precision
    // in this order of operations.
    void mapRow(int64_t firstX, float y, int32_t count, float scaleX, float scaleY, float offset, float* xs,
                float* ys) const;

    friend Matrix3 operator*(const Matrix3& a, const Matrix3& b);
};

// The unit square's corners (0, 0), (1, 0), (1, 1), (0, 1) onto quad's corners 0..3. When
// x0 - x1 + x2 - x3 and y0 - y1 + y2 - y3 are both below 1e-13 in magnitude the quad is a
// parallelogram and the map is affine (last column 0, 0, 1); otherwise it is projective. None when
// the corners leave no area (three or four of them on one line).
std::optional<Matrix3> squareToQuad(const Quad& quad);

// The map from quad onto the rectangle (u0, v0)-(u1, v1), corner 0 onto (u0, v0), 1 onto (u1, v0),
// 2 onto (u1, v1), 3 onto (u0, v1): the adjoint of the rectangle-to-quad map. None when the quad
// has no area or the rectangle is empty in either direction.
std::optional<Matrix3> quadToRect(const Quad& quad, float u0, float v0, float u1, float v1);

} // namespace imaging
