#pragma once

// The "DVE" group that places a texture, a vignette shape or a light pattern: a hidden crop group,
// a hidden corner-pin group, the position, the scale pair with its gang box, the rotation, and the
// hidden shear and anchor. Only Position, Scale and Rotate show in the dialog; the hidden records
// are still stored, scripted and reachable by key. The block takes 23 consecutive records from
// `first`, in the order of Row. Keys carry no prefix; an owner that places two things wraps the
// rows in fx::prefixed.

#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "imaging/transform/Transform2D.h"

namespace orvo::blocks {

struct TransformBlock {
    enum Row : int {
        Group = 0,
        CropGroup,
        CropTop,
        CropBottom,
        CropLeft,
        CropRight,
        CropEnd,
        PinGroup,
        PinUpperLeft,
        PinUpperRight,
        PinLowerRight,
        PinLowerLeft,
        PinEnd,
        Position,
        ScaleX,
        ScaleY,
        ScaleGang,
        Rotate,
        ShearX,
        ShearY,
        AnchorX,
        AnchorY,
        GroupEnd,
        Count,
    };

    int first;

    // The 23 rows with their defaults from `d`: the crop edges, the scales, the shears and the
    // anchor in percent, position and pins as points, rotation and shear in degrees. "Scale.Y"
    // starts disabled while the gang is on.
    static constexpr fx::ParamRows<Count> rows(const imaging::Transform2DSettings& d = {}, bool gang = true)
    {
        using namespace fx::ParamFlag;
        const auto& pins = d.cornerPins;
        return {
            fx::group("dve", "DVE").with(RedMark),
            fx::group("dveCrop", "Crop").with(RedMark).hidden(),
            fx::range("dveCropTop", "Top", 0, 100, d.cropTop * 100.0),
            fx::range("dveCropBottom", "Bottom", 0, 100, d.cropBottom * 100.0),
            fx::range("dveCropLeft", "Left", 0, 100, d.cropLeft * 100.0),
            fx::range("dveCropRight", "Right", 0, 100, d.cropRight * 100.0),
            fx::groupEnd().hidden(),
            fx::group("dveCornerPin", "Corner-Pin").with(RedMark).hidden(),
            fx::point("dveCornerPinUL", "Upper-Left", pins[0].x, pins[0].y),
            fx::point("dveCornerPinUR", "Upper-Right", pins[1].x, pins[1].y),
            fx::point("dveCornerPinLR", "Lower-Right", pins[2].x, pins[2].y),
            fx::point("dveCornerPinLL", "Lower-Left", pins[3].x, pins[3].y),
            fx::groupEnd().hidden(),
            fx::point("dvePosition", "Position", d.positionX, d.positionY),
            fx::range("dveScaleX", "Scale.X", 0, 500, d.scaleX * 100.0).notify(),
            fx::range("dveScaleY", "Scale.Y", 0, 500, d.scaleY * 100.0).enabledIf(!gang),
            fx::boolean("dveScaleGang", "Gang Scale", gang).notify(),
            fx::range("dveRotate", "Rotate", -360, 360, d.rotate).with(Degrees),
            fx::range("dveShearX", "Shear.X", -50, 50, d.shearX).hidden(),
            fx::range("dveShearY", "Shear.Y", -50, 50, d.shearY).hidden(),
            fx::range("dveAnchorX", "Anchor.X", -100, 100, d.anchorX * 100.0).hidden(),
            fx::range("dveAnchorY", "Anchor.Y", -100, 100, d.anchorY * 100.0).hidden(),
            fx::groupEnd(),
        };
    }

    int index(Row row) const { return first + row; }

    // The gang rule: a change of "Gang Scale" enables "Scale.Y" exactly when the gang is off; while
    // ganged "Scale.Y" shows "Scale.X", which the reading takes.
    fx::Gang gang() const { return {index(ScaleGang), index(ScaleX), {index(ScaleY), -1}, true}; }

    void parameterChanged(fx::Effect& e, int index) const { gang().parameterChanged(e, index); }

    // The engine's settings: the crop edges × 0.01 and the scales × 0.01 in single precision (Scale.Y
    // is Scale.X while ganged), the anchor × 0.01, pins and position as stored, rotation and shear in
    // degrees as stored.
    imaging::Transform2DSettings read(const fx::Effect& e) const
    {
        auto value = [&](Row row) { return e.valueAsDouble(index(row)); };
        auto percent = [&](Row row) { return static_cast<float>(value(row) * 0.01); };
        imaging::Transform2DSettings s;
        s.cropTop = percent(CropTop);
        s.cropBottom = percent(CropBottom);
        s.cropLeft = percent(CropLeft);
        s.cropRight = percent(CropRight);
        for (int k = 0; k < 4; ++k)
            s.cornerPins[k] = e.pointValue(index(static_cast<Row>(PinUpperLeft + k)));
        const fx::PointD position = e.pointValue(index(Position));
        s.positionX = position.x;
        s.positionY = position.y;
        s.rotate = static_cast<float>(value(Rotate));
        s.anchorX = value(AnchorX) * 0.01;
        s.anchorY = value(AnchorY) * 0.01;
        s.scaleX = percent(ScaleX);
        s.scaleY = e.valueAsBool(index(ScaleGang)) ? s.scaleX : percent(ScaleY);
        s.shearX = static_cast<float>(value(ShearX));
        s.shearY = static_cast<float>(value(ShearY));
        return s;
    }

    // The engine takes the values of the records; returns whether any changed.
    bool updateFromParameters(const fx::Effect& e, imaging::Transform2D& transform) const
    {
        return transform.update(read(e));
    }
};

} // namespace orvo::blocks
