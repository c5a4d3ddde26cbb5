/*
 * Checks file names and keeps a texture loaded through the host's path service, rereading only
 * when the name or channel width changes since the last completed attempt.
 */
#include "imaging/texture/KeptTexture.h"

#include "framework/Host.h"
#include "imaging/texture/Texture.h"

#include <cstring>

namespace imaging {

bool plainFileName(const char* name)
{
    return name && *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

bool KeptTexture::update(const char* name, int32_t bytesPerChannel)
{
    const char* key = name ? name : "";
    if (tried_ && name_ == key && bytesPerChannel_ == bytesPerChannel)
        return false;
    // A read that ran out of memory is tried again by the next render.
    tried_ = false;
    texture_.reset();
    fx::Host* host = fx::host();
    if (host && plainFileName(name)) {
        const std::string path = host->resolvePath(product_, folder_, name);
        texture_ = loadTexture(path.c_str(), bytesPerChannel == 2);
    }
    name_ = key;
    bytesPerChannel_ = bytesPerChannel;
    // tried_ is set only after the load, so if loadTexture throws std::bad_alloc, the next call
    // with the same name reads again.
    tried_ = true;
    return true;
}

} // namespace imaging
