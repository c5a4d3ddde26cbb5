/*
 * Tests a HostSession's plug-in callbacks: the handle, buffer and descriptor procedures, suite
 * acquisition by name and version, the plug-in path suite, channel-port reads and writes, scaled
 * reads, and the run's source snapshot seen through advanceState. Each test builds a small
 * Document, wraps it in a session made from `in`, and calls the tables in `session.record()` the
 * way a plug-in would. It checks return codes, that out-parameters are cleared or left alone, and
 * that rejected calls leave the document equal to a saved copy. Acquired suites are released with
 * the same name and version, so the session's outstanding count returns to zero.
 */
#include "app/core/HostSession.h"

#include "HostTestSupport.h"
#include "platform/ModuleResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace orvo {
namespace {

using test::patternDocument;
using test::TempFolder;

// Session options rooted in the test's temporary folder; tests that pass a maxAllocation of 1000
// make a request of 1001 bytes fail with kFpMemFullErr instead of kFpBadParametersErr.
HostOptions in(const TempFolder& tmp, int32_t maxAllocation = 1 << 30)
{
    HostOptions o;
    o.registryFolder = tmp.path;
    o.maxAllocation = maxAllocation;
    return o;
}

template <class Suite>
const Suite* acquire(FilterRecord& r, const char* name, int32_t version)
{
    const void* suite = nullptr;
    // Yields a typed suite pointer only when acquireSuite returns 0, and nullptr otherwise; each
    // successful acquire must later be matched by releaseSuite with the same name and version.
    return r.sSPBasic->acquireSuite(name, version, &suite) == 0 ? static_cast<const Suite*>(suite) : nullptr;
}

TEST(HostSession, HandlesValidateEveryArgument)
{
    TempFolder tmp;
    Document doc(4, 4, 8);
    HostSession session(doc, in(tmp, 1000));
    const FpHandleProcs* hp = session.record().handleProcs;

    FpHandle h = nullptr;
    ASSERT_EQ(hp->newHandle(10, &h), kFpNoErr);
    char* p = nullptr;
    ASSERT_EQ(hp->lock(h, 1, &p), kFpNoErr);
    std::memcpy(p, "abcdefghij", 10);
    // Shrinking from 10 to 4 while the handle is locked is refused, so the pointer from lock stays
    // valid.
    EXPECT_EQ(hp->setSize(h, 4), kFpBadParametersErr) << "a locked handle must not move";
    ASSERT_EQ(hp->unlock(h), kFpNoErr);
    // Growing from 10 to 12 after unlocking keeps the ten written bytes and zero-fills the two new
    // ones, as the next checks show.
    ASSERT_EQ(hp->setSize(h, 12), kFpNoErr);
    int32_t size = 0;
    ASSERT_EQ(hp->getSize(h, &size), kFpNoErr);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(session.handleBytes(h), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0, 0}));

    // The address of a local was never issued by the session, so every handle procedure must
    // refuse it as an unknown handle.
    FpHandle unknown = reinterpret_cast<FpHandle>(&size);
    EXPECT_EQ(hp->lock(unknown, 1, &p), kFpBadParametersErr);
    // A failed lock clears its out-pointer rather than leaving the earlier locked address in it.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(hp->lock(nullptr, 1, &p), kFpBadParametersErr);
    EXPECT_EQ(hp->lock(h, 1, nullptr), kFpBadParametersErr);
    // Unlocks must pair with locks: h was already unlocked before setSize(12).
    EXPECT_EQ(hp->unlock(h), kFpBadParametersErr) << "unlock without lock";
    EXPECT_EQ(hp->getSize(unknown, &size), kFpBadParametersErr);
    EXPECT_EQ(hp->disposeHandle(unknown), kFpBadParametersErr);
    FpHandle scratch = h;
    // scratch starts as the live handle h, so a cleared value proves the failing call wrote
    // nullptr.
    EXPECT_EQ(hp->newHandle(-1, &scratch), kFpBadParametersErr);
    EXPECT_EQ(scratch, nullptr) << "out-parameters are cleared on failure";
    EXPECT_EQ(hp->newHandle(10, nullptr), kFpBadParametersErr);
    FpHandle big = nullptr;
    // 1001 exceeds the maxAllocation of 1000 by one byte, which is reported as out of memory, not
    // as a bad parameter.
    EXPECT_EQ(hp->newHandle(1001, &big), kFpMemFullErr);
    EXPECT_EQ(big, nullptr);

    ASSERT_EQ(hp->disposeHandle(h), kFpNoErr);
    EXPECT_EQ(hp->disposeHandle(h), kFpBadParametersErr) << "double dispose";
    EXPECT_EQ(session.liveHandles(), 0u);
}

