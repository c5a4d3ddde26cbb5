// Writes the folders that sit beside the plug-in modules: "Vignettes" with the two shapes of the
// vignette ("circle.png", "square.png") and "Textures" with a small set of grey textures for the
// diffusion and light effects. Everything is drawn here from formulas and a fixed pseudo-random
// sequence, so every build writes the same files.
//   usage: generator OUTPUT_DIR   (writes OUTPUT_DIR/Vignettes/*.png and OUTPUT_DIR/Textures/*.png)

#include "imaging/texture/TextureEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSize = 512;

// A grey picture of levels 0..1.
struct Picture {
    int width = kSize;
    int height = kSize;
    std::vector<double> v = std::vector<double>(static_cast<std::size_t>(kSize) * kSize, 0.0);

    double& at(int x, int y) { return v[static_cast<std::size_t>(y) * width + x]; }
    double at(int x, int y) const { return v[static_cast<std::size_t>(y) * width + x]; }

    // Every level from f(x, y) with x, y the pixel centre in 0..1.
    void draw(const std::function<double(double, double)>& f)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                at(x, y) = f((x + 0.5) / width, (y + 0.5) / height);
    }

    // Levels stretched so that the darkest is lo and the brightest hi.
    void stretch(double lo, double hi)
    {
        const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
        const double a = *mn, b = *mx;
        for (double& p : v)
            p = b > a ? lo + (p - a) / (b - a) * (hi - lo) : lo;
    }

    // A box blur of radius r along rows and then columns, edges repeated.
    void blur(int r)
    {
        std::vector<double> out(v.size());
        for (int pass = 0; pass < 2; ++pass) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    double sum = 0;
                    for (int k = -r; k <= r; ++k) {
                        const int xx = pass == 0 ? std::clamp(x + k, 0, width - 1) : x;
                        const int yy = pass == 1 ? std::clamp(y + k, 0, height - 1) : y;
                        sum += at(xx, yy);
                    }
                    out[static_cast<std::size_t>(y) * width + x] = sum / (2 * r + 1);
                }
            v.swap(out);
        }
    }
};

// A fixed linear congruential sequence of doubles in 0..1.
class Sequence {
public:
    explicit Sequence(uint32_t seed) : s_(seed) {}
    double next()
    {
        s_ = s_ * 1664525u + 1013904223u;
        return static_cast<double>(s_ >> 8) / 16777216.0;
    }
    double between(double a, double b) { return a + (b - a) * next(); }

private:
    uint32_t s_;
};

double smoothstep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Smooth value noise over a square lattice of `cells` cells per side that wraps around.
class ValueNoise {
public:
    ValueNoise(int cells, uint32_t seed) : cells_(cells), lattice_(static_cast<std::size_t>(cells) * cells)
    {
        Sequence random(seed);
        for (double& p : lattice_)
            p = random.next();
    }
    double at(double x, double y) const
    {
        const double fx = x * cells_, fy = y * cells_;
        const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
        const double tx = smoothstep(0, 1, fx - ix), ty = smoothstep(0, 1, fy - iy);
        const double a = node(ix, iy), b = node(ix + 1, iy), c = node(ix, iy + 1), d = node(ix + 1, iy + 1);
        return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
    }

private:
    double node(int x, int y) const
    {
        const int wx = ((x % cells_) + cells_) % cells_, wy = ((y % cells_) + cells_) % cells_;
        return lattice_[static_cast<std::size_t>(wy) * cells_ + wx];
    }
    int cells_;
    std::vector<double> lattice_;
};

// Octaves of value noise, each twice as fine and `gain` times as strong as the one before.
double fractal(const std::vector<ValueNoise>& octaves, double x, double y, double gain)
{
    double sum = 0, weight = 1;
    for (const ValueNoise& n : octaves) {
        sum += weight * n.at(x, y);
        weight *= gain;
    }
    return sum;
}

