// The tint controls as effects declare and read them: the mode list, "Preserve Highlights" enabled
// exactly in "HLS", and a stored mode outside the list read as the default.

#include "effects/blocks/TintModeBlock.h"
#include "framework/Effect.h"
#include "framework/ParameterTable.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using orvo::blocks::TintModeBlock;
using imaging::TintMode;

// An effect with an input, a spare record and the block at 2.
struct Owner : fx::Effect {
    // The block is bound to record 2, after the input and the spare boolean, which is where rows
    // places its two records.
    static constexpr TintModeBlock kTint{2};
    static constexpr auto kParameters = fx::join(fx::input("input", "Input"), fx::boolean("spare", "Spare", false),
                                                 TintModeBlock::rows(75, "tint1mode", "highlights1"));
    fx::Parameter own[kParameters.size()];
    Owner() : Effect(nullptr) { fx::declareParameters(*this, own, kParameters); }
};

TEST(TintModeBlock, Rows)
{
    Owner e;
    const fx::Parameter& mode = e.params[2];
    const fx::Parameter& highlights = e.params[3];
    EXPECT_STREQ(mode.key, "tint1mode");
    EXPECT_STREQ(mode.label, "Tint Mode");
    ASSERT_EQ(mode.list.count, 3);
    EXPECT_STREQ(mode.list.items[0], "HSV");
    EXPECT_STREQ(mode.list.items[1], "HLS");
    EXPECT_STREQ(mode.list.items[2], "Replace");
    EXPECT_EQ(mode.list.defaultIndex, 1);
    EXPECT_TRUE(mode.flags & fx::ParamFlag::NotifyOnChange);
    EXPECT_STREQ(highlights.key, "highlights1");
    EXPECT_STREQ(highlights.label, "Preserve Highlights");
    EXPECT_EQ(highlights.range.maximum, 100);
    EXPECT_EQ(highlights.range.defaultValue, 75);
    EXPECT_TRUE(highlights.enabled());
    // highlights reads the slider divided by 100: the default 75 gives 0.75.
    EXPECT_DOUBLE_EQ(Owner::kTint.highlights(e), 0.75);

    // The optional fourth argument trims the mode list to two items.
    constexpr auto two = TintModeBlock::rows(50, "tintMode", "highlights", 2);
    fx::Parameter p;
    fx::declareParameter(p, two[0]);
    EXPECT_EQ(p.list.count, 2);
    EXPECT_STREQ(p.key, "tintMode");
}

TEST(TintModeBlock, HighlightsFollowHLS)
{
    Owner e;
    struct Case {
        int32_t stored;
        TintMode mode;
    };
    // Stored values 3, -1 and INT32_MAX lie outside the list and read as the default HLS; the
    // final 0 checks that highlights is disabled again after an HLS state.
    const Case cases[] = {{0, TintMode::HSV},  {2, TintMode::Replace}, {1, TintMode::HLS},
                          {3, TintMode::HLS},  {-1, TintMode::HLS},    {std::numeric_limits<int32_t>::max(), TintMode::HLS},
                          {0, TintMode::HSV}};
    for (const Case& c : cases) {
        e.params[2].list.current = c.stored;
        EXPECT_EQ(Owner::kTint.mode(e), c.mode) << c.stored;
        // A change to the mode record enables Preserve Highlights exactly when the mode reads as
        // HLS.
        Owner::kTint.parameterChanged(e, 2);
        EXPECT_EQ(e.params[3].enabled(), c.mode == TintMode::HLS) << c.stored;
        Owner::kTint.parameterChanged(e, 3);  // another record: nothing changes
        EXPECT_EQ(e.params[3].enabled(), c.mode == TintMode::HLS) << c.stored;
    }
}

} // namespace
