// The selection group as effects declare and read it (rows, gang rule, values into the engine), and
// the "Extract On" key as the effects that offer it use it.

#include "effects/EffectTestSupport.h"
#include "effects/blocks/MatteBlock.h"
#include "framework/ChannelTraits.h"
#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "imaging/ExtractKeyReference.h"
#include "imaging/color/SplineCurve.h"
#include "imaging/matte/Selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

using effecttest::EffectPtr;
using effecttest::make;
using effecttest::setValue;
using orvo::blocks::MatteBlock;
using pixeltest::get;

// An effect with an input, a spare record and the block at 2.
struct Owner : fx::Effect {
    // The block's rows start at record 2, after the input at 0 and the spare at 1, so every test
    // below reaches a row as 2 plus its block index.
    static constexpr MatteBlock kMatte{2};
    // The engine defaults 1.0 and 1.6 show on the sliders as 100 and 80: position is scaled by 100
    // and range divided by 0.02, as the first test checks.
    static constexpr auto kParameters = fx::join(fx::input("input", "Input"), fx::boolean("spare", "Spare", false),
                                                 MatteBlock::rows({.position = 1.0f, .range = 1.6f}));
    // One record per declared row: the input, the spare and the block's twelve rows.
    fx::Parameter own[kParameters.size()];
    Owner() : Effect(nullptr) { fx::declareParameters(*this, own, kParameters); }
};

TEST(MatteBlock, RowsWithPrefixAndDefaults)
{
    // Prefixing puts "sel" before every key but leaves labels alone, so the GroupEnd row, which
    // has no key, stays keyless.
    constexpr auto rows = fx::prefixed(MatteBlock::rows({.position = 1.0f, .range = 1.6f}), "sel");
    fx::Parameter p[MatteBlock::Count];
    // Rows are declared one by one into loose records, with no effect around them, to check each
    // row by itself.
    for (int i = 0; i < MatteBlock::Count; ++i)
        fx::declareParameter(p[i], rows[i]);
    // The GroupEnd entry has a null key, so the loop below skips the key and label checks for it.
    const struct {
        const char* key;
        const char* label;
        fx::ParamKind kind;
        double minimum, maximum, value;
    } expected[12] = {
        {"selextractOn", "Extract On", fx::ParamKind::List, 0, 0, 0},
        {"selposition", "Position", fx::ParamKind::Range, 0, 100, 100},
        {"selrange", "Range", fx::ParamKind::Range, 0, 100, 80},
        {"selclip", "Clip", fx::ParamKind::GroupBegin, 0, 0, 0},
        {"selclipBlack", "Clip Black", fx::ParamKind::Range, 0, 100, 0},
        {"selclipWhite", "Clip White", fx::ParamKind::Range, 0, 100, 0},
        {nullptr, nullptr, fx::ParamKind::GroupEnd, 0, 0, 0},
        {"selmatteAdjust", "Shrink/Grow", fx::ParamKind::Range, -50, 50, 0},
        {"selmatteBlurX", "Horizontal Blur", fx::ParamKind::Range, 0, 500, 0},
        {"selmatteBlurY", "Vertical Blur", fx::ParamKind::Range, 0, 500, 0},
        {"selmatteBlurGang", "Gang Blur", fx::ParamKind::Boolean, 0, 0, 1},
        {"selinvert", "Invert", fx::ParamKind::Boolean, 0, 0, 0},
    };
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i].kind, expected[i].kind);
        if (expected[i].key) {
            EXPECT_STREQ(p[i].key, expected[i].key);
            EXPECT_STREQ(p[i].label, expected[i].label);
        }
        // Only Range and Boolean rows carry values, and a fresh Range row's current value must
        // equal its default.
        if (p[i].kind == fx::ParamKind::Range) {
            EXPECT_EQ(p[i].range.minimum, expected[i].minimum);
            EXPECT_EQ(p[i].range.maximum, expected[i].maximum);
            EXPECT_EQ(p[i].range.defaultValue, expected[i].value);
            EXPECT_EQ(p[i].range.current, expected[i].value);
        } else if (p[i].kind == fx::ParamKind::Boolean) {
            EXPECT_EQ(p[i].boolean.current, expected[i].value);
        }
    }
    // Extract On lists ten sources, and "Yellow" is the last of them.
    EXPECT_EQ(p[0].list.count, 10);
    EXPECT_STREQ(p[0].list.items[9], "Yellow");
    EXPECT_TRUE(p[0].flags & fx::ParamFlag::Chooser);
    // The gang row at index 10 asks to be notified, so the block can re-enable the vertical blur
    // when the gang changes.
    EXPECT_TRUE(p[10].flags & fx::ParamFlag::NotifyOnChange);
    // Gang defaults to on, so the vertical blur row at index 9 starts disabled.
    EXPECT_FALSE(p[9].enabled()) << "follows the horizontal blur while ganged";

    // With no arguments, rows() gives unprefixed keys, as the "matteAdjust" check shows.
    constexpr auto unprefixed = MatteBlock::rows();
    fx::Parameter adjust;
    fx::declareParameter(adjust, unprefixed[MatteBlock::Adjust]);
    EXPECT_STREQ(adjust.key, "matteAdjust");
    Owner owner;
    // Passing a span one short of the twelve rows must throw rather than write past the records.
    EXPECT_THROW(fx::declareParameters(owner, std::span<fx::Parameter>(owner.own, 11), unprefixed), std::logic_error)
        << "twelve rows need twelve records";
}