std::vector<ValueNoise> octaves(int first, int count, uint32_t seed)
{
    std::vector<ValueNoise> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(first << i, seed + 101u * static_cast<uint32_t>(i));
    return out;
}

// ---- vignette shapes: white inside, black outside ----

// A circle touching the frame's edges, full white to 80% of its radius, then falling smoothly to 0.
Picture circle()
{
    Picture p;
    p.draw([](double x, double y) {
        const double r = std::hypot(x - 0.5, y - 0.5) / 0.5;
        return 1 - smoothstep(0.8, 1.0, r);
    });
    return p;
}

// A rectangle inset by 2% of the frame, its edges falling smoothly to 0 over the outer 12%.
Picture square()
{
    Picture p;
    p.draw([](double x, double y) {
        const double dx = std::min(x, 1 - x), dy = std::min(y, 1 - y);
        return smoothstep(0.02, 0.14, dx) * smoothstep(0.02, 0.14, dy);
    });
    return p;
}

// ---- textures ----

// Light paper: fine grain, soft mottling and faint fibres.
Picture paperGrain()
{
    Picture grain;
    Sequence random(7);
    for (double& v : grain.v)
        v = random.next();
    grain.blur(1);
    const auto mottle = octaves(8, 4, 11);
    Picture fibres;
    Sequence strands(13);
    for (int f = 0; f < 900; ++f) {
        double x = strands.next() * kSize, y = strands.next() * kSize;
        double angle = strands.between(0, 2 * kPi);
        const int length = static_cast<int>(strands.between(6, 30));
        const double strength = strands.between(0.3, 1.0);
        for (int k = 0; k < length; ++k) {
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            if (ix >= 0 && iy >= 0 && ix < kSize && iy < kSize)
                fibres.at(ix, iy) = std::max(fibres.at(ix, iy), strength);
            angle += strands.between(-0.25, 0.25);
            x += std::cos(angle);
            y += std::sin(angle);
        }
    }
    fibres.blur(1);
    Picture p;
    for (std::size_t i = 0; i < p.v.size(); ++i) {
        const int x = static_cast<int>(i % kSize), y = static_cast<int>(i / kSize);
        const double m = fractal(mottle, (x + 0.5) / kSize, (y + 0.5) / kSize, 0.5);
        p.v[i] = 0.55 * grain.v[i] + 0.3 * m + 0.35 * fibres.v[i];
    }
    p.stretch(0.62, 0.98);
    return p;
}

// Woven canvas: threads crossing over and under in a plain weave, with a little unevenness.
Picture canvas()
{
    constexpr int period = 8;
    const ValueNoise unevenness(32, 17);
    Sequence random(19);
    Picture p;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int cx = x / period, cy = y / period;
            const double tx = (x % period + 0.5) / period, ty = (y % period + 0.5) / period;
            // The thread on top lights up across its width; the thread below shows at its sides.
            const bool warpOnTop = (cx + cy) % 2 == 0;
            const double across = warpOnTop ? tx : ty;
            const double along = warpOnTop ? ty : tx;
            const double thread = std::sin(kPi * across);
            const double dip = 0.75 + 0.25 * std::sin(kPi * along);
            const double n = unevenness.at((x + 0.5) / kSize, (y + 0.5) / kSize);
            p.at(x, y) = thread * dip * (0.8 + 0.2 * n) + 0.06 * random.next();
        }
    p.stretch(0.25, 0.95);
    return p;
}

