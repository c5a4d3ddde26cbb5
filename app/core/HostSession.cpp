/*
 * The host side of a plug-in filter session: it fills the filter record and the callback tables a
 * plug-in is handed, and answers the plug-in's calls against one Document. The callbacks are
 * static functions of Impl that reach the live session through the process-wide gCurrent, which
 * the constructor sets and the destructor puts back. Handles, buffers, blocks, descriptors,
 * readers and writers live in per-session tables keyed by the pointer handed out, and each id a
 * plug-in passes in is looked up before use. Between beginRun and endRun, reads come from a
 * copy-on-write DocumentSnapshot of the document as it was, and writes go into the document after
 * the snapshot has been told of the row. advance stores the previous request's outData in the
 * document before it packs the next inData and outData.
 */
#include "app/core/HostSession.h"

#include "app/core/RowTransfer.h"
#include "app/core/SampleScale.h"
#include "platform/Extension.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orvo {

namespace {

// The session the callbacks answer to. The constructor sets it and the destructor puts back the
// one it replaced, so sessions stack. While it is null, every callback returns an error, 0 or
// nothing.
HostSession* gCurrent = nullptr;
// The window system: installed from other translation units' static initialisers, so constructed
// on first use.
decltype(HostOptions::extraSuites)& windowSuites()
{
    static decltype(HostOptions::extraSuites) suites;
    return suites;
}
decltype(HostOptions::display)& windowDisplay()
{
    static decltype(HostOptions::display) display;
    return display;
}

// Reported to plug-ins as hostSig in the filter record.
constexpr uint32_t kHostSignature = FP_FOURCC('O', 'R', 'V', 'O');

DocRect toDoc(const FpRect16& r) { return {r.top, r.left, r.bottom, r.right}; }
DocRect toDoc(const FpRect32& r) { return {r.top, r.left, r.bottom, r.right}; }

// 8 <-> 16-bit sample conversion (16-bit samples hold 0..32768).
uint16_t convertSample(uint32_t v, int fromDepth, int toDepth)
{
    // The caller passes a value already in fromDepth's range, such as a rounded average of samples
    // of that depth.
    if (fromDepth == toDepth)
        return static_cast<uint16_t>(v);
    if (fromDepth == 8)
        return widen8To16(v);
    return narrow16To8(v);
}

// Checked view of caller memory described by a pixel-memory description.
struct PixelMemory {
    uint8_t* data;
    int64_t rowBytes, colBytes, offset;
    int depth;

    // Rejects null memory, depths other than 8 and 16, bit strides or offsets that are not whole
    // bytes, and negative offsets. It turns bits into bytes, so rowBits 8000 becomes a rowBytes of
    // 1000.
    static bool make(const FpPixelMemoryDesc* d, PixelMemory& out)
    {
        if (!d || !d->data || (d->depth != 8 && d->depth != 16))
            return false;
        if (d->rowBits % 8 || d->colBits % 8 || d->bitOffset % 8 || d->bitOffset < 0)
            return false;
        out = {static_cast<uint8_t*>(d->data), d->rowBits / 8, d->colBits / 8, d->bitOffset / 8, d->depth};
        return true;
    }
    // colBytes is the step between neighbouring samples of one row: 2 for packed 16-bit samples,
    // more for interleaved memory. With offset 0, rowBytes 1000 and colBytes 2, sample (3, 2) is
    // at byte 2006.
    uint8_t* at(int64_t x, int64_t y) const { return data + offset + y * rowBytes + x * colBytes; }
    // Row y's samples from column 0 on.
    rows::Samples row(int64_t y) const { return {at(0, y), colBytes, depth}; }
    // memcpy writes a 16-bit value in native byte order without needing the address to be 2-byte
    // aligned.
    void set(int64_t x, int64_t y, uint16_t v) const
    {
        if (depth == 8)
            *at(x, y) = static_cast<uint8_t>(v);
        else
            std::memcpy(at(x, y), &v, 2);
    }
};

} // namespace

HostSession* HostSession::current() { return gCurrent; }

// Used by any session whose options leave extraSuites or display empty (see suiteTable and
// displayPixels).
void installWindowSystem(decltype(HostOptions::extraSuites) suites, decltype(HostOptions::display) display)
{
    windowSuites() = std::move(suites);
    windowDisplay() = std::move(display);
}

// Static functions whose addresses go into the tables the plug-in calls; none keeps state of its
// own, and each finds its session through gCurrent.
struct HostSession::Impl {
    static HostSession* s() { return gCurrent; }

    // The record a plug-in's id stands for in one of the session's tables, or null when the id is
    // null or unknown (the host never trusts an id it is handed).
    template <class Map, class Key>
    static typename Map::mapped_type::element_type* lookup(Map HostSession::*table, Key id)
    {
        HostSession* self = s();
        if (!self || !id)
            return nullptr;
        // The pointer to member picks which of the session's tables to search.
        auto& map = self->*table;
        auto it = map.find(id);
        return it == map.end() ? nullptr : it->second.get();
    }

