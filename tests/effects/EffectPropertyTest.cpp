// Properties every registered effect of the collection keeps, whatever values a stored parameter
// set holds: it renders 8- and 16-bit images of odd sizes without failing and with every colour
// channel in range; any band height gives the same picture; the "Original" view and an inactive
// effect return the input bit for bit; running out of memory fails the render rather than giving
// another picture; its title is its menu name without the "...". The table of
// effects is the registry itself, so an effect is covered as soon as it is registered.

#include "EffectTestSupport.h"
#include "FailingAllocation.h"
#include "filmlab/FilmLab.h"

#include "framework/Parameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace effecttest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The menu rows of the collection's module: menu name and registration name.
struct MenuRow {
    const char* menu;
    const char* registration;
};
constexpr MenuRow kMenuRows[] = {
#define ORVO_FILTER(id, menu, suffix, registration, guid, about) {menu, registration},
#include "modules/orvo/Filters.def"
#include "modules/zor2/Filters.def"
#undef ORVO_FILTER
};

// Effects whose picture depends on the banding by design, and why; they skip the band check only.
struct BandDependence {
    const char* name;
    const char* reason;
};
constexpr BandDependence kBandDependent[] = {
    {"Grain", "fine grain is seeded by the tile index"},
    {"NightVision", "its fine grain is seeded by the tile index"},
    {"FauxFilm", "its fine grain is seeded by the tile index"},
    {"ZOR2", "its grain stage's fine grain is seeded by the tile index"},
};

const char* bandDependence(const std::string& name)
{
    for (const BandDependence& b : kBandDependent)
        if (name == b.name)
            return b.reason;
    return nullptr;
}

// The film lab's module registers its one effect on its own; the same properties hold for it.
const std::string kFilmLab = "ZOR2";

EffectPtr makeFilmLab()
{
    static const fx::EffectRegistry registry = [] {
        fx::EffectRegistry r;
        orvo::registerFilmLab(r);
        return r;
    }();
    return EffectPtr(registry.createEffect(kFilmLab.c_str()));
}

// One stored value of one parameter.
struct Stored {
    int index;
    fx::ParamKind kind;
    double number[3];  // Range: [0]; Color: r, g, b; Point: x, y
    int32_t whole;     // List index; Boolean byte

    void storeInto(fx::Effect& e) const
    {
        fx::Parameter& p = *e.parameterAt(index);
        switch (kind) {
        case fx::ParamKind::Range: p.range.current = number[0]; break;
        case fx::ParamKind::List: p.list.current = whole; break;
        case fx::ParamKind::Boolean: p.boolean.current = static_cast<uint8_t>(whole); break;
        case fx::ParamKind::Color: std::memcpy(p.color.current, number, sizeof p.color.current); break;
        case fx::ParamKind::Point: std::memcpy(p.point.current, number, sizeof p.point.current); break;
        default: break;
        }
    }

    std::string text(const fx::Effect& e) const
    {
        std::ostringstream out;
        const char* key = e.parameterAt(index)->key;
        out << (key ? key : "?") << '#' << index << '=';
        switch (kind) {
        case fx::ParamKind::List:
        case fx::ParamKind::Boolean: out << whole; break;
        case fx::ParamKind::Range: out << number[0]; break;
        case fx::ParamKind::Color: out << number[0] << ',' << number[1] << ',' << number[2]; break;
        case fx::ParamKind::Point: out << number[0] << ',' << number[1]; break;
        default: break;
        }
        return out.str();
    }
};

