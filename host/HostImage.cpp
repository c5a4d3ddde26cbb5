/*
 * Moves pixels between the host document and the framework's tile buffers over one of two
 * transports, fixed when the HostImage is constructed: the Buffer and ChannelPorts suites when the
 * host hands out the Buffer suite, otherwise the buffer procedures with advanceState and the
 * interleaved inData/outData planes. allocate makes a zero-filled interleaved buffer and records
 * which kind of block backs it, so that free and HostBufferFree can return it the same way.
 * readRect, writeRect and readScaled then fill or drain that buffer. On the advance-state path,
 * request must first name the exact rectangles, because readRect and writeRect compare them with
 * inRect and outRect. PSImageInterface and BufferInterface present the document and a buffer as
 * rows so the resampler can scale between them.
 */
#include "host/HostImage.h"

#include "imaging/resample/Resample.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace orvo::host {

namespace {

// requireAdvanceState throws this as a runtime_error whenever the advance-state path meets
// anything other than 8-bit data.
constexpr const char* kAdvanceStateIs8Bit =
    "16-bit documents need the host's Buffer and ChannelPorts suites: this host offers only advance state, "
    "which carries 8-bit pixels";

// An empty rectangle becomes the all-zero FpRect16, so request asks for nothing. Any other corner
// outside int16_t throws rather than being truncated; a bottom of 40000, for example, is refused.
FpRect16 toRect16(const fx::Rect& r)
{
    auto fits = [](int32_t v) { return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max(); };
    if (r.empty())
        return FpRect16{};
    if (!fits(r.top) || !fits(r.left) || !fits(r.bottom) || !fits(r.right))
        throw std::out_of_range("rectangle outside the host's 16-bit coordinates");
    return {static_cast<int16_t>(r.top), static_cast<int16_t>(r.left), static_cast<int16_t>(r.bottom),
            static_cast<int16_t>(r.right)};
}

// The ChannelPorts suite takes 32-bit corners, so no range test is needed here.
FpRect32 toRect32(const fx::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

// Compares corner by corner; readRect and writeRect use it to insist that the caller works on
// exactly the rectangle that advanceState last delivered.
bool sameRect(const FpRect16& a, const fx::Rect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Holds one acquired suite and releases it on every exit path.
template <class Suite>
class SuiteRef {
public:
    // Fails the run with kFpHostCallFailedErr when the SPBasic suite or its acquire procedure is
    // missing, the call errs, or the table is null. Because the constructor throws in those cases,
    // the destructor never releases a suite that was not acquired.
    SuiteRef(FpSPBasicSuite* sp, const char* name, int32_t version) : sp_(sp), name_(name), version_(version)
    {
        const void* table = nullptr;
        if (!sp_ || !sp_->acquireSuite || sp_->acquireSuite(name_, version_, &table) != kFpNoErr || !table)
            throw HostCallFailure{kFpHostCallFailedErr};
        suite_ = static_cast<const Suite*>(table);
    }
    SuiteRef(const SuiteRef&) = delete;
    SuiteRef& operator=(const SuiteRef&) = delete;
    ~SuiteRef()
    {
        if (sp_->releaseSuite)
            sp_->releaseSuite(name_, version_);
    }
    const Suite* operator->() const { return suite_; }

private:
    FpSPBasicSuite* sp_;
    const char* name_;
    int32_t version_;
    const Suite* suite_ = nullptr;
};

// A host that has no memory for a call fails the run as out of memory.
void check(int32_t err)
{
    if (err == kFpMemFullErr)
        throw std::bad_alloc();
    if (err != kFpNoErr)
        throw HostCallFailure{err};
}

// The ChannelPorts suite moves one channel a call. A rectangle goes to the host in strips of rows
// that fit the processor's cache, every channel of a strip before the next strip, so that the
// buffer's rows are still cached when the next channel is read into or written from them: the same
// pixels as one call a channel over the whole rectangle. f(strip, first row of the strip in rect).
template <class F>
void forEachStrip(const HostPixelBuffer& buffer, const fx::Rect& rect, F&& f)
{
    // Example: a buffer 1000 pixels wide with 4 channels of 8 bits has rowBytes 4000, giving 65
    // rows a strip (262144 / 4000). The outer max keeps at least 1 row even when a single row
    // exceeds the budget, and the inner max guards a rowBytes of 0.
    constexpr std::size_t kStripBytes = 256 * 1024;
    const int32_t rows = static_cast<int32_t>(
        std::max<std::size_t>(1, kStripBytes / std::max<std::size_t>(1, static_cast<std::size_t>(buffer.rowBytes))));
    // The last strip is clipped to rect.bottom. The second argument is the strip's row offset
    // inside rect, which the callers add to the buffer position.
    for (int32_t top = rect.top; top < rect.bottom; top += rows)
        f(fx::Rect{top, rect.left, std::min(top + rows, rect.bottom), rect.right}, top - rect.top);
}

// n pixels of 3 bytes (advance state's interleaved planes 0..2) as 4-byte pixels with the fourth
// byte 255. On little-endian machines a pixel moves as one word read from its first byte (the
// fourth byte read belongs to the next pixel and is replaced); the last pixel moves bytewise.
void expandRow(const uint8_t* src, uint8_t* dst, int32_t n)
{
    // The test x + 1 < n keeps the word loop off the last pixel, whose fourth source byte would
    // lie past the row. For n = 3, pixels 0 and 1 move as words and pixel 2 moves bytewise.
    int32_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 1 < n; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, src + 3 * static_cast<std::size_t>(x), 4);
            // On little-endian machines the fourth byte read is the word's high byte, so the OR
            // sets it to 255 whatever the next pixel held.
            pixel |= 0xFF000000u;
            std::memcpy(dst + 4 * static_cast<std::size_t>(x), &pixel, 4);
        }
    }
    for (; x < n; ++x) {
        dst[4 * x] = src[3 * x];
        dst[4 * x + 1] = src[3 * x + 1];
        dst[4 * x + 2] = src[3 * x + 2];
        dst[4 * x + 3] = 255;
    }
}