    // ---- handles ----
    static HandleRec* handle(FpHandle h)
    {
        return lookup(&HostSession::handles_, h);
    }
    // out is cleared before any check, so a failed call leaves the plug-in holding null rather
    // than a stale handle.
    static int16_t newHandle(int32_t size, FpHandle* out)
    {
        HostSession* self = s();
        if (!self || !out)
            return kFpBadParametersErr;
        *out = nullptr;
        if (size < 0)
            return kFpBadParametersErr;
        if (!self->allocationAllowed(size))
            return kFpMemFullErr;
        // One byte more than asked, zero-filled, so even a zero-size handle has a real block for
        // lock to return. The record's own address is the handle, so an id stays unique while its
        // record lives.
        auto rec = std::make_unique<HandleRec>();
        rec->bytes = std::make_unique<char[]>(static_cast<size_t>(size) + 1);
        rec->size = size;
        FpHandle h = reinterpret_cast<FpHandle>(rec.get());
        self->handles_[h] = std::move(rec);
        *out = h;
        return kFpNoErr;
    }
    // Erasing the entry frees the record and its bytes; from then on the id is unknown and every
    // call with it fails.
    static int16_t disposeHandle(FpHandle h)
    {
        if (!handle(h))
            return kFpBadParametersErr;
        s()->handles_.erase(h);
        return kFpNoErr;
    }
    static int16_t getSize(FpHandle h, int32_t* size)
    {
        HandleRec* r = handle(h);
        if (!r || !size)
            return kFpBadParametersErr;
        *size = r->size;
        return kFpNoErr;
    }
    // Refused while locked, because resizing moves the bytes: a new block replaces the old one and
    // the shorter of the two lengths is copied. Growing from 4 to 10 bytes keeps the first 4 and
    // zero-fills the rest.
    static int16_t setSize(FpHandle h, int32_t size)
    {
        HandleRec* r = handle(h);
        if (!r || size < 0 || r->locks > 0)
            return kFpBadParametersErr;
        if (!s()->allocationAllowed(size))
            return kFpMemFullErr;
        auto bytes = std::make_unique<char[]>(static_cast<size_t>(size) + 1);
        std::memcpy(bytes.get(), r->bytes.get(), static_cast<size_t>(std::min(size, r->size)));
        r->bytes = std::move(bytes);
        r->size = size;
        return kFpNoErr;
    }
    // The flags byte is ignored. Locks are counted, and each one needs its own unlock before
    // setSize accepts the handle again.
    static int16_t lock(FpHandle h, uint8_t, char** data)
    {
        HandleRec* r = handle(h);
        if (data)
            *data = nullptr;
        if (!r || !data)
            return kFpBadParametersErr;
        ++r->locks;
        *data = r->bytes.get();
        return kFpNoErr;
    }
    static int16_t unlock(FpHandle h)
    {
        HandleRec* r = handle(h);
        if (!r || r->locks == 0)
            return kFpBadParametersErr;
        --r->locks;
        return kFpNoErr;
    }

