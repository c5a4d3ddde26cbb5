#pragma once

// Barrel and pincushion warping: every output pixel takes the bilinear mix of the source around the
// point a radial polynomial maps it to. The source arrives as rows on demand (SourceRows), so that a
// tiled render can read rows far from its own band. 8-bit channels hold 0..255, 16-bit channels
// hold 0..32768.

#include "framework/Image.h"
#include "framework/Rect.h"

#include <cstdint>
#include <vector>

namespace fx::Plugin { class RenderInfo; }

namespace imaging {

// What the warp is set to, and the frame it works in.
struct LensSettings {
    double amount = 0;       // a: barrel (> 0) or pincushion (< 0)
    double squeeze = 1;      // c: the vertical terms are divided by it
    double curvatureX = 0;   // dx
    double curvatureY = 0;   // dy
    double centerX = 0;      // centred on the image, -0.5..0.5
    double centerY = 0;
    double pixelAspect = 1;  // p
    bool fieldDoubled = false;
    int32_t imageWidth = 0;  // the whole image
    int32_t imageHeight = 0;
};

// The map from output image positions to source positions, in double precision:
// f = 2 when field-doubled, else 1; R = sqrt((W/2)² + (H·f/2)²); cx = W × (centerX + 0.5),
// cy = H·f × (centerY + 0.5); E = (x − cx) × p / R, F = (y·f − cy) / R;
// srcX = cx + R·E·(1 + a·E² + a·(1 + dx)·F²), srcY = (cy + R·F·(1 + (a/c)·E² + (a/c)·(1 + dy)·F²)) / f.
class LensMap {
public:
    explicit LensMap(const LensSettings& s);

    // What a row shares: F and its products (kept in the formula's order of operations, so that a
    // position computed from them is the formula's to the last bit). The squares E² and F² are
    // factors of their own: E·E and F·F are formed first, then multiplied by the coefficients.
    struct RowTerms {
        double f = 0;   // F
        double kx = 0;  // a·(1 + dx)·F²
        double ky = 0;  // (a/c)·(1 + dy)·F²
        double rf = 0;  // R·F
    };
    RowTerms rowTerms(int32_t y) const
    {
        const double f = (y * f_ - cy_) / r_;
        const double ff = f * f;
        return {f, a_ * (1 + dx_) * ff, ac_ * (1 + dy_) * ff, r_ * f};
    }
    // E of column x.
    double columnTerm(int32_t x) const { return (x - cx_) * p_ / r_; }
    void source(double e, const RowTerms& row, double* sx, double* sy) const
    {
        const double ee = e * e;
        *sx = cx_ + r_ * e * (1 + a_ * ee + row.kx);
        *sy = (cy_ + row.rf * (1 + ac_ * ee + row.ky)) / f_;
    }
    void source(int32_t x, int32_t y, double* sx, double* sy) const { source(columnTerm(x), rowTerms(y), sx, sy); }

private:
    double a_, ac_, dx_, dy_, p_, f_, r_, cx_, cy_;
};

// Source rows in image coordinates, read on demand. image holds the rows (its bounds place them in
// the image); a row is read before its first use through fetch, and rows the source cannot give
// read as 0.
class SourceRows {
public:
    virtual ~SourceRows() = default;

    // The row at image row y (absolute), or null when the source has none there.
    const uint8_t* row(int32_t y)
    {
        const int32_t i = y - top_;
        if (i < 0 || i >= static_cast<int32_t>(state_.size()))
            return nullptr;
        if (state_[static_cast<std::size_t>(i)] == Unknown)
            fetch(y);
        return state_[static_cast<std::size_t>(i)] == Ready ? rows_->row(i) : nullptr;
    }
    int32_t left() const { return left_; }
    int32_t width() const { return rows_ ? rows_->width : 0; }
    int32_t bytesPerChannel() const { return rows_ ? rows_->bytesPerChannel : 0; }

protected:
    enum State : uint8_t { Unknown = 0, Ready, Absent };
    // Called for a row still Unknown: reads it (and any neighbours it likes) and marks what it
    // learnt; a row left Unknown counts as absent for this call.
    virtual void fetch(int32_t y) = 0;
    // Takes image (four channels, placed by its bounds) as the rows' home, every row in `state`.
    void place(const fx::Image* image, State state);
    void mark(int32_t y, State state)
    {
        const int32_t i = y - top_;
        if (i >= 0 && i < static_cast<int32_t>(state_.size()))
            state_[static_cast<std::size_t>(i)] = state;
    }

    const fx::Image* rows_ = nullptr;
    int32_t top_ = 0;
    int32_t left_ = 0;
    std::vector<uint8_t> state_;
};

// Every row of a whole image at hand (the render's own input when it is one tile).
class WholeSourceRows : public SourceRows {
public:
    explicit WholeSourceRows(const fx::Image& image) { place(&image, Ready); }

protected:
    void fetch(int32_t) override {}
};

// Rows read through the render's random source access (RenderInfo::sourceAt), band by band, into a
// copy kept until reset: each band is asked for once per render. Effects that use it set the effect
// flag RerequestTiles.
class RenderSourceRows : public SourceRows {
public:
    // Forgets every row (call when a render begins or ends).
    void reset();
    // The render whose source is read, from the tile being rendered: its first row is read at once,
    // which also tells the source's extent (the filter rectangle). False when the render gives no
    // source there (then every row reads as 0).
    bool attach(fx::Plugin::RenderInfo* info, fx::Point tileCorner);

protected:
    void fetch(int32_t y) override;

private:
    // Copies the band of source holding y (band in the source's own coordinates) and marks its rows.
    void take(const fx::Image& source, const fx::Rect& band);

    fx::Plugin::RenderInfo* info_ = nullptr;
    int32_t column_ = 0;
    fx::ImageRef copy_;
};

// Fills rect of out (a four-channel image placed by its bounds) from the source: the output pixel
// at image position (x, y) is the bilinear mix of the four source pixels from (floor(srcX),
// floor(srcY)), weighted by the fractional parts and truncated per channel; taps outside the source
// count as 0 in all four channels, and positions that are not finite give black (all 0).
void lensDistort(const LensMap& map, SourceRows& source, fx::Image& out, const fx::Rect& rect);

} // namespace imaging