// n 4-byte pixels as 3 bytes each (the fourth byte dropped). On little-endian machines a pixel
// moves as one word whose fourth byte the next pixel overwrites; the last pixel moves bytewise.
void packRow(const uint8_t* src, uint8_t* dst, int32_t n)
{
    int32_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 1 < n; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, src + 4 * static_cast<std::size_t>(x), 4);
            std::memcpy(dst + 3 * static_cast<std::size_t>(x), &pixel, 4);
        }
    }
    for (; x < n; ++x) {
        dst[3 * x] = src[4 * x];
        dst[3 * x + 1] = src[4 * x + 1];
        dst[3 * x + 2] = src[4 * x + 2];
    }
}

} // namespace

// Buffers that allocate finished carry an owner and go back through HostImage::free so the host
// block is released. A buffer that allocate abandoned before setting owner is only deleted.
void HostBufferFree::operator()(HostPixelBuffer* buffer) const
{
    if (buffer && buffer->owner)
        buffer->owner->free(buffer);
    else
        delete buffer;
}

// The channel count is the length of the target composite list, or of the alpha list when there is
// none. It falls back to record.planes when the host gives no document info.
HostImage::HostImage(FilterRecord& record) : record_(record)
{
    if (const FpChannelDesc* list = channelList()) {
        channels_ = 0;
        for (; list; list = list->next)
            ++channels_;
    } else {
        channels_ = record.planes;
    }
    // The Buffer suite is acquired here only as a probe that sets suites_ for every later call. It
    // is released straight away because each later use acquires it again through SuiteRef.
    const void* table = nullptr;
    FpSPBasicSuite* sp = record.sSPBasic;
    if (sp && sp->acquireSuite && sp->acquireSuite(kFpBufferSuite, kFpBufferSuiteVersion, &table) == kFpNoErr && table) {
        suites_ = true;
        if (sp->releaseSuite)
            sp->releaseSuite(kFpBufferSuite, kFpBufferSuiteVersion);
    }
}

const FpChannelDesc* HostImage::channelList() const
{
    const FpDocumentInfo* doc = record_.documentInfo;
    if (!doc)
        return nullptr;
    // The same list drives channel counting and every ChannelPorts read and write, so buffer
    // channel k always pairs with the k-th entry of this list.
    return doc->targetCompositeChannels ? doc->targetCompositeChannels : doc->alphaChannels;
}

