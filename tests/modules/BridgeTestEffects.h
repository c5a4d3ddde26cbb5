/*
 * Five test effects, each an fx::Effect subclass whose static ops table comes from BRIDGETEST_OPS.
 * That table holds the create, clone and destroy templates, a fixed title, the framework defaults,
 * and the effect's own isActive, begin, render and inputRect callbacks. Each constructor fills the
 * inherited parameter table in the order of its enum and passes it to setParameters, so the enum
 * values double as the indices given to valueAsDouble, valueAsBool and parameterAt. The render
 * callbacks pick 8- or 16-bit samples from info->sixteenBit through withChannelTraits and address
 * pixels as 4 interleaved channels.
 */
#pragma once

// Effects the bridge tests run through a plug-in module (and, for reference results, in memory).
//   Border     3-column box average over 2 x radius + 1 rows: needs borders from inputRect
//   Throw      inverts, but throws on one chosen tile ("tile failed", or out of memory) or from
//              beginRender with a long message
//   Lookahead  row y takes source row y + shift (above when negative) through sourceAt (effect flag 0x40)
//   Inactive   isActive is false; renderTile would blank the tile
//   Level      writes its amount into channel 0 and its view index into channel 1

#include "framework/ChannelTraits.h"
#include "framework/Effect.h"
#include "framework/Image.h"
#include "framework/RenderInfo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace bridgetest {

// Items of the Level effect's View list; the chosen index (0 or 1) is what LevelEffect writes into
// channel 1.
inline const char* const kViews[] = {"Output", "Original"};

// The ops member is defined inline, so the header can be included by several translation units.
// The slot order must follow fx::EffectOps. Type##Title ignores its effect and returns the fixed
// title.
#define BRIDGETEST_OPS(Type, title, isActive, begin, render, inputRect)                                             \
    inline const char* Type##Title(fx::Effect*) { return title; }                                                 \
    inline const fx::EffectOps Type::ops = {                                                                      \
        fx::createSlot<Type>, fx::cloneSlot<Type>, fx::destroySlot<Type>, Type##Title, fx::defaults::vendorName,   \
        fx::defaults::productTitle, fx::defaults::productKey, fx::defaults::description, nullptr,                  \
        fx::defaults::version, isActive, begin, render, fx::defaults::parameterChanged, inputRect};

struct BorderEffect : fx::Effect {
    // Enum order is the table order; Count is the number of parameters handed to setParameters.
    enum { Input, Radius, Count };
    static const fx::EffectOps ops;
    BorderEffect() : Effect(&ops)
    {
        table[Input].initInput("input", "Input");
        table[Radius].initRange("borderRadius", "Radius", 0, 100, 3, 0);
        setParameters(table, Count);
    }
    // The cast truncates toward zero, so a stored 2.7 gives a radius of 2.
    int radius() const { return static_cast<int>(valueAsDouble(Radius)); }

