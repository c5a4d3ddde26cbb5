/*
 * Implements the two extension calls a module exports. describeParameters reports a filter's title
 * and parameters as JSON. editParameters applies a starting blob and at most one edited value,
 * then returns the resulting blob and, if asked, the enabled state of each parameter. Both first
 * look up the entry point in the module's filter list and build a fresh effect instance, which
 * EffectDeleter destroys on return. Both also turn any exception into kOrvoExtFailed. Output
 * buffers work as a size query: the needed length is always returned, and bytes are copied only
 * when the caller's capacity is large enough.
 */
#include "host/ExtensionExports.h"

#include "framework/DialogEdits.h"
#include "framework/Effect.h"
#include "framework/EffectRegistry.h"
#include "framework/ParameterBlob.h"
#include "framework/Preset.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace orvo::host {

namespace {

// Linear scan with the first match winning. A null entry point or no match gives null, which the
// callers report as kOrvoExtUnknownFilter.
const char* registrationOf(std::span<const ExtensionFilter> filters, const char* entryPoint)
{
    if (!entryPoint)
        return nullptr;
    for (const ExtensionFilter& f : filters)
        if (std::strcmp(f.entryPoint, entryPoint) == 0)
            return f.registrationName;
    return nullptr;
}

struct EffectDeleter {
    // Destroys the effect through its own ops table rather than with delete.
    void operator()(fx::Effect* e) const
    {
        if (e)
            e->ops->destroy(e);
    }
};
using EffectPtr = std::unique_ptr<fx::Effect, EffectDeleter>;

// A fresh instance as the bridge makes one for a host call.
EffectPtr newInstance(const char* registrationName)
{
    // createEffect can give null for a name it does not know; the empty pointer is returned as is,
    // and callers report kOrvoExtUnavailable.
    EffectPtr effect(fx::createEffect(registrationName));
    if (effect)
        effect->setFlagBits(fx::EffectFlag::HostCreated);
    return effect;
}

// Supplies the JSON "kind" string; a value outside the listed enumerators gives "Unknown".
const char* kindName(fx::ParamKind k)
{
    switch (k) {
    case fx::ParamKind::Empty: return "Empty";
    case fx::ParamKind::Input: return "Input";
    case fx::ParamKind::Range: return "Range";
    case fx::ParamKind::Boolean: return "Boolean";
    case fx::ParamKind::List: return "List";
    case fx::ParamKind::Color: return "Color";
    case fx::ParamKind::Point: return "Point";
    case fx::ParamKind::GroupBegin: return "GroupBegin";
    case fx::ParamKind::GroupEnd: return "GroupEnd";
    case fx::ParamKind::PresetFolder: return "PresetFolder";
    case fx::ParamKind::ImageFile: return "ImageFile";
    }
    return "Unknown";
}

using Json = nlohmann::ordered_json;

Json numberArray(const double* v, int n)
{
    Json a = Json::array();
    for (int i = 0; i < n; ++i)
        a.push_back(v[i]); // a non-finite number is written as null
    return a;
}

Json describeParameter(const fx::Parameter& p)
{
    // The keys from index to notify are present for every kind; kind-specific keys follow. Null
    // strings are written as "" so that each field stays a string.
    Json j;
    j["index"] = p.index;
    j["key"] = p.key ? p.key : "";
    j["label"] = p.label ? p.label : "";
    j["kind"] = kindName(p.kind);
    j["flags"] = p.flags;
    j["enabled"] = p.enabled();
    j["hidden"] = p.hidden();
    j["notify"] = (p.flags & fx::ParamFlag::NotifyOnChange) != 0;
    switch (p.kind) {
    case fx::ParamKind::Range:
        j["minimum"] = p.range.minimum;
        j["maximum"] = p.range.maximum;
        j["default"] = p.range.defaultValue;
        j["decimals"] = p.range.decimals;
        j["integer"] = (p.flags & fx::ParamFlag::IntegerValued) != 0;
        break;
    case fx::ParamKind::Boolean: j["default"] = p.boolean.defaultValue != 0; break;
    case fx::ParamKind::List: {
        Json items = Json::array();
        for (int32_t i = 0; i < p.list.count; ++i)
            items.push_back(p.list.items && p.list.items[i] ? p.list.items[i] : "");
        j["items"] = std::move(items);
        j["default"] = p.list.defaultIndex;
        break;
    }
    case fx::ParamKind::Color: j["default"] = numberArray(p.color.defaultValue, 3); break;
    case fx::ParamKind::Point: j["default"] = numberArray(p.point.defaultValue, 2); break;
    case fx::ParamKind::GroupBegin:
        j["state"] = (p.flags & fx::ParamFlag::GroupState) != 0;
        j["box"] = (p.flags & fx::ParamFlag::BoxGroup) != 0;
        break;
    case fx::ParamKind::ImageFile: j["folder"] = p.file.folder ? p.file.folder : ""; break;
    default: break;
    }
    return j;
}

// Stores value into parameter i as a blob record holds it; false when it does not fit the kind.
bool storeValue(fx::Parameter& p, const void* value, int32_t length)
{
    // A negative length, or a null value with a nonzero length, is refused before any kind is
    // checked. A null value with length 0 only fits ImageFile, as an empty path.
    const auto size = static_cast<std::size_t>(length);
    if (length < 0 || (!value && length > 0))
        return false;
    switch (p.kind) {
    case fx::ParamKind::Range:
        if (size != sizeof(double))
            return false;
        // Raw bytes in host byte order; the value is not checked against minimum or maximum.
        std::memcpy(&p.range.current, value, sizeof(double));
        return true;
    case fx::ParamKind::Boolean:
        if (size != 1)
            return false;
        std::memcpy(&p.boolean.current, value, 1);
        return true;
    case fx::ParamKind::List:
        if (size != sizeof(int32_t))
            return false;
        std::memcpy(&p.list.current, value, sizeof(int32_t));
        return true;
    case fx::ParamKind::Color:
        if (size != 3 * sizeof(double))
            return false;
        std::memcpy(p.color.current, value, 3 * sizeof(double));
        return true;
    case fx::ParamKind::Point:
        if (size != 2 * sizeof(double))
            return false;
        std::memcpy(p.point.current, value, 2 * sizeof(double));
        return true;
    case fx::ParamKind::ImageFile: {
        const std::string path(static_cast<const char*>(value), size);
        // Any length is accepted, but an embedded NUL is refused because c_str() would cut the
        // path there.
        if (path.find('\0') != std::string::npos)
            return false;
        p.setImagePath(path.c_str());
        return true;
    }
    default:
        // Empty, Input, group and preset-folder records take no value.
        return false;
    }
}

} // namespace