FilterLayout HostImage::filterLayout() const
{
    FilterLayout l;
    const FpRect16& fr = record_.filterRect;
    l.filterRect = {fr.top, fr.left, fr.bottom, fr.right};
    l.tileOrigin = {record_.outTileOrigin.h, record_.outTileOrigin.v};
    l.tileHeight = record_.outTileHeight;
    l.tileWidth = record_.outTileWidth;
    // A host that reports no tile size gets bands of 256 rows across the whole filter width; a
    // filter rectangle 1200 wide, for example, gives 256 x 1200 tiles.
    if (l.tileHeight <= 0 || l.tileWidth <= 0) {
        l.tileHeight = 256;
        l.tileWidth = l.filterRect.width();
    }
    return l;
}

fx::Rect HostImage::imageBounds() const
{
    // Rect order is top, left, bottom, right, so imageSize.v (the height) goes to bottom and
    // imageSize.h (the width) goes to right.
    return {0, 0, record_.imageSize.v, record_.imageSize.h};
}

void HostImage::requireAdvanceState(int32_t bytesPerChannel) const
{
    // Advance state carries only 8-bit pixels, so 2-byte channels or a 16-bit document fail with
    // the explanatory message rather than a bare host code.
    if (bytesPerChannel != 1 || record_.depth == 16)
        throw std::runtime_error(kAdvanceStateIs8Bit);
    if (!record_.advanceState)
        throw HostCallFailure{kFpHostCallFailedErr};
}

void HostImage::request(const fx::Rect& in, const fx::Rect& out)
{
    // With the suites, readRect and writeRect move the pixels themselves, so there is nothing to
    // request.
    if (suites_)
        return;
    if (!record_.advanceState)
        throw HostCallFailure{kFpHostCallFailedErr};
    // Planes 0..2 are the three interleaved planes that expandRow and packRow expect, at 3 bytes a
    // pixel.
    record_.inLoPlane = record_.outLoPlane = 0;
    record_.inHiPlane = record_.outHiPlane = 2;
    record_.inRect = toRect16(in);
    record_.outRect = toRect16(out);
    // advanceState fills inData and outData for the rectangles just set. An out-of-memory result
    // becomes std::bad_alloc, and any other code is passed on unchanged as HostResult.
    if (int16_t err = record_.advanceState()) {
        if (err == kFpMemFullErr)
            throw std::bad_alloc();
        throw HostResult{err};
    }
}

HostBufferPtr HostImage::allocate(const fx::Rect& rect, int32_t channels, int32_t bytesPerChannel, int16_t imageMode)
{
    // Three channels are padded to four, and the advance-state readRect and readScaled require
    // exactly four.
    if (channels == 3)
        channels = 4;
    if (rect.empty() || channels < 1 || channels > 4 || (bytesPerChannel != 1 && bytesPerChannel != 2))
        return nullptr;
    // Sizes are worked out in 64 bits and refused above INT32_MAX, since both allocators take an
    // int32_t. For example, 20000 x 20000 pixels x 4 channels x 2 bytes is 3.2e9 bytes, which
    // gives null rather than an overflowed request.
    const int64_t rowBytes = int64_t{rect.width()} * channels * bytesPerChannel;
    const int64_t size = rowBytes * rect.height();
    if (size > std::numeric_limits<int32_t>::max())
        return nullptr;

    HostBufferPtr buffer(new HostPixelBuffer);
    buffer->rect = rect;
    buffer->channels = channels;
    buffer->bytesPerChannel = bytesPerChannel;
    buffer->pixelBytes = channels * bytesPerChannel;
    buffer->rowBytes = static_cast<int32_t>(rowBytes);
    buffer->imageMode = imageMode;
    buffer->capacity = static_cast<std::size_t>(size);
    // The suite's block is also the data pointer. A block from the buffer procedures must be
    // locked to get an address, and it is freed again when locking fails.
    if (suites_) {
        SuiteRef<FpBufferSuite1> suite(record_.sSPBasic, kFpBufferSuite, kFpBufferSuiteVersion);
        buffer->suiteBlock = suite->newBuffer(nullptr, static_cast<int32_t>(size));
        buffer->data = static_cast<uint8_t*>(buffer->suiteBlock);
    } else {
        const FpBufferProcs* procs = record_.bufferProcs;
        // Missing buffer procedures are thrown as a host failure, whereas a refused allocation
        // counts as no memory and gives null.
        if (!procs || !procs->allocate || !procs->lock || !procs->unlock || !procs->free)
            throw HostCallFailure{kFpHostCallFailedErr};
        FpBufferID id = nullptr;
        if (procs->allocate(static_cast<int32_t>(size), &id) != kFpNoErr || !id)
            return nullptr;
        void* bytes = nullptr;
        if (procs->lock(id, 1, &bytes) != kFpNoErr || !bytes) {
            procs->free(id);
            return nullptr;
        }
        buffer->bufferId = id;
        buffer->data = static_cast<uint8_t*>(bytes);
    }
    if (!buffer->data)
        return nullptr;
    // owner is set only once data exists, so the early returns above fall through to a plain
    // delete in HostBufferFree.
    buffer->owner = this;
    // Bytes that are never read stay zero. allocated_ counts the bytes handed out, and free
    // subtracts the same capacity.
    std::memset(buffer->data, 0, buffer->capacity);
    allocated_ += static_cast<int32_t>(size);
    setDescriptors(*buffer);
    return buffer;
}