// The hostile values a stored set may hold for parameter i: for a Range NaN, +-1e300 and its bounds
// (with `beyond`, also a value one span past each bound); for a List -1, its count and INT32_MAX; for
// a Boolean 0, 1 and 255; for a Color NaN and levels outside 0..1; for a Point positions far outside
// the image.
std::vector<Stored> hostileValues(const fx::Effect& e, int i, bool beyond)
{
    const fx::Parameter& p = *e.parameterAt(i);
    auto number = [&](double a, double b = 0, double c = 0) { return Stored{i, p.kind, {a, b, c}, 0}; };
    auto whole = [&](int32_t v) { return Stored{i, p.kind, {0, 0, 0}, v}; };
    switch (p.kind) {
    case fx::ParamKind::Range:
    {
        std::vector<Stored> values = {number(kNaN), number(1e300), number(-1e300), number(p.range.minimum),
                                      number(p.range.maximum)};
        const double span = p.range.maximum - p.range.minimum;
        if (beyond)
            values.insert(values.end(), {number(p.range.minimum - span), number(p.range.maximum + span)});
        return values;
    }
    case fx::ParamKind::List:
        return {whole(-1), whole(p.list.count), whole(std::numeric_limits<int32_t>::max())};
    case fx::ParamKind::Boolean:
        return {whole(0), whole(1), whole(255)};
    case fx::ParamKind::Color:
        return {number(kNaN, kNaN, kNaN), number(-1, 2, -0.5), number(2, -1, 1.5)};
    case fx::ParamKind::Point:
        return {number(1e9, 1e9), number(-1e9, -1e9), number(1e9, -1e9)};
    default:
        return {};
    }
}

// One set of stored values to render with: the defaults (no values), one hostile value, or one
// hostile value for every parameter at once.
struct Case {
    std::string name;
    std::vector<Stored> values;
    bool allAtOnce = false;
};

constexpr std::size_t kAllAtOnce = 7;  // the longest list of hostile values