int32_t describeParameters(std::span<const ExtensionFilter> filters, const char* entryPoint, char* text,
                           int32_t capacity) noexcept
{
    try {
        const char* name = registrationOf(filters, entryPoint);
        if (!name)
            return kOrvoExtUnknownFilter;
        EffectPtr effect = newInstance(name);
        if (!effect)
            return kOrvoExtUnavailable;
        Json j;
        j["entryPoint"] = entryPoint;
        j["registrationName"] = name;
        const char* title = effect->ops->title(effect.get());
        j["title"] = title ? title : "";
        Json params = Json::array();
        for (int i = 0; i < effect->parameterCount(); ++i)
            params.push_back(describeParameter(*effect->parameterAt(i)));
        j["parameters"] = std::move(params);
        // Text that is not UTF-8 is replaced, never a failure.
        const std::string out = j.dump(-1, ' ', false, Json::error_handler_t::replace);
        const auto length = static_cast<int32_t>(out.size());
        // Copies only when capacity exceeds the length, which leaves room for the NUL. For
        // example, 40 bytes of JSON need a capacity of at least 41. The length is returned either
        // way, so a first call with null text sizes the buffer.
        if (text && capacity > length)
            std::memcpy(text, out.c_str(), out.size() + 1);
        return length;
    } catch (...) {
        return kOrvoExtFailed;
    }
}

int32_t editParameters(std::span<const ExtensionFilter> filters, const char* entryPoint, const void* blob,
                       int32_t blobLength, int32_t index, const void* value, int32_t valueLength, void* outBlob,
                       int32_t outCapacity, uint8_t* enabled, int32_t enabledCapacity) noexcept
{
    try {
        const char* name = registrationOf(filters, entryPoint);
        if (!name)
            return kOrvoExtUnknownFilter;
        EffectPtr effect = newInstance(name);
        if (!effect)
            return kOrvoExtUnavailable;
        // Checked after the lookup, so an unknown filter is reported before a malformed blob.
        if (blobLength < 0 || (blobLength > 0 && !blob))
            return kOrvoExtForeignBlob;
        // The starting values: a blob, or in the film lab (whose effect carries the preset-folder
        // record only it uses) a preset's bytes, which may also be a text preset.
        const bool filmLab = std::any_of(effect->params, effect->params + effect->paramCount,
                                         [](const fx::Parameter& p) { return p.kind == fx::ParamKind::PresetFolder; });
        const auto start = static_cast<std::size_t>(blobLength);
        // A blob that does not apply gives kOrvoExtForeignBlob. A zero length keeps the instance's
        // defaults.
        if (blobLength > 0 && !(filmLab ? fx::applyPresetBytes(*effect, blob, start, fx::PresetFlavour::FilmLab)
                                        : fx::applyBlob(*effect, blob, start)))
            return kOrvoExtForeignBlob;
        // A negative index means no edit; the starting values are only written back out.
        if (index >= 0) {
            if (index >= effect->parameterCount())
                return kOrvoExtBadIndex;
            fx::Parameter& p = *effect->parameterAt(index);
            if (!storeValue(p, value, valueLength))
                return kOrvoExtBadValue;
            // The stored value is applied through applyEdit only after storeValue has accepted its
            // size and kind.
            if (!fx::applyEdit(*effect, index))
                return kOrvoExtFailed;
        }
        // Sized from the effect first, then filled, so the buffer matches what writeBlob produces.
        std::vector<unsigned char> bytes(fx::blobSize(*effect));
        fx::writeBlob(*effect, bytes.data());
        // The enabled states the dialog shows for these values: it settles every rule when it opens.
        // That pass runs on a second instance so that it cannot change the values handed back.
        if (enabled && enabledCapacity > 0) {
            EffectPtr shown = newInstance(name);
            if (!shown || !fx::applyBlob(*shown, bytes.data(), bytes.size()) || !fx::settleEnabled(*shown))
                return kOrvoExtFailed;
            // At most enabledCapacity entries are written; any entries beyond the parameter count
            // are left untouched.
            for (int i = 0; i < shown->parameterCount() && i < enabledCapacity; ++i)
                enabled[i] = shown->parameterAt(i)->enabled() ? 1 : 0;
        }
        const auto size = static_cast<int32_t>(bytes.size());
        // No terminator here, so the capacity only has to equal the size.
        if (outBlob && outCapacity >= size)
            std::memcpy(outBlob, bytes.data(), bytes.size());
        return size;
    } catch (...) {
        return kOrvoExtFailed;
    }
}

} // namespace orvo::host
