#pragma once

// The colour corrector's controls: the "Master" group (hue, saturation, brightness, contrast, gamma,
// red/green/blue gains, flash amount and colour) and, in the full form, a "Shadows", "Midtones" and
// "Highlights" group each (position, range, brightness, contrast, gamma, red/green/blue gains).
// Everything but the hue shift and the saturation is read as a fraction, value / 100 in single
// precision; the hue shift is read in single precision, the saturation as the double it is stored as.

#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "imaging/color/ColorCorrector.h"

namespace orvo::blocks {

struct ColorCorrectorBlock {
    static constexpr int MasterCount = 12;  // the master group
    static constexpr int FullCount = 42;    // the master group and the three range groups

    // Rows of the master group, from the block's first row.
    enum MasterRow : int {
        MasterGroup = 0, Hue, Saturation, Brightness, Contrast, Gamma, Red, Green, Blue, FlashAmount, FlashColor,
        MasterEnd,
    };
    // Rows of a range group, from rangeGroup(k) (k = 0 shadows, 1 midtones, 2 highlights).
    enum RangeRow : int {
        RangeGroup = 0, RangePosition, RangeWidth, RangeBrightness, RangeContrast, RangeGamma, RangeRed, RangeGreen,
        RangeBlue, RangeEnd, RangeRows,
    };
    static constexpr int rangeGroup(int k) { return MasterCount + RangeRows * k; }

    int first;         // the table index of "ccMaster"
    bool full = true;  // FullCount rows, or MasterCount

    static constexpr fx::ParamRows<MasterCount> masterRows()
    {
        using namespace fx::ParamFlag;
        return {
            fx::group("ccMaster", "Master").with(RedMark),
            fx::range("ccMasterHue", "Hue", -360, 360, 0),
            fx::range("ccMasterSat", "Saturation", -100, 100, 0).with(Percent),
            fx::range("ccBrightness", "Brightness", -100, 100, 0),
            fx::range("ccContrast", "Contrast", -100, 100, 0),
            fx::range("ccGamma", "Gamma", -100, 100, 0),
            fx::range("ccMasterR", "Red", -100, 100, 0).with(RedMark),
            fx::range("ccMasterG", "Green", -100, 100, 0).with(GreenMark),
            fx::range("ccMasterB", "Blue", -100, 100, 0).with(BlueMark),
            fx::range("ccTintAmount", "Flash Amount", 0, 100, 0).with(Percent),
            fx::color("ccTintColor", "Flash Color", 1, 1, 1),
            fx::groupEnd(),
        };
    }

    // The full block. The Position and Range defaults are the given ranges' position and range x 100
    // (in single precision), so an owner may move the ranges before declaring them.
    static constexpr fx::ParamRows<FullCount> rows(const imaging::RangeAdjustment (&ranges)[3] = imaging::kDefaultRanges)
    {
        return fx::join(masterRows(), rangeRows(0, ranges[0]), rangeRows(1, ranges[1]), rangeRows(2, ranges[2]));
    }

    // The settings in the engine's units; with full, the three ranges too.
    imaging::ColorCorrectorSettings read(const fx::Effect& effect) const
    {
        auto value = [&](int row) { return effect.valueAsDouble(first + row); };
        auto percent = [&](int row) { return static_cast<float>(value(row)) / 100.0f; };
        imaging::ColorCorrectorSettings s;
        s.hueShift = static_cast<float>(value(Hue));
        s.saturation = value(Saturation);
        s.brightness = percent(Brightness);
        s.contrast = percent(Contrast);
        s.gamma = percent(Gamma);
        s.gainR = percent(Red);
        s.gainG = percent(Green);
        s.gainB = percent(Blue);
        s.flashAmount = percent(FlashAmount);
        const fx::ColorD flash = effect.colorValue(first + FlashColor);
        s.flashColor[0] = static_cast<float>(flash.r);
        s.flashColor[1] = static_cast<float>(flash.g);
        s.flashColor[2] = static_cast<float>(flash.b);
        s.ranges = full;
        if (full)
            for (int k = 0; k < 3; ++k) {
                const int g = rangeGroup(k);
                s.range[k] = {percent(g + RangePosition), percent(g + RangeWidth), percent(g + RangeBrightness),
                              percent(g + RangeContrast), percent(g + RangeGamma), percent(g + RangeRed),
                              percent(g + RangeGreen), percent(g + RangeBlue)};
            }
        return s;
    }

private:
    struct RangeKeys {
        const char* group;
        const char* label;
        const char* keys[8];  // position, range, brightness, contrast, gamma, red, green, blue
    };
    static constexpr RangeKeys kRangeKeys[3] = {
        {"ccShad", "Shadows",
         {"ccShadPos", "ccShadRange", "ccShadBri", "ccShadCon", "ccShadGam", "ccShadR", "ccShadG", "ccShadB"}},
        {"ccMid", "Midtones",
         {"ccMidPos", "ccMidRange", "ccMidBri", "ccMidCon", "ccMidGam", "ccMidR", "ccMidG", "ccMidB"}},
        {"ccHigh", "Highlights",
         {"ccHighPos", "ccHighRange", "ccHighBri", "ccHighCon", "ccHighGam", "ccHighR", "ccHighG", "ccHighB"}},
    };

    static constexpr fx::ParamRows<RangeRows> rangeRows(int k, const imaging::RangeAdjustment& shape)
    {
        using namespace fx::ParamFlag;
        const RangeKeys& n = kRangeKeys[k];
        return {
            fx::group(n.group, n.label).with(RedMark),
            fx::range(n.keys[0], "Position", 0, 100, shape.position * 100.0f),
            fx::range(n.keys[1], "Range", 0, 100, shape.range * 100.0f),
            fx::range(n.keys[2], "Brightness", -100, 100, 0),
            fx::range(n.keys[3], "Contrast", -100, 100, 0),
            fx::range(n.keys[4], "Gamma", -100, 100, 0),
            fx::range(n.keys[5], "Red", -100, 100, 0).with(RedMark),
            fx::range(n.keys[6], "Green", -100, 100, 0).with(GreenMark),
            fx::range(n.keys[7], "Blue", -100, 100, 0).with(BlueMark),
            fx::groupEnd(),
        };
    }
};

} // namespace orvo::blocks
