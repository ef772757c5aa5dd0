#pragma once
// The conversion control object: one object converts one document. A client
// calls StartConvert once, polls the status until it is completed, cancelled
// or failed, and then reads the pages. The converter runs on its own thread
// and drives the status through five callbacks.
//
// Threads: the interface methods run on the server's apartment thread; the
// callbacks (and CopyPageInfo) on the converter's thread. Status and progress
// are atomics; the page lists are written only before the status becomes
// completed (a release store) and read only after it has been seen (an
// acquire load); the error code and text share a lock.
#include <windows.h>
#include <objsafe.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "convserver/control/IConverterFactory.h"
#include "convserver/idl/ZephConvServer.h"
#include "platform/com/DualInterface.h"
#include "platform/com/ServerLocks.h"

namespace tamo::convserver {

// The registered ProgIDs of the class.
inline constexpr wchar_t kConvCtrlProgId[] = L"ZephConvServer.ZephConvCtrl.1";
inline constexpr wchar_t kConvCtrlIndependentProgId[] = L"ZephConvServer.ZephConvCtrl";

// Whose documents the object opens. A local server runs as its one user;
// a service is called by any interactive user and runs as another account,
// so there a document must be a plain local file that the caller, while
// impersonated, can open for reading. The file is then held open (not
// deletable or renamable) until the object goes, so the converter reads the
// file the caller was allowed to read.
enum class CallerScope {
    SameUser = 1,
    AnyLocalUser,
};

class CZephConvCtrl final : public com::DualInterface<IZephConvCtrl>,
                            public ISupportErrorInfo,
                            public IObjectSafety {
public:
    // Makes an object and answers `iid` from it. `typeInfo` (may be null)
    // serves IDispatch; `factory` outlives every object.
    static HRESULT CreateInstance(IConverterFactory& factory, ITypeInfo* typeInfo, REFIID iid, void** object,
                                  CallerScope scope = CallerScope::SameUser);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IZephConvCtrl
    HRESULT STDMETHODCALLTYPE get_Status(ConvStatus* status) override;
    HRESULT STDMETHODCALLTYPE get_Progress(LONG* currentPage) override;
    HRESULT STDMETHODCALLTYPE get_TotalPage(LONG* totalPages) override;
    HRESULT STDMETHODCALLTYPE QueryConvStatus(ConvStatus* status) override;
    HRESULT STDMETHODCALLTYPE QueryConvProgress(LONG* currentPage, LONG* totalPages, LONG* status) override;
    HRESULT STDMETHODCALLTYPE GetPagePath(LONG pageIndex, BSTR* path) override;
    HRESULT STDMETHODCALLTYPE GetPageTitle(LONG pageIndex, BSTR* title) override;
    HRESULT STDMETHODCALLTYPE StartConvert(BSTR fileName, BSTR convType, LONG width, LONG height,
                                           LONG maxImgSize) override;
    HRESULT STDMETHODCALLTYPE Cancel() override;
    HRESULT STDMETHODCALLTYPE GetPageDim(LONG pageIndex, LONG* width, LONG* height) override;
    HRESULT STDMETHODCALLTYPE GetPageWidth(LONG pageIndex, LONG* width) override;
    HRESULT STDMETHODCALLTYPE GetPageHeight(LONG pageIndex, LONG* height) override;

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

    // IObjectSafety. The object opens, prints and renders any local path a
    // caller names, so it is safe for no untrusted caller: it supports no
    // safety option and refuses to enable one.
    HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID iid, DWORD* supported,
                                                        DWORD* enabled) override;
    HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

private:
    CZephConvCtrl(IConverterFactory& factory, ITypeInfo* typeInfo, CallerScope scope);
    // Cancels and waits for a running converter, then hands it to the reaper.
    ~CZephConvCtrl();

    // Converter callbacks, on the converter's thread.
    void OnPrinting();
    void OnConverting();
    void OnProgress(LONG current, LONG total);
    void OnComplete();
    void OnError(HRESULT code, const wchar_t* text);
    void CopyPageInfo(const CConvThread* converter);

    // AnyLocalUser only: checks the path, takes the caller's identity and,
    // as the caller, opens the file and keeps it open. S_OK, or the
    // failure's code with its text.
    HRESULT OpenForCaller(const std::wstring& fileName, std::wstring& text);
    void StartConverter(const std::wstring& fileName, const std::wstring& convType, LONG width, LONG height,
                        LONG maxImgSize);
    // Stores the failure, enters the error state, logs it, sets the error
    // object and returns the code.
    HRESULT FailStart(HRESULT code, const std::wstring& text);
    // In the error state: sets the error object and returns the stored code.
    HRESULT ReportStoredError();
    HRESULT CheckPageQuery(LONG pageIndex) const;
    ConvStatus CurrentStatus() const { return static_cast<ConvStatus>(m_status.load()); }
    void SetStatus(ConvStatus status) { m_status.store(status); }
    // Moves to `status` unless the client has cancelled: a converter's report
    // that crosses a Cancel must not undo it.
    bool SetStatusUnlessCancelled(ConvStatus status);

    // The converter's callbacks reach the object through this link, which the
    // object cuts under its lock before it goes: a converter that outlives its
    // object then reports into nothing.
    struct CallbackLink {
        std::mutex mutex;
        CZephConvCtrl* control = nullptr;
    };
    template <typename Call>
    static void ThroughLink(const std::shared_ptr<CallbackLink>& link, Call call);

    com::ServerLock m_serverLock;
    std::shared_ptr<CallbackLink> m_link;
    std::atomic<ULONG> m_references{1};
    IConverterFactory& m_factory;
    const CallerScope m_scope;
    HANDLE m_document = INVALID_HANDLE_VALUE;
    // AnyLocalUser: the client, taken in StartConvert; the converter opens
    // the document as it.
    std::shared_ptr<const CallerIdentity> m_caller;

    std::atomic<LONG> m_status{STATUS_READY};
    std::atomic<LONG> m_currentPage{0};
    std::atomic<LONG> m_totalPages{0};
    mutable std::mutex m_errorMutex;
    HRESULT m_errorCode = S_OK;
    std::wstring m_errorText;

    // StartConvert fills the first slot; Cancel and release treat both alike.
    std::array<std::unique_ptr<CConvThread>, 2> m_converters;

    std::vector<std::wstring> m_pagePaths;
    std::vector<std::wstring> m_pageTitles;
    std::vector<PageSize> m_pageSizes;
};

}  // namespace tamo::convserver
