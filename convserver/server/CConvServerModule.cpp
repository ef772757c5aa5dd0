#include "convserver/server/CConvServerModule.h"

#include <gdiplus.h>
#include <objbase.h>

#include "convserver/control/CZephConvCtrl.h"
#include "convserver/resource/ServerResources.h"
#include "convserver/server/CallerSecurity.h"
#include "convserver/server/EventLog.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ServerLocks.h"
#include "platform/com/ServiceHost.h"
#include "platform/com/TypeLibrary.h"
#include "platform/ui/ComPtr.h"

namespace tamo::convserver {

namespace {

// Longest service name the server accepts from its resources.
constexpr int kMaxServiceNameChars = 256;
constexpr int kMaxResourceTextChars = 4096;

void RunMessageLoop()
{
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace

CConvServerModule::CConvServerModule(HINSTANCE instance) : m_instance(instance)
{
    m_serviceName = LoadText(IDS_SERVICE_NAME).substr(0, kMaxServiceNameChars);
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_comInitialized = SUCCEEDED(hr);
    m_initFailed = !m_comInitialized;
}

CConvServerModule::~CConvServerModule()
{
    StopGdiplus();
    if (m_comInitialized)
        ::CoUninitialize();
}

std::wstring CConvServerModule::LoadText(UINT id) const
{
    wchar_t buffer[kMaxResourceTextChars];
    const int length = ::LoadStringW(m_instance, id, buffer, kMaxResourceTextChars);
    return length > 0 ? std::wstring(buffer, static_cast<size_t>(length)) : std::wstring();
}

bool CConvServerModule::StartGdiplus()
{
    std::lock_guard lock(m_gdiplusMutex);
    if (m_gdiplusToken)
        return true;
    Gdiplus::GdiplusStartupInput input;
    return Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr) == Gdiplus::Ok;
}

void CConvServerModule::StopGdiplus()
{
    std::lock_guard lock(m_gdiplusMutex);
    if (m_gdiplusToken)
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
    m_gdiplusToken = 0;
}

HRESULT CConvServerModule::Run(ServeMode mode, IConverterFactory& converters)
{
    if (!StartGdiplus()) {
        ReportServerEvent(L"GDI+ Initialize failed.", kEventGeneralFailure, EventType::Error);
        return E_ABORT;
    }
    // Without it every local account could call the service, and the local
    // server would take whatever the machine's defaults allow.
    const HRESULT secured =
        mode == ServeMode::Service ? InitializeServiceSecurity() : InitializeLocalServerSecurity();
    if (FAILED(secured)) {
        ReportServerEvent(L"The server's call permissions could not be set.", kEventGeneralFailure,
                          EventType::Error);
        StopGdiplus();
        return secured;
    }
    // The queue must exist before the shutdown monitor or the service's stop
    // control posts WM_QUIT to it.
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

    ui::ComPtr<ITypeInfo> typeInfo;
    com::LoadTypeInfo(com::ModulePath(m_instance), IID_IZephConvCtrl, typeInfo.ReleaseAndGetAddressOf());
    ITypeInfo* info = typeInfo.Get();
    const CallerScope scope = mode == ServeMode::Service ? CallerScope::AnyLocalUser : CallerScope::SameUser;
    auto* factory = new com::ClassFactory([&converters, info, scope](REFIID iid, void** object) {
        return CZephConvCtrl::CreateInstance(converters, info, iid, object, scope);
    });
    com::ClassObjectRegistration registration;
    HRESULT hr = registration.Register(CLSID_ZephConvCtrl, factory);
    factory->Release();  // COM holds it while registered
    if (FAILED(hr)) {
        StopGdiplus();
        return hr;
    }

    com::ServerLocks& locks = com::ServerLocks::Instance();
    if (mode == ServeMode::LocalServer)
        locks.StartMonitor(::GetCurrentThreadId(), kIdleShutdownMs);
    else
        com::ServiceHost::ReportRunning();

    RunMessageLoop();
    locks.StopMonitor();
    // The monitor quits only with the class objects suspended and no lock;
    // an object made since (through a class object a client kept) is still
    // served until it goes.
    while (mode == ServeMode::LocalServer && locks.Count() > 0) {
        ::CoResumeClassObjects();
        locks.StartMonitor(::GetCurrentThreadId(), kIdleShutdownMs);
        RunMessageLoop();
        locks.StopMonitor();
    }
    registration.Revoke();
    if (mode == ServeMode::LocalServer)
        ::Sleep(kShutdownPauseMs);
    StopGdiplus();
    return S_OK;
}

}  // namespace tamo::convserver
