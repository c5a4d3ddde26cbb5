#pragma once

#include "app/core/Document.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orvo::test {

// A fresh folder under the system's temporary folder, removed at the end of the test.
using TempFolder = fxtest::TempFolder;

// A document with a reproducible pattern of samples.
inline Document patternDocument(int32_t width, int32_t height, int depth, uint32_t seed = 1)
{
    Document d(width, height, depth);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < Document::kChannels; ++c)
                d.set(x, y, c, static_cast<uint16_t>(rng() % (d.maxValue() + 1u)));
    return d;
}

} // namespace orvo::test