    // Widens the requested rect by exactly the reach of box: radius rows above and below and one
    // column on each side. With radius 3, rows 10..19 become rows 7..22, so every pixel that box
    // sums is requested.
    static void inputRect(fx::Effect& e, fx::RenderInfo*, fx::Rect* r)
    {
        const int radius = static_cast<BorderEffect&>(e).radius();
        r->top -= radius;
        r->bottom += radius;
        r->left -= 1;
        r->right += 1;
    }
    // Averages channels 0 to 2 of each pixel of r over a window of rows y - radius..y + radius and
    // columns x - 1..x + 1, clipped to r; channel 3 is left as it was. in and out are indexed with
    // the same absolute row and column numbers.
    template <class T>
    static void box(const fx::Image& in, fx::Image& out, const fx::Rect& r, int radius)
    {
        using V = typename T::value_type;
        for (int y = r.top; y < r.bottom; ++y) {
            // Clipping to r shrinks the window at the edges. With radius 3 and r.top 0, row 0
            // averages rows 0..3 only.
            const int y0 = std::max(r.top, y - radius), y1 = std::min(r.bottom - 1, y + radius);
            V* o = out.rowAs<V>(y);
            for (int x = r.left; x < r.right; ++x) {
                const int x0 = std::max(r.left, x - 1), x1 = std::min(r.right - 1, x + 1);
                for (int c = 0; c < 3; ++c) {
                    // A 64-bit sum keeps 16-bit samples over a large window from overflowing.
                    int64_t sum = 0;
                    for (int yy = y0; yy <= y1; ++yy)
                        for (int xx = x0; xx <= x1; ++xx)
                            sum += in.rowAs<V>(yy)[4 * xx + c];
                    // The divisor is the clipped window's pixel count: 7 rows by 3 columns gives
                    // 21 inside r, and only 2 columns at r.left or r.right - 1. Integer division
                    // truncates.
                    o[4 * x + c] = static_cast<V>(sum / ((y1 - y0 + 1) * (x1 - x0 + 1)));
                }
            }
        }
    }
    // The source is the image the host attached to the Input parameter.
    static void render(fx::Effect& e, fx::RenderInfo* info)
    {
        const fx::Image& in = *e.params[Input].input.image;
        fx::withChannelTraits(info->sixteenBit, [&](auto t) {
            box<decltype(t)>(in, *info->output, info->renderRect, static_cast<BorderEffect&>(e).radius());
        });
    }
};
// Border keeps the default isActive and beginRender.
BRIDGETEST_OPS(BorderEffect, "Orvo Test Border", fx::defaults::isActive, fx::defaults::beginRender,
               BorderEffect::render, BorderEffect::inputRect)

template <class T>
void invertColours(fx::Image& out, const fx::Rect& r)
{
    using V = typename T::value_type;
    // Inverts channels 0 to 2 in place as fullScale minus the current value, so out must already
    // hold the pixels to invert. Channel 3 is not touched.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < 3; ++c)
                out.rowAs<V>(y)[4 * x + c] = static_cast<V>(T::fullScale - out.rowAs<V>(y)[4 * x + c]);
}

struct ThrowEffect : fx::Effect {
    enum { Input, FailTile, FailBegin, OutOfMemory, Count };
    static const fx::EffectOps ops;
    ThrowEffect() : Effect(&ops)
    {
        table[Input].initInput("input", "Input");
        table[FailTile].initRange("throwTile", "Failing Tile", -1, 1000, 1, 0);
        table[FailBegin].initBoolean("throwBegin", "Fail Before Rendering", false);
        table[OutOfMemory].initBoolean("throwMemory", "Tile Runs Out Of Memory", false);
        setParameters(table, Count);
    }
    // The message is 314 characters long ("begin failed: " plus 300 'x'). It is only thrown when
    // FailBegin is set.
    static void begin(fx::Effect& e, fx::RenderInfo*)
    {
        if (e.valueAsBool(FailBegin))
            throw std::runtime_error("begin failed: " + std::string(300, 'x'));
    }
    static void render(fx::Effect& e, fx::RenderInfo* info)
    {
        // The parameter is truncated before it is compared with the tile's index. OutOfMemory
        // decides between bad_alloc and runtime_error, and any other tile is inverted.
        if (info->tileIndex == static_cast<int>(e.valueAsDouble(FailTile))) {
            if (e.valueAsBool(OutOfMemory))
                throw std::bad_alloc();
            throw std::runtime_error("tile failed");
        }
        fx::withChannelTraits(info->sixteenBit,
                              [&](auto t) { invertColours<decltype(t)>(*info->output, info->renderRect); });
    }
};
BRIDGETEST_OPS(ThrowEffect, "Orvo Test Throw", fx::defaults::isActive, ThrowEffect::begin, ThrowEffect::render,
               fx::defaults::inputRect)

