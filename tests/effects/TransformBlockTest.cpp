// The "DVE" placement group as effects declare and read it: rows, keys with and without a prefix,
// hidden records, the gang rule and the values handed to the engine.

#include "effects/EffectTestSupport.h"
#include "effects/blocks/TransformBlock.h"
#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "imaging/transform/Transform2D.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using effecttest::setValue;
using orvo::blocks::TransformBlock;

// An effect with an input, a spare record and the block, prefixed, at 2.
struct Owner : fx::Effect {
    // The 2 is the table position of the block's first row, after the input and the spare record,
    // so index() of any row is 2 plus the row number; it must agree with the two records joined
    // ahead of the rows in kParameters.
    static constexpr TransformBlock kDve{2};
    static constexpr auto kParameters = fx::join(fx::input("input", "Input"), fx::boolean("spare", "Spare", false),
                                                 fx::prefixed(TransformBlock::rows(), "tex"));
    // One Parameter slot per declared row, filled by declareParameters in the constructor before
    // any test reads the table.
    fx::Parameter own[kParameters.size()];
    Owner() : Effect(nullptr) { fx::declareParameters(*this, own, kParameters); }
};

TEST(TransformBlock, RowsKeysAndHiddenRecords)
{
    using fx::ParamKind;
    using namespace fx::ParamFlag;
    // One entry per block row in Row order. The bounds and value are checked only for Range rows,
    // value and y only as a Point's default, value only as a Boolean's state, and rows with a null
    // key (the GroupEnd rows) get no key or label check.
    const struct {
        const char* key;
        const char* label;
        ParamKind kind;
        double minimum, maximum, value, y;
        bool hidden;
    } expected[TransformBlock::Count] = {
        {"dve", "DVE", ParamKind::GroupBegin, 0, 0, 0, 0, false},
        {"dveCrop", "Crop", ParamKind::GroupBegin, 0, 0, 0, 0, true},
        {"dveCropTop", "Top", ParamKind::Range, 0, 100, 0, 0, false},
        {"dveCropBottom", "Bottom", ParamKind::Range, 0, 100, 100, 0, false},
        {"dveCropLeft", "Left", ParamKind::Range, 0, 100, 0, 0, false},
        {"dveCropRight", "Right", ParamKind::Range, 0, 100, 100, 0, false},
        {nullptr, nullptr, ParamKind::GroupEnd, 0, 0, 0, 0, true},
        {"dveCornerPin", "Corner-Pin", ParamKind::GroupBegin, 0, 0, 0, 0, true},
        {"dveCornerPinUL", "Upper-Left", ParamKind::Point, 0, 0, -0.5, -0.5, false},
        {"dveCornerPinUR", "Upper-Right", ParamKind::Point, 0, 0, 0.5, -0.5, false},
        {"dveCornerPinLR", "Lower-Right", ParamKind::Point, 0, 0, 0.5, 0.5, false},
        {"dveCornerPinLL", "Lower-Left", ParamKind::Point, 0, 0, -0.5, 0.5, false},
        {nullptr, nullptr, ParamKind::GroupEnd, 0, 0, 0, 0, true},
        {"dvePosition", "Position", ParamKind::Point, 0, 0, 0, 0, false},
        {"dveScaleX", "Scale.X", ParamKind::Range, 0, 500, 100, 0, false},
        {"dveScaleY", "Scale.Y", ParamKind::Range, 0, 500, 100, 0, false},
        {"dveScaleGang", "Gang Scale", ParamKind::Boolean, 0, 0, 1, 0, false},
        {"dveRotate", "Rotate", ParamKind::Range, -360, 360, 0, 0, false},
        {"dveShearX", "Shear.X", ParamKind::Range, -50, 50, 0, 0, true},
        {"dveShearY", "Shear.Y", ParamKind::Range, -50, 50, 0, 0, true},
        {"dveAnchorX", "Anchor.X", ParamKind::Range, -100, 100, 0, 0, true},
        {"dveAnchorY", "Anchor.Y", ParamKind::Range, -100, 100, 0, 0, true},
        {nullptr, nullptr, ParamKind::GroupEnd, 0, 0, 0, 0, false},
    };
    Owner owner;
    // Prefixing adds no records: the owner holds its 2 leading records plus exactly Count block
    // rows.
    ASSERT_EQ(owner.parameterCount(), 2 + TransformBlock::Count);
    for (int row = 0; row < TransformBlock::Count; ++row) {
        SCOPED_TRACE(row);
        // The cast assumes rows are numbered 0 to Count-1 in the same order as the expected table.
        const fx::Parameter& p = *owner.parameterAt(Owner::kDve.index(static_cast<TransformBlock::Row>(row)));
        const auto& e = expected[row];
        ASSERT_EQ(p.kind, e.kind);
        EXPECT_EQ(p.hidden(), e.hidden);
        if (e.key) {
            // The prefix is joined directly onto the block's key with no separator, so
            // "dveCropTop" becomes "texdveCropTop".
            EXPECT_EQ(std::string(p.key), std::string("tex") + e.key);
            EXPECT_STREQ(p.label, e.label);
        }
        if (p.kind == ParamKind::Range) {
            EXPECT_EQ(p.range.minimum, e.minimum);
            EXPECT_EQ(p.range.maximum, e.maximum);
            EXPECT_EQ(p.range.defaultValue, e.value);
            // Current equals the default because nothing has been set on this owner yet.
            EXPECT_EQ(p.range.current, e.value);
        } else if (p.kind == ParamKind::Point) {
            EXPECT_EQ(p.point.defaultValue[0], e.value);
            EXPECT_EQ(p.point.defaultValue[1], e.y);
        } else if (p.kind == ParamKind::Boolean) {
            EXPECT_EQ(p.boolean.current, e.value);
        } else if (p.kind == ParamKind::GroupBegin) {
            // Every GroupBegin row carries RedMark, including the hidden Crop and Corner-Pin
            // groups.
            EXPECT_TRUE(p.flags & RedMark);
        }
    }
    const auto at = [&](TransformBlock::Row row) { return *owner.parameterAt(Owner::kDve.index(row)); };
    EXPECT_TRUE(at(TransformBlock::Rotate).flags & Degrees);
    EXPECT_TRUE(at(TransformBlock::ScaleGang).flags & NotifyOnChange);
    // Scale.Y starts disabled because the gang box is declared on (value 1 above).
    EXPECT_FALSE(at(TransformBlock::ScaleY).enabled());  // follows Scale.X while ganged
    EXPECT_TRUE(at(TransformBlock::ScaleX).enabled());

    // Without a prefix the keys are the block's own.
    constexpr auto plain = TransformBlock::rows();
    // Without fx::prefixed the row's prefix stays null and the key is the block's own.
    EXPECT_STREQ(plain[TransformBlock::CropTop].key, "dveCropTop");
    EXPECT_EQ(plain[TransformBlock::CropTop].prefix, nullptr);
}