TEST(HostSession, BufferProceduresAndBufferSuite)
{
    TempFolder tmp;
    Document doc(4, 4, 8);
    HostSession session(doc, in(tmp, 1000));
    FilterRecord& r = session.record();

    FpBufferID id = nullptr;
    ASSERT_EQ(r.bufferProcs->allocate(100, &id), kFpNoErr);
    void* data = nullptr;
    ASSERT_EQ(r.bufferProcs->lock(id, 1, &data), kFpNoErr);
    // Byte 99 is the last of the 100 allocated; the test expects new buffers to be zero-filled.
    EXPECT_EQ(static_cast<uint8_t*>(data)[99], 0);
    EXPECT_EQ(r.bufferProcs->lock(reinterpret_cast<FpBufferID>(&r), 1, &data), kFpBadParametersErr);
    FpBufferID scratch = nullptr;
    // 2000 bytes exceeds the 1000-byte maxAllocation given to this session.
    EXPECT_EQ(r.bufferProcs->allocate(2000, &scratch), kFpMemFullErr);
    EXPECT_EQ(r.bufferProcs->free(reinterpret_cast<FpBufferID>(&r)), kFpBadParametersErr);

    const auto* suite = acquire<FpBufferSuite1>(r, kFpBufferSuite, kFpBufferSuiteVersion);
    ASSERT_NE(suite, nullptr);
    void* b = suite->newBuffer(nullptr, 64);
    ASSERT_NE(b, nullptr);
    int32_t size = 0;
    EXPECT_EQ(suite->getSize(b, &size), kFpNoErr);
    EXPECT_EQ(size, 64);
    // The suite reports failure by returning nullptr rather than an error code; 5000 is over the
    // 1000-byte grant and -1 is negative.
    EXPECT_EQ(suite->newBuffer(nullptr, 5000), nullptr) << "more than the host grants";
    EXPECT_EQ(suite->newBuffer(nullptr, -1), nullptr);
    // dispose takes the pointer's address so it can set the caller's variable to nullptr.
    ASSERT_EQ(suite->dispose(&b), kFpNoErr);
    EXPECT_EQ(b, nullptr);
    void* stranger = &size;
    EXPECT_EQ(suite->dispose(&stranger), kFpBadParametersErr);
    EXPECT_EQ(suite->dispose(nullptr), kFpBadParametersErr);
    // The suite is released before the buffer procedure frees id, and afterwards no buffers remain
    // live.
    ASSERT_EQ(r.sSPBasic->releaseSuite(kFpBufferSuite, kFpBufferSuiteVersion), kFpNoErr);
    ASSERT_EQ(r.bufferProcs->free(id), kFpNoErr);
    EXPECT_EQ(session.liveBuffers(), 0u);
}

TEST(HostSession, SuitesByNameAndVersionAndWithheld)
{
    TempFolder tmp;
    Document doc(4, 4, 8);
    HostOptions o = in(tmp);
    // A withheld suite is refused even at its own version, as the ChannelPorts case below checks.
    o.withheldSuites = {kFpChannelPortsSuite};
    HostSession session(doc, o);
    FilterRecord& r = session.record();
    struct Case {
        const char* name;
        int32_t version;
        bool offered;
    } cases[] = {
        {kFpSPPluginsSuite, 4, true},
        {kFpBufferSuite, 1, true},
        {kFpActionDescriptorSuite, 2, true},
        {kFpDescriptorRegistrySuite, 1, true},
        {kFpChannelPortsSuite, 2, false}, // withheld
        {kFpBufferSuite, 2, false},
        {"No Such Suite", 1, false},
    };
    for (const Case& c : cases) {
        // suite starts non-null so that a refused acquire is seen to clear it to nullptr.
        const void* suite = &c;
        EXPECT_EQ(r.sSPBasic->acquireSuite(c.name, c.version, &suite) == 0, c.offered) << c.name << " " << c.version;
        EXPECT_EQ(suite != nullptr, c.offered);
    }
    // Four cases are offered and each was acquired once, giving an outstanding count of 4.
    EXPECT_EQ(session.outstandingSuites(), 4);
    // Releasing a suite that was never handed out is an error, not a silent no-op.
    EXPECT_EQ(r.sSPBasic->releaseSuite(kFpChannelPortsSuite, 2), kFpBadParametersErr) << "never acquired";
    EXPECT_EQ(r.sSPBasic->acquireSuite(nullptr, 1, nullptr), kFpBadParametersErr);
    for (const Case& c : cases) {
        if (c.offered) {
            EXPECT_EQ(r.sSPBasic->releaseSuite(c.name, c.version), kFpNoErr);
        }
    }
    EXPECT_EQ(session.outstandingSuites(), 0);
}

