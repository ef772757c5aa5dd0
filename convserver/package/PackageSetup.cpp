#include "convserver/package/PackageSetup.h"

#include "convserver/package/PackageError.h"
#include "convserver/package/PackageFolder.h"
#include "convserver/package/PackageUnpacker.h"

namespace tamo::convserver {

namespace {

// A terminated installer has ended within this time.
constexpr DWORD kTerminateWaitMs = 10000;

struct ResourceBytes {
    const uint8_t* data = nullptr;
    size_t sizeBytes = 0;
};

ResourceBytes FindPackage(HMODULE module, int resourceId)
{
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(resourceId), L"ZIPFILE");
    HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data)
        throw PackageError(PackageFailure::ZipNotWritten,
                           "package " + std::to_string(resourceId) + " missing");
    return {static_cast<const uint8_t*>(data), ::SizeofResource(module, resource)};
}

class ProcessHandle {
public:
    explicit ProcessHandle(HANDLE process) : m_process(process) {}
    ~ProcessHandle() { ::CloseHandle(m_process); }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    HANDLE Get() const { return m_process; }

private:
    HANDLE m_process;
};

}  // namespace

UnpackedPackage::UnpackedPackage(HMODULE module, const PackageInfo& info)
{
    const ResourceBytes package = FindPackage(module, info.resourceId);
    m_folder = CreatePrivateTempFolder(info.tempPrefix);
    try {
        UnpackZip(package.data, package.sizeBytes, *info.manifest, m_folder);
    } catch (...) {
        DeleteFolderTree(m_folder);
        throw;
    }
}

UnpackedPackage::~UnpackedPackage()
{
    DeleteFolderTree(m_folder);
}

std::wstring UnpackedPackage::PathOf(const wchar_t* name) const
{
    std::wstring path = m_folder + L"\\" + name;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

void RunPackageInstaller(HMODULE module, const PackageInfo& info, const wchar_t* installerName,
                         const std::wstring& arguments, const InstallerLimits& limits)
{
    const UnpackedPackage package(module, info);
    const std::wstring installer = package.PathOf(installerName);
    const DWORD attributes = ::GetFileAttributesW(installer.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw PackageError(PackageFailure::InstallerMissing);

    // The application name pins the program; the quotes keep a folder with
    // spaces in one first word for the installer's own argument parsing.
    std::wstring commandLine = L"\"" + installer + L"\"" + arguments + L" /silent";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(installer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          package.Folder().c_str(), &startup, &process))
        throw PackageError(PackageFailure::InstallerNotStarted,
                           "system error " + std::to_string(::GetLastError()));
    ::CloseHandle(process.hThread);
    const ProcessHandle installerProcess(process.hProcess);

    bool timedOut = false;
    if (::WaitForSingleObject(installerProcess.Get(), limits.timeoutMs) != WAIT_OBJECT_0) {
        timedOut = true;
        ::TerminateProcess(installerProcess.Get(), kInstallerTimedOutExit);
        // Its files must be closed before the folder can go.
        ::WaitForSingleObject(installerProcess.Get(), kTerminateWaitMs);
    }
    ::Sleep(limits.settleMs);

    DWORD exitCode = 0;
    if (timedOut)
        throw PackageError(PackageFailure::InstallerFailed, "time limit reached");
    if (!::GetExitCodeProcess(installerProcess.Get(), &exitCode))
        throw PackageError(PackageFailure::InstallerFailed, "no exit code");
    if (exitCode != 0)
        throw PackageError(PackageFailure::InstallerFailed, "exit code " + std::to_string(exitCode));
}

}  // namespace tamo::convserver
