/*
 * Turns the JSON parameter description a module gives into a FilterTable, and turns command-line
 * text into the bytes of one parameter value, chosen by the parameter's kind. parseFilterTable is
 * lenient: it throws only for unparsable JSON, a root that is not an object, a missing or
 * non-array "parameters" list, or an entry that is not an object. Any other member of the wrong
 * type takes a default. parseValue trims the text and checks it against a ParamInfo from that
 * table. It returns a double for Range, one byte for Boolean, an int32 index for List, three
 * doubles for Color, two for Point, or the raw text for ImageFile, and throws ValueError whose
 * message ends with allowedValues.
 */
#include "app/cli/ParameterDescription.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace orvo::cli {

namespace {

// The unsigned char cast keeps bytes above 127 from reaching std::tolower as negative values,
// which it does not accept.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return std::string(s.substr(a, b - a));
}

// Succeeds only when strtod consumes the whole trimmed text, so "" and "1.5x" fail. Infinite or
// NaN results such as "1e999" or "nan" also fail, and on any failure *out is left untouched.
bool parseDouble(std::string_view text, double* out)
{
    const std::string t = trim(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// Splits at every comma and parses each piece. Any bad piece, or a count other than `count`, gives
// an empty vector, which callers treat as failure. For example, "0.2, 0.5,1" with count 3 gives
// {0.2, 0.5, 1}, while "1,,2" fails on its empty middle piece.
std::vector<double> parseNumbers(std::string_view text, size_t count)
{
    std::vector<double> out;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        double v;
        if (!parseDouble(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start), &v))
            return {};
        out.push_back(v);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return out.size() == count ? out : std::vector<double>{};
}

// Copies n values of T back to back in host byte order; one double gives 8 bytes.
template <class T>
std::vector<uint8_t> bytesOf(const T* values, size_t n)
{
    std::vector<uint8_t> out(sizeof(T) * n);
    std::memcpy(out.data(), values, out.size());
    return out;
}

} // namespace

