/*
 * Builds the text of a Windows resource script for a module. For each filter row it writes a
 * comment with the menu name and entry point, then a PiPL and an AETE custom resource whose raw
 * data holds the encoded bytes. appendRawData lays the bytes out as little-endian 16-bit words,
 * eight per line.
 */
#include "host/resources/ResourceScript.h"

#include <cstdio>

namespace orvo::host {

namespace {

void appendRawData(std::string& out, const std::vector<uint8_t>& bytes)
{
    char buf[16];
    const std::size_t words = bytes.size() / 2;
    for (std::size_t i = 0; i < words; ++i) {
        if (i % 8 == 0)
            out += "    ";
        // Low byte first: bytes 0x34, 0x12 print as 0x1234.
        std::snprintf(buf, sizeof buf, "0x%04X", bytes[2 * i] | bytes[2 * i + 1] << 8);
        out += buf;
        // The final word gets no comma only when no odd byte follows it.
        const bool last = i + 1 == words && bytes.size() % 2 == 0;
        out += last ? "\n" : (i % 8 == 7 ? ",\n" : ", ");
    }
    if (bytes.size() % 2) {
        // Three bytes give "    0x0201, " and then the octal string on the same line.
        if (words % 8 == 0)
            out += "    ";
        std::snprintf(buf, sizeof buf, "\"\\%03o\"\n", bytes.back());
        out += buf;
    }
}

void appendResource(std::string& out, const char* type, const FilterRow& row, const std::vector<uint8_t>& bytes)
{
    out += "\n// ";
    out += row.menuName;
    out += " (";
    out += row.entryPoint;
    out += ")\n";
    out += std::to_string(row.resourceId) + " " + type + " DISCARDABLE\nBEGIN\n";
    appendRawData(out, bytes);
    out += "END\n";
}

} // namespace

std::string resourceScript(const ModuleTable& module, std::string_view moduleName)
{
    // Runs checkTable before any bytes are encoded.
    checkTable(module);
    std::string out = "// ";
    out += moduleName;
    out += ": plug-in resources (PiPL, AETE) of every filter. Generated from the module's filter\n"
           "// table; edit Filters.def instead.\n";
    for (const FilterRow& row : module.filters) {
        appendResource(out, "PiPL", row, encodePipl(module, row));
        appendResource(out, "AETE", row, encodeAete(module, row));
    }
    return out;
}

} // namespace orvo::host