TEST(TransformBlock, DefaultsComeFromSettings)
{
    // Non-default values in engine units; crop and scale here are fractions, 0.25 standing for 25
    // on the 0 to 100 row.
    imaging::Transform2DSettings d;
    d.cropTop = 0.25f;
    d.cropRight = 0.75f;
    d.positionX = 0.125;
    d.scaleX = 0.5f;
    d.scaleY = 2.0f;
    d.rotate = 30;
    d.shearY = -10;
    d.anchorX = 0.5;
    d.cornerPins[3] = {-0.25, 0.5};
    // The table below holds only the block's rows, so the block starts at position 0.
    constexpr int first = 0;
    // False declares the gang box off; with it on, read would return Scale.Y as Scale.X (0.5, not
    // 2.0) and the round trip below would fail.
    const auto rows = TransformBlock::rows(d, false);
    fx::Parameter p[TransformBlock::Count];
    fx::Effect e(nullptr);
    fx::declareParameters(e, p, rows);
    const imaging::Transform2DSettings read = TransformBlock{first}.read(e);
    imaging::Transform2D a, b;
    a.update(d);
    // update returns true when the settings differ from what the transform last held; b is fresh,
    // so any settings count as a change.
    EXPECT_TRUE(b.update(read));
    // a already holds d, so false means the defaults went from settings to rows and back without
    // losing a bit, e.g. cropTop 0.25 to 25 and back to 0.25.
    EXPECT_FALSE(a.update(read));  // the same values, bit for bit
    EXPECT_TRUE(p[TransformBlock::ScaleY].enabled());  // not ganged
}