// %g keeps at most six significant digits and drops trailing zeros: 1000 gives "1000", 0.25 gives
// "0.25", and 1234567 gives "1.23457e+06".
std::string formatNumber(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Only settable kinds match, so a group entry with the same key is never returned. When keys
// repeat, the first in list order wins.
const ParamInfo* FilterTable::find(std::string_view key) const
{
    for (const ParamInfo& p : params)
        if (p.settable() && p.key == key)
            return &p;
    return nullptr;
}

FilterTable parseFilterTable(std::string_view json)
{
    nlohmann::json root;
    // JSON parse errors are rethrown as std::runtime_error, the type callers are told to expect.
    try {
        root = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("malformed parameter description: ") + e.what());
    }
    if (!root.is_object())
        throw std::runtime_error("malformed parameter description: not an object");
    // A member of another type than expected reads as empty, zero or false.
    auto text = [](const nlohmann::json& o, const char* key) {
        const auto it = o.find(key);
        return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto number = [](const nlohmann::json* v) { return v && v->is_number() ? v->get<double>() : 0.0; };
    auto member = [](const nlohmann::json& o, const char* key) -> const nlohmann::json* {
        const auto it = o.find(key);
        return it == o.end() ? nullptr : &*it;
    };
    auto flag = [&](const nlohmann::json& o, const char* key) {
        const nlohmann::json* v = member(o, key);
        return v && v->is_boolean() && v->get<bool>();
    };
    // Whole numbers kept in int's range.
    auto whole = [&](const nlohmann::json* v) {
        const double d = number(v);
        // Numbers outside int's range, such as 3e9, give 0 instead of an overflowing cast;
        // fractions truncate toward zero, so 2.7 gives 2 and -2.7 gives -2.
        return d >= -2147483648.0 && d <= 2147483647.0 ? static_cast<int>(d) : 0;
    };
    FilterTable t;
    t.entryPoint = text(root, "entryPoint");
    t.registrationName = text(root, "registrationName");
    t.title = text(root, "title");
    const nlohmann::json* params = member(root, "parameters");
    if (!params || !params->is_array())
        throw std::runtime_error("malformed parameter description: no parameter list");
    for (const nlohmann::json& v : *params) {
        if (!v.is_object())
            throw std::runtime_error("malformed parameter description: a parameter is not an object");
        ParamInfo p;
        p.index = whole(member(v, "index"));
        p.key = text(v, "key");
        p.label = text(v, "label");
        p.kind = text(v, "kind");
        const double flags = number(member(v, "flags"));
        // Negative or too-large flags give 0 instead of an undefined conversion.
        p.flags = flags >= 0 && flags <= 4294967295.0 ? static_cast<uint32_t>(flags) : 0;
        p.enabled = flag(v, "enabled");
        p.hidden = flag(v, "hidden");
        p.notify = flag(v, "notify");
        p.minimum = number(member(v, "minimum"));
        p.maximum = number(member(v, "maximum"));
        p.decimals = whole(member(v, "decimals"));
        p.integer = flag(v, "integer");
        p.state = flag(v, "state");
        p.box = flag(v, "box");
        p.folder = text(v, "folder");
        // One "default" member fills every default field, and only the field matching the kind is
        // meaningful: the number 3 sets defaultNumber 3 and defaultIndex 3 and leaves defaultBool
        // false.
        if (const nlohmann::json* d = member(v, "default")) {
            p.defaultNumber = number(d);
            p.defaultBool = d->is_boolean() && d->get<bool>();
            p.defaultIndex = whole(d);
            if (d->is_array())
                for (const nlohmann::json& e : *d)
                    p.defaultVector.push_back(number(&e));
        }
        // Non-string items keep their place as empty labels, so positions still equal list
        // indices.
        if (const nlohmann::json* items = member(v, "items"); items && items->is_array())
            for (const nlohmann::json& e : *items)
                p.items.push_back(e.is_string() ? e.get<std::string>() : std::string());
        t.params.push_back(std::move(p));
    }
    return t;
}

std::string allowedValues(const ParamInfo& p)
{
    if (p.kind == "Range")
        return formatNumber(p.minimum) + ".." + formatNumber(p.maximum) + (p.integer ? " (whole numbers)" : "");
    if (p.kind == "Boolean")
        return "on|off (true|false, 1|0)";
    if (p.kind == "List") {
        // With items "a", "b", "c" this builds 0..2 or one of "a", "b", "c"; with no items it is
        // only "an index".
        std::string s = p.items.empty() ? "an index" : "0.." + std::to_string(p.items.size() - 1) + " or one of ";
        for (size_t i = 0; i < p.items.size(); ++i)
            s += (i ? ", \"" : "\"") + p.items[i] + "\"";
        return s;
    }
    if (p.kind == "Color")
        return "r,g,b with each 0..1, or #rrggbb";
    if (p.kind == "Point")
        return "x,y centred on the image (-0.5..0.5 reach the edges)";
    if (p.kind == "ImageFile")
        return "the name of a file in the module's " + (p.folder.empty() ? std::string() : p.folder + " ") +
               "folder (empty for none)";
    return "no value (not settable)";
}

std::vector<uint8_t> parseValue(const ParamInfo& p, std::string_view raw)
{
    const std::string text = trim(raw);
    // Builds the error without throwing it; each caller throws what it returns.
    auto bad = [&](const char* what) {
        // A long value is cut in the message.
        const std::string shown =
            text.size() <= 60 ? text : text.substr(0, 60) + "... (" + std::to_string(text.size()) + " characters)";
        return ValueError("\"" + shown + "\" is " + what + " for " + p.key + " (" + p.label + "); allowed: " +
                          allowedValues(p));
    };
    if (p.kind == "Range") {
        double v;
        if (!parseDouble(text, &v))
            throw bad("not a number");
        // Both bounds are inclusive; NaN cannot reach here because parseDouble rejects it.
        if (v < p.minimum || v > p.maximum)
            throw bad("out of range");
        if (p.integer && v != std::floor(v))
            throw bad("not a whole number");
        return bytesOf(&v, 1);
    }
    if (p.kind == "Boolean") {
        const std::string t = lower(text);
        uint8_t b;
        if (t == "on" || t == "true" || t == "yes" || t == "1")
            b = 1;
        else if (t == "off" || t == "false" || t == "no" || t == "0")
            b = 0;
        else
            throw bad("not a switch value");
        return {b};
    }
    if (p.kind == "List") {
        int32_t index = -1;
        // A label match is tried first and the first matching item wins, so an item labelled "2"
        // in position 0 is chosen over index 2.
        for (size_t i = 0; i < p.items.size() && index < 0; ++i)
            if (lower(p.items[i]) == lower(text))
                index = static_cast<int32_t>(i);
        if (index < 0) {
            char* end = nullptr;
            const long v = std::strtol(text.c_str(), &end, 10);
            // The empty check is needed because strtol leaves end at the start of "", which
            // already points at '\0'.
            if (text.empty() || *end != '\0')
                throw bad("not an item");
            if (v < 0 || v >= static_cast<long>(p.items.size()))
                throw bad("out of range");
            index = static_cast<int32_t>(v);
        }
        return bytesOf(&index, 1);
    }
    if (p.kind == "Color") {
        double rgb[3];
        // Each hex pair becomes 0..255 over 255, so "#ff8000" gives 1, about 0.502 and 0, with no
        // range check needed.
        if (text.size() == 7 && text[0] == '#' &&
            std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            for (int c = 0; c < 3; ++c)
                rgb[c] = std::strtol(text.substr(1 + 2 * static_cast<size_t>(c), 2).c_str(), nullptr, 16) / 255.0;
        } else {
            const std::vector<double> v = parseNumbers(text, 3);
            if (v.empty())
                throw bad("not a color");
            for (int c = 0; c < 3; ++c) {
                if (v[static_cast<size_t>(c)] < 0 || v[static_cast<size_t>(c)] > 1)
                    throw bad("out of range");
                rgb[c] = v[static_cast<size_t>(c)];
            }
        }
        return bytesOf(rgb, 3);
    }
    if (p.kind == "Point") {
        // Point coordinates get no range check here, so values beyond ±0.5 are accepted.
        const std::vector<double> v = parseNumbers(text, 2);
        if (v.empty())
            throw bad("not a point");
        return bytesOf(v.data(), 2);
    }
    if (p.kind == "ImageFile")
        return std::vector<uint8_t>(text.begin(), text.end());
    throw bad("not accepted");
}

} // namespace orvo::cli