std::vector<Case> hostileCases(const fx::Effect& e)
{
    std::vector<Case> cases;
    std::vector<std::vector<Stored>> perParameter;
    for (int i = 1; i < e.parameterCount(); ++i) {
        for (const Stored& v : hostileValues(e, i, false))
            cases.push_back({v.text(e), {v}});
        std::vector<Stored> values = hostileValues(e, i, true);
        if (!values.empty())
            perParameter.push_back(std::move(values));
    }
    // All at once: the k-th hostile value of every parameter (cycling through shorter lists), so
    // that every value of the longest list is stored once.
    auto allAtOnce = [&](std::size_t k) {
        Case all{"all at once #" + std::to_string(k), {}, true};
        for (const auto& values : perParameter)
            all.values.push_back(values[k % values.size()]);
        return all;
    };
    for (std::size_t k = 0; k < kAllAtOnce && !perParameter.empty(); ++k)
        cases.push_back(allAtOnce(k));
    // Every item of every List (each view, each mode, each preset) among hostile values of the others.
    std::size_t k = 0;
    for (int i = 1; i < e.parameterCount(); ++i) {
        const fx::Parameter& p = *e.parameterAt(i);
        if (p.kind != fx::ParamKind::List)
            continue;
        for (int32_t item = 0; item < p.list.count; ++item, ++k) {
            Case c = allAtOnce(k % kAllAtOnce);
            c.name += std::string(", ") + p.key + "#" + std::to_string(i) + "=" + std::to_string(item);
            c.values.push_back(Stored{i, p.kind, {0, 0, 0}, item});
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

// The index of the effect's "view" List whose last item is "Original", or -1.
int originalView(const fx::Effect& e)
{
    for (int i = 0; i < e.parameterCount(); ++i) {
        const fx::Parameter& p = *e.parameterAt(i);
        if (p.kind == fx::ParamKind::List && p.key && std::strcmp(p.key, "view") == 0)
            return p.list.count > 0 && std::strcmp(p.list.items[p.list.count - 1], "Original") == 0 ? i : -1;
    }
    return -1;
}

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{37, 23}, {1, 5}};
constexpr int kBands[] = {1, 3, 7};

// The first colour channel outside 0..full scale, described; empty when all are in range.
std::string outOfRange(const fx::Image& image)
{
    const int full = pixeltest::fullScale(image.bytesPerChannel);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = pixeltest::get(image, x, y, c);
                if (v < 0 || v > full)
                    return "level " + std::to_string(v) + " at " + std::to_string(x) + "," + std::to_string(y) +
                           " channel " + std::to_string(c);
            }
    return {};
}

fx::ImageRef renderWith(fx::Effect& e, const fx::Image& source, int band, bool* ok)
{
    fx::ImageRef out = fx::makeImage(source.width, source.height, 4, source.bytesPerChannel);
    *ok = fx::renderImage(e, source, *out, {.bandHeight = band});
    return out;
}

class EffectProperties : public ::testing::TestWithParam<std::string> {
protected:
    // An instance as the registry creates it, or flagged as the host flags every instance it creates.
    EffectPtr fresh(bool hostCreated = false) const
    {
        EffectPtr e = GetParam() == kFilmLab ? makeFilmLab() : make(GetParam().c_str());
        if (!e)
            throw std::runtime_error(GetParam() + " is registered but creates no instance");
        if (hostCreated)
            e->setFlagBits(fx::EffectFlag::HostCreated);
        return e;
    }

    // Renders the case at both widths and both sizes, whole and banded, and checks each property.
    void checkRenders(const Case& c, bool hostCreated) const
    {
        const char* bandReason = bandDependence(GetParam());
        EffectPtr e = fresh(hostCreated);
        for (const Stored& v : c.values)
            v.storeInto(*e);
        for (int bpc : {1, 2})
            for (const Size& size : kSizes) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << 8 * bpc << "-bit " << size.width << "x"
                                                << size.height << (hostCreated ? ", host-created" : ""));
                const fx::ImageRef source = pixeltest::noise(size.width, size.height, 4, bpc, 7);
                bool ok = false;
                const fx::ImageRef whole = renderWith(*e, *source, size.height, &ok);
                EXPECT_TRUE(ok) << "a tile failed";
                const std::string range = outOfRange(*whole);
                EXPECT_TRUE(range.empty()) << range;
                // Asked after the render: an effect may settle its activity in beginRender, and the
                // host asks it after beginning the render.
                if (!e->ops->isActive(*e)) {
                    EXPECT_TRUE(pixeltest::samePixels(*whole, *source)) << "inactive, yet the output differs";
                }
                if (bpc == 2) {
                    // Levels above full scale (a 16-bit host may hand over up to 65535) read no
                    // table out of bounds and fail no tile.
                    fx::ImageRef overFull = pixeltest::noise(size.width, size.height, 4, 2, 5);
                    for (int y = 0; y < size.height; ++y)
                        for (int x = 0; x < size.width; ++x)
                            for (int ch = 0; ch < 4; ++ch)
                                pixeltest::set(*overFull, x, y, ch, 32767 + pixeltest::get(*overFull, x, y, ch));
                    renderWith(*e, *overFull, kBands[1], &ok);
                    EXPECT_TRUE(ok) << "a tile failed on levels above full scale";
                }
                if (bandReason) {
                    // Still the same picture for the same banding.
                    const fx::ImageRef first = renderWith(*e, *source, kBands[1], &ok);
                    const fx::ImageRef again = renderWith(*e, *source, kBands[1], &ok);
                    EXPECT_TRUE(pixeltest::samePixels(*first, *again)) << "the same banding renders differently";
                    continue;
                }
                for (int band : kBands) {
                    const fx::ImageRef banded = renderWith(*e, *source, band, &ok);
                    EXPECT_TRUE(ok) << "a tile failed, band " << band;
                    EXPECT_TRUE(pixeltest::samePixels(*banded, *whole)) << "band " << band << " differs";
                }
            }
    }

    // The "Original" view over the case's values returns the input.
    void checkOriginal(const Case& c, int view) const
    {
        EffectPtr e = fresh();
        for (const Stored& v : c.values)
            v.storeInto(*e);
        e->parameterAt(view)->list.current = e->parameterAt(view)->list.count - 1;
        for (int bpc : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << 8 * bpc << "-bit");
            const fx::ImageRef source = pixeltest::noise(kSizes[0].width, kSizes[0].height, 4, bpc, 9);
            bool ok = false;
            const fx::ImageRef out = renderWith(*e, *source, 7, &ok);
            EXPECT_TRUE(ok);
            EXPECT_TRUE(pixeltest::samePixels(*out, *source)) << "\"Original\" differs from the input";
        }
    }
};

