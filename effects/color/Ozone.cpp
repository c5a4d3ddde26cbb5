// "Ozone": eleven-zone tonal correction. Each zone is a range weight curve over a per-pixel key (the
// "Extract On" quantity) with its own brightness, contrast, gamma and channel gains. The active
// zones are folded into three float accumulators indexed by the key:
//   A_c[L] += (L / max) W[L] ((T[L] - L) / max + gain_c)
// and every colour channel gets c' = clamp(c + trunc(A_c[key])); the truncated values are tabulated
// with the accumulators.

#include "effects/EffectSupport.h"
#include "effects/color/ToneEffectSupport.h"
#include "framework/ChannelTraits.h"
#include "framework/Numeric.h"
#include "imaging/color/ColorPrimitives.h"
#include "imaging/matte/ExtractKey.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace orvo {

namespace {

constexpr int kZones = 11;

// The per-zone settings, in their order inside a zone group; keys are the prefix and the zone number.
enum Field : int { Pos = 0, Rng, Bri, Con, Gam, Red, Grn, Blu, FieldCount };
struct FieldInfo {
    const char* prefix;
    const char* label;
    double minimum, maximum;
};
constexpr FieldInfo kFields[FieldCount] = {
    {"pos", "Position", 0, 100},      {"rng", "Range", 0, 100},     {"bri", "Brightness", -100, 100},
    {"con", "Contrast", -100, 100},   {"gam", "Gamma", -100, 100},  {"red", "Red", -200, 200},
    {"grn", "Green", -200, 200},      {"blu", "Blue", -200, 200},
};
constexpr int kZoneRows = FieldCount + 2;  // GroupBegin, the fields, GroupEnd

enum : int { Input = 0, View, Use, FirstZone, Count = FirstZone + kZones * kZoneRows };
static_assert(Count == 113);
enum : int32_t { Output = 0, FirstZoneView = 1, ViewCount = kZones + 2 };  // then "Original"

constexpr int fieldIndex(int zone, int field) { return FirstZone + zone * kZoneRows + 1 + field; }

// The parameter rows with their generated keys and labels ("zone3", "Zone 3", "pos3", ...), built
// once; the names stay in static storage for the lifetime of the process.
struct ZoneTable {
    char groupKey[kZones][8];
    char groupLabel[kZones][8];
    char fieldKey[kZones][FieldCount][8];
    const char* views[ViewCount];
    std::array<fx::ParamRow, Count> rows;

    ZoneTable()
    {
        views[Output] = "Output";
        views[ViewCount - 1] = "Original";
        rows[Input] = fx::input("input", "Input");
        rows[View] = fx::list("view", "View", views, ViewCount, Output);
        rows[Use] = fx::list("use", "Extract On", imaging::kExtractOnLabels);
        for (int k = 0; k < kZones; ++k) {
            std::snprintf(groupKey[k], sizeof groupKey[k], "zone%d", k);
            std::snprintf(groupLabel[k], sizeof groupLabel[k], "Zone %d", k);
            views[FirstZoneView + k] = groupLabel[k];
            fx::ParamRow* zone = rows.data() + FirstZone + k * kZoneRows;
            zone[0] = fx::group(groupKey[k], groupLabel[k], true);
            for (int f = 0; f < FieldCount; ++f) {
                std::snprintf(fieldKey[k][f], sizeof fieldKey[k][f], "%s%d", kFields[f].prefix, k);
                const double def = f == Pos ? 10.0 * k : (f == Rng ? 30.0 : 0.0);
                zone[1 + f] = fx::range(fieldKey[k][f], kFields[f].label, kFields[f].minimum, kFields[f].maximum, def);
            }
            zone[kZoneRows - 1] = fx::groupEnd();
        }
    }
};

const std::array<fx::ParamRow, Count>& parameterRows()
{
    static const ZoneTable table;
    return table.rows;
}

using Settings = std::array<double, kZones * FieldCount>;
// trunc(A_R[L]), trunc(A_G[L]), trunc(A_B[L]) of the float accumulators, limited to -max..max (which
// leaves clamp(c + shift) unchanged for every level c).
using Shift = std::array<int32_t, 3>;

struct Ozone : fx::Effect {
    fx::Parameter own[Count];
    Settings zones{};  // the zones as the last beginRender read them; the tables are built for these
    tone::RangeWeights weights[kZones];
    fx::ChannelTableCache<Settings, Shift, Shift> shifts;

    Ozone() : Effect(&OzoneOps) { fx::declareParameters(*this, own, parameterRows()); }

    // Every zone's eight values / 100.
    Settings read() const
    {
        Settings s{};
        for (int k = 0; k < kZones; ++k)
            for (int f = 0; f < FieldCount; ++f)
                s[k * FieldCount + f] = valueAsDouble(fieldIndex(k, f)) / 100;
        return s;
    }