    // ---- buffer procedures ----
    static BufferRec* buffer(FpBufferID id)
    {
        return lookup(&HostSession::buffers_, id);
    }
    // Null when the system has no memory for it.
    static std::unique_ptr<BufferRec> makeBlock(int32_t size)
    {
        auto rec = std::make_unique<BufferRec>();
        try {
            rec->bytes = ZeroedBlock(static_cast<size_t>(size) + 1);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        rec->size = size;
        return rec;
    }
    static int16_t bufferAllocate(int32_t size, FpBufferID* out)
    {
        HostSession* self = s();
        if (!self || !out)
            return kFpBadParametersErr;
        *out = nullptr;
        if (size < 0)
            return kFpBadParametersErr;
        if (!self->allocationAllowed(size))
            return kFpMemFullErr;
        auto rec = makeBlock(size);
        if (!rec)
            return kFpMemFullErr;
        FpBufferID id = reinterpret_cast<FpBufferID>(rec.get());
        self->buffers_[id] = std::move(rec);
        *out = id;
        return kFpNoErr;
    }
    // A flag, not a count: after two locks, one unlock clears it and a second unlock fails.
    static int16_t bufferLock(FpBufferID id, uint8_t, void** data)
    {
        BufferRec* r = buffer(id);
        if (data)
            *data = nullptr;
        if (!r || !data)
            return kFpBadParametersErr;
        r->locked = true;
        *data = r->bytes.data();
        return kFpNoErr;
    }
    static int16_t bufferUnlock(FpBufferID id)
    {
        BufferRec* r = buffer(id);
        if (!r || !r->locked)
            return kFpBadParametersErr;
        r->locked = false;
        return kFpNoErr;
    }
    static int16_t bufferFree(FpBufferID id)
    {
        if (!buffer(id))
            return kFpBadParametersErr;
        s()->buffers_.erase(id);
        return kFpNoErr;
    }
    // Reports the session's allowance, not what is left of it.
    static int32_t bufferSpace()
    {
        HostSession* self = s();
        return self ? self->options_.maxAllocation : 0;
    }

    // ---- Buffer suite ----
    static void* suiteNewBuffer(int32_t* requestedSize, int32_t minimumSize)
    {
        HostSession* self = s();
        if (!self || minimumSize < 0)
            return nullptr;
        int32_t size = minimumSize;
        if (requestedSize && *requestedSize > size && self->allocationAllowed(*requestedSize))
            size = *requestedSize;
        if (!self->allocationAllowed(size))
            return nullptr;
        auto rec = makeBlock(size);
        if (!rec)
            return nullptr;
        void* p = rec->bytes.data();
        self->suiteBuffers_[p] = std::move(rec);
        if (requestedSize)
            *requestedSize = size;
        return p;
    }
    static int16_t suiteDispose(void** buffer)
    {
        HostSession* self = s();
        // erase returns the number of entries removed, so 0 means the pointer was never handed out
        // or was already disposed.
        if (!self || !buffer || !*buffer || !self->suiteBuffers_.erase(*buffer))
            return kFpBadParametersErr;
        *buffer = nullptr;
        return kFpNoErr;
    }
    static int16_t suiteGetSize(const void* buffer, int32_t* size)
    {
        HostSession* self = s();
        if (!self || !size)
            return kFpBadParametersErr;
        auto it = self->suiteBuffers_.find(buffer);
        if (it == self->suiteBuffers_.end())
            return kFpBadParametersErr;
        *size = it->second->size;
        return kFpNoErr;
    }
    static int32_t suiteGetSpace() { return bufferSpace(); }

    // ---- ChannelPorts suite ----
    static int channelOf(const void* port, const char* ports)
    {
        for (int c = 0; c < Document::kChannels; ++c)
            if (port == &ports[c])
                return c;
        return -1;
    }
    // Copies one channel of the rectangle from the run's source into the caller's memory. Row top
    // of the rectangle goes to row 0 of the memory. Level 0 is the only one (see countLevels).
    static int32_t readPixels(FpReadPort port, int32_t level, const FpRect32* rect, const FpPixelMemoryDesc* dest)
    {
        HostSession* self = s();
        PixelMemory mem;
        if (!self || !rect || level != 0 || !PixelMemory::make(dest, mem))
            return kFpBadParametersErr;
        const int c = channelOf(port, self->readPorts_);
        const DocRect r = toDoc(*rect);
        const Document& doc = self->document_;
        if (c < 0 || r.empty() || !r.inside(doc.bounds()))
            return kFpBadParametersErr;
        // When a reload is possible, this tells the snapshot that rows above r.top will not be
        // read again, so their copies may go.
        self->readingFrom(r.top);
        // Fails only when a row whose copy was let go cannot be read again from the original;
        // sourceError_ then says why.
        if (!self->sourceReadable(r))
            return kFpHostCallFailedErr;
        // Byte offset of column r.left in a document row. A 16-bit pixel is 8 bytes, so column 10
        // starts at byte 80.
        const size_t left = static_cast<size_t>(r.left) * static_cast<size_t>(doc.pixelBytes());
        for (int32_t y = r.top; y < r.bottom; ++y)
            rows::readChannel(self->sourceRow(y) + left, doc.depth(), c, mem.row(y - r.top), r.width());
        return kFpNoErr;
    }
    // Writes one channel of the caller's memory into the document. Unlike reads, which may cover
    // the whole image, writes must stay inside the filter rectangle.
    static int32_t writePixels(FpWritePort port, const FpRect32* rect, const FpPixelMemoryDesc* source)
    {
        HostSession* self = s();
        PixelMemory mem;
        if (!self || !rect || !PixelMemory::make(source, mem))
            return kFpBadParametersErr;
        const int c = channelOf(port, self->writePorts_);
        const DocRect r = toDoc(*rect);
        Document& doc = self->document_;
        if (c < 0 || r.empty() || !r.inside(doc.filterRect()))
            return kFpBadParametersErr;
        // Rows whose samples would not change are left alone: nothing is stored and the run's
        // source keeps sharing them.
        const size_t left = static_cast<size_t>(r.left) * static_cast<size_t>(doc.pixelBytes());
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* pixels = doc.row(y) + left;
            const rows::Samples in = mem.row(y - r.top);
            if (!rows::channelDiffers(pixels, doc.depth(), c, in, r.width()))
                continue;
            // Must come before writeChannel, so that the snapshot copies the row's old samples
            // before they are overwritten.
            self->beforeChange(y);
            rows::writeChannel(pixels, doc.depth(), c, in, r.width());
        }
        return kFpNoErr;
    }
    // Fills each destination pixel with the rounded mean of the block of source pixels that falls
    // on it. This scales the source rectangle to the destination rectangle in either direction and
    // converts to the memory's depth.
    static int32_t readScaled(FpReadPort port, const FpRect32* sourceRect, const FpRect32* destRect,
                              const FpPixelMemoryDesc* dest)
    {
        HostSession* self = s();
        PixelMemory mem;
        if (!self || !sourceRect || !destRect || !PixelMemory::make(dest, mem))
            return kFpBadParametersErr;
        const int c = channelOf(port, self->readPorts_);
        const DocRect src = toDoc(*sourceRect), dst = toDoc(*destRect);
        const Document& doc = self->document_;
        if (c < 0 || src.empty() || dst.empty() || !src.inside(doc.bounds()) || dst.top < 0 || dst.left < 0)
            return kFpBadParametersErr;
        if (!self->sourceReadable(src))
            return kFpHostCallFailedErr;
        // Splits m source pixels starting at start into n runs, run i covering start+i*m/n up to
        // start+(i+1)*m/n. Each run is widened to at least one pixel, which happens when
        // enlarging. With m 10 and n 4 from 0 the runs are [0,2), [2,5), [5,7) and [7,10); with m
        // 2 and n 4 they are [0,1), [0,1), [1,2) and [1,2).
        auto spans = [](int32_t start, int64_t m, int64_t n) {
            std::vector<std::pair<int32_t, int32_t>> v(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i) {
                int32_t first = static_cast<int32_t>(start + i * m / n);
                int32_t last = static_cast<int32_t>(start + (i + 1) * m / n);
                v[static_cast<size_t>(i)] = {first, std::max(last, first + 1)};
            }
            return v;
        };
        const auto xs = spans(src.left, src.width(), dst.width());
        const auto ys = spans(src.top, src.height(), dst.height());
        for (int32_t j = 0; j < dst.height(); ++j) {
            const auto [y0, y1] = ys[static_cast<size_t>(j)];
            for (int32_t i = 0; i < dst.width(); ++i) {
                const auto [x0, x1] = xs[static_cast<size_t>(i)];
                uint64_t sum = 0;
                for (int32_t y = y0; y < y1; ++y)
                    for (int32_t x = x0; x < x1; ++x)
                        sum += self->sourceAt(x, y, c);
                const uint64_t count = uint64_t(y1 - y0) * uint64_t(x1 - x0);
                // Adding half the count rounds to nearest: samples 1 and 2 give (3 + 1) / 2 = 2.
                const auto avg = static_cast<uint32_t>((sum + count / 2) / count);
                mem.set(dst.left + i, dst.top + j, convertSample(avg, doc.depth(), mem.depth));
            }
        }
        return kFpNoErr;
    }
    static int32_t countLevels(FpReadPort port, int32_t* levels)
    {
        HostSession* self = s();
        if (!self || !levels || channelOf(port, self->readPorts_) < 0)
            return kFpBadParametersErr;
        *levels = 1;
        return kFpNoErr;
    }
    static int32_t getDepth(FpReadPort port, int32_t* depth)
    {
        HostSession* self = s();
        if (!self || !depth || channelOf(port, self->readPorts_) < 0)
            return kFpBadParametersErr;
        *depth = self->document_.depth();
        return kFpNoErr;
    }

    // ---- SP Plug-ins suite ----
    static int32_t pluginFile(FpPluginRef plugin, char* path, int32_t capacity)
    {
        HostSession* self = s();
        // plugin must be the reference placed in the record. The path is copied with its
        // terminator, so a 20-character path needs a capacity of 21. A shorter buffer is refused
        // rather than truncated.
        if (!self || !path || plugin != reinterpret_cast<FpPluginRef>(&self->pluginRef_) || capacity < 1 ||
            self->modulePath_.size() + 1 > static_cast<size_t>(capacity))
            return kFpBadParametersErr;
        std::memcpy(path, self->modulePath_.c_str(), self->modulePath_.size() + 1);
        return kFpNoErr;
    }

    // ---- tile failure suite ----
    // A tile the filter could not render ends the run: a blank region in the output would be lost
    // data passed off as a result.
    static int32_t tileFailed(int32_t, int32_t, const char*) { return kFpErrorStringErr; }

