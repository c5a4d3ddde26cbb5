#pragma once

#include "app/core/Descriptor.h"
#include "app/core/DescriptorRegistry.h"
#include "app/core/Document.h"
#include "app/core/ZeroedBlock.h"
#include "platform/Suites.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvo {

struct HostOptions {
    // Folder of the persistent descriptor registry; empty = DescriptorRegistry::defaultFolder().
    std::filesystem::path registryFolder;
    // The registry the filters keep their values in, when the application holds one (to store a
    // run's last-used values only once its result is in place: DescriptorRegistry::holdChanges);
    // null: the session's own, of registryFolder.
    DescriptorRegistry* registry = nullptr;
    // The host's preferred tile (0 = no preference) and the origin of its tile grid.
    int16_t tileHeight = 0;
    int16_t tileWidth = 0;
    int16_t tileOriginV = 0;
    int16_t tileOriginH = 0;
    // Suites the SP basic suite refuses to hand out, by name (for testing fallbacks).
    std::set<std::string> withheldSuites;
    bool withholdAdvanceState = false;
    bool withholdBufferProcs = false;
    bool withholdDocumentInfo = false;
    bool withholdDescriptorParameters = false;
    // Largest single allocation (handles, buffers, blocks) the host grants.
    int32_t maxAllocation = 1 << 30;
    // Progress and abort hooks of the application.
    std::function<void(int32_t done, int32_t total)> progress;
    std::function<bool()> abort;
    // The document's pixels as they were when the run began, read again from where they came (its
    // image file). With it a run keeps aside the originals of only the changed rows it may still
    // read (those from the last read down), so that a run over the whole document costs about one
    // document, not two; should a plug-in read higher again, this is asked once and the run reads
    // the original from it. Throws, with a message, when the pixels cannot be had again (the file
    // changed). Without it, the original of every changed row is kept for the run.
    std::function<Document()> reloadOriginal;
    // Why the run fails when the pixels reloadOriginal gives are not those the run first read (a
    // file rewritten in place behind the checks of reloadOriginal); the session checks them against
    // a checksum of every row it let go.
    std::string originalChanged = "the image changed during the run";
    // Further suites the host offers (dialog-manager suites): the table for a name and version the
    // session does not implement itself, or null. Empty: the installed window system's.
    std::function<const void*(const std::string& name, int32_t version)> extraSuites;
    // Shows what displayPixels was asked to draw, once the session has checked the request.
    // Empty: the installed window system's; without one nothing is shown.
    std::function<int16_t(const FpPixelMap* source, const FpRect32* sourceRect, int32_t destinationRow,
                          int32_t destinationColumn, void* platformContext)>
        display;
};

// The window system of the program (its dialog-manager suites and its display): sessions whose
// options name none use these.
void installWindowSystem(decltype(HostOptions::extraSuites) suites, decltype(HostOptions::display) display);

// One host session over a document: the filter record and an in-memory implementation of every
// procedure and suite it offers. Procedures validate all arguments and answer bad ones with an
// error code. It offers the tile failure suite (platform/Extension.h): a tile a filter cannot
// render fails the run rather than being left blank.
//
// The protocol's procedures carry no context, so they act on the current session: the most
// recently constructed one that is still alive. Sessions run on one thread.
class HostSession {
public:
    explicit HostSession(Document& document, HostOptions options = {});
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    static HostSession* current();

    FilterRecord& record() { return record_; }
    Document& document() { return document_; }
    // The pixels a filter reads: during a run (beginRun .. endRun) the document as it was when the
    // run began, so bands already written never feed later bands; otherwise the document itself.
    // The run keeps its source copy-on-write: a row is copied aside only when a write would change
    // it, so a run that changes nothing (or an effect that never reads what it wrote) copies little;
    // with HostOptions::reloadOriginal, copies above the rows being read are let go.
    void beginRun();
    void endRun();
    // Puts back every row the run changed (a failed or cancelled run). False when the original
    // could not be had again (sourceError() says why); the document is then left as it is.
    bool restoreSource();
    // Row y of the source (Document layout) and one of its samples. Throw std::runtime_error when
    // the original could not be had again.
    const uint8_t* sourceRow(int32_t y);
    uint16_t sourceAt(int32_t x, int32_t y, int c);
    // Why a read of the source failed during the run; empty when none did.
    const std::string& sourceError() const { return sourceError_; }
    // Rows whose originals the run keeps aside now.
    int32_t keptSourceRows() const { return source_ ? source_->keptRows() : 0; }
    const HostOptions& options() const { return options_; }
    DescriptorRegistry& registry() { return *registry_; }