HostBufferPtr HostImage::allocateRequired(const fx::Rect& rect, int32_t channels, int32_t bytesPerChannel,
                                          int16_t imageMode)
{
    HostBufferPtr buffer = allocate(rect, channels, bytesPerChannel, imageMode);
    if (!buffer)
        throw std::bad_alloc();
    return buffer;
}

void HostImage::free(HostPixelBuffer* buffer)
{
    if (!buffer)
        return;
    // Each block goes back the way it came: a suiteBlock to the Buffer suite's dispose, a bufferId
    // unlocked and then freed.
    if (buffer->suiteBlock) {
        // Disposal failures cannot be reported from here; the block is the host's to reclaim.
        const void* table = nullptr;
        FpSPBasicSuite* sp = record_.sSPBasic;
        if (sp && sp->acquireSuite(kFpBufferSuite, kFpBufferSuiteVersion, &table) == kFpNoErr && table) {
            static_cast<const FpBufferSuite1*>(table)->dispose(&buffer->suiteBlock);
            sp->releaseSuite(kFpBufferSuite, kFpBufferSuiteVersion);
        }
    } else if (buffer->bufferId && record_.bufferProcs) {
        record_.bufferProcs->unlock(buffer->bufferId);
        record_.bufferProcs->free(buffer->bufferId);
    }
    // Only buffers that got data were counted by allocate, so only they are subtracted.
    if (buffer->data)
        allocated_ -= static_cast<int32_t>(buffer->capacity);
    delete buffer;
}

void HostImage::setRect(HostPixelBuffer& buffer, const fx::Rect& rect)
{
    // rowBytes follows the new width while pixelBytes stays the same, and every descriptor's
    // rowBits is updated to the new stride. data is unchanged, so the new rectangle starts at the
    // block's first byte. Example: a block of 256 x 1000 x 4 bytes can take 100 rows of 2000
    // pixels but not 300 rows of 1000.
    const int64_t rowBytes = int64_t{std::max(rect.width(), 0)} * buffer.pixelBytes;
    if (rect.empty() || static_cast<uint64_t>(rowBytes * rect.height()) > buffer.capacity)
        throw std::logic_error("pixel buffer rectangle larger than its block");
    buffer.rect = rect;
    buffer.rowBytes = static_cast<int32_t>(rowBytes);
    for (ChannelDescriptor& d : buffer.descriptors) {
        d.memory.rowBits = buffer.rowBytes * 8;
    }
}

// Channel k's descriptor starts k * bytesPerChannel bytes into the first pixel and steps
// pixelBytes a column, so the suite touches one channel of the interleaved data. All strides are
// given in bits.
void HostImage::setDescriptors(HostPixelBuffer& buffer) const
{
    buffer.descriptors.assign(static_cast<std::size_t>(buffer.channels), ChannelDescriptor{});
    for (int32_t k = 0; k < buffer.channels; ++k)
        buffer.descriptors[static_cast<std::size_t>(k)].memory =
            FpPixelMemoryDesc{buffer.data + k * buffer.bytesPerChannel, buffer.rowBytes * 8, buffer.pixelBytes * 8, 0,
                              buffer.bytesPerChannel * 8};
}