    // ---- action descriptors ----
    static Descriptor* action(FpActionDescriptor d)
    {
        return lookup(&HostSession::actionDescriptors_, d);
    }
    // The descriptor's address becomes the id, and the session owns the descriptor until adFree.
    static FpActionDescriptor addAction(Descriptor d)
    {
        auto p = std::make_unique<Descriptor>(std::move(d));
        auto id = reinterpret_cast<FpActionDescriptor>(p.get());
        s()->actionDescriptors_[id] = std::move(p);
        return id;
    }
    static int32_t adMake(FpActionDescriptor* out)
    {
        if (!s() || !out)
            return kFpBadParametersErr;
        *out = addAction({});
        return kFpNoErr;
    }
    static int32_t adFree(FpActionDescriptor d)
    {
        if (!action(d))
            return kFpBadParametersErr;
        s()->actionDescriptors_.erase(d);
        return kFpNoErr;
    }
    static int32_t adHasKey(FpActionDescriptor d, FpDescriptorKey key, uint8_t* has)
    {
        Descriptor* a = action(d);
        if (!a || !has)
            return kFpBadParametersErr;
        *has = a->find(key) ? 1 : 0;
        return kFpNoErr;
    }
    static int32_t adPutData(FpActionDescriptor d, FpDescriptorKey key, int32_t length, const void* data)
    {
        Descriptor* a = action(d);
        if (!a || length < 0 || (length > 0 && !data))
            return kFpBadParametersErr;
        if (!s()->allocationAllowed(length))
            return kFpMemFullErr;
        // The bytes are stored under key with a fixed data type code.
        a->put(key, FP_FOURCC('t', 'd', 't', 'a'),
               {static_cast<const uint8_t*>(data), static_cast<size_t>(length)});
        return kFpNoErr;
    }
    static int32_t adGetDataLength(FpActionDescriptor d, FpDescriptorKey key, int32_t* length)
    {
        Descriptor* a = action(d);
        const DescriptorItem* item = a ? a->find(key) : nullptr;
        if (!item || !length)
            return kFpBadParametersErr;
        *length = static_cast<int32_t>(item->bytes.size());
        return kFpNoErr;
    }
    static int32_t adGetData(FpActionDescriptor d, FpDescriptorKey key, void* value, int32_t capacity)
    {
        Descriptor* a = action(d);
        const DescriptorItem* item = a ? a->find(key) : nullptr;
        // capacity must hold the whole value; a shorter buffer is refused, not filled in part.
        // value may be null only when the value is empty.
        if (!item || capacity < 0 || static_cast<size_t>(capacity) < item->bytes.size() ||
            (!value && !item->bytes.empty()))
            return kFpBadParametersErr;
        if (!item->bytes.empty())
            std::memcpy(value, item->bytes.data(), item->bytes.size());
        return kFpNoErr;
    }
    static int32_t adPutInteger(FpActionDescriptor d, FpDescriptorKey key, int32_t value)
    {
        Descriptor* a = action(d);
        if (!a)
            return kFpBadParametersErr;
        a->putInteger(key, value);
        return kFpNoErr;
    }
    static int32_t adGetInteger(FpActionDescriptor d, FpDescriptorKey key, int32_t* value)
    {
        Descriptor* a = action(d);
        // Fails when the descriptor has no integer under key.
        std::optional<int32_t> v = a ? a->integer(key) : std::nullopt;
        if (!v || !value)
            return kFpBadParametersErr;
        *value = *v;
        return kFpNoErr;
    }

    // ---- descriptor registry ----
    static int32_t regRegister(const char* key, FpActionDescriptor d, uint8_t persistent)
    {
        Descriptor* a = action(d);
        if (!a || !key || !*key)
            return kFpBadParametersErr;
        // A registry that refuses to store the descriptor gives kFpHostCallFailedErr. Any nonzero
        // persistent byte counts as true.
        return s()->registry_->put(key, *a, persistent != 0) ? kFpNoErr : kFpHostCallFailedErr;
    }
    static int32_t regErase(const char* key)
    {
        HostSession* self = s();
        if (!self || !key)
            return kFpBadParametersErr;
        return self->registry_->erase(key) ? kFpNoErr : kFpBadParametersErr;
    }
    // The plug-in gets a new descriptor holding a copy of the registered one, and frees it with
    // adFree. Changes to that copy do not reach the registry.
    static int32_t regGet(const char* key, FpActionDescriptor* out)
    {
        HostSession* self = s();
        if (out)
            *out = nullptr;
        if (!self || !key || !out)
            return kFpBadParametersErr;
        const Descriptor* d = self->registry_->find(key);
        if (!d)
            return kFpHostCallFailedErr;
        *out = addAction(*d);
        return kFpNoErr;
    }

