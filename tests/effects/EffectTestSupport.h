#pragma once

// Running the collection's effects end to end in the effect tests: create by registration name,
// set values by key, render a whole image band by band as the host does, and build one-row images
// of given pixels.

#include "effects/OrvoEffects.h"
#include "framework/Effect.h"
#include "framework/EffectRegistry.h"
#include "framework/Image.h"
#include "framework/RenderLoop.h"
#include "imaging/PixelTestImages.h"
#include "imaging/gradient/Gradient.h"
#include "support/TestEffects.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace effecttest {

using EffectPtr = std::unique_ptr<fx::Effect, fxtest::EffectDeleter>;

// The collection's registry, filled once.
inline const fx::EffectRegistry& registry()
{
    static const fx::EffectRegistry r = [] {
        fx::EffectRegistry filled;
        orvo::registerEffects(filled);
        return filled;
    }();
    return r;
}

inline EffectPtr make(const char* name)
{
    return EffectPtr(registry().createEffect(name));
}

// The registration names of the built effects, in registration order.
inline std::vector<std::string> registeredNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < registry().count(); ++i)
        names.emplace_back(registry().at(i).name);
    return names;
}

inline const char* kindName(fx::ParamKind kind)
{
    static const char* const names[] = {"Empty", "Input",    "Range",    "Boolean",      "List",     "Color",
                                        "Point", "GroupBegin", "GroupEnd", "PresetFolder", "ImageFile"};
    const auto k = static_cast<std::size_t>(kind);
    return k < std::size(names) ? names[k] : "unknown";
}

// A parameter by the key orvo's --set takes: the first settable parameter (Range, Boolean, List,
// Color, Point, ImageFile) with that key. A key that several parameters share (Temperature's three
// "Spos") names the first, as --set does; occurrence picks a later one.
struct Key {
    const char* name;
    int occurrence = 0;
    Key(const char* key, int later = 0) : name(key), occurrence(later) {}
};

// The parameter published under key; throws (failing the test) when there is none.
inline fx::Parameter& parameter(fx::Effect& e, Key key)
{
    int seen = 0;
    for (int i = 0; i < e.parameterCount(); ++i) {
        fx::Parameter& p = *e.parameterAt(i);
        const bool settable = p.kind == fx::ParamKind::Range || p.kind == fx::ParamKind::Boolean ||
                              p.kind == fx::ParamKind::List || p.kind == fx::ParamKind::Color ||
                              p.kind == fx::ParamKind::Point || p.kind == fx::ParamKind::ImageFile;
        if (settable && p.key && std::strcmp(p.key, key.name) == 0 && seen++ == key.occurrence)
            return p;
    }
    throw std::invalid_argument(std::string("no parameter \"") + key.name + "\"" +
                                (key.occurrence ? " (occurrence " + std::to_string(key.occurrence) + ")" : "") +
                                " in " + e.ops->title(&e));
}

// The parameter under key, which must be of one of the given kinds.
inline fx::Parameter& parameter(fx::Effect& e, Key key, std::initializer_list<fx::ParamKind> kinds)
{
    fx::Parameter& p = parameter(e, key);
    std::string wanted;
    for (fx::ParamKind k : kinds) {
        if (p.kind == k)
            return p;
        wanted += (wanted.empty() ? "" : " or ") + std::string(kindName(k));
    }
    throw std::invalid_argument(std::string("parameter \"") + key.name + "\" of " + e.ops->title(&e) + " is a " +
                                kindName(p.kind) + ", not a " + wanted);
}

// Stored values by key, as a parameter set or --set stores them (no parameterChanged): a Range
// takes a double (or a whole number), a List an index, a Boolean a bool, a Color r, g, b and a Point
// x, y. An unknown key or a value of the wrong kind throws.
inline void setValue(fx::Effect& e, Key key, double v)
{
    parameter(e, key, {fx::ParamKind::Range}).range.current = v;
}
inline void setValue(fx::Effect& e, Key key, int v)
{
    fx::Parameter& p = parameter(e, key, {fx::ParamKind::List, fx::ParamKind::Range});
    if (p.kind == fx::ParamKind::List)
        p.list.current = v;
    else
        p.range.current = v;
}
inline void setValue(fx::Effect& e, Key key, bool v)
{
    parameter(e, key, {fx::ParamKind::Boolean}).boolean.current = v ? 1 : 0;
}
inline void setValue(fx::Effect& e, Key key, fx::ColorD v)
{
    fx::Parameter& p = parameter(e, key, {fx::ParamKind::Color});
    p.color.current[0] = v.r;
    p.color.current[1] = v.g;
    p.color.current[2] = v.b;
}
inline void setValue(fx::Effect& e, Key key, fx::PointD v)
{
    fx::Parameter& p = parameter(e, key, {fx::ParamKind::Point});
    p.point.current[0] = v.x;
    p.point.current[1] = v.y;
}

// The effect's reaction to an edit of the parameter under key, as the dialog asks for it.
inline void parameterChanged(fx::Effect& e, Key key)
{
    e.ops->parameterChanged(e, parameter(e, key).index);
}

inline fx::ImageRef render(fx::Effect& e, const fx::Image& source, int band = 3)
{
    fx::ImageRef out = fx::makeImage(source.width, source.height, 4, source.bytesPerChannel);
    fx::RenderLoopOptions options;
    options.bandHeight = band;
    EXPECT_TRUE(fx::renderImage(e, source, *out, options));
    return out;
}

// One row of the given RGBA pixels, levels given in the image's width.
inline fx::ImageRef pixels(int bpc, std::initializer_list<std::array<int, 4>> list)
{
    fx::ImageRef image = fx::makeImage(static_cast<int>(list.size()), 1, 4, bpc);
    int x = 0;
    for (const auto& p : list) {
        for (int c = 0; c < 4; ++c)
            pixeltest::set(*image, x, 0, c, p[c]);
        ++x;
    }
    return image;
}

// The gradient of the default corners over the whole image, at Size size / 100 and a direction.
inline imaging::GradientSettings frameOf(const fx::Image& image, double size = 1.0, int direction = 0)
{
    imaging::GradientSettings s;
    const double w = image.width, h = image.height;
    s.corners = {{{0, 0}, {w, 0}, {w, h}, {0, h}}};
    s.size = size;
    s.direction = direction;
    return s;
}

// The one-channel mask of a gradient over the whole image.
inline fx::ImageRef maskFor(const fx::Image& image, const imaging::GradientSettings& s)
{
    fx::ImageRef mask = fx::makeImage(image.width, image.height, 1, image.bytesPerChannel);
    imaging::makeGradientMask(*mask, s, {0, 0, image.height, image.width});
    return mask;
}

} // namespace effecttest
