#pragma once

// What the light tests share: a host whose plug-in file lies in a test folder with a "Textures"
// folder of generated grey patterns, the shape a pattern makes when stretched over the image, and
// a reference for the light's weight (the matte view's grey).

#include "effects/EffectTestSupport.h"
#include "framework/Host.h"
#include "imaging/texture/Texture.h"
#include "imaging/texture/TextureEncoding.h"
#include "imaging/transform/WarpOntoQuad.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <string>

namespace lighttest {

// The module's host object for the length of a test: the plug-in file is "module.so" in a fresh
// folder, beside it a "Textures" folder the tests write patterns into.
class PatternFolder : public fx::Host {
public:
    PatternFolder() : previous_(fx::host())
    {
        std::filesystem::create_directories(folder_.path / "Textures");
        fx::setHost(this);
    }
    ~PatternFolder() override { fx::setHost(previous_); }
    PatternFolder(const PatternFolder&) = delete;
    PatternFolder& operator=(const PatternFolder&) = delete;

    std::string resolvePath(const char*, const char* folder, const char* file) override
    {
        return fx::pathBesidePlugin((folder_.path / "module.so").string(), folder, file);
    }

    // Writes an 8-bit grey PNG of width × height with level(x, y) into "Textures"; returns its path.
    std::string write(const char* name, int width, int height, const std::function<int(int, int)>& level)
    {
        imaging::PngPicture picture;
        picture.width = width;
        picture.height = height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.samples.push_back(static_cast<uint16_t>(level(x, y)));
        return folder_.write((std::string("Textures/") + name).c_str(), imaging::encodePng(picture));
    }

    std::filesystem::path textures() const { return folder_.path / "Textures"; }

private:
    fxtest::TempFolder folder_;
    fx::Host* previous_;
};

// Chooses a pattern file by name (as the dialog stores it) and tells the effect, as the dialog does.
inline void choosePattern(fx::Effect& e, const char* name)
{
    effecttest::parameter(e, "pattern").setImagePath(name);
    effecttest::parameterChanged(e, "pattern");
}

// The pattern at path stretched over a width × height image, as the light places it without
// displacement.
inline fx::ImageRef stretched(const std::string& path, int width, int height, bool sixteenBit)
{
    const fx::ImageRef texture = imaging::loadTexture(path.c_str(), sixteenBit);
    fx::ImageRef shape = fx::makeImage(width, height, 1, sixteenBit ? 2 : 1);
    const auto W = static_cast<float>(width), H = static_cast<float>(height);
    imaging::warpOntoQuad(*texture, *shape, {0, 0, height, width}, {0, 0}, {{{0, 0}, {W, 0}, {W, H}, {0, H}}}, 1.0f,
                          1.0f);
    return shape;
}

// The effect's picture in the given view (an index of its "view" list).
inline fx::ImageRef renderView(fx::Effect& e, const fx::Image& source, int view, int band = 3)
{
    effecttest::setValue(e, "view", view);
    fx::ImageRef out = effecttest::render(e, source, band);
    effecttest::setValue(e, "view", 0);
    return out;
}

} // namespace lighttest