    // ---- read and write descriptor procedures ----
    static int16_t openReader(FpHandle descriptor, const FpDescriptorKey* keys, FpReadDescriptor* out)
    {
        HostSession* self = s();
        if (out)
            *out = nullptr;
        HandleRec* h = handle(descriptor);
        if (!h || !out)
            return kFpBadParametersErr;
        auto parsed = Descriptor::parse({reinterpret_cast<const uint8_t*>(h->bytes.get()), static_cast<size_t>(h->size)});
        if (!parsed)
            return kFpBadParametersErr;
        auto r = std::make_unique<Reader>();
        r->descriptor = std::move(*parsed);
        if (keys) {
            r->all = false;
            for (size_t i = 0; keys[i] != 0 && i < 4096; ++i)
                r->keys.push_back(keys[i]);
        }
        auto id = reinterpret_cast<FpReadDescriptor>(r.get());
        self->readers_[id] = std::move(r);
        *out = id;
        return kFpNoErr;
    }
    static Reader* reader(FpReadDescriptor r)
    {
        return lookup(&HostSession::readers_, r);
    }
    static int16_t closeReader(FpReadDescriptor r)
    {
        if (!reader(r))
            return kFpBadParametersErr;
        s()->readers_.erase(r);
        return kFpNoErr;
    }
    // Steps through the items in stored order and skips keys not asked for. The item found becomes
    // current, and getText and getInteger read current. At the end, current is cleared and 0
    // returned, so a following getText fails. Flags are always 0.
    static uint8_t getKey(FpReadDescriptor rd, FpDescriptorKey* key, FpDescriptorType* type, int32_t* flags)
    {
        Reader* r = reader(rd);
        if (!r || !key || !type)
            return 0;
        while (r->next < r->descriptor.items.size()) {
            const DescriptorItem& item = r->descriptor.items[r->next++];
            if (r->all || std::find(r->keys.begin(), r->keys.end(), item.key) != r->keys.end()) {
                r->current = &item;
                *key = item.key;
                *type = item.type;
                if (flags)
                    *flags = 0;
                return 1;
            }
        }
        r->current = nullptr;
        return 0;
    }
    // The text is returned in a new handle that the plug-in owns; the reader keeps its item.
    static int16_t getText(FpReadDescriptor rd, FpHandle* text)
    {
        Reader* r = reader(rd);
        if (text)
            *text = nullptr;
        if (!r || !text || !r->current || r->current->type != kFpTypeText)
            return kFpBadParametersErr;
        if (!s()->allocationAllowed(static_cast<int64_t>(r->current->bytes.size())))
            return kFpMemFullErr;
        *text = s()->makeHandle(r->current->bytes);
        return kFpNoErr;
    }
    static int16_t getInteger(FpReadDescriptor rd, int32_t* value)
    {
        Reader* r = reader(rd);
        if (!r || !value || !r->current || r->current->type != kFpTypeInteger || r->current->bytes.size() != 4)
            return kFpBadParametersErr;
        *value = static_cast<int32_t>(readLE32(r->current->bytes.data()));
        return kFpNoErr;
    }
    static Writer* writer(FpWriteDescriptor w)
    {
        return lookup(&HostSession::writers_, w);
    }
    static int16_t openWriter(FpWriteDescriptor* out)
    {
        HostSession* self = s();
        if (!self || !out)
            return kFpBadParametersErr;
        auto w = std::make_unique<Writer>();
        auto id = reinterpret_cast<FpWriteDescriptor>(w.get());
        self->writers_[id] = std::move(w);
        *out = id;
        return kFpNoErr;
    }
    // Serialises what was put into a new handle for the plug-in, then destroys the writer; the
    // writer id is unknown from then on.
    static int16_t closeWriter(FpWriteDescriptor wd, FpHandle* descriptor)
    {
        Writer* w = writer(wd);
        if (descriptor)
            *descriptor = nullptr;
        if (!w || !descriptor)
            return kFpBadParametersErr;
        *descriptor = s()->makeHandle(w->descriptor.serialize());
        s()->writers_.erase(wd);
        return kFpNoErr;
    }
    static int16_t putText(FpWriteDescriptor wd, FpDescriptorKey key, FpHandle text)
    {
        Writer* w = writer(wd);
        HandleRec* h = handle(text);
        if (!w || !h)
            return kFpBadParametersErr;
        // The handle's bytes are copied at once; the handle stays the plug-in's.
        w->descriptor.put(key, kFpTypeText, {reinterpret_cast<const uint8_t*>(h->bytes.get()), static_cast<size_t>(h->size)});
        return kFpNoErr;
    }
    static int16_t putInteger(FpWriteDescriptor wd, FpDescriptorKey key, int32_t value)
    {
        Writer* w = writer(wd);
        if (!w)
            return kFpBadParametersErr;
        w->descriptor.putInteger(key, value);
        return kFpNoErr;
    }