TEST(HostSession, PluginsSuiteReportsTheModulePath)
{
    TempFolder tmp;
    Document doc(2, 2, 8);
    HostSession session(doc, in(tmp));
    session.setModulePath("/plugins/Orvo.so");
    FilterRecord& r = session.record();
    const auto* suite = acquire<FpSPPluginsSuite4>(r, kFpSPPluginsSuite, kFpSPPluginsSuiteVersion);
    ASSERT_NE(suite, nullptr);
    char path[kFpPluginPathCapacity] = "untouched";
    ASSERT_EQ(suite->getPluginFileSpecification(r.plugInRef, path, sizeof path), kFpNoErr);
    EXPECT_STREQ(path, "/plugins/Orvo.so");
    char small[16] = "untouched";
    // The path is 16 characters and needs 17 bytes with its terminator, so a 16-byte buffer is one
    // byte short.
    EXPECT_EQ(suite->getPluginFileSpecification(r.plugInRef, small, sizeof small), kFpBadParametersErr);
    EXPECT_STREQ(small, "untouched") << "a path that does not fit is not truncated";
    // A null plug-in reference is rejected even when the buffer is large enough.
    EXPECT_EQ(suite->getPluginFileSpecification(nullptr, path, sizeof path), kFpBadParametersErr);
    r.sSPBasic->releaseSuite(kFpSPPluginsSuite, kFpSPPluginsSuiteVersion);
}

// Reads the document's target channels into a 4-channel interleaved buffer the way a plug-in does.
struct PortsFixture {
    FilterRecord& r;
    const FpChannelPortsSuite2* ports;
    // Walks the singly linked list from targetCompositeChannels through next, in list order, which
    // the tests treat as red, green, blue.
    std::vector<FpChannelDesc*> channels() const
    {
        std::vector<FpChannelDesc*> v;
        for (FpChannelDesc* c = r.documentInfo->targetCompositeChannels; c; c = c->next)
            v.push_back(c);
        return v;
    }
};

