#include "app/core/Document.h"

#include <cstring>
#include <stdexcept>

namespace orvo {

Document::Document(int32_t width, int32_t height, int depth) : width_(width), height_(height), depth_(depth)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw std::invalid_argument("document sides must be 1..32767 pixels");
    if (depth != 8 && depth != 16)
        throw std::invalid_argument("document depth must be 8 or 16 bits");
    filterRect_ = bounds();
    bytes_ = ZeroedBlock(byteSize());
}

Document::Document(const Document& other)
    : width_(other.width_), height_(other.height_), depth_(other.depth_), filterRect_(other.filterRect_),
      bytes_(other.byteSize())
{
    std::memcpy(bytes_.data(), other.bytes_.data(), other.byteSize());
}

Document& Document::operator=(const Document& other)
{
    if (this != &other)
        *this = Document(other);
    return *this;
}

void Document::setFilterRect(const DocRect& r)
{
    if (r.empty() || !r.inside(bounds()))
        throw std::invalid_argument("the filter rectangle must be a non-empty part of the image");
    filterRect_ = r;
}

bool operator==(const Document& a, const Document& b)
{
    if (a.width_ != b.width_ || a.height_ != b.height_ || a.depth_ != b.depth_ || a.filterRect_ != b.filterRect_)
        return false;
    for (int32_t y = 0; y < a.height_; ++y)
        for (int32_t x = 0; x < a.width_; ++x)
            for (int c = 0; c < Document::kChannels; ++c)
                if (a.at(x, y, c) != b.at(x, y, c))
                    return false;
    return true;
}

// ---- DocumentSnapshot ----

DocumentSnapshot::DocumentSnapshot(Document& document)
    : document_(document), copies_(document.byteSize()),
      saved_(static_cast<std::size_t>(document.height()), 0)
{
}

uint16_t DocumentSnapshot::at(int32_t x, int32_t y, int c) const
{
    const std::size_t i = static_cast<std::size_t>(x) * Document::kSamplesPerPixel + static_cast<std::size_t>(c);
    const uint8_t* r = row(y);
    if (document_.depth() == 8)
        return r[i];
    uint16_t v;
    std::memcpy(&v, r + 2 * i, 2);
    return v;
}

void DocumentSnapshot::beforeChange(int32_t y)
{
    uint8_t& saved = saved_[static_cast<std::size_t>(y)];
    if (saved)
        return;
    std::memcpy(copy(y), document_.row(y), document_.rowBytes());
    saved = 1;
}

void DocumentSnapshot::restore()
{
    for (int32_t y = 0; y < document_.height(); ++y)
        if (saved_[static_cast<std::size_t>(y)])
            std::memcpy(document_.row(y), copy(y), document_.rowBytes());
}

} // namespace orvo
