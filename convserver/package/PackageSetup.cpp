/*
 * Unpacks a package from a module's resources into a private folder, keeps it locked while in use
 * and runs its installer. The UnpackedPackage constructor finds the resource, makes and holds the
 * folder, unpacks into it, then reopens each manifest file and checks it through the handle that
 * stays open. RunPackageInstaller keeps that object alive for the whole run. The handles block
 * deletion, so Release must come before DeleteFolderTree, both in the destructor and when the
 * constructor fails.
 */
#include "convserver/package/PackageSetup.h"

#include "convserver/package/PackageError.h"
#include "convserver/package/PackageFolder.h"
#include "convserver/package/PackageUnpacker.h"
#include "convserver/package/Sha256Hasher.h"

#include <string_view>

namespace tamo::convserver {

namespace {

// A terminated installer has ended within this time.
constexpr DWORD kTerminateWaitMs = 10000;
constexpr DWORD kHashBlockBytes = 64 * 1024;

// Widening char by char is right for ASCII only. By the time HoldFiles runs, UnpackZip has matched
// each manifest name to a printable ASCII entry.
std::wstring WideName(std::string_view name)
{
    return std::wstring(name.begin(), name.end());
}

// Whether the file behind the handle has this size and SHA-256.
bool Matches(HANDLE file, const PackageFile& expected)
{
    Sha256Hasher hasher;
    if (!hasher.Valid())
        return false;
    std::vector<uint8_t> block(kHashBlockBytes);
    uint64_t totalBytes = 0;
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file, block.data(), kHashBlockBytes, &read, nullptr))
            return false;
        // A successful read of zero bytes marks the end of the file.
        if (read == 0)
            break;
        totalBytes += read;
        // Tested per block, so an overlong file is not read to its end: with 100 bytes expected, a
        // first read of 150 already fails here.
        if (totalBytes > expected.sizeBytes || !hasher.Add(block.data(), read))
            return false;
    }
    return totalBytes == expected.sizeBytes && hasher.FinishHex() == expected.sha256Hex;
}

// Points into the loaded module; nothing is copied or freed, so the module must stay loaded until
// unpacking is done.
struct ResourceBytes {
    const uint8_t* data = nullptr;
    size_t sizeBytes = 0;
};

ResourceBytes FindPackage(HMODULE module, int resourceId)
{
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(resourceId), L"ZIPFILE");
    // A null from any step is carried down to the single check below.
    HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data)
        throw PackageError(PackageFailure::ZipNotWritten,
                           "package " + std::to_string(resourceId) + " missing");
    return {static_cast<const uint8_t*>(data), ::SizeofResource(module, resource)};
}

// Closes the process handle on every way out of RunPackageInstaller, throws included. It closes
// without a test, so it must be given a valid handle.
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
    // Looked up before the folder is made, so a missing resource throws with nothing to clean up.
    const ResourceBytes package = FindPackage(module, info.resourceId);
    m_folder = CreatePrivateTempFolder(info.tempPrefix, PackageFolderAccess());
    try {
        // Held without delete sharing, the folder can be neither renamed nor
        // replaced while it is used.
        m_folderHandle = ::CreateFileW(m_folder.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (m_folderHandle == INVALID_HANDLE_VALUE)
            throw PackageError(PackageFailure::FolderNotCreated, "folder not held");
        UnpackZip(package.data, package.sizeBytes, *info.manifest, m_folder);
        HoldFiles(*info.manifest);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the same cleanup
        // is done here.
        Release();
        DeleteFolderTree(m_folder);
        throw;
    }
}

UnpackedPackage::~UnpackedPackage()
{
    Release();
    DeleteFolderTree(m_folder);
}

void UnpackedPackage::HoldFiles(const PackageManifest& manifest)
{
    // With the room reserved, push_back cannot fail on growth and lose a handle that was just
    // opened.
    m_files.reserve(manifest.count);
    for (size_t i = 0; i < manifest.count; ++i) {
        const PackageFile& expected = manifest.files[i];
        // Others may read (and run) it, never write, delete or rename it.
        HANDLE file = ::CreateFileW(PathOf(WideName(expected.name).c_str()).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            throw PackageError(PackageFailure::ManifestMismatch, std::string(expected.name) + " not held");
        // Stored before the check, so that Release closes it when the check throws.
        m_files.push_back(file);
        // UnpackZip closed the file after writing it, so its content is only settled now that this
        // handle bars writers.
        if (!Matches(file, expected))
            throw PackageError(PackageFailure::ManifestMismatch, std::string(expected.name) + " changed");
    }
}

void UnpackedPackage::Release()
{
    for (HANDLE file : m_files)
        ::CloseHandle(file);
    // The list and the folder handle are both reset, so a second call finds nothing to close.
    m_files.clear();
    if (m_folderHandle != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_folderHandle);
    m_folderHandle = INVALID_HANDLE_VALUE;
}

std::wstring UnpackedPackage::PathOf(const wchar_t* name) const
{
    // The name "bin/setup.exe" gives "<folder>\bin\setup.exe".
    std::wstring path = m_folder + L"\\" + name;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

void RunPackageInstaller(HMODULE module, const PackageInfo& info, const wchar_t* installerName,
                         const std::wstring& arguments, const InstallerLimits& limits)
{
    // Lives until the function ends, so the folder is removed on return and on each throw below.
    const UnpackedPackage package(module, info);
    const std::wstring installer = package.PathOf(installerName);
    const DWORD attributes = ::GetFileAttributesW(installer.c_str());
    // A folder with the installer's name does not count as an installer.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw PackageError(PackageFailure::InstallerMissing);

    // The application name pins the program; the quotes keep a folder with
    // spaces in one first word for the installer's own argument parsing.
    std::wstring commandLine = L"\"" + installer + L"\"" + arguments + L" /silent";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own modifiable
    // buffer. With L" /install" as arguments the line reads "<folder>\<installerName>" /install
    // /silent.
    if (!::CreateProcessW(installer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          package.Folder().c_str(), &startup, &process))
        throw PackageError(PackageFailure::InstallerNotStarted,
                           "system error " + std::to_string(::GetLastError()));
    ::CloseHandle(process.hThread);
    // Declared after the package, so it is destroyed first and the process handle is closed before
    // the folder is removed.
    const ProcessHandle installerProcess(process.hProcess);

    bool timedOut = false;
    // Any other result, a failed wait included, is treated as running too long.
    if (::WaitForSingleObject(installerProcess.Get(), limits.timeoutMs) != WAIT_OBJECT_0) {
        timedOut = true;
        ::TerminateProcess(installerProcess.Get(), kInstallerTimedOutExit);
        // Its files must be closed before the folder can go.
        ::WaitForSingleObject(installerProcess.Get(), kTerminateWaitMs);
    }
    ::Sleep(limits.settleMs);

    DWORD exitCode = 0;
    // Comes before the exit code is read, so the caller sees the time limit and not the code that
    // TerminateProcess was given.
    if (timedOut)
        throw PackageError(PackageFailure::InstallerFailed, "time limit reached");
    if (!::GetExitCodeProcess(installerProcess.Get(), &exitCode))
        throw PackageError(PackageFailure::InstallerFailed, "no exit code");
    if (exitCode != 0)
        throw PackageError(PackageFailure::InstallerFailed, "exit code " + std::to_string(exitCode));
}

}  // namespace tamo::convserver
