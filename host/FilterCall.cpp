/*
 * Runs one host call of a filter. filterEntry creates the effect named by the registration name,
 * hands it to PS_Host for the call, and passes a FilterCall to the module's dispatch or to
 * FilterCall::dispatch. Parameters travel as a blob in record.parameters: loadParameters creates
 * the blob from the effect's values when it is absent and applies it on each selector that needs
 * values. Start layers last-used and scripted values, may run the installed dialog runner,
 * renders, and writes the blob back. Finish stores the blob as last used and into the script
 * descriptor. Exceptions become host result codes in reportCurrentException.
 */
#include "host/FilterCall.h"

#include "framework/Effect.h"
#include "framework/EffectRegistry.h"
#include "framework/ParameterBlob.h"
#include "host/PSRenderInfo.h"
#include "platform/ModuleResources.h"
#include "platform/Suites.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace orvo::host {

namespace {

// Size of the InstanceData handle; byte 0 is the flag that a dialog is pending.
constexpr std::size_t kInstanceDataSize = 16;

// The default runner reports acceptance (1) without any interface, so Start renders with the
// loaded values.
int acceptUnchanged(FilterCall&) { return 1; }
void showNothing(FilterCall&) {}

DialogRunner gDialog = acceptUnchanged;
AboutRunner gAbout = showNothing;

// Holds an acquired suite for a scope; empty when the host does not offer it.
template <class Suite>
class OptionalSuite {
public:
    // Acquires only when the basic suite and its acquireSuite exist, the call succeeds and the
    // table is non-null. Otherwise the object tests false.
    OptionalSuite(FpSPBasicSuite* sp, const char* name, int32_t version) : sp_(sp), name_(name), version_(version)
    {
        const void* table = nullptr;
        if (sp_ && sp_->acquireSuite && sp_->acquireSuite(name_, version_, &table) == kFpNoErr && table)
            suite_ = static_cast<const Suite*>(table);
    }
    // Not copyable, so each acquired suite is released exactly once.
    OptionalSuite(const OptionalSuite&) = delete;
    OptionalSuite& operator=(const OptionalSuite&) = delete;
    ~OptionalSuite()
    {
        // Releases only what the constructor acquired.
        if (suite_ && sp_->releaseSuite)
            sp_->releaseSuite(name_, version_);
    }
    explicit operator bool() const { return suite_ != nullptr; }
    const Suite* operator->() const { return suite_; }

private:
    FpSPBasicSuite* sp_;
    const char* name_;
    int32_t version_;
    const Suite* suite_ = nullptr;
};

// Frees an action descriptor through its suite at the end of a scope.
struct DescriptorFree {
    // Must be non-null whenever descriptor is set, since the destructor calls through it.
    const FpActionDescriptorSuite2* suite;
    FpActionDescriptor descriptor = nullptr;
    ~DescriptorFree()
    {
        if (descriptor)
            suite->free(descriptor);
    }
};

// Must be called from inside a catch block, because the bare throw rethrows the exception being
// handled. bad_alloc is caught before std::exception so that it maps to kFpMemFullErr, not to an
// error string.
void reportCurrentException(FilterRecord* record, int16_t* result)
{
    try {
        throw;
    } catch (const HostResult& e) {
        *result = e.code;
    } catch (const HostCallFailure&) {
        *result = kFpHostCallFailedErr;
    } catch (int16_t code) {
        *result = code;
    } catch (int32_t) {
        *result = kFpHostCallFailedErr;
    } catch (const std::bad_alloc&) {
        *result = kFpMemFullErr;
    } catch (const std::exception& e) {
        if (record)
            setErrorString(*record, e.what());
        *result = kFpErrorStringErr;
    } catch (...) {
        if (record)
            setErrorString(*record, "Unknown Error");
        *result = kFpErrorStringErr;
    }
}

} // namespace

// Passing null restores the default runner instead of leaving a null function pointer.
void setDialogRunner(DialogRunner runner) { gDialog = runner ? runner : acceptUnchanged; }
void setAboutRunner(AboutRunner runner) { gAbout = runner ? runner : showNothing; }

void setErrorString(FilterRecord& record, const char* text)
{
    if (!record.errorString)
        return;
    // errorString is a length-prefixed string: one count byte, then at most 255 characters. Longer
    // text is cut to 255, and null text gives an empty string.
    const std::size_t length = text ? std::min<std::size_t>(std::strlen(text), 255) : 0;
    record.errorString[0] = static_cast<uint8_t>(length);
    if (length)
        std::memcpy(record.errorString + 1, text, length);
}

