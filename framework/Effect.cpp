/*
 * Implements the shared default slots and the Effect helpers: copying an instance with its
 * embedded table, reading parameter values in pixel and channel units, installing a table, and the
 * view, dialog-outline and gang rules. The gang rule reads and writes records of the same Effect,
 * so it runs after the gang or leader value has been stored.
 */
#include "framework/Effect.h"

#include "framework/Image.h"
#include "framework/Numeric.h"

namespace fx {

namespace defaults {
const char* vendorName(Effect*) { return "Tessmark"; }
const char* productTitle(Effect*) { return "QEV Orvo v5"; }
const char* productKey(Effect*) { return "Orvo v5 PS"; }
const char* description(Effect*) { return ""; }
void version(Effect*, int* major, int* minor, int* patch)
{
    if (major) *major = 5;
    if (minor) *minor = 0;
    if (patch) *patch = 0;
}
bool isActive(const Effect&) { return true; }
void beginRender(Effect&, RenderInfo*) {}
void parameterChanged(Effect&, int) {}
void inputRect(Effect&, RenderInfo*, Rect*) {}
} // namespace defaults

Effect::Effect(const Effect& source)
    : ops(source.ops), flags(source.flags), reserved(source.reserved)
{
    for (int i = 0; i < EmbeddedParameters; ++i)
        table[i] = source.table[i];
    // Only a source using its own embedded table is re-pointed here; otherwise params keeps its
    // default (the copy's own table) with paramCount 0 until cloneInstance installs the copied
    // array.
    if (source.params == source.table)
        setParameters(table, source.paramCount);
}

Point Effect::pointInPixels(int i, int32_t width, int32_t height) const
{
    const PointValue& p = params[i].point;
    // Example: x = 0.25 and width 200 give (0.75 * 200) = 150; x = 0 lands at mid-width.
    return {truncToInt32((p.current[0] + 0.5) * width), truncToInt32((p.current[1] + 0.5) * height)};
}

ColorD Effect::colorValue(int i) const
{
    const ColorValue& c = params[i].color;
    return {c.current[0], c.current[1], c.current[2]};
}

Color8 Effect::color8(int i) const
{
    const ColorValue& c = params[i].color;
    return {static_cast<uint8_t>(scaleToChannel(c.current[0], 255)),
            static_cast<uint8_t>(scaleToChannel(c.current[1], 255)),
            static_cast<uint8_t>(scaleToChannel(c.current[2], 255)), 255};
}

Color16 Effect::color16(int i) const
{
    const ColorValue& c = params[i].color;
    return {static_cast<uint16_t>(scaleToChannel(c.current[0], 32768)),
            static_cast<uint16_t>(scaleToChannel(c.current[1], 32768)),
            static_cast<uint16_t>(scaleToChannel(c.current[2], 32768)), 0x8000};
}

Image* Effect::inputImage(int i) const
{
    Image* image = params[i].input.image;
    // A null Input is returned as null with no reference taken.
    if (image)
        image->retain();
    return image;
}

void Effect::setParameters(Parameter* tableStart, int32_t count)
{
    params = tableStart;
    paramCount = count;
    // The count restarts at zero so re-installing a table does not add to the previous count.
    inputCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        params[i].index = i;
        if (params[i].kind == ParamKind::Input)
            ++inputCount;
    }
}

int32_t selectedView(const Effect& effect, int viewParam)
{
    const ListValue& view = effect.params[viewParam].list;
    // Example: count 4 with current 7 or -1 both give 3, the last item.
    return view.current >= 0 && view.current < view.count ? view.current : view.count - 1;
}

bool showsOriginal(const Effect& effect, int viewParam)
{
    return selectedView(effect, viewParam) == effect.params[viewParam].list.count - 1;
}

DialogOutline dialogOutline(const Effect& effect)
{
    DialogOutline outline;
    for (int i = 0, depth = 0; i < effect.parameterCount(); ++i) {
        const Parameter* p = effect.parameterAt(i);
        if (p->kind == ParamKind::GroupBegin) {
            // Only top-level groups count as pages; depth keeps nested groups from counting, and
            // an unmatched GroupEnd leaves depth at 0.
            if (depth == 0 && !(p->flags & (ParamFlag::BoxGroup | ParamFlag::Hidden)))
                ++outline.pages;
            ++depth;
        } else if (p->kind == ParamKind::GroupEnd) {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (p->kind == ParamKind::PresetFolder) {
            outline.presetFolder = true;
        }
    }
    return outline;
}

void Gang::parameterChanged(Effect& effect, int index) const
{
    const bool ganged = effect.valueAsBool(gang) != 0;
    for (int follower : followers) {
        if (follower < 0)
            continue;
        if (index == gang)
            effect.parameterAt(follower)->setEnabled(!ganged);
        if ((index == gang || index == leader) && ganged && copyLeader) {
            Parameter* p = effect.parameterAt(follower);
            p->range.current = effect.valueAsDouble(leader);
            p->orFlags(ParamFlag::Dirty);
        }
    }
}

double Gang::value(const Effect& effect, int follower) const
{
    // Reading through value stays right even when copyLeader is off and the follower's stored
    // value was never copied.
    return effect.valueAsBool(gang) ? effect.valueAsDouble(leader) : effect.valueAsDouble(follower);
}

} // namespace fx