TEST(HostSession, ChannelPortsReadAndWriteAnyLayout)
{
    TempFolder tmp;
    for (int depth : {8, 16}) {
        Document doc = patternDocument(7, 5, depth);
        // A copy taken before any port call, compared against the document after write-backs.
        const Document original = doc;
        HostSession session(doc, in(tmp));
        FilterRecord& r = session.record();
        PortsFixture f{r, acquire<FpChannelPortsSuite2>(r, kFpChannelPortsSuite, 2)};
        ASSERT_NE(f.ports, nullptr);
        ASSERT_EQ(f.channels().size(), 3u) << "RGB documents have exactly three target channels";
        EXPECT_EQ(r.documentInfo->alphaChannels, nullptr);

        // Fields are top, left, bottom, right: rows 1..3 and columns 2..6, matching doc.at(2 + x,
        // 1 + y) below.
        const FpRect32 rect{1, 2, 4, 7}; // 3 rows, 5 columns
        for (int memDepth : {8, 16}) {
            // Bytes per sample in memory; a document read at the other depth is scaled, as the
            // expected values below show.
            const int bytes = memDepth / 8;
            // Interleaved 4 channels (the fourth is not document data) and planar, with a bit offset.
            struct Layout {
                const char* name;
                // Strides are in bits. Interleaved: 4 samples per pixel, so channel k starts k
                // samples in. Planar: each plane holds 3 x 5 samples (15 * bytes), and bitOffset
                // skips one sample at the start of each plane.
                int32_t rowBits, colBits, planeBytes, bitOffset;
            } layouts[] = {
                {"interleaved", 5 * 4 * bytes * 8, 4 * bytes * 8, bytes, 0},
                {"planar", 5 * bytes * 8, bytes * 8, 15 * bytes, 8 * bytes},
            };
            for (const Layout& l : layouts) {
                SCOPED_TRACE(std::string(l.name) + " doc " + std::to_string(depth) + " mem " + std::to_string(memDepth));
                // 200 bytes covers the largest layout: interleaved 16-bit needs 3 rows of 40
                // bytes, 120 in all.
                std::vector<uint8_t> mem(200, 0);
                auto chans = f.channels();
                for (size_t k = 0; k < chans.size(); ++k) {
                    FpPixelMemoryDesc d{mem.data() + k * l.planeBytes, l.rowBits, l.colBits, l.bitOffset, memDepth};
                    int32_t value = 0;
                    // getDepth reports the document's depth whatever depth the memory descriptor
                    // asks for.
                    EXPECT_EQ(f.ports->getDepth(chans[k]->port, &value), 0);
                    EXPECT_EQ(value, depth);
                    ASSERT_EQ(f.ports->readPixelsFromLevel(chans[k]->port, 0, &rect, &d), 0);
                }
                auto at = [&](int x, int y, int k) -> uint8_t* {
                    // Byte address of sample k: plane start, plus the bit offset, row and column
                    // strides converted from bits to bytes.
                    return mem.data() + k * l.planeBytes + l.bitOffset / 8 + y * l.rowBits / 8 + x * l.colBits / 8;
                };
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 5; ++x) {
                        for (int k = 0; k < 3; ++k) {
                            // Reads one byte first; for 16-bit memory the memcpy replaces it with
                            // the full native-order sample.
                            uint16_t v = *at(x, y, k);
                            if (bytes == 2)
                                std::memcpy(&v, at(x, y, k), 2);
                            uint32_t expected = doc.at(2 + x, 1 + y, k);
                            if (depth == 8 && memDepth == 16)
                                expected = (expected * 32768 + 127) / 255;
                            if (depth == 16 && memDepth == 8)
                                expected = (expected * 255 + 16384) / 32768;
                            ASSERT_EQ(v, expected) << x << "," << y << " channel " << k;
                        }
                        // Only the interleaved layout has a fourth sample slot in each pixel; it
                        // must still hold the zero the buffer started with.
                        if (l.planeBytes == bytes) {
                            EXPECT_EQ(*at(x, y, 3), 0) << "the fourth channel is not written";
                        }
                    }
                // Writing back what was read at the document's depth leaves the document as it was.
                if (memDepth == depth) {
                    // Write-back goes through writePort, not port; the rejection tests show a read
                    // port is refused for writes.
                    for (size_t k = 0; k < chans.size(); ++k) {
                        FpPixelMemoryDesc d{mem.data() + k * l.planeBytes, l.rowBits, l.colBits, l.bitOffset, memDepth};
                        ASSERT_EQ(f.ports->writeBasePixels(chans[k]->writePort, &rect, &d), 0);
                    }
                    EXPECT_EQ(doc, original);
                }
            }
        }
        // Each depth builds its own session, so the suite is released inside the loop.
        r.sSPBasic->releaseSuite(kFpChannelPortsSuite, 2);
    }
}