    // ---- SP basic ----
    static const void* suiteTable(const std::string& name, int32_t version);
    // Withheld names fail as an unknown suite would. Built-in tables are tried first, then the
    // extra suites. Each success counts one use of name/version for release to undo, and
    // outstandingSuites sums what has not been released.
    static int32_t acquire(const char* name, int32_t version, const void** suite)
    {
        HostSession* self = s();
        if (suite)
            *suite = nullptr;
        if (!self || !name || !suite)
            return kFpBadParametersErr;
        if (self->options_.withheldSuites.count(name))
            return kFpHostCallFailedErr;
        const void* table = suiteTable(name, version);
        if (!table)
            return kFpHostCallFailedErr;
        ++self->acquired_[std::string(name) + "/" + std::to_string(version)];
        *suite = table;
        return kFpNoErr;
    }
    static int32_t release(const char* name, int32_t version)
    {
        HostSession* self = s();
        if (!self || !name)
            return kFpBadParametersErr;
        auto it = self->acquired_.find(std::string(name) + "/" + std::to_string(version));
        if (it == self->acquired_.end() || it->second == 0)
            return kFpBadParametersErr;
        --it->second;
        return kFpNoErr;
    }
    static uint8_t isEqual(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
    // Blocks are keyed by their data pointer, since freeBlock is given only that.
    static int32_t allocateBlock(int32_t size, void** block)
    {
        HostSession* self = s();
        if (block)
            *block = nullptr;
        if (!self || !block || size < 0)
            return kFpBadParametersErr;
        if (!self->allocationAllowed(size))
            return kFpMemFullErr;
        auto rec = makeBlock(size);
        if (!rec)
            return kFpMemFullErr;
        *block = rec->bytes.data();
        self->blocks_[*block] = std::move(rec);
        return kFpNoErr;
    }
    static int32_t freeBlock(void* block)
    {
        HostSession* self = s();
        if (!self || !block || !self->blocks_.erase(block))
            return kFpBadParametersErr;
        return kFpNoErr;
    }

    // ---- abort, progress, display ----
    static uint8_t abortProc()
    {
        // Without an abort callback, the run is never reported as aborted.
        HostSession* self = s();
        return self && self->options_.abort && self->options_.abort() ? 1 : 0;
    }
    static void progressProc(int32_t done, int32_t total)
    {
        HostSession* self = s();
        if (self && self->options_.progress)
            self->options_.progress(done, total);
    }
    static int16_t advanceState()
    {
        HostSession* self = s();
        return self ? self->advance() : static_cast<int16_t>(kFpBadParametersErr);
    }
    // Checks that the source rectangle is non-empty and lies inside the pixel map's bounds, even
    // when nothing will be shown.
    static int16_t displayPixels(const FpPixelMap* source, const FpRect32* srcRect, int32_t row, int32_t column,
                                 void* context)
    {
        // Check the request; show it when there is a display.
        if (!s() || !source || !srcRect || source->version != 1 || !source->baseAddr || toDoc(*srcRect).empty() ||
            !toDoc(*srcRect).inside(toDoc(source->bounds)))
            return kFpBadParametersErr;
        // The session's own display takes precedence over the installed window system. With
        // neither, the request succeeds and shows nothing.
        const auto& display = s()->options_.display ? s()->options_.display : windowDisplay();
        return display ? display(source, srcRect, row, column, context) : static_cast<int16_t>(kFpNoErr);
    }

    static const FpSPBasicSuite basic;
    static const FpSPPluginsSuite4 plugins;
    static const FpBufferSuite1 bufferSuite;
    static const FpChannelPortsSuite2 portsSuite;
    static const FpActionDescriptorSuite2 actionSuite;
    static const FpDescriptorRegistrySuite1 registrySuite;
    static const OrvoTileFailureSuite1 tileFailureSuite;
};

const FpSPBasicSuite HostSession::Impl::basic = {acquire, release, isEqual, allocateBlock, freeBlock};
const FpSPPluginsSuite4 HostSession::Impl::plugins = {pluginFile};
const FpBufferSuite1 HostSession::Impl::bufferSuite = {suiteNewBuffer, suiteDispose, suiteGetSize, suiteGetSpace};
const FpChannelPortsSuite2 HostSession::Impl::portsSuite = {readPixels, writePixels, readScaled, countLevels, getDepth};
const FpActionDescriptorSuite2 HostSession::Impl::actionSuite = {
    adMake, adFree, adHasKey, adPutData, adGetDataLength, adGetData, adPutInteger, adGetInteger};
const FpDescriptorRegistrySuite1 HostSession::Impl::registrySuite = {regRegister, regErase, regGet};
const OrvoTileFailureSuite1 HostSession::Impl::tileFailureSuite = {tileFailed};

// A suite is found only at the exact version the host implements. Any other name or version is
// passed to the extra suites, or fails when there are none.
const void* HostSession::Impl::suiteTable(const std::string& name, int32_t version)
{
    if (name == kFpSPPluginsSuite && version == kFpSPPluginsSuiteVersion)
        return &plugins;
    if (name == kFpBufferSuite && version == kFpBufferSuiteVersion)
        return &bufferSuite;
    if (name == kFpChannelPortsSuite && version == kFpChannelPortsSuiteVersion)
        return &portsSuite;
    if (name == kFpActionDescriptorSuite && version == kFpActionDescriptorSuiteVersion)
        return &actionSuite;
    if (name == kFpDescriptorRegistrySuite && version == kFpDescriptorRegistrySuiteVersion)
        return &registrySuite;
    if (name == kOrvoTileFailureSuite && version == kOrvoTileFailureSuiteVersion)
        return &tileFailureSuite;
    const auto& extra = s() && s()->options_.extraSuites ? s()->options_.extraSuites : windowSuites();
    return extra ? extra(name, version) : nullptr;
}

// ---- HostSession ----

HostSession::HostSession(Document& document, HostOptions options)
    : document_(document),
      options_(std::move(options)),
      registry_(options_.registry),
      previous_(gCurrent)
{
    // With no registry in the options, the session owns one in ownRegistry_, kept in
    // registryFolder or the default folder.
    if (!registry_)
        registry_ = &ownRegistry_.emplace(options_.registryFolder.empty() ? DescriptorRegistry::defaultFolder()
                                                                          : options_.registryFolder);
    // From here on, callbacks answer to this session. previous_ was taken in the initialiser list,
    // before this line, so that the destructor can put it back.
    gCurrent = this;
    buildRecord();
}

HostSession::~HostSession()
{
    // Puts the previous session back only while this one is still current.
    if (gCurrent == this)
        gCurrent = previous_;
}

void HostSession::buildRecord()
{
    // Fills every field the host provides once per session. Pointers into the session's own
    // members, such as handleProcs_, platformData_ and the ports, stay valid for the session's
    // life.
    FilterRecord& r = record_;
    const DocRect fr = document_.filterRect();
    r.serialNumber = 0;
    r.abortProc = Impl::abortProc;
    r.progressProc = Impl::progressProc;
    // Sides are at most 32767 (Document's limit), so the 16-bit fields of imageSize and filterRect
    // hold them exactly.
    r.imageSize = {static_cast<int16_t>(document_.height()), static_cast<int16_t>(document_.width())};
    r.planes = Document::kChannels;
    r.filterRect = {static_cast<int16_t>(fr.top), static_cast<int16_t>(fr.left), static_cast<int16_t>(fr.bottom),
                    static_cast<int16_t>(fr.right)};
    // White background and black foreground, in 16-bit components.
    r.background = {65535, 65535, 65535};
    r.foreground = {0, 0, 0};
    r.maxSpace = options_.maxAllocation;
    r.bufferSpace = options_.maxAllocation;
    r.hostSig = kHostSignature;
    r.imageMode = document_.depth() == 16 ? kFpModeRGB48 : kFpModeRGB;
    r.depth = document_.depth();
    r.platformData = &platformData_;
    r.displayPixels = Impl::displayPixels;

    // The second number is the count of procedures that follow.
    handleProcs_ = {1, 6, Impl::newHandle, Impl::disposeHandle, Impl::getSize, Impl::setSize, Impl::lock, Impl::unlock};
    r.handleProcs = &handleProcs_;
    bufferProcs_ = {1, 5, Impl::bufferAllocate, Impl::bufferLock, Impl::bufferUnlock, Impl::bufferFree,
                    Impl::bufferSpace};
    // Each withheld option leaves its pointer null, so the plug-in runs as if the host lacked that
    // service.
    r.bufferProcs = options_.withholdBufferProcs ? nullptr : &bufferProcs_;
    r.advanceState = options_.withholdAdvanceState ? nullptr : Impl::advanceState;
    // 0x10000 is 1.0 in 16.16 fixed point; advance refuses input at any other rate.
    r.inputRate = 0x10000;
    r.maskRate = 0x10000;
    r.outTileHeight = options_.tileHeight;
    r.outTileWidth = options_.tileWidth;
    r.outTileOrigin = {options_.tileOriginV, options_.tileOriginH};
    r.inTileHeight = options_.tileHeight;
    r.inTileWidth = options_.tileWidth;
    r.inTileOrigin = r.outTileOrigin;

    readProcs_ = {1, 5, Impl::openReader, Impl::closeReader, Impl::getKey, Impl::getText, Impl::getInteger};
    writeProcs_ = {1, 4, Impl::openWriter, Impl::closeWriter, Impl::putText, Impl::putInteger};
    descriptorParameters_ = {1, kFpDialogOptional, kFpDialogOptional, 0, nullptr, &writeProcs_, &readProcs_};
    r.descriptorParameters = options_.withholdDescriptorParameters ? nullptr : &descriptorParameters_;
    r.errorString = errorString_;

    // The three channel descriptions form a list through next. Each names its read and write port
    // by the address of that channel's port byte, which channelOf maps back to the channel.
    static const char* const names[Document::kChannels] = {"Red", "Green", "Blue"};
    for (int c = 0; c < Document::kChannels; ++c) {
        FpChannelDesc& d = channels_[c];
        d.size = sizeof(FpChannelDesc);
        d.depth = document_.depth();
        d.bounds = {0, 0, document_.height(), document_.width()};
        d.target = 1;
        d.shown = 1;
        d.channelType = static_cast<int16_t>(kFpChannelRed + c);
        d.port = reinterpret_cast<FpReadPort>(&readPorts_[c]);
        d.writePort = reinterpret_cast<FpWritePort>(&writePorts_[c]);
        d.next = c + 1 < Document::kChannels ? &channels_[c + 1] : nullptr;
        d.name = names[c];
    }
    documentInfo_ = {1, 1, r.imageMode, document_.depth(), {0, 0, document_.height(), document_.width()},
                     72 << 16, 72 << 16, &channels_[0], nullptr};
    r.documentInfo = options_.withholdDocumentInfo ? nullptr : &documentInfo_;
    r.sSPBasic = const_cast<FpSPBasicSuite*>(&Impl::basic);
    r.plugInRef = reinterpret_cast<FpPluginRef>(&pluginRef_);
}

// Used for handles the host creates itself; they are zero-terminated and tracked like any the
// plug-in allocates.
FpHandle HostSession::makeHandle(const std::vector<uint8_t>& bytes)
{
    auto rec = std::make_unique<HandleRec>();
    rec->bytes = std::make_unique<char[]>(bytes.size() + 1);
    if (!bytes.empty())
        std::memcpy(rec->bytes.get(), bytes.data(), bytes.size());
    rec->size = static_cast<int32_t>(bytes.size());
    FpHandle h = reinterpret_cast<FpHandle>(rec.get());
    handles_[h] = std::move(rec);
    return h;
}

bool HostSession::isHandle(FpHandle h) const { return h && handles_.count(h); }

// Copies the bytes, so the result outlives the handle.
std::optional<std::vector<uint8_t>> HostSession::handleBytes(FpHandle h) const
{
    auto it = handles_.find(h);
    if (!h || it == handles_.end())
        return std::nullopt;
    const char* p = it->second->bytes.get();
    return std::vector<uint8_t>(p, p + it->second->size);
}

void HostSession::freeHandle(FpHandle h) { handles_.erase(h); }

std::string HostSession::errorText() const
{
    // errorString_ holds a length byte followed by that many characters, as the plug-in writes it
    // through the record.
    return std::string(reinterpret_cast<const char*>(errorString_ + 1), errorString_[0]);
}

int32_t HostSession::outstandingSuites() const
{
    int32_t n = 0;
    for (const auto& [name, count] : acquired_)
        n += count;
    return n;
}

bool HostSession::hasRequest() const
{
    // True when the plug-in has left a non-empty inRect or outRect in the record.
    return !toDoc(record_.inRect).empty() || !toDoc(record_.outRect).empty();
}

void HostSession::beginRun()
{
    // The snapshot starts with every row unchanged. Clearing sourceError_ lets the new run try a
    // reload again.
    source_ = std::make_unique<DocumentSnapshot>(document_);
    sourceError_.clear();
}

void HostSession::endRun()
{
    source_.reset();
}

bool HostSession::restoreSource()
{
    // Outside a run there is nothing to put back.
    if (!source_)
        return true;
    // Every row must be readable first, which may reload the original; only then are the changed
    // rows put back.
    return sourceReadable(document_.bounds()) && source_->restore();
}

void HostSession::readingFrom(int32_t top)
{
    // Rows above a read are not read again by a plug-in that works down the document; should one
    // be, the original is read again once (sourceReadable).
    if (source_ && options_.reloadOriginal)
        source_->forgetAbove(top);
}

// A reload is tried at most once per run: after a failure, sourceError_ is set and later calls
// fail at once. When adoptOriginal returns false the reason given is options_.originalChanged;
// when the reload or adoptOriginal throws, the exception's message is used.
bool HostSession::sourceReadable(const DocRect& rows)
{
    if (!source_ || source_->readable(rows.top, rows.bottom))
        return true;
    if (!sourceError_.empty())
        return false;
    std::string why = options_.originalChanged;
    try {
        if (source_->adoptOriginal(options_.reloadOriginal()))
            return true;
    } catch (const std::exception& e) {
        why = e.what();
    }
    sourceError_ = "the original image could not be read again: " + why;
    return false;
}

const uint8_t* HostSession::sourceRow(int32_t y)
{
    // A raw row pointer has no error path, so failure throws; callers that can return an error
    // code call sourceReadable first. Outside a run, the document itself is read.
    if (!sourceReadable({y, 0, y + 1, document_.width()}))
        throw std::runtime_error(sourceError_);
    return source_ ? source_->row(y) : document_.row(y);
}

uint16_t HostSession::sourceAt(int32_t x, int32_t y, int c)
{
    if (!sourceReadable({y, 0, y + 1, document_.width()}))
        throw std::runtime_error(sourceError_);
    return source_ ? source_->at(x, y, c) : document_.at(x, y, c);
}

void HostSession::beforeChange(int32_t y)
{
    if (source_)
        source_->beforeChange(y);
}

void HostSession::finishAdvance()
{
    // The previous request's outData goes into the document. Rows are compared first, and
    // beforeChange comes before unpacking, so the snapshot saves each row's old samples.
    if (advanceOut_.live) {
        // Rows the plug-in left as they were are not stored (see writePixels).
        const AdvanceBuffer& out = advanceOut_;
        const size_t left = static_cast<size_t>(out.rect.left) * static_cast<size_t>(document_.pixelBytes());
        for (int32_t y = 0; y < out.rect.height(); ++y) {
            uint8_t* pixels = document_.row(out.rect.top + y) + left;
            const uint8_t* packed = out.bytes.data() + static_cast<size_t>(y) * out.rowBytes;
            if (!rows::packedDiffers(pixels, document_.depth(), out.lo, out.hi, packed, out.rect.width()))
                continue;
            beforeChange(out.rect.top + y);
            rows::unpackPlanes(pixels, document_.depth(), out.lo, out.hi, packed, out.rect.width());
        }
    }
    // Both buffers are withdrawn from the record, so the plug-in does not keep writing into memory
    // the host has already read back.
    advanceIn_.live = advanceOut_.live = false;
    record_.inData = nullptr;
    record_.outData = nullptr;
    record_.inRowBytes = 0;
    record_.outRowBytes = 0;
}

void HostSession::fillAdvanceBuffer(AdvanceBuffer& b, const DocRect& rect, int lo, int hi, bool fromSource)
{
    b.rect = rect;
    b.lo = lo;
    b.hi = hi;
    // Planes lo..hi packed per pixel. For example, 100 pixels of planes 0..2 at 16-bit make 100 *
    // 3 * 2 = 600 bytes a row.
    b.rowBytes = static_cast<size_t>(rect.width()) * static_cast<size_t>(hi - lo + 1) *
                 static_cast<size_t>(document_.bytesPerSample());
    // The block is kept between requests; it only grows.
    const size_t size = b.rowBytes * static_cast<size_t>(rect.height());
    if (b.bytes.size() < size)
        b.bytes.resize(size);
    // outData over rows the run has not changed holds what inData holds there: those rows are copied
    // from inData when it covers them with the same planes.
    const AdvanceBuffer& in = advanceIn_;
    // Only when inData is live, has the same planes and covers the whole rectangle. A row the run
    // has not changed holds the source's samples, which inData already packed.
    const bool fromIn = !fromSource && in.live && in.lo == lo && in.hi == hi && rect.inside(in.rect);
    const size_t left = static_cast<size_t>(rect.left) * static_cast<size_t>(document_.pixelBytes());
    for (int32_t y = 0; y < rect.height(); ++y) {
        uint8_t* packed = b.bytes.data() + static_cast<size_t>(y) * b.rowBytes;
        const int32_t row = rect.top + y;
        if (fromIn && !(source_ && source_->changed(row))) {
            // The column offset is (rect.left - in.rect.left) packed pixels, each rowBytes / width
            // bytes long.
            std::memcpy(packed,
                        in.bytes.data() + static_cast<size_t>(row - in.rect.top) * in.rowBytes +
                            static_cast<size_t>(rect.left - in.rect.left) * (b.rowBytes / static_cast<size_t>(rect.width())),
                        b.rowBytes);
            continue;
        }
        // Changed rows, and all rows when copying is not possible, are packed from the source for
        // inData or from the document for outData.
        const uint8_t* pixels = (fromSource ? sourceRow(row) : document_.row(row)) + left;
        rows::packPlanes(pixels, document_.depth(), lo, hi, packed, rect.width());
    }
    b.live = true;
}

int16_t HostSession::advance()
{
    // Output of the previous request goes into the document first.
    finishAdvance();
    FilterRecord& r = record_;
    const DocRect in = toDoc(r.inRect), out = toDoc(r.outRect);
    auto planesOk = [&](int lo, int hi) { return lo >= 0 && lo <= hi && hi < Document::kChannels; };
    // The input may lie anywhere in the image, but the output must lie inside the filter
    // rectangle. Planes must lie in 0..2 with lo no greater than hi.
    if (!in.empty() && (!in.inside(document_.bounds()) || !planesOk(r.inLoPlane, r.inHiPlane)))
        return kFpBadParametersErr;
    if (!out.empty() && (!out.inside(document_.filterRect()) || !planesOk(r.outLoPlane, r.outHiPlane)))
        return kFpBadParametersErr;
    if (!in.empty() && r.inputRate != 0x10000)
        return kFpBadParametersErr;
    const int bytes = document_.bytesPerSample();
    if (!in.empty()) {
        const int64_t size = int64_t(in.width()) * in.height() * (r.inHiPlane - r.inLoPlane + 1) * bytes;
        if (!allocationAllowed(size))
            return kFpMemFullErr;
        // The readingFrom call may let go of copies above in.top before the readability check;
        // sourceReadable then reloads only if a row in the rectangle needs it.
        readingFrom(in.top);
        if (!sourceReadable(in))
            return kFpHostCallFailedErr;
        fillAdvanceBuffer(advanceIn_, in, r.inLoPlane, r.inHiPlane, true);
        r.inData = advanceIn_.bytes.data();
        r.inRowBytes = static_cast<int32_t>(advanceIn_.rowBytes);
    }
    if (!out.empty()) {
        const int64_t size = int64_t(out.width()) * out.height() * (r.outHiPlane - r.outLoPlane + 1) * bytes;
        if (!allocationAllowed(size)) {
            // advanceOut_ is no longer live at this point, so this only withdraws the inData just
            // packed, leaving no half-served request in the record.
            finishAdvance();
            return kFpMemFullErr;
        }
        // outData starts as the document's current pixels.
        fillAdvanceBuffer(advanceOut_, out, r.outLoPlane, r.outHiPlane, false);
        r.outData = advanceOut_.bytes.data();
        r.outRowBytes = static_cast<int32_t>(advanceOut_.rowBytes);
    }
    return kFpNoErr;
}

void HostSession::setPlayScript(const Descriptor* script, int16_t playInfo)
{
    // The previous script's handle is freed before it is replaced.
    if (descriptorParameters_.descriptor)
        freeHandle(descriptorParameters_.descriptor);
    descriptorParameters_.descriptor = script ? makeHandle(script->serialize()) : nullptr;
    descriptorParameters_.playInfo = playInfo;
    // Recording is reset to optional for the run that follows.
    descriptorParameters_.recordInfo = kFpDialogOptional;
}

std::optional<Descriptor> HostSession::takeRecordedScript()
{
    FpHandle h = descriptorParameters_.descriptor;
    // The field is cleared first so that the handle is not referred to twice. A null or unknown
    // handle gives nullopt, and the handle is freed once its bytes are copied.
    descriptorParameters_.descriptor = nullptr;
    auto bytes = handleBytes(h);
    if (!bytes)
        return std::nullopt;
    freeHandle(h);
    return Descriptor::parse(*bytes);
}

} // namespace orvo
