/*
 * Runs one document conversion behind a COM interface. StartConvert checks the request, in the
 * service case opens the file as the caller, and has StartConverter build a converter, bind its
 * callbacks and start it. The callbacks move the atomic status forward, and OnComplete copies the
 * page lists before it publishes completion, after which the page getters answer. Failures are
 * stored with code and text, and the status calls report them again. Cancel and the callbacks
 * compete for the status through compare-and-exchange loops, so a cancelled state stays.
 * Destruction cancels, waits, cuts the callback link and then hands the converters over.
 */
#include "convserver/control/CZephConvCtrl.h"

#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <exception>
#include <optional>
#include <stdexcept>

#include "convserver/common/ConvLimits.h"
#include "convserver/common/DocumentPath.h"
#include "convserver/common/ImageType.h"
#include "convserver/server/EventLog.h"
#include "convserver/threads/ErrorText.h"
#include "convserver/threads/CallerImpersonation.h"
#include "convserver/threads/ConverterReaper.h"
#include "platform/com/ErrorInfo.h"
#include "platform/ui/ComError.h"

namespace tamo::convserver {

namespace {

// Release waits this many times this long for a cancelled converter,
// dispatching the apartment's messages between the waits.
constexpr int kReleaseWaits = 99;
// 99 waits of 100 ms give a running converter about 9.9 seconds before release goes on without it.
constexpr DWORD kReleaseWaitMs = 100;

// The automation error "file not found" of office applications.
constexpr HRESULT kFileNotFoundAutomation = static_cast<HRESULT>(0x800A1499);

std::wstring Lowered(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// A BSTR carries its own length, so embedded null characters are kept; a null BSTR counts as empty
// text.
std::wstring BstrText(BSTR text)
{
    return text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
}

// Empties the queue without blocking. COM delivers calls into a single-threaded apartment as
// window messages, so they would stall if the waiting thread did not dispatch.
void DispatchWaitingMessages()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace

HRESULT CZephConvCtrl::CreateInstance(IConverterFactory& factory, ITypeInfo* typeInfo, REFIID iid,
                                      void** object, CallerScope scope)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The count starts at 1 for this function. A successful QueryInterface makes it 2 and the
    // Release below leaves the client's 1; a failed one leaves 1, and the Release deletes the
    // object.
    auto* control = new (std::nothrow) CZephConvCtrl(factory, typeInfo, scope);
    if (!control)
        return E_OUTOFMEMORY;
    const HRESULT hr = control->QueryInterface(iid, object);
    control->Release();  // the object goes again when `iid` is not answered
    return hr;
}

CZephConvCtrl::CZephConvCtrl(IConverterFactory& factory, ITypeInfo* typeInfo, CallerScope scope)
    : m_link(std::make_shared<CallbackLink>()), m_factory(factory), m_scope(scope)
{
    // Needs no lock: no converter holds the link yet.
    m_link->control = this;
    SetTypeInfo(typeInfo);
}

// Holds the link's lock for the whole call, so the destructor cannot get past cutting the link
// while a callback runs. The call must not release the last reference to the object, because the
// destructor takes this same non-recursive mutex.
template <typename Call>
void CZephConvCtrl::ThroughLink(const std::shared_ptr<CallbackLink>& link, Call call)
{
    std::lock_guard lock(link->mutex);
    if (link->control)
        call(*link->control);
}

CZephConvCtrl::~CZephConvCtrl()
{
    // Goes to the converters directly, since the public Cancel refuses in states such as
    // converting. The link's lock is not held during the wait: a converter blocked in a callback
    // could then not end.
    for (auto& converter : m_converters) {
        if (!converter)
            continue;
        if (converter->IsAlive()) {
            converter->Cancel();
            for (int wait = 0; wait < kReleaseWaits; ++wait) {
                if (converter->Wait(kReleaseWaitMs) != WAIT_TIMEOUT)
                    break;
                DispatchWaitingMessages();
            }
        }
    }
    {
        // Waits for a callback in progress; later ones find no object.
        std::lock_guard lock(m_link->mutex);
        m_link->control = nullptr;
    }
    for (auto& converter : m_converters) {
        // A converter whose thread still runs is freed once it has ended.
        ConverterReaper::Instance().Adopt(std::move(converter));
    }
    if (m_document != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_document);
}

HRESULT CZephConvCtrl::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // The class inherits IUnknown through several bases. COM compares objects by their IUnknown
    // pointer, so that request must give the same base each time.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IZephConvCtrl) {
        *object = static_cast<IZephConvCtrl*>(this);
    } else if (iid == IID_ISupportErrorInfo) {
        *object = static_cast<ISupportErrorInfo*>(this);
    } else if (iid == IID_IObjectSafety) {
        *object = static_cast<IObjectSafety*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CZephConvCtrl::AddRef()
{
    return ++m_references;
}

ULONG CZephConvCtrl::Release()
{
    // The new count is kept in a local, because m_references is gone once the object is deleted.
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CZephConvCtrl::get_Status(ConvStatus* status)
{
    if (!status)
        return E_POINTER;
    // The error state is not written to `status`: the call itself fails with the stored code, so a
    // polling client has to look at the HRESULT.
    const ConvStatus current = CurrentStatus();
    if (current == STATUS_ERROR)
        return ReportStoredError();
    *status = current;
    return S_OK;
}

HRESULT CZephConvCtrl::get_Progress(LONG* currentPage)
{
    if (!currentPage)
        return E_POINTER;
    if (CurrentStatus() == STATUS_ERROR)
        return ReportStoredError();
    *currentPage = m_currentPage.load();
    return S_OK;
}

HRESULT CZephConvCtrl::get_TotalPage(LONG* totalPages)
{
    if (!totalPages)
        return E_POINTER;
    if (CurrentStatus() == STATUS_ERROR)
        return ReportStoredError();
    *totalPages = m_totalPages.load();
    return S_OK;
}

HRESULT CZephConvCtrl::QueryConvStatus(ConvStatus* status)
{
    return get_Status(status);
}

HRESULT CZephConvCtrl::QueryConvProgress(LONG* currentPage, LONG* totalPages, LONG* status)
{
    if (!currentPage || !totalPages || !status)
        return E_POINTER;
    // Status is read first and the page numbers after it, each from its own atomic, so the numbers
    // may be newer than the status.
    const ConvStatus current = CurrentStatus();
    if (current == STATUS_ERROR)
        return ReportStoredError();
    *currentPage = m_currentPage.load();
    *totalPages = m_totalPages.load();
    *status = current;
    return S_OK;
}

HRESULT CZephConvCtrl::CheckPageQuery(LONG pageIndex) const
{
    // The acquire load publishes the page lists written before completion.
    if (CurrentStatus() != STATUS_COMPLETED)
        return E_ABORT;
    // Indexes start at 0: with 3 pages, 0 to 2 pass and 3 is refused. Checking one list is enough
    // because CopyPageInfo gives all three the same length.
    if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= m_pagePaths.size())
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CZephConvCtrl::GetPagePath(LONG pageIndex, BSTR* path)
{
    if (!path)
        return E_POINTER;
    const HRESULT hr = CheckPageQuery(pageIndex);
    if (FAILED(hr))
        return hr;
    // The client owns the returned BSTR and must free it. A page without information gives an
    // empty but non-null BSTR, so null means only that memory ran out.
    const std::wstring& text = m_pagePaths[static_cast<size_t>(pageIndex)];
    *path = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *path ? S_OK : E_OUTOFMEMORY;
}

HRESULT CZephConvCtrl::GetPageTitle(LONG pageIndex, BSTR* title)
{
    if (!title)
        return E_POINTER;
    const HRESULT hr = CheckPageQuery(pageIndex);
    if (FAILED(hr))
        return hr;
    const std::wstring& text = m_pageTitles[static_cast<size_t>(pageIndex)];
    *title = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *title ? S_OK : E_OUTOFMEMORY;
}

HRESULT CZephConvCtrl::GetPageDim(LONG pageIndex, LONG* width, LONG* height)
{
    const HRESULT hr = CheckPageQuery(pageIndex);
    if (FAILED(hr))
        return hr;
    const PageSize& size = m_pageSizes[static_cast<size_t>(pageIndex)];
    // Either pointer may be null, which is how GetPageWidth and GetPageHeight ask for one side.
    if (width)
        *width = size.width;
    if (height)
        *height = size.height;
    return S_OK;
}

HRESULT CZephConvCtrl::GetPageWidth(LONG pageIndex, LONG* width)
{
    return GetPageDim(pageIndex, width, nullptr);
}

HRESULT CZephConvCtrl::GetPageHeight(LONG pageIndex, LONG* height)
{
    return GetPageDim(pageIndex, nullptr, height);
}

HRESULT CZephConvCtrl::Cancel()
{
    // A conversion still waiting (for the printer token or the print lock,
    // which another process may hold) can be cancelled as well as a printing one.
    LONG expected = CurrentStatus();
    // A failed exchange reloads `expected`, so the state is tested again. If the converter moves
    // from printing to converting in between, the next round returns E_ABORT.
    do {
        if (expected != STATUS_WAITING && expected != STATUS_PRINTING)
            return E_ABORT;
    } while (!m_status.compare_exchange_weak(expected, STATUS_CANCELED));
    // The status is already cancelled here, so whatever the converters report while stopping
    // leaves it alone.
    for (auto& converter : m_converters) {
        if (converter)
            converter->Cancel();
    }
    return S_OK;
}

bool CZephConvCtrl::SetStatusUnlessCancelled(ConvStatus status)
{
    LONG expected = CurrentStatus();
    // A plain test followed by a store could overwrite a Cancel that lands between them; the
    // exchange succeeds only from the value just tested.
    do {
        if (expected == STATUS_CANCELED)
            return false;
    } while (!m_status.compare_exchange_weak(expected, status));
    return true;
}

HRESULT CZephConvCtrl::StartConvert(BSTR fileName, BSTR convType, LONG width, LONG height, LONG maxImgSize)
{
    if (!fileName || !convType)
        return E_POINTER;
    // Nothing sets the status back to ready, so an object gets one start, and a start that ends in
    // FailStart uses it up. Null arguments and out-of-range sizes return before that, leaving the
    // object ready for another call.
    if (CurrentStatus() != STATUS_READY)
        return E_ABORT;
    if (!PageRequestInRange(width, height, maxImgSize)) {
        com::SetErrorInfo(L"The requested page size or image size is too large", IID_IZephConvCtrl,
                          kConvCtrlProgId);
        return E_INVALIDARG;
    }
    if (m_scope == CallerScope::AnyLocalUser) {
        // Refused before anything is opened for the caller.
        const std::optional<ConvKind> kind =
            ConvKindFromExtension(::PathFindExtensionW(BstrText(fileName).c_str()));
        // An unknown extension passes this test and is refused later, in StartConverter.
        if (kind && !ConvertedByService(*kind))
            return FailStart(static_cast<HRESULT>(kNotConvertedByServiceCode), kNotConvertedByServiceText);
        std::wstring text;
        const HRESULT opened = OpenForCaller(BstrText(fileName), text);
        if (FAILED(opened))
            return FailStart(opened, text);
    }
    // C++ exceptions must not cross the COM boundary, so each one ends here as an HRESULT with
    // stored text.
    try {
        StartConverter(BstrText(fileName), BstrText(convType), width, height, maxImgSize);
        return S_OK;
    } catch (const ui::ComError& error) {
        const HRESULT code = error.Code();
        if (code == kFileNotFoundAutomation)
            return FailStart(code, L"The specific file or path is not found.");
        // An application ended at the time limit: the converter's own text.
        if (code == static_cast<HRESULT>(kEventTimeout))
            return FailStart(code, error.Text());
        return FailStart(code, ComErrorText(code));
    } catch (const std::exception& error) {
        return FailStart(E_FAIL, AnsiText(error.what()));
    } catch (...) {
        return FailStart(E_FAIL, L"Access violation or system internal error");
    }
}

// Fills `text` on failure only, and sets m_document and m_caller only after every check has
// passed.
HRESULT CZephConvCtrl::OpenForCaller(const std::wstring& fileName, std::wstring& text)
{
    if (!IsPlainLocalPath(fileName)) {
        text = L"Only documents on this computer's own drives can be converted.";
        return E_ACCESSDENIED;
    }
    HRESULT identified = E_FAIL;
    std::shared_ptr<const CallerIdentity> caller = CallerIdentity::OfComCaller(identified);
    if (!caller) {
        text = L"The caller could not be identified.";
        return E_ACCESSDENIED;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    // This starting value marks a refused drive: if the open below is not tried, it leads to the
    // same answer as a network path.
    DWORD error = ERROR_BAD_NETPATH;
    {
        // The block keeps the impersonation to the drive test and the open; the rest runs under
        // the server's own account.
        CallerImpersonation asCaller(caller.get());
        if (!asCaller.Acting()) {
            text = L"The server could not act as the caller.";
            return E_ACCESSDENIED;
        }
        // As the caller: its drive mappings, its rights. A mapped network
        // drive is refused like a network path.
        const std::wstring root = fileName.substr(0, 3);
        // For "C:\Docs\a.doc" the root is the first three characters, the drive with its
        // backslash. This relies on the path check above.
        const UINT driveType = ::GetDriveTypeW(root.c_str());
        if (driveType != DRIVE_REMOTE && driveType != DRIVE_NO_ROOT_DIR && driveType != DRIVE_UNKNOWN) {
            // No delete sharing: the file cannot be swapped while it is held.
            file = ::CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            // Read inside the block, before the destructor of `asCaller` can change the thread's
            // last error.
            error = ::GetLastError();
        }
    }
    if (error == ERROR_BAD_NETPATH) {
        text = L"Only documents on this computer's own drives can be converted.";
        return E_ACCESSDENIED;
    }
    if (file == INVALID_HANDLE_VALUE) {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            text = L"The specific file or path is not found.";
        else if (error == ERROR_BAD_IMPERSONATION_LEVEL)
            text = L"The caller must let the server impersonate it (impersonation level impersonate).";
        else
            text = L"The caller may not read this file.";
        return HRESULT_FROM_WIN32(error);
    }
    // Refuses handles that are not disk files, such as pipes and devices. The handle is not in
    // m_document yet, so it has to be closed here.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        text = L"Only documents on this computer's own drives can be converted.";
        return E_ACCESSDENIED;
    }
    // From here on the destructor closes the handle.
    m_document = file;
    m_caller = std::move(caller);
    return S_OK;
}

void CZephConvCtrl::StartConverter(const std::wstring& fileName, const std::wstring& convType, LONG width,
                                   LONG height, LONG maxImgSize)
{
    std::wstring extension = Lowered(::PathFindExtensionW(fileName.c_str()));
    // "Report.DOCX" has become ".docx" and now becomes "docx". A name without an extension gives
    // empty text, on which front() must not be called.
    if (!extension.empty() && extension.front() == L'.')
        extension.erase(0, 1);
    const int imageType = ConvImageType(convType);
    const std::optional<ConvKind> kind = ConvKindFromExtension(extension);
    if (!kind)
        throw std::runtime_error("Unknown document type");

    // For SameUser the caller is null and the document handle is INVALID_HANDLE_VALUE, since
    // OpenForCaller did not run.
    ConvRequest request{fileName, imageType, maxImgSize, width, height, m_caller, m_document};
    m_converters[0] = m_factory.Create(*kind, request);
    if (!m_converters[0])
        throw std::runtime_error("Unknown document type");
    // The callbacks hold the shared link and not `this`, so its mutex stays valid even when the
    // converter outlives the object.
    const std::shared_ptr<CallbackLink> link = m_link;
    m_converters[0]->BindCallbacks({
        [link] { ThroughLink(link, [](CZephConvCtrl& control) { control.OnPrinting(); }); },
        [link] { ThroughLink(link, [](CZephConvCtrl& control) { control.OnConverting(); }); },
        [link](LONG current, LONG total) {
            ThroughLink(link, [=](CZephConvCtrl& control) { control.OnProgress(current, total); });
        },
        [link] { ThroughLink(link, [](CZephConvCtrl& control) { control.OnComplete(); }); },
        [link](HRESULT code, const wchar_t* text) {
            // Only the pointer is captured. That is enough because the call runs before the
            // callback returns, and OnError makes its own copy.
            ThroughLink(link, [=](CZephConvCtrl& control) { control.OnError(code, text); });
        },
    });
    // Set before Start: the new thread may report printing at once, and a later store would
    // overwrite that.
    SetStatus(STATUS_WAITING);
    m_converters[0]->Start();
}

HRESULT CZephConvCtrl::FailStart(HRESULT code, const std::wstring& text)
{
    {
        // Code and text are stored before the status changes, so whoever sees the error state
        // finds them filled in.
        std::lock_guard lock(m_errorMutex);
        m_errorCode = code;
        m_errorText = text;
    }
    SetStatus(STATUS_ERROR);
    ReportServerEvent(text, kEventPlain, EventType::Error);
    com::SetErrorInfo(text, IID_IZephConvCtrl, kConvCtrlProgId);
    return code;
}

HRESULT CZephConvCtrl::ReportStoredError()
{
    HRESULT code;
    std::wstring text;
    {
        std::lock_guard lock(m_errorMutex);
        code = m_errorCode;
        text = m_errorText;
    }
    com::SetErrorInfo(text, IID_IZephConvCtrl, kConvCtrlProgId);
    // An error state whose stored code is S_OK must still fail the call, so a general code takes
    // its place.
    return code == S_OK ? DISP_E_EXCEPTION : code;
}

void CZephConvCtrl::OnPrinting()
{
    SetStatusUnlessCancelled(STATUS_PRINTING);
}

void CZephConvCtrl::OnConverting()
{
    SetStatusUnlessCancelled(STATUS_CONVERTING);
}

// The total is what the converter reports while running; CopyPageInfo later replaces it with the
// final page count.
void CZephConvCtrl::OnProgress(LONG current, LONG total)
{
    m_currentPage.store(current);
    m_totalPages.store(total);
}

void CZephConvCtrl::OnComplete()
{
    const ConvStatus status = CurrentStatus();
    const CConvThread* converter = m_converters[0].get();
    // Completion counts after converting, or straight from printing once the converter is no
    // longer busy. In other states, such as cancelled, the report is ignored.
    const bool ready =
        status == STATUS_CONVERTING || (status == STATUS_PRINTING && converter && !converter->IsBusy());
    if (!ready)
        return;
    // The lists must be complete before the status says so, because CheckPageQuery guards them by
    // status alone, without a lock. If a Cancel lands during the copy, the status stays cancelled
    // and the lists stay unreadable.
    CopyPageInfo(converter);
    SetStatusUnlessCancelled(STATUS_COMPLETED);
}

void CZephConvCtrl::OnError(HRESULT code, const wchar_t* text)
{
    const std::wstring message = text ? text : L"";
    {
        std::lock_guard lock(m_errorMutex);
        m_errorCode = code;
        m_errorText = message;
    }
    // A conversion the client cancelled ends as cancelled, whatever it hit on the way out.
    SetStatusUnlessCancelled(STATUS_ERROR);
    // The longest prefix is 20 characters, with an 11-character number such as -2147483648, so it
    // fits. Codes appear as signed decimals: E_FAIL is logged as -2147467259.
    wchar_t prefix[32];
    std::swprintf(prefix, 32, L"Error(%d): ", static_cast<int>(code));
    ReportServerEvent(prefix + message, kEventPlain, EventType::Error);
}

void CZephConvCtrl::CopyPageInfo(const CConvThread* converter)
{
    if (!converter)
        return;
    // A negative count would turn into a huge size in the casts below.
    const LONG count = std::max<LONG>(converter->GetPageCount(), 0);
    m_totalPages.store(count);
    m_pagePaths.assign(static_cast<size_t>(count), std::wstring());
    m_pageTitles.assign(static_cast<size_t>(count), std::wstring());
    m_pageSizes.assign(static_cast<size_t>(count), PageSize{});

    wchar_t entry[64];
    std::swprintf(entry, 64, L"CopyPageInfo: total %d pages", static_cast<int>(count));
    ReportServerEvent(entry, kEventPlain, EventType::Information);
    for (LONG i = 0; i < count; ++i) {
        std::wstring path;
        std::wstring title;
        PageSize size;
        // A page that gives no information keeps its empty texts and default size, so later pages
        // stay at their own index.
        if (!converter->GetPageInfo(i, path, title, size))
            continue;
        const size_t index = static_cast<size_t>(i);
        m_pagePaths[index] = path.substr(0, kMaxPagePathChars);
        m_pageTitles[index] = title.substr(0, kMaxPageTitleChars);
        m_pageSizes[index] = size;
    }
    ReportServerEvent(L"complete", kEventPlain, EventType::Information);
}

HRESULT CZephConvCtrl::InterfaceSupportsErrorInfo(REFIID iid)
{
    // S_OK tells clients that failures of this interface come with an error object, as set by
    // FailStart and ReportStoredError.
    return iid == IID_IZephConvCtrl ? S_OK : S_FALSE;
}

HRESULT CZephConvCtrl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled)
{
    if (!supported || !enabled)
        return E_POINTER;
    *supported = 0;
    *enabled = 0;
    // QueryInterface is used only to learn whether the interface exists; the Release below gives
    // back the reference it added.
    void* probe = nullptr;
    if (FAILED(QueryInterface(iid, &probe)))
        return E_NOINTERFACE;
    Release();
    return S_OK;
}

HRESULT CZephConvCtrl::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD)
{
    void* probe = nullptr;
    // An unknown interface is reported as such before the mask is looked at.
    if (FAILED(QueryInterface(iid, &probe)))
        return E_NOINTERFACE;
    Release();
    // No option is supported: asking for any of them fails.
    return mask == 0 ? S_OK : E_FAIL;
}

}  // namespace tamo::convserver