TEST(HostSession, ARunReadsItsSourceWhileItsWritesChangeTheDocument)
{
    TempFolder tmp;
    for (int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        // Width 6, height 8, seed 4; the pattern's values are reproducible from the seed.
        Document doc = patternDocument(6, 8, depth, 4);
        const Document original = doc;
        HostSession session(doc, in(tmp));
        FilterRecord& r = session.record();
        PortsFixture f{r, acquire<FpChannelPortsSuite2>(r, kFpChannelPortsSuite, 2)};
        const auto chans = f.channels();
        const int bytes = depth / 8;
        // One memory row holds 6 pixels of 4 samples, e.g. 24 bytes at 8 bits or 48 at 16.
        const int32_t rowBytes = 6 * 4 * bytes;
        auto sample = [&](std::vector<uint8_t>& m, int x, int y, int c) -> uint8_t* {
            return m.data() + y * rowBytes + (4 * x + c) * bytes;
        };
        auto value = [&](std::vector<uint8_t>& m, int x, int y, int c) -> uint32_t {
            uint16_t v = *sample(m, x, y, c);
            if (bytes == 2)
                std::memcpy(&v, sample(m, x, y, c), 2);
            return v;
        };
        auto readAll = [&](std::vector<uint8_t>& m) {
            // Top, left, bottom, right: all 8 rows and 6 columns.
            const FpRect32 all{0, 0, 8, 6};
            for (size_t k = 0; k < chans.size(); ++k) {
                // Channel k goes to sample k of each 4-sample pixel; the fourth sample is never
                // written.
                const FpPixelMemoryDesc d{m.data() + k * bytes, rowBytes * 8, 4 * bytes * 8, 0, depth};
                ASSERT_EQ(f.ports->readPixelsFromLevel(chans[k]->port, 0, &all, &d), 0);
            }
        };

        // beginRun is called before any read, so the run's source snapshot is the document as it
        // stands here.
        session.beginRun();
        std::vector<uint8_t> mem(static_cast<size_t>(rowBytes) * 8, 0);
        readAll(mem);
        // Rows 0..3 of the red channel change; rows 4..7 go back as they were read.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                // Inverts the red sample against the document's maximum value, so each changed row
                // differs from the original.
                const uint32_t v = doc.maxValue() - value(mem, x, y, 0);
                if (bytes == 2) {
                    const auto w = static_cast<uint16_t>(v);
                    std::memcpy(sample(mem, x, y, 0), &w, 2);
                } else {
                    *sample(mem, x, y, 0) = static_cast<uint8_t>(v);
                }
            }
        const FpRect32 all{0, 0, 8, 6};
        const FpPixelMemoryDesc red{mem.data(), rowBytes * 8, 4 * bytes * 8, 0, depth};
        // One write covers all 8 rows, yet rows 4..7 carry the values just read and so differ from
        // nothing.
        ASSERT_EQ(f.ports->writeBasePixels(chans[0]->writePort, &all, &red), 0);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(doc.at(x, y, 0), y < 4 ? doc.maxValue() - original.at(x, y, 0) : original.at(x, y, 0));
            // A row written back unchanged is not copied: the source reads the document's own row.
            EXPECT_EQ(session.sourceRow(y) == doc.row(y), y >= 4) << "row " << y;
        }

        // Reads during the run see the source.
        std::vector<uint8_t> again(mem.size(), 0);
        // The document has changed, but reads during the run still return the snapshot values.
        readAll(again);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(value(again, x, y, c), original.at(x, y, c));

        // Advance state: inData comes from the source, outData starts as the document's pixels.
        r.inRect = r.outRect = {2, 0, 6, 6};
        r.inLoPlane = r.outLoPlane = 0;
        r.inHiPlane = r.outHiPlane = 2;
        // advanceState fills inData from the run's source and outData from the document as it is
        // now.
        ASSERT_EQ(r.advanceState(), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                for (int c = 0; c < 3; ++c) {
                    auto packed = [&](const void* data, int32_t rowBytesOut) {
                        // Planes 0..2 arrive packed three samples per pixel, with rows inRowBytes
                        // or outRowBytes apart.
                        const uint8_t* p = static_cast<const uint8_t*>(data) + y * rowBytesOut + (3 * x + c) * bytes;
                        uint16_t v = *p;
                        if (bytes == 2)
                            std::memcpy(&v, p, 2);
                        return v;
                    };
                    ASSERT_EQ(packed(r.inData, r.inRowBytes), original.at(x, 2 + y, c));
                    ASSERT_EQ(packed(r.outData, r.outRowBytes), doc.at(x, 2 + y, c));
                }
        // Empty rectangles request no new data; this call commits the outData from the last call,
        // which holds the document's own values.
        r.inRect = r.outRect = FpRect16{};
        ASSERT_EQ(r.advanceState(), 0);
        EXPECT_EQ(session.sourceRow(5), doc.row(5)) << "outData committed unchanged copies nothing";

        // restoreSource puts the run's starting pixels back into the document; endRun is called
        // after it.
        session.restoreSource();
        EXPECT_TRUE(doc == original);
        session.endRun();
        r.sSPBasic->releaseSuite(kFpChannelPortsSuite, 2);
    }
}

