#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace fx {

// The two channel encodings every pixel engine is written once for:
//   8-bit channels hold 0..255, lookup tables have 256 entries;
//   16-bit channels hold 0..32768 (0x8000 is full scale, never 65535), tables have 32769 entries.
// Engines are templates over one of these traits; they specialise only where the arithmetic differs.
struct Channel8 {
    using value_type = uint8_t;
    static constexpr int bytes = 1;
    static constexpr int32_t fullScale = 255;
    static constexpr int32_t tableSize = 256;
    static constexpr bool sixteenBit = false;
};

struct Channel16 {
    using value_type = uint16_t;
    static constexpr int bytes = 2;
    static constexpr int32_t fullScale = 32768;
    static constexpr int32_t tableSize = 32769;
    static constexpr bool sixteenBit = true;
};

template <class Traits>
constexpr typename Traits::value_type clampChannel(int32_t v)
{
    return static_cast<typename Traits::value_type>(v < 0 ? 0 : (v > Traits::fullScale ? Traits::fullScale : v));
}

// A stored value read as a level: 16-bit values above full scale (not valid channel values) count
// as full scale. Engines read pixels through it wherever a level indexes a table or a formula.
template <class Traits>
constexpr int32_t storedLevel(int32_t v)
{
    return clampChannel<Traits>(v);
}

// The one dispatch point from a run-time channel width to the template instance:
//   withChannelTraits(info->sixteenBit, [&](auto traits) { render<decltype(traits)>(...); });
template <class F>
decltype(auto) withChannelTraits(bool sixteenBit, F&& f)
{
    if (sixteenBit)
        return std::forward<F>(f)(Channel16{});
    return std::forward<F>(f)(Channel8{});
}

namespace detail {
// Keys match when they hold the same bits: a stored NaN matches itself, so a table built for it is
// reused instead of rebuilt on every look-up.
template <class T>
bool sameKey(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
    else if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
    else
        return a == b;
}
template <class T, std::size_t N>
bool sameKey(const std::array<T, N>& a, const std::array<T, N>& b)
{
    for (std::size_t i = 0; i < N; ++i)
        if (!sameKey(a[i], b[i]))
            return false;
    return true;
}
} // namespace detail

// A lookup table per channel width (Traits::tableSize entries), rebuilt only when the key it was
// built for changes (float and double keys, alone or in a std::array, compare by their bits).
// Value8 and Value16 are the entry types (by default the channel types).
//     const V* t = cache.get<Traits>(key, [&](V* table) { build<Traits>(table, ...); });
template <class Key, class Value8 = uint8_t, class Value16 = uint16_t>
class ChannelTableCache {
public:
    template <class Traits, class Build>
    const auto* get(const Key& key, Build&& build)
    {
        auto& s = slot<Traits>();
        if (!s.valid || !detail::sameKey(s.key, key)) {
            s.table.resize(static_cast<std::size_t>(Traits::tableSize));
            build(s.table.data());
            s.key = key;
            s.valid = true;
        }
        return static_cast<const typename decltype(s.table)::value_type*>(s.table.data());
    }
    // Forgets both tables: the next get rebuilds.
    void invalidate()
    {
        s8_.valid = false;
        s16_.valid = false;
    }

private:
    template <class V>
    struct Slot {
        std::vector<V> table;
        Key key{};
        bool valid = false;
    };
    template <class Traits>
    auto& slot()
    {
        if constexpr (Traits::sixteenBit)
            return s16_;
        else
            return s8_;
    }
    Slot<Value8> s8_;
    Slot<Value16> s16_;
};

} // namespace fx