TEST(TransformBlock, ReadsTheEngineSettingsAndTheGangRule)
{
    Owner owner;
    const TransformBlock& dve = Owner::kDve;
    // Keys carry the owner's "tex" prefix.
    setValue(owner, "texdveCropTop", 25.0);
    setValue(owner, "texdveCropBottom", 80.0);
    setValue(owner, "texdveCropLeft", 10.0);
    setValue(owner, "texdveCropRight", 90.0);
    setValue(owner, "texdveCornerPinUR", fx::PointD{0.4, -0.45});
    setValue(owner, "texdvePosition", fx::PointD{0.1, -0.2});
    setValue(owner, "texdveScaleX", 50.0);
    setValue(owner, "texdveScaleY", 300.0);
    setValue(owner, "texdveRotate", 45.0);
    setValue(owner, "texdveShearX", 10.0);
    setValue(owner, "texdveShearY", -5.0);
    setValue(owner, "texdveAnchorX", 50.0);
    setValue(owner, "texdveAnchorY", -20.0);

    // read scales the percent rows by 0.01 (crop 25 gives 0.25f, Scale.X 50 gives 0.5f, Anchor.X
    // 50 gives 0.5) and passes position, corner pins, rotate and shear through as stored.
    imaging::Transform2DSettings s = dve.read(owner);
    EXPECT_EQ(s.cropTop, 0.25f);
    EXPECT_EQ(s.cropBottom, 0.8f);
    EXPECT_EQ(s.cropLeft, 0.1f);
    EXPECT_EQ(s.cropRight, 0.9f);
    // Upper-Right lands in cornerPins[1].
    EXPECT_EQ(s.cornerPins[1].x, 0.4);
    EXPECT_EQ(s.cornerPins[1].y, -0.45);
    // Pins that were not set keep their declared default, here Upper-Left's -0.5.
    EXPECT_EQ(s.cornerPins[0].x, -0.5);
    EXPECT_EQ(s.positionX, 0.1);
    EXPECT_EQ(s.positionY, -0.2);
    EXPECT_EQ(s.scaleX, 0.5f);
    // The 300 set on Scale.Y is ignored while the gang box is on; Scale.X's 50 becomes 0.5 for
    // both.
    EXPECT_EQ(s.scaleY, 0.5f);  // ganged: Scale.X
    EXPECT_EQ(s.rotate, 45.0f);
    EXPECT_EQ(s.shearX, 10.0f);  // degrees as stored
    EXPECT_EQ(s.shearY, -5.0f);
    EXPECT_EQ(s.anchorX, 0.5);
    // The expected value is the same product, -20 × 0.01 in double, so the equality is exact.
    EXPECT_EQ(s.anchorY, -20 * 0.01);

    // The gang box off: Scale.Y is enabled and read on its own.
    setValue(owner, "texdveScaleGang", false);
    // After the gang value changes, parameterChanged with the gang row's index applies the enable
    // rule to Scale.Y.
    dve.parameterChanged(owner, dve.index(TransformBlock::ScaleGang));
    EXPECT_TRUE(owner.parameterAt(dve.index(TransformBlock::ScaleY))->enabled());
    // Ungang'd, Scale.Y's own 300 is read: 300 × 0.01 = 3.0f.
    EXPECT_EQ(dve.read(owner).scaleY, 3.0f);
    setValue(owner, "texdveScaleGang", true);
    dve.parameterChanged(owner, dve.index(TransformBlock::ScaleGang));
    EXPECT_FALSE(owner.parameterAt(dve.index(TransformBlock::ScaleY))->enabled());
    // Other records change nothing.
    dve.parameterChanged(owner, dve.index(TransformBlock::ScaleX));
    EXPECT_FALSE(owner.parameterAt(dve.index(TransformBlock::ScaleY))->enabled());

    imaging::Transform2D transform;
    // updateFromParameters reports whether the transform changed: true on the first call, false
    // when the parameters are the same again.
    EXPECT_TRUE(dve.updateFromParameters(owner, transform));
    EXPECT_FALSE(dve.updateFromParameters(owner, transform));
    EXPECT_FALSE(transform.isIdentity2D());
    Owner fresh;
    // A fresh owner holds only defaults, which give the identity, so the transform changes back
    // and the call returns true.
    EXPECT_TRUE(dve.updateFromParameters(fresh, transform));
    EXPECT_TRUE(transform.isIdentity2D());
}

} // namespace