TEST(HostSession, ChannelPortsRejectBadRequests)
{
    TempFolder tmp;
    Document doc = patternDocument(8, 6, 8);
    // Filter rectangle rows 1..4 and columns 1..6 of the 8-wide, 6-high document.
    doc.setFilterRect({1, 1, 5, 7});
    const Document original = doc;
    HostSession session(doc, in(tmp));
    FilterRecord& r = session.record();
    PortsFixture f{r, acquire<FpChannelPortsSuite2>(r, kFpChannelPortsSuite, 2)};
    FpChannelDesc* red = f.channels().at(0);
    std::vector<uint8_t> mem(1024, 0);
    // rowBits 64 is 8 one-byte samples per row, colBits 8 is one byte per column, and depth 8.
    const FpPixelMemoryDesc good{mem.data(), 8 * 8, 8, 0, 8};
    // A single pixel at (1, 1), inside both the image and the filter rectangle.
    const FpRect32 inside{1, 1, 2, 2};
    struct Case {
        const char* what;
        FpRect32 rect;
        FpPixelMemoryDesc desc;
    } reads[] = {
        {"empty rect", {2, 2, 2, 5}, good},
        {"inverted rect", {3, 3, 1, 1}, good},
        {"outside the image", {0, 0, 7, 8}, good},
        {"negative", {-1, 0, 2, 2}, good},
        {"null memory", inside, {nullptr, 64, 8, 0, 8}},
        {"depth 12", inside, {mem.data(), 64, 8, 0, 12}},
        {"bits not bytes", inside, {mem.data(), 64, 4, 0, 8}},
        {"negative bit offset", inside, {mem.data(), 64, 8, -8, 8}},
    };
    // Every malformed request is refused by both the read and the write procedures.
    for (const Case& c : reads) {
        EXPECT_EQ(f.ports->readPixelsFromLevel(red->port, 0, &c.rect, &c.desc), kFpBadParametersErr) << c.what;
        EXPECT_EQ(f.ports->writeBasePixels(red->writePort, &c.rect, &c.desc), kFpBadParametersErr) << c.what;
    }
    const FpRect32 outsideFilter{0, 0, 2, 2};
    // Columns 0 and rows 0 of this rectangle fall outside the filter rectangle, which starts at 1,
    // so the write is refused.
    EXPECT_EQ(f.ports->writeBasePixels(red->writePort, &outsideFilter, &good), kFpBadParametersErr)
        << "writes stay inside the filter rectangle";
    // Only level 0 exists; countLevels below reports a single level.
    EXPECT_EQ(f.ports->readPixelsFromLevel(red->port, 1, &inside, &good), kFpBadParametersErr) << "level 1";
    EXPECT_EQ(f.ports->readPixelsFromLevel(red->port, 0, nullptr, &good), kFpBadParametersErr);
    EXPECT_EQ(f.ports->readPixelsFromLevel(red->port, 0, &inside, nullptr), kFpBadParametersErr);
    auto* foreign = reinterpret_cast<FpReadPort>(mem.data());
    EXPECT_EQ(f.ports->readPixelsFromLevel(foreign, 0, &inside, &good), kFpBadParametersErr);
    // Casting a read port to a write port does not make it one.
    EXPECT_EQ(f.ports->writeBasePixels(reinterpret_cast<FpWritePort>(red->port), &inside, &good), kFpBadParametersErr)
        << "a read port is not a write port";
    int32_t levels = 0;
    EXPECT_EQ(f.ports->countLevels(red->port, &levels), 0);
    EXPECT_EQ(levels, 1);
    EXPECT_EQ(f.ports->countLevels(foreign, &levels), kFpBadParametersErr);
    // None of the rejected calls changed any sample.
    EXPECT_EQ(doc, original);
    r.sSPBasic->releaseSuite(kFpChannelPortsSuite, 2);
}

