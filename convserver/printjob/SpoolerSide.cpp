/*
 * Tells whether a process, or the owner of a file, belongs to the side that may report print jobs.
 * The two factories fill the object differently: PrintSpoolerService sets a service name, Programs
 * a list of paths, and both add the SIDs accepted as owners. IsSender chooses its test by whether
 * m_serviceName is filled, while OwnsFile looks only at m_owners. A failed lookup yields an empty
 * value or 0, which is made to match nothing.
 */
#include "convserver/printjob/SpoolerSide.h"

#include <aclapi.h>

namespace tamo::convserver {

namespace {

constexpr wchar_t kSpoolerServiceName[] = L"Spooler";
constexpr DWORD kMaxPathChars = 32768;

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type)
{
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD sizeBytes = SECURITY_MAX_SID_SIZE;
    if (!::CreateWellKnownSid(type, nullptr, sid.data(), &sizeBytes))
        return {};
    sid.resize(sizeBytes);
    return sid;
}

std::vector<BYTE> ProcessUserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // The call writes a TOKEN_USER followed by the SID it points to, so there is room for both at
    // their largest.
    std::vector<BYTE> buffer(SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER));
    DWORD sizeBytes = 0;
    std::vector<BYTE> sid;
    if (::GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()),
                              &sizeBytes)) {
        const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        const BYTE* bytes = static_cast<const BYTE*>(user);
        // The SID lies inside buffer, so its bytes are copied out before buffer goes away.
        sid.assign(bytes, bytes + ::GetLengthSid(user));
    }
    ::CloseHandle(token);
    return sid;
}

DWORD ServiceProcessId(const std::wstring& name)
{
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return 0;
    DWORD processId = 0;
    if (SC_HANDLE service = ::OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        // A service that is stopped, starting or stopping counts as having no process, and 0 is
        // returned.
        if (::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                   sizeof(status), &needed) &&
            status.dwCurrentState == SERVICE_RUNNING)
            processId = status.dwProcessId;
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
    return processId;
}

std::wstring ProcessImagePath(DWORD processId)
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return {};
    std::wstring path(kMaxPathChars, L'\0');
    DWORD chars = kMaxPathChars;
    // chars goes in as the buffer size and comes back as the length without the terminator. The
    // resize below cuts the string to that, or to nothing after a failure.
    if (!::QueryFullProcessImageNameW(process, 0, path.data(), &chars))
        chars = 0;
    ::CloseHandle(process);
    path.resize(chars);
    return path;
}

}  // namespace

SpoolerSide SpoolerSide::PrintSpoolerService()
{
    SpoolerSide side;
    side.m_serviceName = kSpoolerServiceName;
    side.m_owners = {WellKnownSid(WinLocalSystemSid), WellKnownSid(WinBuiltinAdministratorsSid)};
    return side;
}

SpoolerSide SpoolerSide::Programs(std::vector<std::wstring> paths)
{
    SpoolerSide side;
    for (std::wstring& path : paths) {
        // Process image paths come with backslashes and are compared character by character, so
        // "C:/app/x.exe" must become "C:\app\x.exe" to match.
        for (wchar_t& c : path)
            c = c == L'/' ? L'\\' : c;
    }
    side.m_programs = std::move(paths);
    side.m_owners = {ProcessUserSid(), WellKnownSid(WinBuiltinAdministratorsSid)};
    return side;
}

bool SpoolerSide::IsSender(DWORD processId) const
{
    // Refused first, because ServiceProcessId returns 0 when the service is not running and the
    // two would compare equal.
    if (processId == 0)
        return false;
    // The service's process is alive while it sends, so its id names no other.
    if (!m_serviceName.empty())
        return ServiceProcessId(m_serviceName) == processId;
    const std::wstring image = ProcessImagePath(processId);
    if (image.empty())
        return false;
    for (const std::wstring& program : m_programs) {
        if (::CompareStringOrdinal(image.c_str(), -1, program.c_str(), -1, TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

bool SpoolerSide::OwnsFile(HANDLE file) const
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    bool owned = false;
    // owner points into descriptor, which may therefore be freed only after this loop. An empty
    // entry stands for a SID that could not be made and is skipped, as EqualSid needs a valid one.
    for (const std::vector<BYTE>& sid : m_owners) {
        if (owner && !sid.empty() && ::EqualSid(owner, const_cast<BYTE*>(sid.data())))
            owned = true;
    }
    ::LocalFree(descriptor);
    return owned;
}

}  // namespace tamo::convserver
