/*
 * Declares the module-side handlers of the protocol extension and two macros that connect a
 * module's filter table to them. ORVO_FILTER_EXTENSION_ROW turns each Filters.def row into an
 * ExtensionFilter initialiser, so the table can be expanded into an array. ORVO_MODULE_EXTENSION
 * then defines the two exported C functions, each forwarding to its handler along with that array.
 */
#pragma once

// The module side of our protocol extension (platform/Extension.h): each module lists its filters
// (entry point and registration name, from its Filters.def) and exports the two functions with
// ORVO_MODULE_EXTENSION.

#include "platform/Extension.h"

#include <cstdint>
#include <span>
#include <type_traits>

namespace orvo::host {

// The entry point is matched by strcmp against the name the caller passes, and the registration
// name is handed to createEffect.
struct ExtensionFilter {
    const char* entryPoint;       // "PIMAIN_FastBlur"
    const char* registrationName; // "FastBlur"
};

int32_t describeParameters(std::span<const ExtensionFilter> filters, const char* entryPoint, char* text,
                           int32_t capacity) noexcept;
int32_t editParameters(std::span<const ExtensionFilter> filters, const char* entryPoint, const void* blob,
                       int32_t blobLength, int32_t index, const void* value, int32_t valueLength, void* outBlob,
                       int32_t outCapacity, uint8_t* enabled, int32_t enabledCapacity) noexcept;

} // namespace orvo::host

// A row of the extension's filter list from a Filters.def row.
#define ORVO_FILTER_EXTENSION_ROW(resourceId, menuName, suffix, registrationName, guid, showsAbout) \
    {FP_ENTRY_PREFIX #suffix, registrationName},

// The filters argument must convert to a std::span of ExtensionFilter, for example an array built
// from the row macro. The expansion ends without a semicolon, so the use site supplies it. The
// static_asserts stop the build if either signature drifts from OrvoExtDescribeProc or
// OrvoExtEditProc.
#define ORVO_MODULE_EXTENSION(filters)                                                                          \
    FP_EXPORT int32_t OrvoExt_DescribeParameters(const char* entryPoint, char* text, int32_t capacity)          \
    {                                                                                                           \
        return ::orvo::host::describeParameters(filters, entryPoint, text, capacity);                          \
    }                                                                                                           \
    FP_EXPORT int32_t OrvoExt_EditParameters(const char* entryPoint, const void* blob, int32_t blobLength,      \
                                             int32_t index, const void* value, int32_t valueLength,             \
                                             void* outBlob, int32_t outCapacity, uint8_t* enabled,              \
                                             int32_t enabledCapacity)                                           \
    {                                                                                                           \
        return ::orvo::host::editParameters(filters, entryPoint, blob, blobLength, index, value, valueLength,  \
                                            outBlob, outCapacity, enabled, enabledCapacity);                    \
    }                                                                                                           \
    static_assert(std::is_same_v<decltype(&OrvoExt_DescribeParameters), OrvoExtDescribeProc>);                 \
    static_assert(std::is_same_v<decltype(&OrvoExt_EditParameters), OrvoExtEditProc>)