TEST(HostSession, ScaledReadIsABoxAverageOrNearest)
{
    TempFolder tmp;
    // Red channel of a 4x4 16-bit document: values 0..15 times 2000.
    Document doc(4, 4, 16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            doc.set(x, y, 0, static_cast<uint16_t>((y * 4 + x) * 2000));
    HostSession session(doc, in(tmp));
    FilterRecord& r = session.record();
    PortsFixture f{r, acquire<FpChannelPortsSuite2>(r, kFpChannelPortsSuite, 2)};
    FpReadPort red = f.channels().at(0)->port;

    auto read = [&](FpRect32 src, FpRect32 dst, int depth) {
        // A 6x6 destination prefilled with 0xFFFF, so samples outside the destination rectangle
        // stay visibly untouched.
        std::vector<uint16_t> out(36, 0xFFFF);
        FpPixelMemoryDesc d{out.data(), 6 * 16, 16, 0, 16};
        std::vector<uint8_t> out8(36, 0xFF);
        if (depth == 8)
            d = {out8.data(), 6 * 8, 8, 0, 8};
        EXPECT_EQ(f.ports->readScaledPixels(red, &src, &dst, &d), 0);
        if (depth == 8)
            return std::vector<uint16_t>(out8.begin(), out8.end());
        return out;
    };
    // 4x4 -> 2x2: each output averages a 2x2 block, rounded half up: (0+2000+8000+10000)/4 = 5000.
    auto half = read({0, 0, 4, 4}, {0, 0, 2, 2}, 16);
    EXPECT_EQ(half[0], 5000);
    // The top-right 2x2 block holds 2, 3, 6 and 7 times 2000, averaging 9000; half[6] is row 1,
    // column 0, averaging 8, 9, 12 and 13 times 2000 to 21000.
    EXPECT_EQ(half[1], 9000);
    EXPECT_EQ(half[6], 21000);
    EXPECT_EQ(half[7], 25000);
    EXPECT_EQ(half[2], 0xFFFF) << "nothing outside the destination rectangle";
    // Columns 0..2 (3 pixels) -> 2 pixels: spans [0,1) and [1,3); row 0 only.
    auto odd = read({0, 0, 1, 3}, {0, 0, 1, 2}, 16);
    EXPECT_EQ(odd[0], 0);
    EXPECT_EQ(odd[1], 3000); // (2000 + 4000) / 2
    // 2x2 -> 4x4 at offset (1, 1) of the destination: nearest to the upper left.
    auto big = read({0, 0, 2, 2}, {1, 1, 5, 5}, 16);
    EXPECT_EQ(big[0], 0xFFFF);
    EXPECT_EQ(big[1 * 6 + 1], 0);
    EXPECT_EQ(big[1 * 6 + 3], 2000);
    // Destination (4, 4) lies in the block for source (1, 1), whose value is 5 * 2000 = 10000.
    EXPECT_EQ(big[4 * 6 + 4], 10000);
    // 16-bit document read as 8-bit: average first, then (v * 255 + 16384) / 32768.
    auto small8 = read({0, 0, 4, 4}, {0, 0, 1, 1}, 8);
    // The mean of 0..15 times 2000 is 15000, and (15000 * 255 + 16384) / 32768 rounds to 117.
    EXPECT_EQ(small8[0], (15000u * 255 + 16384) / 32768);
    // Rounding half up: 1-pixel spans of 0 and 1 average to (1 + 1) / 2 = 1.
    doc.set(0, 0, 0, 0);
    doc.set(1, 0, 0, 1);
    // The average of 0 and 1 is one half, which rounds up to 1.
    EXPECT_EQ(read({0, 0, 1, 2}, {0, 0, 1, 1}, 16)[0], 1);

    const FpRect32 src{0, 0, 4, 4}, bad{-1, 0, 1, 1};
    std::vector<uint8_t> mem(16);
    const FpPixelMemoryDesc d{mem.data(), 32, 8, 0, 8};
    // A negative coordinate is refused whether it appears in the source or in the destination
    // rectangle.
    EXPECT_EQ(f.ports->readScaledPixels(red, &src, &bad, &d), kFpBadParametersErr);
    EXPECT_EQ(f.ports->readScaledPixels(red, &bad, &src, &d), kFpBadParametersErr);
    r.sSPBasic->releaseSuite(kFpChannelPortsSuite, 2);
}

TEST(HostSession, AdvanceStateDeliversInterleavedPlanesAndRejectsBadRequests)
{
    TempFolder tmp;
    Document doc = patternDocument(5, 4, 8);
    // The filter rectangle covers rows 0..3 and columns 1..4 of the 5-wide, 4-high document.
    doc.setFilterRect({0, 1, 4, 5});
    const Document original = doc;
    HostSession session(doc, in(tmp));
    FilterRecord& r = session.record();
    // Rows 1..2 and all five columns: the input may reach column 0, outside the filter rectangle,
    // as long as it stays in the image.
    r.inRect = {1, 0, 3, 5};
    r.inLoPlane = 0;
    r.inHiPlane = 2;
    ASSERT_EQ(r.advanceState(), 0);
    // 5 pixels of 3 planes, interleaved one byte each, give 15 bytes per row.
    ASSERT_EQ(r.inRowBytes, 15);
    const auto* in = static_cast<const uint8_t*>(r.inData);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(in[y * 15 + x * 3 + c], doc.at(x, 1 + y, c));

    struct Case {
        const char* what;
        FpRect16 in, out;
        int16_t lo, hi;
        FpFixed rate;
    } cases[] = {
        {"a fourth plane", {0, 0, 1, 1}, {}, 0, 3, 0x10000},
        {"planes reversed", {0, 0, 1, 1}, {}, 2, 1, 0x10000},
        {"input beyond the image", {0, 0, 5, 5}, {}, 0, 2, 0x10000},
        {"output outside the filter rectangle", {}, {0, 0, 1, 1}, 0, 2, 0x10000},
        {"scaled input", {0, 0, 1, 1}, {}, 0, 2, 0x8000},
    };
    // Each case sets both the input and output fields, so only the field the case names is out of
    // range.
    for (const Case& c : cases) {
        r.inRect = c.in;
        r.outRect = c.out;
        r.inLoPlane = r.outLoPlane = c.lo;
        r.inHiPlane = r.outHiPlane = c.hi;
        r.inputRate = c.rate;
        EXPECT_EQ(r.advanceState(), kFpBadParametersErr) << c.what;
    }
    // With empty rectangles and the rate back at 0x10000, the call succeeds and the document
    // remains as it was.
    r.inRect = r.outRect = FpRect16{};
    r.inputRate = 0x10000;
    EXPECT_EQ(r.advanceState(), 0);
    EXPECT_EQ(doc, original);
}

TEST(HostSession, ReadAndWriteDescriptorProcedures)
{
    TempFolder tmp;
    Document doc(2, 2, 8);
    HostSession session(doc, in(tmp));
    FilterRecord& r = session.record();
    FpDescriptorParameters* dp = r.descriptorParameters;
    ASSERT_NE(dp, nullptr);
    FpWriteDescriptor w = nullptr;
    ASSERT_EQ(dp->writeDescriptorProcs->openWriter(&w), 0);
    // makeHandle hands out a session-owned handle holding bytes 1, 2, 3; it is freed with
    // freeHandle at the end of the test.
    FpHandle text = session.makeHandle({1, 2, 3});
    EXPECT_EQ(dp->writeDescriptorProcs->putText(w, kFpKeyParameters, text), 0);
    EXPECT_EQ(dp->writeDescriptorProcs->putInteger(w, FP_FOURCC('c', 'n', 't', ' '), -7), 0);
    // A handle the session never issued is refused, and the writer remains usable for closeWriter.
    EXPECT_EQ(dp->writeDescriptorProcs->putText(w, kFpKeyParameters, reinterpret_cast<FpHandle>(&w)),
              kFpBadParametersErr);
    FpHandle descriptor = nullptr;
    // Closing returns the descriptor as a new handle; the writer is invalid afterwards, so a
    // second close fails.
    ASSERT_EQ(dp->writeDescriptorProcs->closeWriter(w, &descriptor), 0);
    FpHandle scratch = nullptr;
    EXPECT_EQ(dp->writeDescriptorProcs->closeWriter(w, &scratch), kFpBadParametersErr) << "closed twice";

    // A zero-terminated key list: only the parameters key is reported, so the integer stored under
    // 'cnt ' is skipped.
    const FpDescriptorKey onlyParm[] = {kFpKeyParameters, 0};
    FpReadDescriptor rd = nullptr;
    ASSERT_EQ(dp->readDescriptorProcs->openReader(descriptor, onlyParm, &rd), 0);
    FpDescriptorKey key;
    FpDescriptorType type;
    // getKey returns 1 while a requested key remains and 0 once none is left or the reader is
    // closed; the last argument is left null.
    ASSERT_EQ(dp->readDescriptorProcs->getKey(rd, &key, &type, nullptr), 1);
    EXPECT_EQ(key, kFpKeyParameters);
    EXPECT_EQ(type, kFpTypeText);
    FpHandle got = nullptr;
    ASSERT_EQ(dp->readDescriptorProcs->getText(rd, &got), 0);
    // getText returns a new handle holding a copy of the stored bytes, separate from the handle
    // that was written.
    EXPECT_EQ(session.handleBytes(got), (std::vector<uint8_t>{1, 2, 3}));
    int32_t value;
    EXPECT_EQ(dp->readDescriptorProcs->getInteger(rd, &value), kFpBadParametersErr) << "text is not an integer";
    EXPECT_EQ(dp->readDescriptorProcs->getKey(rd, &key, &type, nullptr), 0) << "only the keys asked for";
    EXPECT_EQ(dp->readDescriptorProcs->closeReader(rd), 0);
    EXPECT_EQ(dp->readDescriptorProcs->getKey(rd, &key, &type, nullptr), 0) << "closed reader";
    // Raw bytes that were never produced by closeWriter are not accepted as a descriptor.
    EXPECT_EQ(dp->readDescriptorProcs->openReader(text, nullptr, &rd), kFpBadParametersErr)
        << "a handle that holds no descriptor";
    // All three handles came from the session: the text, the copy from getText, and the descriptor
    // from closeWriter.
    for (FpHandle h : {text, got, descriptor})
        session.freeHandle(h);
}

} // namespace
} // namespace orvo
