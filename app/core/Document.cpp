/*
 * Holds an image of width by height pixels at 8 or 16 bits, together with a filter rectangle.
 * DocumentSnapshot lets a run change that document in place while reading rows as they were
 * before. beforeChange copies a row before it is first changed. forgetAbove releases copies above
 * a given row and keeps only a checksum of each one. adoptOriginal accepts a full earlier copy if
 * it matches what was kept, and restore writes the earlier rows back. Each row is in one of three
 * states: unchanged, kept or let go.
 */
#include "app/core/Document.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvo {

// Both sides and the depth are checked before any memory is allocated. The filter rectangle starts
// as the whole image.
Document::Document(int32_t width, int32_t height, int depth) : width_(width), height_(height), depth_(depth)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw std::invalid_argument("document sides must be 1..32767 pixels");
    if (depth != 8 && depth != 16)
        throw std::invalid_argument("document depth must be 8 or 16 bits");
    filterRect_ = bounds();
    bytes_ = ZeroedBlock(byteSize());
}

// The copy gets a block of its own, and the samples are copied byte for byte.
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
    // On a throw the previous rectangle stays in place.
    if (r.empty() || !r.inside(bounds()))
        throw std::invalid_argument("the filter rectangle must be a non-empty part of the image");
    filterRect_ = r;
}

// Only kChannels samples per pixel are compared through at(), so two documents are equal even when
// the other bytes differ.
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

namespace {

// A checksum of a row's samples (the fourth sample of each pixel is not document data and is left
// out): in four lanes of 8-byte words, the sum of the words and the sum of those sums, so that any
// changed word and any words that changed places change it. It costs less than copying the row.
uint64_t rowSum(const uint8_t* row, std::size_t bytes, int depth)
{
    static constexpr uint8_t keep8[8] = {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0};
    static constexpr uint8_t keep16[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    uint64_t keep;
    // The same mask is applied to every 8-byte word. Words start at multiples of 8 within the row,
    // so the dropped sample falls in the same place in each word.
    std::memcpy(&keep, depth == 8 ? keep8 : keep16, 8);
    uint64_t sum[4] = {}, weighted[4] = {};
    const auto stripe = [&](const uint8_t* p) {
        uint64_t words[4];
        std::memcpy(words, p, sizeof words);
        for (int l = 0; l < 4; ++l) {
            sum[l] += words[l] & keep;
            weighted[l] += sum[l];
        }
    };
    std::size_t i = 0;
    // A row is read in 32-byte stripes, one word per lane. A 100-byte row gives three full stripes
    // and a fourth that holds the last 4 bytes followed by zeros.
    for (; i + 32 <= bytes; i += 32)
        stripe(row + i);
    if (i < bytes) { // the last words, filled up with zeros
        uint8_t last[32] = {};
        std::memcpy(last, row + i, bytes - i);
        stripe(last);
    }
    const auto mix = [](uint64_t h) {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDu;
        return h ^ (h >> 33);
    };
    // Seeding with the length keeps a row from matching a shorter row that ends in zeros.
    uint64_t h = bytes;
    for (int l = 0; l < 4; ++l)
        h = mix(mix(h ^ sum[l]) ^ weighted[l]);
    return h;
}

} // namespace

// firstKept_ equal to the height means that no row is kept.
DocumentSnapshot::DocumentSnapshot(Document& document)
    : document_(document), state_(static_cast<std::size_t>(document.height()), kUnchanged),
      copies_(static_cast<std::size_t>(document.height())), firstKept_(document.height())
{
}

// A let-go row with no original has no copy, so callers check readable() first.
const uint8_t* DocumentSnapshot::row(int32_t y) const
{
    const auto i = static_cast<std::size_t>(y);
    if (state_[i] == kUnchanged)
        return document_.row(y);
    if (original_)
        return original_->row(y);
    return copies_[i].get();
}

// The sample index is x * kSamplesPerPixel + c. At 16 bits it is doubled to a byte offset and read
// with memcpy in host byte order.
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

// Rows in [top, bottom) can be read unless one of them was let go and no original has been
// adopted.
bool DocumentSnapshot::readable(int32_t top, int32_t bottom) const
{
    if (!letGo_ || original_)
        return true;
    for (int32_t y = top; y < bottom; ++y)
        if (state_[static_cast<std::size_t>(y)] == kLetGo)
            return false;
    return true;
}

// Buffers freed by forgetAbove are reused before new ones are allocated. Once an original is
// adopted, marking the row is enough, because reads come from the original.
void DocumentSnapshot::beforeChange(int32_t y)
{
    const auto i = static_cast<std::size_t>(y);
    if (state_[i] != kUnchanged)
        return; // copied already, or its original is gone (a change now must not pass for it)
    state_[i] = kKept;
    if (original_)
        return;
    if (!spare_.empty()) {
        copies_[i] = std::move(spare_.back());
        spare_.pop_back();
    } else {
        copies_[i] = std::make_unique_for_overwrite<uint8_t[]>(document_.rowBytes());
    }
    std::memcpy(copies_[i].get(), document_.row(y), document_.rowBytes());
    ++kept_;
    firstKept_ = std::min(firstKept_, y);
}

// Releases the copies of rows above top. For example, with rows 3 to 9 kept, forgetAbove(6) lets
// go rows 3 to 5 and raises firstKept_ to 6, so the next call starts there.
void DocumentSnapshot::forgetAbove(int32_t top)
{
    if (original_)
        return;
    const int32_t end = std::min(top, document_.height());
    for (int32_t y = firstKept_; y < end; ++y) {
        const auto i = static_cast<std::size_t>(y);
        if (state_[i] != kKept)
            continue;
        state_[i] = kLetGo;
        // What is handed in later must match what the run read (adoptOriginal).
        if (sums_.empty())
            sums_.resize(state_.size());
        sums_[i] = rowSum(copies_[i].get(), document_.rowBytes(), document_.depth());
        spare_.push_back(std::move(copies_[i]));
        --kept_;
        letGo_ = true;
    }
    firstKept_ = std::max(firstKept_, end);
}

// A size mismatch throws. When any changed row's checksum differs, false is returned and nothing
// changes. On success every copy is dropped and all reads of changed rows come from the original.
bool DocumentSnapshot::adoptOriginal(Document original)
{
    if (original.width() != document_.width() || original.height() != document_.height() ||
        original.depth() != document_.depth())
        throw std::invalid_argument("the original handed in is not the document's size and depth");
    const std::size_t bytes = document_.rowBytes();
    const int depth = document_.depth();
    for (int32_t y = 0; y < document_.height(); ++y) {
        const auto i = static_cast<std::size_t>(y);
        if (state_[i] == kUnchanged)
            continue; // read from the document itself
        // The checksum is compared with an earlier adopted original, with the sum saved for a
        // let-go row, or with the kept copy.
        const uint64_t had = original_              ? rowSum(original_->row(y), bytes, depth)
                             : state_[i] == kLetGo ? sums_[i]
                                                   : rowSum(copies_[i].get(), bytes, depth);
        if (rowSum(original.row(y), bytes, depth) != had)
            return false;
    }
    original_ = std::make_unique<Document>(std::move(original));
    for (auto& copy : copies_)
        copy.reset();
    spare_.clear();
    kept_ = 0;
    return true;
}

// When a let-go row cannot be read, the document is left untouched and false is returned.
bool DocumentSnapshot::restore()
{
    if (!readable(0, document_.height()))
        return false;
    for (int32_t y = 0; y < document_.height(); ++y)
        if (changed(y))
            std::memcpy(document_.row(y), row(y), document_.rowBytes());
    return true;
}

} // namespace orvo
