// The entry of TamoPresenter.exe: one copy at a time, its components
// checked, then the main dialog until the user ends the program.
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <objbase.h>

#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "app/startup/ComponentCheck.h"
#include "app/startup/GlobalObjects.h"
#include "app/startup/Startup.h"
#include "board/pens/PenPressure.h"
#include "board/stream/ApErrorCodes.h"
#include "platform/security/LibrarySearch.h"
#include "platform/ui/AppModule.h"
#include "replay/dialog/CutWorkingCopies.h"

namespace {

constexpr char kInstanceMutexName[] = "TamoPresenterMutex";
constexpr int kExitAnotherCopyRuns = 1;
constexpr int kExitStartupFailed = 0;

// Closes the single-instance mutex on every way out of WinMain.
class InstanceMutex {
public:
    InstanceMutex()
        : m_handle(CreateMutexA(nullptr, TRUE, kInstanceMutexName)),
          m_alone(m_handle && GetLastError() != ERROR_ALREADY_EXISTS)
    {}
    ~InstanceMutex()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }
    InstanceMutex(const InstanceMutex&) = delete;
    InstanceMutex& operator=(const InstanceMutex&) = delete;
    bool Alone() const { return m_alone; }

private:
    HANDLE m_handle;
    bool m_alone;
};

void ShowAnotherCopyRuns()
{
    const std::wstring caption = tamo::ui::Module().LoadString(IDS_PRODUCT_NAME);
    const std::wstring text = tamo::ui::Module().LoadString(kErrAlreadyRunning);
    MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand)
{
    // Before anything loads a library by name (delay-loaded imports too).
    tamo::security::LibrarySearch::Restrict();
    // The module's resources are needed by the very first message.
    tamo::ui::Module().Init(instance);

    InstanceMutex mutex;
    if (!mutex.Alone()) {
        ShowAnotherCopyRuns();
        return kExitAnotherCopyRuns;
    }

    // Cuts of a replay that ended with the program killed or crashed.
    morvu::CutWorkingCopies::RemoveLeftOver();

    CoInitialize(nullptr);
    if (CheckComponents(instance, g_componentTable, kComponentCount) != 0) {
        CoUninitialize();
        return kExitStartupFailed;
    }
    RegisterFileTypes();
    Settings().Load();
    InstallPageDefaults();
    SetFullPenPressureSource([] { return Settings().m_fullPressure; });
    InstallPictureDecoder();

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    Gdiplus::GdiplusStartupInput gdiplusInput;
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

    const int result = Run(commandLine, showCommand);

    Gdiplus::GdiplusShutdown(gdiplusToken);
    tamo::ui::Module().Term();
    CoUninitialize();
    return result;
}