struct LookaheadEffect : fx::Effect {
    enum { Input, Shift, Count };
    static const fx::EffectOps ops;
    LookaheadEffect() : Effect(&ops)
    {
        table[Input].initInput("input", "Input");
        table[Shift].initRange("lookShift", "Shift", -1000, 1000, 40, 0);
        setParameters(table, Count);
        setFlagBits(fx::EffectFlag::RerequestTiles);
    }
    static void render(fx::Effect& e, fx::RenderInfo* info)
    {
        fx::Image& out = *info->output;
        const fx::Rect& tile = info->tileRect;
        // Each output row y copies source row y + shift, clamped into the image. With shift 40 and
        // imageHeight 100, row 70 reads row 99.
        const int shift = static_cast<int>(e.valueAsDouble(Shift));
        for (int y = tile.top; y < tile.bottom; ++y) {
            const int from = std::clamp(y + shift, 0, info->imageHeight - 1);
            fx::Rect band;
            // sourceAt is asked for the point (tile.left, from) and returns a buffer plus the band
            // of it that is valid.
            fx::Image* source = info->sourceAt({tile.left, from}, &band);
            if (!source)
                throw std::runtime_error("no source");
            // from is absolute; subtracting the buffer's top gives the buffer-local row, which is
            // also how band is checked.
            const int row = from - source->bounds.top;
            if (row < band.top || row >= band.bottom)
                throw std::runtime_error("sourceAt returned a band without the row");
            // Both buffers are addressed locally: rows by subtracting bounds.top, and columns by
            // subtracting bounds.left before scaling by bytesPerPixel. The copy spans the tile's
            // width.
            const int bufferRow = y - out.bounds.top;
            std::memcpy(out.row(bufferRow) + static_cast<std::size_t>(tile.left - out.bounds.left) * out.bytesPerPixel,
                        source->row(row) + static_cast<std::size_t>(tile.left - source->bounds.left) * source->bytesPerPixel,
                        static_cast<std::size_t>(tile.width()) * out.bytesPerPixel);
        }
    }
};
BRIDGETEST_OPS(LookaheadEffect, "Orvo Test Lookahead", fx::defaults::isActive, fx::defaults::beginRender,
               LookaheadEffect::render, fx::defaults::inputRect)

struct InactiveEffect : fx::Effect {
    static const fx::EffectOps ops;
    InactiveEffect() : Effect(&ops)
    {
        table[0].initInput("input", "Input");
        setParameters(table, 1);
    }
    // Reports the effect as inactive.
    static bool isActive(const fx::Effect&) { return false; }
    // Zeroes every row of the output buffer, not just renderRect.
    static void render(fx::Effect&, fx::RenderInfo* info)
    {
        fx::Image& out = *info->output;
        for (int y = 0; y < out.height; ++y)
            std::memset(out.row(y), 0, static_cast<std::size_t>(out.width) * out.bytesPerPixel);
    }
};
BRIDGETEST_OPS(InactiveEffect, "Orvo Test Inactive", InactiveEffect::isActive, fx::defaults::beginRender,
               InactiveEffect::render, fx::defaults::inputRect)

struct LevelEffect : fx::Effect {
    enum { Input, Amount, View, Count };
    static const fx::EffectOps ops;
    LevelEffect() : Effect(&ops)
    {
        table[Input].initInput("input", "Input");
        table[Amount].initRange("levelAmount", "Amount", 0, 255, 50, 0);
        table[View].initList("view", "View", kViews, 2, 0);
        setParameters(table, Count);
    }
    static void render(fx::Effect& e, fx::RenderInfo* info)
    {
        fx::withChannelTraits(info->sixteenBit, [&](auto t) {
            using V = typename decltype(t)::value_type;
            // The amount is scaled by 128 for 16-bit samples. Amount 50 is written as 50 in 8-bit
            // and as 6400 in 16-bit.
            const auto level = static_cast<V>(static_cast<int>(e.valueAsDouble(Amount)) * (t.sixteenBit ? 128 : 1));
            const auto view = static_cast<V>(e.valueAsInt(View));
            fx::Image& out = *info->output;
            for (int y = info->renderRect.top; y < info->renderRect.bottom; ++y)
                for (int x = info->renderRect.left; x < info->renderRect.right; ++x) {
                    // Only channels 0 and 1 of renderRect are written; channel 2 keeps what the
                    // output held.
                    out.rowAs<V>(y)[4 * x] = level;
                    out.rowAs<V>(y)[4 * x + 1] = view;
                }
        });
    }
};
BRIDGETEST_OPS(LevelEffect, "Orvo Test Level", fx::defaults::isActive, fx::defaults::beginRender,
               LevelEffect::render, fx::defaults::inputRect)

#undef BRIDGETEST_OPS

} // namespace bridgetest