FilterCall::FilterCall(fx::Effect& effect, FilterRecord& record, intptr_t* data, int16_t* result, const char* guid,
                       bool showsAbout)
    : record_(record), data_(data), result_(result), effect_(effect), guid_(guid), showsAbout_(showsAbout),
      handles_(record.handleProcs)
{
    *result_ = kFpNoErr;
}

void FilterCall::dispatch(int16_t selector)
{
    // Keeps handles_ in scope for the whole selector, including the exception path.
    ScopedHostHandles scope(handles_);
    try {
        // About does not look up the plug-in path.
        if (selector != kFpSelectorAbout)
            PS_Host::instance().findPluginPath(record_);
        switch (selector) {
        case kFpSelectorAbout:
            if (showsAbout_)
                gAbout(*this);
            break;
        case kFpSelectorParameters:
            if (loadParameters()) {
                uint8_t flag = 1;
                // Parameters sets byte 0 of InstanceData to 1, so the next Start shows the dialog.
                withInstanceData(&flag, true, 1);
            }
            break;
        case kFpSelectorPrepare:
            loadParameters();
            break;
        case kFpSelectorStart:
            start();
            break;
        // Continue does nothing, since Start renders the whole document itself.
        case kFpSelectorContinue:
            break;
        case kFpSelectorFinish:
            if (loadParameters()) {
                storeLastUsed();
                writeScriptParameters();
            }
            break;
        default:
            break;
        }
    } catch (...) {
        reportCurrentException(&record_, result_);
    }
}

// Reads (and with write, sets) byte 0 of InstanceData. False when there is no such handle or it
// cannot be locked.
bool FilterCall::withInstanceData(uint8_t* flag, bool write, uint8_t value)
{
    if (!data_ || !*data_)
        return false;
    const fx::Handle handle = reinterpret_cast<fx::Handle>(*data_);
    fx::HandleLock lock(handles_, handle);
    auto* bytes = static_cast<uint8_t*>(lock.bytes());
    // The size is checked before byte 0 is read.
    if (!bytes || handles_.size(handle) < 1)
        return false;
    *flag = bytes[0];
    if (write)
        bytes[0] = value;
    return true;
}

bool FilterCall::loadParameters()
{
    if (!record_.parameters) {
        // With no blob from the host, one is made from the effect's current values.
        fx::Handle blob = fx::makeBlob(effect_, handles_);
        if (!blob) {
            *result_ = kFpMemFullErr;
            return false;
        }
        record_.parameters = PS_HandleProcs::unwrap(blob);
    }
    if (data_ && *data_ == 0) {
        // OwnedHandle frees the new handle on any early return; release() hands ownership to the
        // host's data slot only after it is filled in.
        fx::OwnedHandle instance(handles_, handles_.allocate(kInstanceDataSize));
        {
            fx::HandleLock lock(handles_, instance.get());
            if (!lock.bytes() || handles_.size(instance.get()) < kInstanceDataSize) {
                *result_ = kFpMemFullErr;
                return false;
            }
            auto* bytes = static_cast<uint8_t*>(lock.bytes());
            // Bytes 2 to 15 are zeroed and byte 0 is set to 1, so a first Start shows the dialog.
            std::memset(bytes + 2, 0, kInstanceDataSize - 2);
            bytes[0] = 1;
        }
        *data_ = reinterpret_cast<intptr_t>(instance.release());
    }
    const fx::Handle parameters = PS_HandleProcs::wrap(record_.parameters);
    fx::HandleLock lock(handles_, parameters);
    if (!lock.bytes()) {
        *result_ = kFpMemFullErr;
        return false;
    }
    // Applied with the handle's size, so the blob parser sees exactly the host-held bytes.
    fx::applyBlob(effect_, lock.bytes(), handles_.size(parameters));
    return true;
}

void FilterCall::restoreLastUsed()
{
    // Last-used values come from the descriptor registry under the filter's guid. Any missing
    // suite or failed step returns quietly and leaves the current values.
    OptionalSuite<FpDescriptorRegistrySuite1> registry(record_.sSPBasic, kFpDescriptorRegistrySuite,
                                                       kFpDescriptorRegistrySuiteVersion);
    OptionalSuite<FpActionDescriptorSuite2> actions(record_.sSPBasic, kFpActionDescriptorSuite,
                                                    kFpActionDescriptorSuiteVersion);
    if (!registry || !actions)
        return;
    // Frees the fetched descriptor on every return path below.
    DescriptorFree stored{actions.operator->()};
    if (registry->get(guid_, &stored.descriptor) != kFpNoErr || !stored.descriptor)
        return;
    int32_t length = 0;
    // A zero or negative length counts as nothing stored.
    if (actions->getDataLength(stored.descriptor, kFpKeyParameters, &length) != kFpNoErr || length <= 0)
        return;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    if (actions->getData(stored.descriptor, kFpKeyParameters, bytes.data(), length) != kFpNoErr)
        return;
    fx::applyBlob(effect_, bytes.data(), bytes.size());
}

