#pragma once
// The server process's module: its service name, COM on the main thread,
// GDI+ while it serves, and the serving itself, as a local server started by
// COM or as a Windows service.
#include <windows.h>

#include <mutex>
#include <string>

#include "convserver/control/IConverterFactory.h"

namespace tamo::convserver {

enum class ServeMode {
    LocalServer = 1,
    Service,
};

class CConvServerModule {
public:
    // A local server ends this long after its last object went.
    static constexpr DWORD kIdleShutdownMs = 5000;
    // ... and then waits this long for calls already under way.
    static constexpr DWORD kShutdownPauseMs = 1000;

    // Initialises COM for the calling thread (apartment-threaded).
    explicit CConvServerModule(HINSTANCE instance);
    ~CConvServerModule();
    CConvServerModule(const CConvServerModule&) = delete;
    CConvServerModule& operator=(const CConvServerModule&) = delete;

    bool InitFailed() const { return m_initFailed; }
    HINSTANCE Instance() const { return m_instance; }
    const std::wstring& ServiceName() const { return m_serviceName; }
    std::wstring LoadText(UINT id) const;

    // Serves ZephConvCtrl objects on the calling thread until it receives
    // WM_QUIT. E_ABORT when GDI+ cannot start.
    HRESULT Run(ServeMode mode, IConverterFactory& converters);

private:
    bool StartGdiplus();
    void StopGdiplus();

    HINSTANCE m_instance;
    std::wstring m_serviceName;
    bool m_initFailed = false;
    bool m_comInitialized = false;
    std::mutex m_gdiplusMutex;
    ULONG_PTR m_gdiplusToken = 0;
};

}  // namespace tamo::convserver