TEST(MatteBlock, GangRuleEnablesTheVerticalBlur)
{
    Owner owner;
    const MatteBlock& block = Owner::kMatte;
    // Block indices are offset by 2 to find the owner's records.
    fx::Parameter& gang = *owner.parameterAt(2 + MatteBlock::Gang);
    fx::Parameter& vertical = *owner.parameterAt(2 + MatteBlock::BlurY);
    gang.boolean.current = 0;
    block.parameterChanged(owner, 2 + MatteBlock::Gang);
    EXPECT_TRUE(vertical.enabled());
    gang.boolean.current = 1;
    // The gang is already on here, but a change reported for another row must not touch the
    // enabling.
    block.parameterChanged(owner, 2 + MatteBlock::BlurX);
    EXPECT_TRUE(vertical.enabled()) << "only the gang's own change counts";
    block.parameterChanged(owner, 2 + MatteBlock::Gang);
    EXPECT_FALSE(vertical.enabled());
}

TEST(MatteBlock, ReadsScaledValuesIntoTheEngine)
{
    Owner owner;
    const MatteBlock& block = Owner::kMatte;
    auto set = [&](int row, double v) { owner.parameterAt(2 + row)->range.current = v; };
    imaging::Selection s;
    // The first update only primes the selection; its result is not checked.
    s.update(block.read(owner));
    // update returns whether anything changed, so feeding the same values again gives false.
    EXPECT_FALSE(s.update(block.read(owner))) << "the same values again";
    set(MatteBlock::Position, 50);
    set(MatteBlock::Range, 25);
    set(MatteBlock::Adjust, -1.5);
    owner.parameterAt(2 + MatteBlock::Invert)->boolean.current = 1;
    EXPECT_TRUE(s.update(block.read(owner)));
    // Position 50 becomes 50 / 100 = 0.5, and range 25 becomes 25 × 0.02 = 0.5.
    EXPECT_EQ(s.position(), 0.5f);
    EXPECT_EQ(s.range(), 0.5f);
    // Shrink/Grow reaches the engine unscaled.
    EXPECT_EQ(s.adjust(), -1.5);
    EXPECT_TRUE(s.invert());
    EXPECT_FALSE(s.update(block.read(owner)));
    set(MatteBlock::Position, 100);
    set(MatteBlock::Range, 80);
    EXPECT_TRUE(s.update(block.read(owner)));
    EXPECT_EQ(s.position(), 1.0f);
    // Back at the slider defaults of 100 and 80, the engine sees 1.0 and 80 × 0.02 = 1.6 again.
    EXPECT_EQ(s.range(), 1.6f);

    // The key follows: the table is the tent at (1, 1.6).
    imaging::ChannelKey reference;
    // A separate key built with the same curve serves as the reference; its 256-entry 8-bit table
    // must match the selection's table entry for entry.
    reference.setCurve(1.0f, 1.6f);
    const auto* t = s.key.table<fx::Channel8>();
    const auto* r = reference.table<fx::Channel8>();
    EXPECT_TRUE(std::equal(t, t + 256, r));

    // Clip values are percentages.
    set(MatteBlock::ClipBlack, 60);
    set(MatteBlock::ClipWhite, 60);
    // Clip values are percentages, so 60 reads as 0.6.
    EXPECT_EQ(block.read(owner).clipBlack, 0.6f);
    EXPECT_TRUE(s.update(block.read(owner)));
    const auto* clipped = s.key.table<fx::Channel16>();
    // With black and white clips both at 60 the clip ranges overlap and no ramp is left, so every
    // 16-bit entry from 0 to 32768 is either 0 or 32768.
    for (int32_t i = 0; i <= 32768; ++i)
        ASSERT_TRUE(clipped[i] == 0 || clipped[i] == 32768) << clipped[i];
}

