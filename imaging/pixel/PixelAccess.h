#pragma once

#include "framework/Image.h"

#include <stdexcept>

// Internal to the pixel and colour engines' sources: the checks their entry points share.
namespace imaging::detail {

inline bool hasPixels(const fx::Image& image)
{
    return image.origin && image.width > 0 && image.height > 0;
}

// std::invalid_argument(what) when the image's channel width is not the one of Traits.
template <class Traits>
void checkWidth(const fx::Image& image, const char* what)
{
    if (image.bytesPerChannel != Traits::bytes)
        throw std::invalid_argument(what);
}

} // namespace imaging::detail
