// printersetup.exe: installs the virtual printer, or removes it with
// "/uninstall"; "/silent" keeps every message box away. Exit code 0 on
// success, 1 otherwise.
#include <windows.h>

#include <string>

#include "vprinter/setup/PrinterInstaller.h"
#include "vprinter/setup/SetupResources.h"
#include "vprinter/setup/SystemSpooler.h"

namespace {

// Far longer than an installation takes, and short enough that the server,
// which gives the whole run a minute, hears from this run itself.
constexpr DWORD kOtherRunWaitMs = 20000;

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD chars = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    if (chars == 0 || chars >= MAX_PATH * 4)
        return std::wstring();
    std::wstring folder(path, chars);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Libraries come from the system folder only, never from where the
    // installer happens to have been unpacked or started.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    bool silent = false;
    bool uninstall = false;
    for (int i = 1; i < __argc; ++i) {
        const std::wstring argument = __wargv[i];
        if (argument == L"/silent")
            silent = true;
        else if (argument == L"/uninstall")
            uninstall = true;
    }

    // The files to install lie beside the program (the server unpacks them
    // together), not wherever the current folder is.
    tamo::vprinter::SystemSpooler spooler;
    tamo::vprinter::PrinterInstaller installer(
        ProgramFolder(), silent ? tamo::vprinter::Messages::Silent : tamo::vprinter::Messages::Shown,
        spooler);

    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"CorvelPrinterInstallerMutex");
    if (!mutex)
        return 1;
    // Runs follow each other (two servers may install at once). Any process
    // can hold the name, so the wait has an end; an abandoned lock is ours.
    const DWORD waited = ::WaitForSingleObject(mutex, kOtherRunWaitMs);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        installer.ShowFailure(IDS_OTHER_RUN);
        ::CloseHandle(mutex);
        return 1;
    }

    bool succeeded = true;
    if (uninstall)
        installer.Uninstall();
    else
        succeeded = installer.Install();

    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
    return succeeded ? 0 : 1;
}