// Both effects that offer "Extract On" key every entry by the written rule, on pixels with 16-bit
// levels above full scale, hues near 360 and greys: the matte generator shows T[key] of its tent
// (0 for a pixel without hue), Ozone's zone view shows the zone's weight W[key] (level 0 for a pixel
// without hue).
TEST(ExtractOn, MatteGeneratorAndOzoneKeyByTheWrittenRule)
{
    for (bool sixteen : {false, true}) {
        // The lambda runs once with 8-bit traits and once with 16-bit traits, so V and the table
        // size follow the depth.
        fx::withChannelTraits(sixteen, [&](auto traits) {
            using Traits = decltype(traits);
            using V = typename Traits::value_type;
            const std::vector<extractkeytest::KeyPixel> pixels = extractkeytest::hostilePixels<Traits>(300);
            const int n = static_cast<int>(pixels.size());
            // The source is a single row, so pixel x of the image is pixels[x].
            const fx::ImageRef source = extractkeytest::imageOf<Traits>(pixels);
            // A tent and a zone weight that rise across the whole channel range.
            imaging::ChannelKey tent;
            // Range 100 × 0.02 gives 2.0, matching the matte generator's sliders at position 100
            // and range 100 below.
            tent.setCurve(1.0f, static_cast<float>(100 * 0.02));
            const V* T = tent.table<Traits>();
            std::vector<V> W(Traits::tableSize);
            imaging::buildRangeWeightTable<Traits>(W.data(), 1.0, 1.0);

            // Both effects take the same list index for their extract source, so each entry is
            // compared across both.
            for (int on = 0; on < imaging::kExtractOnCount; ++on) {
                SCOPED_TRACE(imaging::kExtractOnLabels[on]);
                EffectPtr matte = make("MatteGenerator");
                setValue(*matte, "extractOn", on);
                setValue(*matte, "position", 100);
                setValue(*matte, "range", 100);
                const fx::ImageRef m = effecttest::render(*matte, *source);

                EffectPtr ozone = make("Ozone");
                setValue(*ozone, "use", on);
                setValue(*ozone, "rng10", 100);  // zone 10 sits at 100
                // View 11 shows zone 10's weight as grey.
                setValue(*ozone, "view", 11);    // "Zone 10"
                const fx::ImageRef z = effecttest::render(*ozone, *source);

                for (int x = 0; x < n; ++x) {
                    const extractkeytest::KeyPixel& p = pixels[x];
                    const int32_t k = extractkeytest::referenceKey(sixteen, on, p.r, p.g, p.b);
                    // A pixel without hue gets the undefined key, and the matte shows 0 for it
                    // instead of a table entry.
                    const int32_t expectedMatte = k == imaging::kUndefinedKey ? 0 : T[k];
                    // std::max clamps the key to 0 or above, so a pixel without hue reads entry 0
                    // of the weight table.
                    const int32_t expectedWeight = W[std::max(k, 0)];
                    // Each result is grey, so all three colour channels must hold the same
                    // expected value.
                    for (int c = 0; c < 3; ++c) {
                        ASSERT_EQ(get(*m, x, 0, c), expectedMatte) << "(" << p.r << ", " << p.g << ", " << p.b << ")";
                        ASSERT_EQ(get(*z, x, 0, c), expectedWeight) << "(" << p.r << ", " << p.g << ", " << p.b << ")";
                    }
                }
            }
        });
    }
}

} // namespace
