/*
 * Tests for the pixel store and its undo helper. Document rows hold four samples a pixel at 8 or
 * 16 bits; equality counts the filter rectangle but not the fourth sample. DocumentSnapshot copies
 * a row when beforeChange is called on it, which must happen before that row is written. It can
 * put the copies back with restore, drop copies with forgetAbove, and later accept a re-read
 * original with adoptOriginal only if that original matches what the run read. ZeroedBlock is
 * checked for zero fill and move-only ownership.
 */
#include "app/core/Document.h"
#include "app/core/ZeroedBlock.h"

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvo {
namespace {

using test::patternDocument;

TEST(Document, RowsHoldFourSamplesAPixelAtTheDocumentsDepth)
{
    // Depth 8 gives one byte a sample and 16 gives two, so a 5-pixel row is 5*4 = 20 or 40 bytes,
    // and row 2 starts two rowBytes after row 0.
    for (int depth : {8, 16}) {
        Document d(5, 3, depth);
        const int bytes = depth / 8;
        EXPECT_EQ(d.bytesPerSample(), bytes);
        EXPECT_EQ(d.pixelBytes(), 4 * bytes);
        EXPECT_EQ(d.rowBytes(), static_cast<size_t>(5 * 4 * bytes));
        EXPECT_EQ(d.row(2) - d.row(0), static_cast<std::ptrdiff_t>(2 * d.rowBytes()));
        // Channel 1 of pixel 3 sits at sample index 4*3+1 = 13 of row 2. The check below requires
        // the written value (32768 at 16 bits, 255 at 8) to equal maxValue.
        d.set(3, 2, 1, depth == 16 ? 32768 : 255);
        if (depth == 16)
            EXPECT_EQ(d.rowAs<uint16_t>(2)[4 * 3 + 1], 32768);
        else
            EXPECT_EQ(d.row(2)[4 * 3 + 1], 255);
        EXPECT_EQ(d.at(3, 2, 1), d.maxValue());
        EXPECT_EQ(d.at(3, 2, 0), 0) << "a new document is all 0";
    }
}

TEST(Document, EqualityAndCopiesIgnoreTheFourthSample)
{
    for (int depth : {8, 16}) {
        const Document a = patternDocument(7, 4, depth, 3);
        Document b = a;
        EXPECT_TRUE(a == b);
        EXPECT_NE(a.row(0), b.row(0)) << "a copy has its own pixels";
        // The fourth sample is not document data.
        b.row(1)[3 * b.bytesPerSample()] ^= 0x7F;
        EXPECT_TRUE(a == b);
        // Flipping the low bit of a colour sample, by contrast, does break equality.
        b.set(6, 3, 2, static_cast<uint16_t>(a.at(6, 3, 2) ^ 1));
        EXPECT_FALSE(a == b);
        Document c = patternDocument(7, 4, depth, 3);
        c.setFilterRect({0, 0, 2, 2});
        EXPECT_FALSE(a == c) << "the filter rectangle belongs to the document";
        // The filter rectangle moves with the pixels.
        Document moved = std::move(c);
        EXPECT_EQ(moved.filterRect(), (DocRect{0, 0, 2, 2}));
    }
}

TEST(DocumentSnapshot, KeepsTheRowsAsTheyWereCopiedOnlyWhenChanged)
{
    Document d = patternDocument(6, 5, 16, 2);
    const Document original = d;
    {
        // Until beforeChange is called on a row, the snapshot reads that row straight from the
        // document.
        DocumentSnapshot s(d);
        for (int32_t y = 0; y < 5; ++y) {
            EXPECT_FALSE(s.changed(y));
            EXPECT_EQ(s.row(y), d.row(y)) << "an unchanged row is the document's own";
        }
        // The copy is taken here, before the write below; from now on s.row(3) and s.at read that
        // copy, not the document.
        s.beforeChange(3);
        d.set(1, 3, 0, 7);
        s.beforeChange(3); // a second call keeps the first copy
        d.set(2, 3, 1, 9);
        EXPECT_TRUE(s.changed(3));
        EXPECT_NE(s.row(3), d.row(3));
        for (int32_t x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(s.at(x, 3, c), original.at(x, 3, c));
        EXPECT_EQ(d.at(1, 3, 0), 7);
        // Writes the kept copies back over the document rows.
        s.restore();
        EXPECT_TRUE(d == original);
    }
    EXPECT_TRUE(d == original);
}

TEST(DocumentSnapshot, LetsGoOfCopiesAboveARowUntilTheOriginalIsHandedIn)
{
    for (int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        Document d = patternDocument(5, 8, depth, 4);
        const Document original = d;
        DocumentSnapshot s(d);
        auto change = [&](int32_t y) {
            s.beforeChange(y);
            d.set(0, y, 0, static_cast<uint16_t>(original.at(0, y, 0) ^ 1));
        };
        // Rows 0..5 are copied and changed; rows 6 and 7 are never touched.
        for (int32_t y = 0; y < 6; ++y)
            change(y);
        EXPECT_EQ(s.keptRows(), 6);
        // Drops the copies of the rows before row 4 (0..3), so 6 - 4 = 2 copies remain (rows 4 and
        // 5).
        s.forgetAbove(4);
        EXPECT_EQ(s.keptRows(), 2);
        EXPECT_EQ(s.row(3), nullptr);
        // Rows 0..3 are changed and no longer copied, so nothing can serve their original pixels;
        // row 5 is still read from its copy.
        EXPECT_FALSE(s.readable(0, 5));
        EXPECT_TRUE(s.readable(4, 8)) << "kept and unchanged rows";
        EXPECT_EQ(s.at(0, 5, 0), original.at(0, 5, 0));
        change(2); // a row let go stays let go: its changed pixels must not pass for the original
        change(7); // a copy made after the sweep is kept
        // The count rises from 2 to 3 only through row 7; row 2 is not copied again.
        EXPECT_EQ(s.keptRows(), 3);
        // Restore is all or nothing: with rows 0..3 gone it returns false and writes no row.
        EXPECT_FALSE(s.restore());
        EXPECT_FALSE(d == original) << "nothing is put back when not everything can be";

        // An original with 7 rows instead of 8 is rejected by throwing, not by returning false.
        EXPECT_THROW(static_cast<void>(s.adoptOriginal(Document(5, 7, depth))), std::invalid_argument);
        // Once the original is taken, the copies are released (0 kept) and every row reads from
        // the original.
        EXPECT_TRUE(s.adoptOriginal(original));
        EXPECT_EQ(s.keptRows(), 0);
        EXPECT_TRUE(s.readable(0, 8));
        for (int32_t y = 0; y < 8; ++y)
            EXPECT_EQ(s.at(0, y, 0), original.at(0, y, 0)) << "row " << y;
        EXPECT_TRUE(s.restore());
        EXPECT_TRUE(d == original);
    }
}

// The original handed in is read again from where it came, which may have been rewritten since:
// it is taken only when its changed rows are those the run read (the copies kept, a checksum of
// those let go). Rows never changed are read from the document, and the fourth samples are no data.
TEST(DocumentSnapshot, TakesTheOriginalOnlyWhenItsChangedRowsAreThoseTheRunRead)
{
    // Each case edits a copy of the original before handing it in; `taken` is whether
    // adoptOriginal must accept it.
    struct Case {
        const char* what;
        std::function<void(Document&)> rewrite;
        bool taken;
    } cases[] = {
        {"the same picture", [](Document&) {}, true},
        {"one sample of a row let go", [](Document& o) { o.set(12, 1, 2, static_cast<uint16_t>(o.at(12, 1, 2) ^ 1)); }, false},
        {"one sample of a kept row", [](Document& o) { o.set(0, 5, 0, static_cast<uint16_t>(o.at(0, 5, 0) ^ 4)); }, false},
        {"two rows let go swapped",
         [](Document& o) { std::swap_ranges(o.row(0), o.row(0) + o.rowBytes(), o.row(2)); }, false},
        {"another picture", [](Document& o) { o = patternDocument(o.width(), o.height(), o.depth(), 9); }, false},
        {"one sample of a row never changed", [](Document& o) { o.set(3, 7, 1, static_cast<uint16_t>(o.at(3, 7, 1) ^ 1)); }, true},
        {"every fourth sample",
         [](Document& o) {
             // Only channel 3 changes here, and it is never compared, so the original is still
             // taken.
             for (int32_t y = 0; y < o.height(); ++y)
                 for (int32_t x = 0; x < o.width(); ++x)
                     o.set(x, y, 3, static_cast<uint16_t>(o.at(x, y, 3) + 1));
         },
         true},
    };
    for (int depth : {8, 16})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(depth) + ": " + c.what);
            // 13 pixels a row: whole and partial words of the checksum at both depths.
            Document d = patternDocument(13, 8, depth, 4);
            const Document original = d;
            DocumentSnapshot s(d);
            for (int32_t y = 0; y < 6; ++y) {
                s.beforeChange(y);
                d.set(1, y, 1, static_cast<uint16_t>(original.at(1, y, 1) ^ 2));
            }
            s.forgetAbove(4); // rows 0..3 let go, 4 and 5 kept, 6 and 7 unchanged
            Document again = original;
            c.rewrite(again);
            // Whether or not the original is taken, hasOriginal, readable over all rows, restore
            // and the final equality must all agree with that result.
            EXPECT_EQ(s.adoptOriginal(std::move(again)), c.taken);
            EXPECT_EQ(s.hasOriginal(), c.taken);
            EXPECT_EQ(s.readable(0, 8), c.taken);
            EXPECT_EQ(s.restore(), c.taken);
            EXPECT_EQ(d == original, c.taken) << "restored from the original, or left as it is";
        }
}

TEST(ZeroedBlock, ZeroFilledSmallAndLargeAndMoveOnly)
{
    // One byte, 4096 bytes, and 5 << 20 = 5242880 bytes, covering small and large blocks.
    for (size_t size : {size_t{1}, size_t{4096}, size_t{5} << 20}) {
        ZeroedBlock b(size);
        ASSERT_TRUE(b);
        EXPECT_EQ(b.size(), size);
        EXPECT_TRUE(std::all_of(b.data(), b.data() + size, [](uint8_t v) { return v == 0; })) << size;
        // Marks every byte so the checks below can show that the move carries the same storage.
        std::memset(b.data(), 0xEE, size);
        ZeroedBlock moved(std::move(b));
        // A moved-from block tests false.
        EXPECT_FALSE(b);
        EXPECT_EQ(moved.data()[size - 1], 0xEE);
        ZeroedBlock assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.size(), size);
        EXPECT_FALSE(moved);
    }
}

} // namespace
} // namespace orvo