    static bool zoneActive(const Settings& s, int k)
    {
        for (int f = Bri; f < FieldCount; ++f)
            if (s[k * FieldCount + f] != 0)
                return true;
        return false;
    }

    template <class Traits>
    const typename Traits::value_type* zoneWeights(int k)
    {
        // The weight curve's points are single precision: the zone's position and range narrow to it.
        return weights[k].get<Traits>(static_cast<float>(zones[k * FieldCount + Pos]),
                                      static_cast<float>(zones[k * FieldCount + Rng]));
    }

    template <class Traits>
    const Shift* shiftTable()
    {
        return shifts.get<Traits>(zones, [&](Shift* table) { buildShifts<Traits>(table); });
    }

    template <class Traits>
    void buildShifts(Shift* table)
    {
        using V = typename Traits::value_type;
        constexpr int32_t n = Traits::tableSize;
        const float inv = imaging::kInvFullScale<Traits>;
        std::vector<float> acc[3];
        for (auto& a : acc)
            a.assign(n, 0.0f);
        std::vector<V> tone(n);
        for (int k = 0; k < kZones; ++k) {
            if (!zoneActive(zones, k))
                continue;
            const double* z = zones.data() + k * FieldCount;
            const V* w = zoneWeights<Traits>(k);
            imaging::buildToneTable<Traits>(tone.data(), z[Bri], z[Con], z[Gam]);
            for (int c = 0; c < 3; ++c) {
                const double gain = z[Red + c];
                float* a = acc[c].data();
                for (int32_t l = 0; l < n; ++l) {
                    const float weighted = static_cast<float>(l) * inv * static_cast<float>(w[l]);
                    const float toneShift = static_cast<float>(tone[l] - l) * inv;
                    a[l] += weighted * (toneShift + gain);
                }
            }
        }
        for (int32_t l = 0; l < n; ++l)
            for (int c = 0; c < 3; ++c)
                table[l][c] = std::clamp(fx::truncToInt32(acc[c][l]), -Traits::fullScale, Traits::fullScale);
    }
};

bool isActive(const fx::Effect& e)
{
    const auto& self = static_cast<const Ozone&>(e);
    if (fx::showsOriginal(self, View))
        return false;
    if (fx::selectedView(self, View) != Output)
        return true;
    const Settings s = self.read();
    for (int k = 0; k < kZones; ++k)
        if (Ozone::zoneActive(s, k))
            return true;
    return false;
}

void beginRender(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Ozone&>(e);
    self.zones = self.read();
    fx::withChannelTraits(info->sixteenBit != 0, [&](auto traits) { self.shiftTable<decltype(traits)>(); });
}

template <class Traits, class Key>
void correct(const fx::Image& in, fx::Image& out, const fx::Rect& rect, const Shift* shift, Key key)
{
    using V = typename Traits::value_type;
    tone::forEachRow<Traits>(in, out, rect, [&](const V* s, V* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i, s += 4, d += 4) {
            const int32_t r = fx::storedLevel<Traits>(s[0]), g = fx::storedLevel<Traits>(s[1]), b = fx::storedLevel<Traits>(s[2]);
            const Shift& a = shift[key(r, g, b)];
            d[0] = fx::clampChannel<Traits>(r + a[0]);
            d[1] = fx::clampChannel<Traits>(g + a[1]);
            d[2] = fx::clampChannel<Traits>(b + a[2]);
            d[3] = s[3];
        }
    });
}

void renderTile(fx::Effect& e, fx::RenderInfo* info)
{
    auto& self = static_cast<Ozone&>(e);
    const fx::Image* in = nullptr;
    fx::Image* out = nullptr;
    if (!startTile(self, info, &in, &out) || fx::showsOriginal(self, View) ||
        in->bytesPerChannel != out->bytesPerChannel)
        return;
    const int32_t view = fx::selectedView(self, View);
    fx::withChannelTraits(out->sixteenBit(), [&](auto traits) {
        using Traits = decltype(traits);
        imaging::withExtractKey<Traits>(self.valueAsInt(Use), [&](auto extractKey) {
            // A pixel without hue reads the zones at level 0.
            const auto key = [extractKey](int32_t r, int32_t g, int32_t b) {
                return std::max(extractKey(r, g, b), int32_t{0});
            };
            if (view == Output)
                correct<Traits>(*in, *out, info->renderRect, self.shiftTable<Traits>(), key);
            else
                tone::showWeights<Traits>(*in, *out, info->renderRect, self.zoneWeights<Traits>(view - FirstZoneView),
                                          key);
        });
    });
}

} // namespace

const fx::EffectOps OzoneOps = fx::effectOps<Ozone>({
    .title = fx::text<"Orvo Ozone">,
    .description = fx::text<"Color correction">,
    .isActive = isActive,
    .beginRender = beginRender,
    .renderTile = renderTile,
});

} // namespace orvo