TEST_P(EffectProperties, TitleIsTheMenuName)
{
    EffectPtr e = fresh();
    const MenuRow* row = nullptr;
    for (const MenuRow& r : kMenuRows)
        if (GetParam() == r.registration)
            row = &r;
    ASSERT_NE(row, nullptr) << GetParam() << " has no row in the module's filter table";
    EXPECT_EQ(std::string(e->ops->title(e.get())) + "...", row->menu);
}

TEST_P(EffectProperties, DefaultsRenderInRangeAndBandsAgree)
{
    for (bool hostCreated : {false, true})
        checkRenders({"defaults", {}}, hostCreated);
}

TEST_P(EffectProperties, HostileStoredValuesRenderInRangeAndBandsAgree)
{
    EffectPtr e = fresh();
    // One value at a time as the registry creates the instance (with a preset chosen, an instance
    // the host did not create follows the preset: the wider path); all at once in both ways.
    for (const Case& c : hostileCases(*e))
        for (bool hostCreated : {false, true})
            if (!hostCreated || c.allAtOnce)
                checkRenders(c, hostCreated);
}

TEST_P(EffectProperties, OriginalViewReturnsTheInput)
{
    EffectPtr e = fresh();
    const int view = originalView(*e);
    if (view < 0)
        GTEST_SKIP() << GetParam() << " has no \"view\" list ending in \"Original\"";
    checkOriginal({"defaults", {}}, view);
    for (const Case& c : hostileCases(*e))
        if (c.allAtOnce)
            checkOriginal(c, view);
}

// Running out of memory anywhere in a render fails the render with std::bad_alloc: it never passes
// off a blank band, or a picture made without something it had no memory for, as a result. Each
// allocation of a render is made to fail in turn (at most kMostFailures of them, spread over the
// render); a render that still completes gives the picture of a render with memory to spare. With
// the defaults and with each item of every List (each view, mode and preset).
constexpr std::size_t kMostFailures = 16;

TEST_P(EffectProperties, RunningOutOfMemoryFailsTheRender)
{
    EffectPtr probe = fresh();
    std::vector<Case> cases{{"defaults", {}}};
    for (Case& c : hostileCases(*probe))
        if (c.name.find(", ") != std::string::npos)
            cases.push_back(std::move(c));
    for (const Case& c : cases)
        for (int bpc : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << 8 * bpc << "-bit");
            const fx::ImageRef source = pixeltest::noise(kSizes[0].width, kSizes[0].height, 4, bpc, 3);
            const fx::RenderLoopOptions bands{.bandHeight = kBands[2]};
            auto instance = [&] {
                EffectPtr e = fresh(true);
                for (const Stored& v : c.values)
                    v.storeInto(*e);
                return e;
            };
            const fx::ImageRef expected = fx::makeImage(source->width, source->height, 4, bpc);
            std::size_t allocations = 0;
            {
                EffectPtr e = instance();
                alloctest::FailingAllocation counting(0);
                ASSERT_TRUE(fx::renderImage(*e, *source, *expected, bands));
                allocations = counting.count();
            }
            ASSERT_GT(allocations, 0u) << "the allocations are not counted";
            const std::size_t step = std::max<std::size_t>(1, allocations / kMostFailures);
            for (std::size_t k = 1; k <= allocations; k += step) {
                EffectPtr e = instance();
                const fx::ImageRef out = fx::makeImage(source->width, source->height, 4, bpc);
                bool rendered = false;
                try {
                    alloctest::FailingAllocation failing(k);
                    rendered = fx::renderImage(*e, *source, *out, bands);
                } catch (const std::bad_alloc&) {
                    continue;
                }
                EXPECT_TRUE(rendered) << "allocation " << k << " of " << allocations << " failed: a band was left blank";
                EXPECT_TRUE(pixeltest::samePixels(*out, *expected))
                    << "allocation " << k << " of " << allocations << " failed: the picture differs";
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Collection, EffectProperties, ::testing::ValuesIn(registeredNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(FilmLab, EffectProperties, ::testing::Values(kFilmLab),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