// Uses the same layout as setDescriptors but starts at a pixel offset, so a strip or band points
// at its own rows. For example, channel 2 of an 8-bit, 4-channel buffer at row 10, column 0 starts
// 10 * rowBytes + 2 bytes in.
FpPixelMemoryDesc HostImage::memoryAt(HostPixelBuffer& buffer, int32_t k, fx::Point offset) const
{
    FpPixelMemoryDesc d{};
    d.data = buffer.row(offset.y) + static_cast<std::size_t>(offset.x) * buffer.pixelBytes +
             static_cast<std::size_t>(k) * buffer.bytesPerChannel;
    d.rowBits = buffer.rowBytes * 8;
    d.colBits = buffer.pixelBytes * 8;
    d.bitOffset = 0;
    d.depth = buffer.bytesPerChannel * 8;
    return d;
}

void HostImage::readRect(HostPixelBuffer& buffer, const fx::Rect& rect)
{
    if (rect.width() != buffer.rect.width() || rect.height() != buffer.rect.height() || rect.empty())
        throw std::logic_error("readRect: rectangle and buffer differ in size");
    if (suites_) {
        SuiteRef<FpChannelPortsSuite2> ports(record_.sSPBasic, kFpChannelPortsSuite, kFpChannelPortsSuiteVersion);
        int32_t k = 0;
        // Each descriptor takes the host's channelType so that copy and copyWithOffset can carry
        // it on. A buffer with fewer channels than the list reads only the first ones.
        for (const FpChannelDesc* ch = channelList(); ch && k < buffer.channels; ch = ch->next, ++k) {
            buffer.descriptors[static_cast<std::size_t>(k)].channelType = ch->channelType;
            int32_t levels = 0, depth = 0;
            ports->countLevels(ch->port, &levels);
            ports->getDepth(ch->port, &depth);
        }
        // Any non-zero suite result ends the read, as bad_alloc or HostCallFailure through check.
        forEachStrip(buffer, rect, [&](const fx::Rect& part, int32_t row) {
            const FpRect32 r = toRect32(part);
            int32_t c = 0;
            for (const FpChannelDesc* ch = channelList(); ch && c < buffer.channels; ch = ch->next, ++c) {
                const FpPixelMemoryDesc memory = memoryAt(buffer, c, {0, row});
                check(ports->readPixelsFromLevel(ch->port, 0, &r, &memory));
            }
        });
        return;
    }
    // Advance state can hand over only what advanceState last delivered. The rectangle must
    // therefore equal inRect, and each inData row must hold at least width * 3 bytes.
    requireAdvanceState(buffer.bytesPerChannel);
    if (!record_.inData || !sameRect(record_.inRect, rect) || record_.inRowBytes < rect.width() * 3 ||
        buffer.channels != 4)
        throw HostCallFailure{kFpHostCallFailedErr};
    const auto* in = static_cast<const uint8_t*>(record_.inData);
    // inRowBytes may be larger than width * 3, so each source row is found by the host's stride,
    // while buffer rows start at the buffer's origin.
    for (int32_t y = 0; y < rect.height(); ++y)
        expandRow(in + static_cast<std::size_t>(y) * static_cast<std::size_t>(record_.inRowBytes), buffer.row(y),
                  rect.width());
}

void HostImage::writeRect(HostPixelBuffer& buffer, const fx::Rect& band, fx::Point offset)
{
    // The band is placed at offset inside the buffer and must lie wholly within it. Its own
    // coordinates serve only as the host's target rectangle.
    if (band.empty() || offset.x < 0 || offset.y < 0 || offset.x + band.width() > buffer.rect.width() ||
        offset.y + band.height() > buffer.rect.height())
        throw std::logic_error("writeRect: band outside the buffer");
    if (suites_) {
        SuiteRef<FpChannelPortsSuite2> ports(record_.sSPBasic, kFpChannelPortsSuite, kFpChannelPortsSuiteVersion);
        forEachStrip(buffer, band, [&](const fx::Rect& part, int32_t row) {
            const FpRect32 r = toRect32(part);
            int32_t c = 0;
            for (const FpChannelDesc* ch = channelList(); ch && c < buffer.channels; ch = ch->next, ++c) {
                // Each strip's row offset is added to offset.y, so channel c of every strip is
                // taken from the band's place in the buffer.
                const FpPixelMemoryDesc memory = memoryAt(buffer, c, {offset.x, offset.y + row});
                check(ports->writeBasePixels(ch->writePort, &r, &memory));
            }
        });
        return;
    }
    requireAdvanceState(buffer.bytesPerChannel);
    // As in readRect, the band must be exactly the rectangle last requested as output, with room
    // for 3 bytes a pixel.
    if (!record_.outData || !sameRect(record_.outRect, band) || record_.outRowBytes < band.width() * 3 ||
        buffer.channels != 4)
        throw HostCallFailure{kFpHostCallFailedErr};
    auto* out = static_cast<uint8_t*>(record_.outData);
    // Each band row starts offset.x pixels into buffer row offset.y + i and is packed to 3 bytes a
    // pixel into the matching outData row.
    for (int32_t i = 0; i < band.height(); ++i)
        packRow(buffer.row(offset.y + i) + static_cast<std::size_t>(offset.x) * 4,
                out + static_cast<std::size_t>(i) * static_cast<std::size_t>(record_.outRowBytes), band.width());
}

