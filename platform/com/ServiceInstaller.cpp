/*
 * Creates, queries, configures and deletes services through the Windows service control manager.
 * Each operation opens the manager, then the service where one is needed, makes its change and
 * lets the handle wrappers close both. Apart from the installed check, the operations return a
 * Win32 error code, with ERROR_SUCCESS for success. They share no state, so they can be called in
 * whatever order suits, as long as the service exists before it is configured.
 */
#include "platform/com/ServiceInstaller.h"

#include <vector>

namespace tamo::com {

namespace {

// A service handle closed on scope exit.
class ScHandle {
public:
    // Takes ownership of the handle; a null one stands for a failed open and is not closed.
    explicit ScHandle(SC_HANDLE handle) : m_handle(handle) {}
    ~ScHandle()
    {
        if (m_handle)
            ::CloseServiceHandle(m_handle);
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
    SC_HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    SC_HANDLE m_handle;
};

constexpr DWORD kStopPollMs = 100;

}  // namespace

std::wstring QuotedPath(const std::wstring& path)
{
    // Without quotes, a path such as C:\Program Files\a.exe could be split at the space when the
    // service is started.
    return L"\"" + path + L"\"";
}

bool IsServiceInstalled(const std::wstring& name)
{
    // Asks only for the right to connect, which callers without administrator rights normally
    // have. An open that fails for whatever reason gives false.
    ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return false;
    ScHandle service(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_CONFIG));
    return static_cast<bool>(service);
}

DWORD CreateOwnProcessService(const ServiceDefinition& definition)
{
    ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return ::GetLastError();
    std::wstring dependencies = definition.dependencies;
    // One more NUL ends the list: "RPCSS\0" becomes "RPCSS\0\0".
    dependencies.push_back(L'\0');
    // No password is passed, so the account has to be one that needs none, such as LocalService.
    ScHandle service(::CreateServiceW(
        manager.Get(), definition.name.c_str(), definition.displayName.c_str(), SERVICE_ALL_ACCESS,
        SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, definition.commandLine.c_str(),
        nullptr, nullptr, dependencies.c_str(),
        definition.account.empty() ? nullptr : definition.account.c_str(), nullptr));
    // Here and below the error code is read before the wrappers' destructors run, so closing the
    // handles can't change it.
    return service ? ERROR_SUCCESS : ::GetLastError();
}

DWORD DeleteServiceIfInstalled(const std::wstring& name, DWORD stopTimeoutMs)
{
    ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return ::GetLastError();
    ScHandle service(
        ::OpenServiceW(manager.Get(), name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service) {
        const DWORD error = ::GetLastError();
        return error == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_SUCCESS : error;
    }

    SERVICE_STATUS status{};
    // When the stop control is refused, for instance because the service isn't running, deletion
    // follows at once without a wait.
    if (::ControlService(service.Get(), SERVICE_CONTROL_STOP, &status)) {
        // The wait is counted in sleeps, not by a clock: a timeout of 250 gives queries at 0, 100
        // and 200 and at most about 300 ms of sleep. When the time runs out, the deletion is still
        // requested.
        for (DWORD waitedMs = 0; waitedMs < stopTimeoutMs; waitedMs += kStopPollMs) {
            if (!::QueryServiceStatus(service.Get(), &status) || status.dwCurrentState == SERVICE_STOPPED)
                break;
            ::Sleep(kStopPollMs);
        }
    }
    // A service already marked for deletion counts as deleted; the manager drops the entry once it
    // has stopped and its open handles are closed.
    if (!::DeleteService(service.Get()) && ::GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
        return ::GetLastError();
    return ERROR_SUCCESS;
}

DWORD SetServiceDisplayName(const std::wstring& name, const std::wstring& displayName)
{
    ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return ::GetLastError();
    ScHandle service(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (!service)
        return ::GetLastError();
    // A null pointer tells the manager to keep the present value, as the other nulls and
    // SERVICE_NO_CHANGE do in the call below.
    const wchar_t* display = displayName.empty() ? nullptr : displayName.c_str();
    if (!::ChangeServiceConfigW(service.Get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, display)) {
        return ::GetLastError();
    }
    return ERROR_SUCCESS;
}

DWORD SetServiceDescription(const std::wstring& name, const std::wstring& description)
{
    ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return ::GetLastError();
    ScHandle service(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (!service)
        return ::GetLastError();
    // The structure wants a writable string, so the text is copied and given its terminator here.
    std::vector<wchar_t> text(description.begin(), description.end());
    text.push_back(L'\0');
    SERVICE_DESCRIPTIONW info{text.data()};
    if (!::ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &info))
        return ::GetLastError();
    return ERROR_SUCCESS;
}

DWORD SetServiceRequiredPrivileges(const std::wstring& name, const std::wstring& privileges)
{
    ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return ::GetLastError();
    ScHandle service(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (!service)
        return ::GetLastError();
    // The manager's double-NUL list, completed here.
    std::vector<wchar_t> list(privileges.begin(), privileges.end());
    // The first NUL closes a last name that came without one, the second ends the list.
    list.push_back(L'\0');
    list.push_back(L'\0');
    SERVICE_REQUIRED_PRIVILEGES_INFOW info{list.data()};
    if (!::ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO, &info))
        return ::GetLastError();
    return ERROR_SUCCESS;
}

}  // namespace tamo::com