void FilterCall::storeLastUsed()
{
    OptionalSuite<FpDescriptorRegistrySuite1> registry(record_.sSPBasic, kFpDescriptorRegistrySuite,
                                                       kFpDescriptorRegistrySuiteVersion);
    OptionalSuite<FpActionDescriptorSuite2> actions(record_.sSPBasic, kFpActionDescriptorSuite,
                                                    kFpActionDescriptorSuiteVersion);
    if (!registry || !actions)
        return;
    DescriptorFree made{actions.operator->()};
    if (actions->make(&made.descriptor) != kFpNoErr || !made.descriptor)
        return;
    fx::OwnedHandle blob(handles_, fx::makeBlob(effect_, handles_));
    if (!blob)
        return;
    {
        fx::HandleLock lock(handles_, blob.get());
        if (!lock.bytes())
            return;
        const auto size = static_cast<int32_t>(handles_.size(blob.get()));
        if (actions->putData(made.descriptor, kFpKeyParameters, size, lock.bytes()) != kFpNoErr)
            return;
    }
    // Reached only after the blob was put into the descriptor; on any earlier failure nothing is
    // registered.
    registry->registerDescriptor(guid_, made.descriptor, 1);
}

bool FilterCall::readScriptParameters()
{
    // Last-used values are applied first, so scripted values read below override them.
    restoreLastUsed();
    FpDescriptorParameters* dp = record_.descriptorParameters;
    // Without a descriptor it returns true, so the dialog may show.
    if (!dp || !dp->readDescriptorProcs || !dp->descriptor)
        return true;
    const FpReadDescriptorProcs* procs = dp->readDescriptorProcs;
    if (procs->openReader && procs->closeReader && procs->getKey && procs->getText) {
        const FpDescriptorKey keys[] = {kFpKeyParameters, 0};
        FpReadDescriptor reader = nullptr;
        if (procs->openReader(dp->descriptor, keys, &reader) == kFpNoErr && reader) {
            FpDescriptorKey key = 0;
            FpDescriptorType type = 0;
            int32_t flags = 0;
            // Every Parameters key is applied in turn, so a later one overrides an earlier one.
            // Each text handle is owned and disposed after use.
            while (procs->getKey(reader, &key, &type, &flags)) {
                FpHandle text = nullptr;
                if (key != kFpKeyParameters || procs->getText(reader, &text) != kFpNoErr || !text)
                    continue;
                fx::OwnedHandle owned(handles_, PS_HandleProcs::wrap(text));
                fx::applyVersionedBlob(effect_, owned.get(), handles_);
            }
            procs->closeReader(reader);
        }
    }
    // The descriptor is disposed and cleared even when no reader could be opened.
    handles_.dispose(PS_HandleProcs::wrap(dp->descriptor));
    dp->descriptor = nullptr;
    // With a descriptor, the dialog shows only when the script asks for display.
    return dp->playInfo == kFpDialogDisplay;
}

void FilterCall::writeScriptParameters()
{
    FpDescriptorParameters* dp = record_.descriptorParameters;
    if (!dp || !dp->writeDescriptorProcs)
        return;
    const FpWriteDescriptorProcs* procs = dp->writeDescriptorProcs;
    if (!procs->openWriter || !procs->closeWriter || !procs->putText)
        return;
    FpWriteDescriptor writer = nullptr;
    if (procs->openWriter(&writer) != kFpNoErr || !writer)
        return;
    {
        fx::OwnedHandle blob(handles_, fx::makeBlob(effect_, handles_));
        if (blob)
            procs->putText(writer, kFpKeyParameters, PS_HandleProcs::unwrap(blob.get()));
    }
    // The old descriptor is dropped before closeWriter supplies the new one.
    if (dp->descriptor) {
        handles_.dispose(PS_HandleProcs::wrap(dp->descriptor));
        dp->descriptor = nullptr;
    }
    FpHandle descriptor = nullptr;
    if (procs->closeWriter(writer, &descriptor) == kFpNoErr)
        dp->descriptor = descriptor;
    // Set even when closeWriter fails.
    dp->recordInfo = kFpDialogOptional;
}