    // The module file path that the SP Plug-ins suite reports.
    void setModulePath(std::string path) { modulePath_ = std::move(path); }

    // Host-side handle access.
    FpHandle makeHandle(const std::vector<uint8_t>& bytes);
    bool isHandle(FpHandle h) const;
    std::optional<std::vector<uint8_t>> handleBytes(FpHandle h) const;
    void freeHandle(FpHandle h);

    // The message a plug-in left in errorString (length byte, then the characters).
    std::string errorText() const;
    void clearErrorText() { errorString_[0] = 0; }

    // Advance state: commits the output of the current request and delivers the next one. The
    // same work the plug-in triggers by calling advanceState.
    int16_t advance();
    // Commits pending output and drops the advance-state buffers.
    void finishAdvance();
    bool hasRequest() const;

    // Balance checks: suites acquired and not released, live buffers, blocks and handles.
    int32_t outstandingSuites() const;
    size_t liveBuffers() const { return buffers_.size() + suiteBuffers_.size() + blocks_.size(); }
    size_t liveHandles() const { return handles_.size(); }

    // Per-filter state the host keeps between calls: the data word and the parameters handle.
    struct FilterState {
        intptr_t data = 0;
        FpHandle parameters = nullptr;
    };
    FilterState& filterState(const std::string& entryName) { return filterStates_[entryName]; }

    // Script descriptors: set before a run to replay, read after Finish to record.
    void setPlayScript(const Descriptor* script, int16_t playInfo);
    std::optional<Descriptor> takeRecordedScript();
    int16_t recordInfo() const { return descriptorParameters_.recordInfo; }

    struct Impl;

private:
    struct HandleRec {
        std::unique_ptr<char[]> bytes;
        int32_t size = 0;
        int32_t locks = 0;
    };
    // A block of memory lent to a plug-in (zero-filled).
    struct BufferRec {
        ZeroedBlock bytes;
        int32_t size = 0;
        bool locked = false;
    };
    struct Reader {
        Descriptor descriptor;
        std::vector<FpDescriptorKey> keys;
        bool all = true;
        size_t next = 0;
        const DescriptorItem* current = nullptr;
    };
    struct Writer {
        Descriptor descriptor;
    };
    // inData or outData: planes lo..hi of rect packed, rowBytes apart; the block is kept between
    // requests.
    struct AdvanceBuffer {
        std::vector<uint8_t> bytes;
        DocRect rect;
        int lo = 0, hi = 0;
        size_t rowBytes = 0;
        bool live = false;
    };

    void buildRecord();
    void beforeChange(int32_t y);
    // A read of the source from row top down is about to be answered.
    void readingFrom(int32_t top);
    // Whether the source rows can be read, reading the original again when rows were let go.
    bool sourceReadable(const DocRect& rows);
    void fillAdvanceBuffer(AdvanceBuffer& b, const DocRect& rect, int lo, int hi, bool fromSource);
    bool allocationAllowed(int64_t size) const { return size >= 0 && size <= options_.maxAllocation; }

    Document& document_;
    std::unique_ptr<DocumentSnapshot> source_;
    std::string sourceError_;
    HostOptions options_;
    std::optional<DescriptorRegistry> ownRegistry_;
    DescriptorRegistry* registry_;
    HostSession* previous_;
    std::string modulePath_;

    FilterRecord record_{};
    FpHandleProcs handleProcs_{};
    FpBufferProcs bufferProcs_{};
    FpPlatformData platformData_{};
    FpDocumentInfo documentInfo_{};
    FpChannelDesc channels_[Document::kChannels]{};
    char readPorts_[Document::kChannels]{};
    char writePorts_[Document::kChannels]{};
    char pluginRef_ = 0;
    FpDescriptorParameters descriptorParameters_{};
    FpReadDescriptorProcs readProcs_{};
    FpWriteDescriptorProcs writeProcs_{};
    uint8_t errorString_[256]{};

    std::map<FpHandle, std::unique_ptr<HandleRec>> handles_;
    std::map<FpBufferID, std::unique_ptr<BufferRec>> buffers_;
    std::map<const void*, std::unique_ptr<BufferRec>> suiteBuffers_;
    std::map<const void*, std::unique_ptr<BufferRec>> blocks_;
    std::map<FpActionDescriptor, std::unique_ptr<Descriptor>> actionDescriptors_;
    std::map<FpReadDescriptor, std::unique_ptr<Reader>> readers_;
    std::map<FpWriteDescriptor, std::unique_ptr<Writer>> writers_;
    std::map<std::string, int32_t> acquired_;
    std::map<std::string, FilterState> filterStates_;

    AdvanceBuffer advanceIn_, advanceOut_;
};

} // namespace orvo
