#pragma once

#include "app/core/ZeroedBlock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvo {

// A rectangle of document pixels; bottom and right are exclusive.
// The filter record addresses pixels with 16-bit coordinates, so each side is 1..32767.
struct DocRect {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    constexpr int32_t width() const { return right - left; }
    constexpr int32_t height() const { return bottom - top; }
    constexpr bool empty() const { return right <= left || bottom <= top; }
    constexpr bool inside(const DocRect& outer) const
    {
        return top >= outer.top && left >= outer.left && bottom <= outer.bottom && right <= outer.right;
    }
    friend constexpr bool operator==(const DocRect&, const DocRect&) = default;
};

// A host document: RGB, 8-bit (0..255, one byte a sample) or 16-bit (0..32768, two bytes a sample).
// Pixels are stored as four interleaved samples, R, G, B and a fourth that is not document data (its
// value is unspecified and never compared), so that a row has the layout of a plug-in's 4-channel
// band buffer and image codecs can fill or drain rows in place.
class Document {
public:
    static constexpr int32_t kMaxSide = 32767;
    static constexpr int kChannels = 3;
    static constexpr int kSamplesPerPixel = 4;

    // All samples 0. Throws std::invalid_argument for a side outside 1..32767 or a depth other than
    // 8 or 16, std::bad_alloc when there is no memory for it.
    Document(int32_t width, int32_t height, int depth);
    Document(const Document& other);
    Document(Document&& other) noexcept = default;
    Document& operator=(const Document& other);
    Document& operator=(Document&& other) noexcept = default;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int depth() const { return depth_; }
    int bytesPerSample() const { return depth_ / 8; }
    int pixelBytes() const { return kSamplesPerPixel * bytesPerSample(); }
    uint16_t maxValue() const { return depth_ == 16 ? 32768 : 255; }
    DocRect bounds() const { return {0, 0, height_, width_}; }

    // The area filters change; the whole image unless set. Throws std::invalid_argument when the
    // rectangle is empty or leaves the image.
    const DocRect& filterRect() const { return filterRect_; }
    void setFilterRect(const DocRect& r);

    // Row y: width() pixels of pixelBytes() bytes, samples in native byte order.
    std::size_t rowBytes() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(pixelBytes()); }
    uint8_t* row(int32_t y) { return bytes_.data() + static_cast<std::size_t>(y) * rowBytes(); }
    const uint8_t* row(int32_t y) const { return bytes_.data() + static_cast<std::size_t>(y) * rowBytes(); }
    template <class T>
    T* rowAs(int32_t y) { return reinterpret_cast<T*>(row(y)); }
    template <class T>
    const T* rowAs(int32_t y) const { return reinterpret_cast<const T*>(row(y)); }
    std::size_t byteSize() const { return rowBytes() * static_cast<std::size_t>(height_); }

    // Sample c (0..2) of pixel (x, y).
    uint16_t at(int32_t x, int32_t y, int c) const
    {
        return depth_ == 16 ? rowAs<uint16_t>(y)[offset(x, c)] : row(y)[offset(x, c)];
    }
    void set(int32_t x, int32_t y, int c, uint16_t v)
    {
        if (depth_ == 16)
            rowAs<uint16_t>(y)[offset(x, c)] = v;
        else
            row(y)[offset(x, c)] = static_cast<uint8_t>(v);
    }
    // Same size, depth, filter rectangle and samples of channels 0..2.
    friend bool operator==(const Document& a, const Document& b);

private:
    static std::size_t offset(int32_t x, int c) { return static_cast<std::size_t>(x) * kSamplesPerPixel + static_cast<std::size_t>(c); }

    int32_t width_, height_;
    int depth_;
    DocRect filterRect_;
    ZeroedBlock bytes_;
};

// The document as it was when a run began, kept copy-on-write by rows: a row is copied aside just
// before its first change, and a row never changed is read from the document itself.
//
// A run that works down the document in bands reads a changed row's original only while a later
// band's border still covers it, so the copies of rows above where the run reads may be let go
// (`forgetAbove`): a run over the whole document then keeps about a band and its borders, not a
// second document. Their memory serves the copies that follow. A row let go can be read again only
// once the whole original is handed in (`adoptOriginal`), as its owner re-reads it from its file;
// what is handed in is checked against what the run first read (a checksum of each row let go, the
// copies still kept), so that a file rewritten meanwhile never passes for the original.
class DocumentSnapshot {
public:
    explicit DocumentSnapshot(Document& document);
    DocumentSnapshot(const DocumentSnapshot&) = delete;
    DocumentSnapshot& operator=(const DocumentSnapshot&) = delete;

    const Document& document() const { return document_; }
    // Row y as it was when the snapshot was taken; null when its copy was let go and no original
    // was handed in.
    const uint8_t* row(int32_t y) const;
    // Sample c of pixel (x, y) as it was; the row must be readable.
    uint16_t at(int32_t x, int32_t y, int c) const;
    // Whether rows top..bottom-1 can all be read.
    bool readable(int32_t top, int32_t bottom) const;
    // Call before changing row y of the document.
    void beforeChange(int32_t y);
    bool changed(int32_t y) const { return state_[static_cast<std::size_t>(y)] != kUnchanged; }
    // Lets go of the copies of the changed rows above row top.
    void forgetAbove(int32_t top);
    // Rows whose copies are kept now.
    int32_t keptRows() const { return kept_; }
    // Hands in the whole document as it was when the snapshot was taken: changed rows are read
    // from it from then on, and their copies are dropped. False, with nothing handed in, when a
    // changed row's samples are not those it had (its copy, or the checksum taken when the copy was
    // let go). Throws std::invalid_argument when its size or depth is not the document's.
    [[nodiscard]] bool adoptOriginal(Document original);
    bool hasOriginal() const { return original_ != nullptr; }
    // Puts every changed row back. False, with nothing changed, when a row's copy was let go and
    // no original was handed in.
    bool restore();

private:
    enum : uint8_t { kUnchanged, kKept, kLetGo };

    Document& document_;
    std::vector<uint8_t> state_;
    std::vector<std::unique_ptr<uint8_t[]>> copies_; // by row, while kept
    std::vector<std::unique_ptr<uint8_t[]>> spare_;  // copies let go, for the next rows to change
    std::vector<uint64_t> sums_;                      // by row, of the copies let go
    int32_t kept_ = 0;
    int32_t firstKept_; // no row above it has a copy
    bool letGo_ = false;
    std::unique_ptr<Document> original_;
};

} // namespace orvo