void HostImage::copy(HostPixelBuffer& dst, const HostPixelBuffer& src)
{
    if (&dst == &src)
        return;
    // The total size and the stride must both match, so the two buffers hold the same pixels in
    // the same layout.
    if (dst.byteSize() != src.byteSize() || dst.rowBytes != src.rowBytes)
        throw std::logic_error("copy: buffers differ in size");
    std::memcpy(dst.data, src.data, src.byteSize());
    for (std::size_t k = 0; k < dst.descriptors.size() && k < src.descriptors.size(); ++k)
        dst.descriptors[k].channelType = src.descriptors[k].channelType;
}

void HostImage::copyWithOffset(HostPixelBuffer& dst, const HostPixelBuffer& src, const fx::Rect& size, fx::Point offset)
{
    if (dst.pixelBytes != src.pixelBytes)
        throw std::logic_error("copyWithOffset: buffers differ in pixel format");
    // A negative offset copies nothing. The width is clipped to the request, to what remains of
    // src past the offset, and to dst: a size 100 wide, a src 80 wide at offset.x 30 and a dst 64
    // wide give w = min(100, 50, 64) = 50.
    if (offset.x < 0 || offset.y < 0)
        return;
    const int32_t w = std::min({size.width(), src.rect.width() - offset.x, dst.rect.width()});
    const int32_t h = std::min({size.height(), src.rect.height() - offset.y, dst.rect.height()});
    if (w <= 0 || h <= 0)
        return;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(dst.row(y), src.row(offset.y + y) + static_cast<std::size_t>(offset.x) * src.pixelBytes,
                    static_cast<std::size_t>(w) * src.pixelBytes);
    for (std::size_t k = 0; k < dst.descriptors.size() && k < src.descriptors.size(); ++k)
        dst.descriptors[k].channelType = src.descriptors[k].channelType;
}

void HostImage::clear(HostPixelBuffer& buffer)
{
    if (buffer.data)
        std::memset(buffer.data, 0, buffer.byteSize());
}

void HostImage::readScaled(HostPixelBuffer& buffer, const fx::Rect& sourceRect, const fx::Rect& destRect)
{
    // whole is the buffer in its own coordinates. destRect must lie inside it, and when destRect
    // covers less, the rest is cleared first.
    const fx::Rect whole{0, 0, buffer.rect.height(), buffer.rect.width()};
    if (sourceRect.empty() || destRect.empty() || destRect.top < 0 || destRect.left < 0 ||
        destRect.bottom > whole.bottom || destRect.right > whole.right)
        throw std::logic_error("readScaled: destination outside the buffer");
    if (destRect != whole)
        clear(buffer);
    if (suites_) {
        SuiteRef<FpChannelPortsSuite2> ports(record_.sSPBasic, kFpChannelPortsSuite, kFpChannelPortsSuiteVersion);
        // The host scales each target channel from sourceRect into destRect, one call a channel,
        // with memory described from the buffer's origin.
        const FpRect32 s = toRect32(sourceRect), d = toRect32(destRect);
        int32_t k = 0;
        for (const FpChannelDesc* ch = channelList(); ch && k < buffer.channels; ch = ch->next, ++k) {
            buffer.descriptors[static_cast<std::size_t>(k)].channelType = ch->channelType;
            const FpPixelMemoryDesc memory = memoryAt(buffer, k, {0, 0});
            check(ports->readScaledPixels(ch->port, &s, &d, &memory));
        }
        return;
    }
    requireAdvanceState(buffer.bytesPerChannel);
    if (buffer.channels != 4)
        throw std::logic_error("readScaled: the advance-state transport fills 4-channel buffers");
    // Equal sizes need no resampling: sourceRect is requested at the same inputRate that readRow
    // uses and expanded row by row into destRect.
    if (sourceRect.width() == destRect.width() && sourceRect.height() == destRect.height()) {
        record_.inputRate = 0x10000;
        request(sourceRect, {});
        if (!record_.inData || record_.inRowBytes < sourceRect.width() * 3)
            throw HostCallFailure{kFpHostCallFailedErr};
        const auto* in = static_cast<const uint8_t*>(record_.inData);
        for (int32_t y = 0; y < destRect.height(); ++y)
            expandRow(in + static_cast<std::size_t>(y) * static_cast<std::size_t>(record_.inRowBytes),
                      buffer.row(destRect.top + y) + static_cast<std::size_t>(destRect.left) * 4, destRect.width());
    } else {
        // Different sizes go through the resampler with the triangle filter in both directions.
        // PSImageInterface pulls document rows in bands through request, and BufferInterface
        // stores the results. The right and bottom corners are passed one less than the exclusive
        // edges.
        PSImageInterface document(*this);
        BufferInterface target(buffer);
        const imaging::ResampleFilter& triangle = *imaging::findFilter("triangle");
        imaging::zoomRect(document, {sourceRect.left, sourceRect.top, sourceRect.right - 1, sourceRect.bottom - 1},
                          target, {destRect.left, destRect.top, destRect.right - 1, destRect.bottom - 1}, triangle,
                          triangle);
    }
    // An empty request afterwards asks the host for nothing more once the reads are done.
    request({}, {});
}

