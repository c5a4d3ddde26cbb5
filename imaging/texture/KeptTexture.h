#pragma once

// A grey texture read from a folder beside the plug-in ("Textures", "Vignettes") and kept by the
// effect that uses it: read once per file name and channel width, a failed read remembered like a
// texture until the name or the width changes. The file is found through the host's path service;
// only a plain file name inside the folder is opened.

#include "framework/Image.h"

#include <cstdint>
#include <string>

namespace imaging {

// Whether name names a file inside a folder: not empty, without a directory part ('/' or '\\'),
// neither "." nor "..". Null is not.
bool plainFileName(const char* name);

class KeptTexture {
public:
    // product and folder are handed to the host's path service; both must outlive the object.
    KeptTexture(const char* product, const char* folder) : product_(product), folder_(folder) {}

    // Makes the kept texture that of file `name` at `bytesPerChannel` (1: 0..255, 2: 0..32768).
    // Reads only when the name or the width differs from the last call's (or on the first call),
    // and then returns true: whatever the caller derived from the texture before is stale. The
    // texture is none when the name is not a plain file name, when there is no host, or when the
    // file cannot be read (loadTexture). Throws std::bad_alloc, remembering nothing, when there is
    // no memory for the texture.
    bool update(const char* name, int32_t bytesPerChannel);

    // The texture of the last update; null for none.
    const fx::ImageRef& texture() const { return texture_; }

private:
    const char* product_;
    const char* folder_;
    std::string name_;
    int32_t bytesPerChannel_ = 0;
    bool tried_ = false;
    fx::ImageRef texture_;
};

} // namespace imaging
