#pragma once

// Image files in and out of host documents: PNG (8/16-bit, grey or RGB, with or without alpha),
// JPEG (8-bit), TIFF (8/16-bit). Rows stream between the file and the document; no second copy of
// the image is held.
//
// 16-bit files map 0..65535 to the document's 0..32768 on load as v' = (v * 32768 + 32767) / 65535
// and back on save as v = (v' * 65535 + 16384) / 32768 (integer divisions), so every document value
// survives a save and a load exactly. 8-bit samples enter a 16-bit document as (v * 32768 + 127) / 255
// and leave it as (v' * 255 + 16384) / 32768. Grey files become RGB documents.

#include "app/core/Document.h"
#include "app/core/SafeFile.h"
#include "app/core/SampleScale.h" // the sample conversions of the mapping above
#include "framework/AtomicFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvo {

struct ImageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ImageFormat { Png, Jpeg, Tiff };

// By extension, case-insensitively: .png; .jpg, .jpeg; .tif, .tiff. nullopt for anything else.
std::optional<ImageFormat> formatForPath(const std::string& path);
const char* formatName(ImageFormat f);

// An image file's content: the RGB document and, when the file has one, its alpha channel, kept
// as the file stores it (not document data: filters never see it).
struct Picture {
    Document document{1, 1, 8};
    int fileDepth = 8;               // bits per sample in the file
    std::vector<uint16_t> alpha;     // width x height samples at alphaDepth bits, or empty
    int alphaDepth = 8;
    // The EXIF block as its TIFF header and IFDs (without JPEG's "Exif\0\0" prefix), or empty. Its
    // orientation entry says 1 once the orientation has been applied (JPEG and PNG alike), and after
    // a quarter turn its sizes (IFD0's ImageWidth and ImageLength, the EXIF IFD's PixelXDimension
    // and PixelYDimension) are swapped. A JPEG segment holds at most 65527 bytes of it: a longer
    // block (from a PNG) is left out of JPEG outputs with a warning.
    std::vector<uint8_t> exif;
    // The embedded ICC colour profile (RGB files only; at most 16 MiB), or empty.
    std::vector<uint8_t> iccProfile;
    // The XMP packet (JPEG's APP1 "http://ns.adobe.com/xap/1.0/" segment, PNG's iTXt chunk
    // "XML:com.adobe.xmp"), or empty.
    std::vector<uint8_t> xmp;
    // The IPTC record as JPEG's APP13 segments hold it ("Photoshop 3.0" resource blocks), each
    // segment's bytes in file order; only JPEG outputs have a place for it.
    std::vector<std::vector<uint8_t>> iptc;
    // The comments (JPEG COM segments, PNG "Comment" text chunks), each as its bytes, in file order.
    std::vector<std::string> comments;
};

// The largest colour profile carried through: 16 MiB.
inline constexpr size_t kMaxIccProfile = 16u << 20;

// The largest image read unless told otherwise: 256 million pixels (each side 1..32767).
inline constexpr int64_t kDefaultMaxPixels = 256'000'000;

struct ReadOptions {
    int depth = 0;                       // 8 or 16; 0: the file's depth (JPEG: 8)
    int64_t maxPixels = kDefaultMaxPixels;
    // Damaged JPEG data (a premature end, corrupt entropy data) is refused; lenient reads it as
    // the codec restores it and reports each problem through warning.
    bool lenient = false;
    std::function<void(const std::string&)> warning = {};
};

// Reads a PNG, JPEG or TIFF file (recognised by its first bytes) into a document. Only regular
// files are read. Before the document is allocated, the claimed size is checked against the pixel
// limit and against what the file's data can hold, so a small file claiming a huge image costs
// nothing. Throws ImageError with a message naming the file for a missing, unreadable, truncated,
// corrupt, oversized or unsupported file.
// Metadata travels with the picture (EXIF, colour profile, XMP, IPTC, comments); what an output
// format cannot hold is left out with one warning naming it. The XMP packet and the comments of a
// PNG are at most 16 MiB together (compressed text is inflated no further).
Picture readImage(const std::string& path, const ReadOptions& options);
Picture readImage(const std::string& path, int depth = 0);
// The same from bytes in memory; name stands for the file in messages.
Picture readImageFromMemory(const void* bytes, size_t size, const ReadOptions& options,
                            const std::string& name = "image");

// How many pages (images) the file holds: a TIFF file's directories, 1 for PNG and JPEG. Only
// the first page is read. 1 as well for a file that cannot be read as an image (readImage says why).
int imagePageCount(const std::string& path);

// An image file held open, so that its picture can be read again from the file first read, even
// once another file has taken its name. Throws ImageError as readImage does.
class HeldImageFile {
public:
    explicit HeldImageFile(std::string path);
    ~HeldImageFile();
    HeldImageFile(const HeldImageFile&) = delete;
    HeldImageFile& operator=(const HeldImageFile&) = delete;

    // The picture, read from the start of the file (as readImage reads it).
    Picture read(const ReadOptions& options) const;
    // The same once more. Throws ImageError(changed()) when the file is not as it was when it was
    // opened: its size, modification or change time differ (written meanwhile, even with its
    // modification time put back, or replaced under its name), before or after the read.
    Picture readAgain(const ReadOptions& options) const;
    // "PATH: changed on disk during the run".
    std::string changed() const;

private:
    std::string path_;
    int fd_;
    FileVersion version_;
};

struct WriteOptions {
    int pngLevel = 1;         // zlib level 0..9; fast by default
    int jpegQuality = 95;
    // Told once, after the file is written, about the metadata left out of it (a colour profile
    // the PNG codec refuses as invalid, an EXIF block too long for a JPEG segment, what the format
    // has no place for); the write goes on without it.
    std::function<void(const std::string&)> warning = {};
};

// Writes the document (and the alpha, when given and the format holds one) to path, in the format
// its extension names, at the document's depth (JPEG: 8-bit). The file appears only complete: it is
// written beside path and renamed over it. A symbolic link keeps pointing at its target, which is
// replaced; an existing file keeps its permission bits; a file the user could not write is not
// replaced. `cancelled` is asked between rows; when it answers true nothing is written and false is
// returned. Throws ImageError when the file cannot be written.
bool writeImage(const std::string& path, const Picture& picture, const WriteOptions& options = {},
                const std::function<bool()>& cancelled = {});

// The first half of writeImage: the encoded file, complete in its temporary, not yet in place (the
// caller commits it once everything else of its run has succeeded; destroying it leaves path as it
// was). Null when cancelled. Throws ImageError.
std::unique_ptr<fx::AtomicFile> encodeImage(const std::string& path, const Picture& picture,
                                            const WriteOptions& options = {},
                                            const std::function<bool()>& cancelled = {});
// Puts an encoded file in place; throws ImageError (no space left, ...) with path untouched.
void commitImage(fx::AtomicFile& file);

} // namespace orvo