// ---- resampler row access ----

void PSImageInterface::size(int* width, int* height) const
{
    const fx::Rect b = image_.imageBounds();
    *width = b.width();
    *height = b.height();
}

// Pixels outside the image stay zero: the row is cleared first, and only columns x0..x1 of a row
// inside the image are filled, at their place relative to x. Example: x = -5 and count 20 on an
// image 10 wide give x0 = 0 and x1 = 10, written from rgbaOut + 20 bytes.
void PSImageInterface::readRow(int y, int x, int count, uint8_t* rgbaOut)
{
    const fx::Rect bounds = image_.imageBounds();
    if (count <= 0)
        return;
    std::memset(rgbaOut, 0, static_cast<std::size_t>(count) * 4);
    const int32_t x0 = std::max(x, 0), x1 = std::min(x + count, bounds.right);
    if (y < 0 || y >= bounds.bottom || x0 >= x1)
        return;
    // A new band is requested only when the wanted span leaves the current one. It starts at row
    // y, runs up to BandRows rows down (clipped to the image) and spans only x0..x1, so later rows
    // over the same columns reuse it.
    if (!band_.contains(x0, y) || !band_.contains(x1 - 1, y)) {
        band_ = {y, x0, std::min(y + BandRows, bounds.bottom), x1};
        image_.record().inputRate = 0x10000;
        image_.request(band_, {});
    }
    const FilterRecord& r = image_.record();
    if (!r.inData || r.inRowBytes < band_.width() * 3)
        throw HostCallFailure{kFpHostCallFailedErr};
    // inData starts at the band's top-left, so the row and column are taken relative to band_.
    const uint8_t* src = static_cast<const uint8_t*>(r.inData) +
                         static_cast<std::size_t>(y - band_.top) * static_cast<std::size_t>(r.inRowBytes) +
                         static_cast<std::size_t>(x0 - band_.left) * 3;
    expandRow(src, rgbaOut + static_cast<std::size_t>(x0 - x) * 4, x1 - x0);
}

void BufferInterface::size(int* width, int* height) const
{
    *width = buffer_.rect.width();
    *height = buffer_.rect.height();
}

void BufferInterface::writeRow(int y, int x, int count, const uint8_t* rgbaIn)
{
    // Only 8-bit, 4-channel buffers are written. Rows outside the buffer are dropped, and columns
    // are clipped the same way readRow clips them.
    if (buffer_.channels != 4 || buffer_.bytesPerChannel != 1 || y < 0 || y >= buffer_.rect.height())
        return;
    const int32_t x0 = std::max(x, 0), x1 = std::min(x + count, buffer_.rect.width());
    if (x0 >= x1)
        return;
    std::memcpy(buffer_.row(y) + static_cast<std::size_t>(x0) * 4, rgbaIn + static_cast<std::size_t>(x0 - x) * 4,
                static_cast<std::size_t>(x1 - x0) * 4);
}

} // namespace orvo::host