bool FilterCall::runDialog()
{
    int accepted = 0;
    try {
        // HostResult and int16_t codes become the result code and count as not accepted. Other
        // exceptions reach dispatch's handler.
        accepted = gDialog(*this);
    } catch (const HostResult& e) {
        *result_ = e.code;
        return false;
    } catch (int16_t code) {
        *result_ = code;
        return false;
    }
    // Any return other than 1 is treated as cancel.
    if (accepted != 1)
        return false;
    for (int i = 0; i < effect_.parameterCount(); ++i) {
        fx::Parameter* p = effect_.parameterAt(i);
        // Only the first List parameter keyed "view" is reset to its first item before the values
        // are stored.
        if (p->kind == fx::ParamKind::List && p->key && std::strcmp(p->key, "view") == 0) {
            p->list.current = 0;
            break;
        }
    }
    return true;
}

void FilterCall::replaceParameters()
{
    // The new blob is made before the old one is disposed, so a failure throws bad_alloc, which
    // becomes kFpMemFullErr, and leaves record.parameters unchanged.
    fx::Handle blob = fx::makeBlob(effect_, handles_);
    if (!blob)
        throw std::bad_alloc();
    if (record_.parameters)
        handles_.dispose(PS_HandleProcs::wrap(record_.parameters));
    record_.parameters = PS_HandleProcs::unwrap(blob);
}

void FilterCall::start()
{
    // The host asks for no more data after Start, whatever happens.
    struct ClearRequests {
        FilterRecord& r;
        // Runs on every exit from start, including exceptions.
        ~ClearRequests() { r.inRect = r.outRect = r.maskRect = FpRect16{}; }
    } clear{record_};

    if (!loadParameters())
        return;
    const bool show = readScriptParameters();
    uint8_t flag = 0;
    if (withInstanceData(&flag, false, 0)) {
        bool accepted = true;
        // The dialog runs only when it is pending and the script allows it. The flag is then
        // cleared whatever the outcome, so a later Start without a Parameters call does not show
        // it. Without InstanceData no dialog runs.
        if (flag == 1 && show)
            accepted = runDialog();
        withInstanceData(&flag, true, 0);
        if (!accepted) {
            // An error code set by the runner is kept; otherwise the outcome is a user cancel.
            if (*result_ == kFpNoErr)
                *result_ = kFpUserCanceledErr;
            return;
        }
    }

    // Only a depth of 16 gives two bytes per channel. Any other depth, for example 8 or 32 (32/8 =
    // 4), uses one.
    const int32_t bytesPerChannel = record_.depth / 8 == 2 ? 2 : 1;
    PS_RenderDriver run(record_, effect_, false);
    if (bytesPerChannel == 2 && !run.image().suiteTransport())
        throw std::runtime_error("16-bit documents need the host's Buffer and ChannelPorts suites: this host offers "
                                 "only advance state, which carries 8-bit pixels");
    const bool completed = run.renderDocument(bytesPerChannel);
    // The blob is rewritten even after a cancelled render, and before the driver ends.
    replaceParameters();
    run.driver().end();
    if (!completed)
        *result_ = kFpUserCanceledErr;
}

void filterEntry(const char* registrationName, const char* guid, bool showsAbout, int16_t selector,
                 FilterRecord* record, intptr_t* data, int16_t* result, SelectorDispatch dispatch)
{
    // Without a result pointer nothing can be reported, so nothing runs.
    if (!result)
        return;
    *result = kFpNoErr;
    // Selectors outside About through Finish are ignored with no error.
    if (selector < kFpSelectorAbout || selector > kFpSelectorFinish)
        return;
    if (!record) {
        *result = kFpHostCallFailedErr;
        return;
    }
    try {
        PS_Host& host = PS_Host::instance();
        fx::Effect* effect = fx::createEffect(registrationName);
        if (!effect) {
            const std::string message = std::string("The filter \"") + (registrationName ? registrationName : "") +
                                        "\" is not available in this module";
            setErrorString(*record, message.c_str());
            *result = kFpErrorStringErr;
            return;
        }
        effect->setFlagBits(fx::EffectFlag::HostCreated);
        // GiveBack is declared after adopt, so the host disposes the effect at scope end only once
        // it has been adopted, including when dispatch throws.
        host.adopt(effect);
        struct GiveBack {
            PS_Host& host;
            fx::Effect* effect;
            ~GiveBack() { host.dispose(effect); }
        } giveBack{host, effect};
        FilterCall call(*effect, *record, data, result, guid, showsAbout);
        // A module's own dispatch replaces FilterCall::dispatch entirely for every selector.
        if (dispatch)
            dispatch(call, selector);
        else
            call.dispatch(selector);
    } catch (...) {
        reportCurrentException(record, result);
    }
}

} // namespace orvo::host