// Film scratches and dust: thin bright lines, mostly near vertical, and specks on black.
Picture scratches()
{
    Picture p;
    Sequence random(23);
    auto line = [&p](double x0, double y0, double x1, double y1, double width, double strength) {
        const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
        const int left = std::max(0, static_cast<int>(std::min(x0, x1) - width - 1));
        const int right = std::min(kSize - 1, static_cast<int>(std::max(x0, x1) + width + 1));
        const int top = std::max(0, static_cast<int>(std::min(y0, y1) - width - 1));
        const int bottom = std::min(kSize - 1, static_cast<int>(std::max(y0, y1) + width + 1));
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0);
                const double d = std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
                const double v = strength * (1 - smoothstep(width * 0.5, width, d));
                p.at(x, y) = std::max(p.at(x, y), v);
            }
    };
    for (int s = 0; s < 48; ++s) {
        const double x = random.next() * kSize, y = random.next() * kSize;
        const double angle = kPi / 2 + random.between(-0.12, 0.12) + (s % 6 == 0 ? random.between(-1.2, 1.2) : 0);
        const double length = random.between(40, 400);
        line(x, y, x + length * std::cos(angle), y + length * std::sin(angle), random.between(0.8, 2.2),
             random.between(0.35, 1.0));
    }
    for (int s = 0; s < 140; ++s) {
        const double x = random.next() * kSize, y = random.next() * kSize;
        line(x, y, x + random.between(-2, 2), y + random.between(-2, 2), random.between(1.0, 3.5),
             random.between(0.3, 0.9));
    }
    return p;
}

// Soft clouds: six octaves of value noise.
Picture clouds()
{
    const auto noise = octaves(4, 6, 29);
    Picture p;
    p.draw([&](double x, double y) { return fractal(noise, x, y, 0.55); });
    p.stretch(0, 1);
    return p;
}

// Light leaks: a few broad glows bleeding in from the edges, with faint diagonal bands.
Picture lightLeaks()
{
    struct Glow {
        double x, y, radius, strength;
    };
    const Glow glows[] = {
        {-0.05, 0.3, 0.38, 1.0}, {1.05, 0.78, 0.32, 0.85}, {0.6, -0.08, 0.3, 0.6}, {0.12, 1.05, 0.22, 0.5},
    };
    Picture p;
    p.draw([&](double x, double y) {
        double sum = 0;
        for (const Glow& g : glows) {
            const double d = std::hypot(x - g.x, y - g.y) / g.radius;
            sum += g.strength * std::exp(-1.5 * d * d);
        }
        return sum * (0.9 + 0.1 * std::sin(2 * kPi * 3 * (x + 0.6 * y)));
    });
    p.stretch(0, 1);
    return p;
}

// Halftone dots: white dots of one size on a square grid, with anti-aliased edges.
Picture dots()
{
    constexpr double period = 16, radius = 5.5;
    Picture p;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = std::fmod(x + 0.5, period) - period / 2;
            const double dy = std::fmod(y + 0.5, period) - period / 2;
            p.at(x, y) = 1 - smoothstep(radius - 0.75, radius + 0.75, std::hypot(dx, dy));
        }
    return p;
}

// The picture as an 8-bit grey PNG, written to a temporary file and renamed.
bool save(const Picture& p, const fs::path& file)
{
    imaging::PngPicture png;
    png.width = p.width;
    png.height = p.height;
    png.samples.reserve(p.v.size());
    for (double v : p.v)
        png.samples.push_back(static_cast<uint16_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5));
    const std::vector<uint8_t> bytes = imaging::encodePng(png);
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    return !error;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const fs::path root(argv[1]);
    struct Entry {
        const char* folder;
        const char* file;
        Picture (*draw)();
    };
    const Entry entries[] = {
        {"Vignettes", "circle.png", circle},       {"Vignettes", "square.png", square},
        {"Textures", "paper-grain.png", paperGrain}, {"Textures", "canvas.png", canvas},
        {"Textures", "scratches.png", scratches},   {"Textures", "clouds.png", clouds},
        {"Textures", "light-leaks.png", lightLeaks}, {"Textures", "dots.png", dots},
    };
    try {
        for (const Entry& e : entries) {
            std::error_code error;
            fs::create_directories(root / e.folder, error);
            if (!save(e.draw(), root / e.folder / e.file)) {
                std::fprintf(stderr, "%s: cannot write %s/%s\n", argv[0], e.folder, e.file);
                return 1;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
