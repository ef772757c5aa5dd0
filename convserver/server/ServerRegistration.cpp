/*
 * Writes and removes the registry entries and the Windows service that let COM find and start the
 * server. Registration first deletes an installed service, then writes the AppID with its
 * permissions, then the class and type library, and for the service kind finally creates and
 * configures the service; the first failure ends the sequence. Removal instead tries each step and
 * returns the first failure. The AppID's LocalService value records which kind was registered, and
 * a starting server reads it back to choose how to serve.
 */
#include "convserver/server/ServerRegistration.h"

#include <iterator>
#include <vector>

#include "convserver/control/CZephConvCtrl.h"
#include "convserver/server/CallerSecurity.h"
#include "convserver/server/ServerIdentity.h"
#include "platform/com/RegistryKey.h"
#include "platform/com/ServiceInstaller.h"
#include "platform/com/TypeLibrary.h"

namespace tamo::convserver {

namespace {

using com::RegistryKey;

constexpr wchar_t kClassesRoot[] = L"Software\\Classes\\";
constexpr wchar_t kEventLogRoot[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
constexpr wchar_t kLocalServiceValue[] = L"LocalService";
// COM depends on the RPCSS service, so the service manager must have it running before this one
// starts.
constexpr wchar_t kServiceDependencies[] = L"RPCSS";
constexpr wchar_t kAccessPermissionValue[] = L"AccessPermission";
constexpr wchar_t kLaunchPermissionValue[] = L"LaunchPermission";
// The service's account: no administrator rights, no network identity. It
// keeps only the privileges it needs: impersonating its callers and
// traversing folders.
constexpr wchar_t kServiceAccount[] = L"NT AUTHORITY\\LocalService";
// A list of null-separated names that ends with an empty one. The explicit last \0 ends the second
// name, and the literal's own terminator ends the list.
constexpr wchar_t kServicePrivileges[] = L"SeImpersonatePrivilege\0SeChangeNotifyPrivilege\0";
// A service being replaced gets this long to stop.
constexpr DWORD kServiceStopTimeoutMs = 10000;
// Error, warning and information entries; categories of the message table.
constexpr DWORD kEventTypesSupported = 7;
constexpr DWORD kEventCategoryCount = 3;
constexpr size_t kMaxServiceDescriptionChars = 1023;

std::wstring Classes(const std::wstring& path)
{
    return kClassesRoot + path;
}

std::wstring AppIdKey()
{
    return Classes(std::wstring(L"AppID\\") + kAppIdText);
}

std::wstring AppIdExeKey()
{
    return Classes(std::wstring(L"AppID\\") + kAppIdExeName);
}

std::wstring ClassKey()
{
    return Classes(std::wstring(L"CLSID\\") + kClassIdText);
}

// A function, not the system's macro, which evaluates its argument twice.
HRESULT FromStatus(LSTATUS status)
{
    // ERROR_ACCESS_DENIED, 5, becomes 0x80070005, which FAILED recognises; a raw positive status
    // would pass for success.
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

// Creates `path` (below HKLM) and sets its default value when one is given.
HRESULT WriteKey(const std::wstring& path, const wchar_t* defaultValue, RegistryKey* keep = nullptr)
{
    RegistryKey key;
    LSTATUS status = key.Create(HKEY_LOCAL_MACHINE, path);
    if (status == ERROR_SUCCESS && defaultValue)
        status = key.SetString(nullptr, defaultValue);
    if (status == ERROR_SUCCESS && keep)
        *keep = std::move(key);
    return FromStatus(status);
}

// Writes two keys: one under the AppID's GUID with name and permissions, and one under the
// executable's name that only points to that GUID.
HRESULT RegisterAppId(const ServerIdentity& identity, RegistrationKind kind)
{
    RegistryKey appId;
    HRESULT hr = WriteKey(AppIdKey(), kAppIdName, &appId);
    if (FAILED(hr))
        return hr;
    RegistryKey exe;
    hr = WriteKey(AppIdExeKey(), nullptr, &exe);
    if (SUCCEEDED(hr))
        hr = FromStatus(exe.SetString(L"AppID", kAppIdText));
    if (FAILED(hr))
        return hr;
    // Only interactive users and administrators may start and call the
    // server, whether it runs as the service, under an account of its own,
    // or as a local server, as its caller: never the machine's defaults.
    const std::vector<BYTE> access = CallerDescriptor(kComCallRights);
    const std::vector<BYTE> launch = CallerDescriptor(kComLaunchRights);
    // Both descriptors are built before either is written, so a failure to build one leaves the
    // stored permissions untouched.
    if (access.empty() || launch.empty())
        return E_FAIL;
    hr =
        FromStatus(appId.SetBinary(kAccessPermissionValue, access.data(), static_cast<DWORD>(access.size())));
    if (SUCCEEDED(hr))
        hr = FromStatus(
            appId.SetBinary(kLaunchPermissionValue, launch.data(), static_cast<DWORD>(launch.size())));
    if (FAILED(hr))
        return hr;
    // COM prefers LocalService to the class's LocalServer32 command. The value must therefore go
    // when registering as a local server, or activation would still look for the service.
    if (kind == RegistrationKind::Service)
        return FromStatus(appId.SetString(kLocalServiceValue, identity.serviceName));
    return FromStatus(appId.DeleteValue(kLocalServiceValue));
}

// The versioned and the version-independent ProgID both lead to the same class id, and CurVer
// names the versioned one. Each step runs only if the one before it succeeded.
HRESULT RegisterClass(const ServerIdentity& identity)
{
    const std::wstring versioned = kConvCtrlProgId;
    const std::wstring independent = kConvCtrlIndependentProgId;
    HRESULT hr = WriteKey(Classes(versioned), kClassDescription);
    if (SUCCEEDED(hr))
        hr = WriteKey(Classes(versioned + L"\\CLSID"), kClassIdText);
    if (SUCCEEDED(hr))
        hr = WriteKey(Classes(independent), kClassDescription);
    if (SUCCEEDED(hr))
        hr = WriteKey(Classes(independent + L"\\CLSID"), kClassIdText);
    if (SUCCEEDED(hr))
        hr = WriteKey(Classes(independent + L"\\CurVer"), versioned.c_str());
    if (FAILED(hr))
        return hr;

    // The class key is written whole, without what an older registration left.
    hr = FromStatus(RegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, ClassKey()));
    RegistryKey classKey;
    if (SUCCEEDED(hr))
        hr = WriteKey(ClassKey(), kClassDescription, &classKey);
    // This value ties the class to the AppID. Without it, activation would find neither the
    // permissions nor the LocalService setting written there.
    if (SUCCEEDED(hr))
        hr = FromStatus(classKey.SetString(L"AppID", kAppIdText));
    if (SUCCEEDED(hr))
        hr = WriteKey(ClassKey() + L"\\ProgID", versioned.c_str());
    if (SUCCEEDED(hr))
        hr = WriteKey(ClassKey() + L"\\VersionIndependentProgID", independent.c_str());
    if (SUCCEEDED(hr))
        hr = WriteKey(ClassKey() + L"\\Programmable", nullptr);
    // Quoted, so that a path with spaces cannot be read as another program.
    if (SUCCEEDED(hr))
        hr = WriteKey(ClassKey() + L"\\LocalServer32", com::QuotedPath(identity.modulePath).c_str());
    if (SUCCEEDED(hr))
        hr = WriteKey(ClassKey() + L"\\TypeLib", kTypeLibIdText);
    // The path goes in unquoted here because it names a file to load the library from, not a
    // command line.
    if (SUCCEEDED(hr))
        hr = com::RegisterTypeLibrary(identity.modulePath);
    return hr;
}

HRESULT UnregisterClass()
{
    GUID libraryId{};
    ::CLSIDFromString(kTypeLibIdText, &libraryId);
    // The type library is unregistered by id, version and locale. A failure here does not stop the
    // key removals below, but it remains the result even if they succeed.
    HRESULT hr = com::UnregisterTypeLibrary(libraryId, kTypeLibMajor, kTypeLibMinor, kTypeLibLocale);
    for (const std::wstring& path :
         {Classes(kConvCtrlProgId), Classes(kConvCtrlIndependentProgId), ClassKey()}) {
        const HRESULT removed = FromStatus(RegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, path));
        if (SUCCEEDED(hr))
            hr = removed;
    }
    return hr;
}

void ConfigureService(const ServerIdentity& identity)
{
    com::SetServiceDisplayName(identity.serviceName, identity.serviceDisplayName);
    // A longer text is cut: 1500 characters become the first 1023, while a shorter or empty one
    // passes unchanged.
    com::SetServiceDescription(identity.serviceName,
                               identity.serviceDescription.substr(0, kMaxServiceDescriptionChars));
    // The length is passed explicitly because a plain conversion would stop at the first \0 and
    // lose the second privilege. Subtracting 1 drops only the literal's own terminator, which the
    // string supplies again.
    com::SetServiceRequiredPrivileges(identity.serviceName,
                                      std::wstring(kServicePrivileges, std::size(kServicePrivileges) - 1));
}

void RegisterEventLogSource(const ServerIdentity& identity)
{
    RegistryKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, kEventLogRoot + identity.serviceName) != ERROR_SUCCESS)
        return;
    // Event viewers load the message texts from this file when they show an entry, so the module
    // must stay at this path for entries to be readable.
    key.SetString(L"CategoryMessageFile", identity.modulePath);
    key.SetString(L"EventMessageFile", identity.modulePath);
    key.SetString(L"ParameterMessageFile", identity.modulePath);
    key.SetDword(L"TypesSupported", kEventTypesSupported);
    key.SetDword(L"CategoryCount", kEventCategoryCount);
}

}  // namespace

HRESULT RegisterServer(const ServerIdentity& identity, RegistrationKind kind)
{
    // The old service goes first for either kind, so changing from service to local server leaves
    // no service behind. If it cannot be removed, nothing in the registry is changed.
    HRESULT hr = FromStatus(
        static_cast<LSTATUS>(com::DeleteServiceIfInstalled(identity.serviceName, kServiceStopTimeoutMs)));
    if (SUCCEEDED(hr))
        hr = RegisterAppId(identity, kind);
    if (SUCCEEDED(hr))
        hr = RegisterClass(identity);
    if (FAILED(hr) || kind != RegistrationKind::Service)
        return hr;

    com::ServiceDefinition service{identity.serviceName, identity.serviceName,
                                   com::QuotedPath(identity.modulePath), kServiceDependencies,
                                   kServiceAccount};
    hr = FromStatus(static_cast<LSTATUS>(com::CreateOwnProcessService(service)));
    // Display name, description, privileges and the event source are set only once the service
    // exists. Their failures do not change the result, which reports the creation alone.
    if (SUCCEEDED(hr)) {
        ConfigureService(identity);
        RegisterEventLogSource(identity);
    }
    return hr;
}

HRESULT UnregisterServer(const ServerIdentity& identity)
{
    HRESULT hr = UnregisterClass();
    RegistryKey appId;
    if (appId.Open(HKEY_LOCAL_MACHINE, AppIdKey(), KEY_READ | KEY_WRITE) == ERROR_SUCCESS)
        appId.DeleteValue(kLocalServiceValue);
    // Windows keeps a deleted key until its last handle closes, so this one is closed before the
    // tree is deleted.
    appId.Close();
    for (const std::wstring& path : {AppIdKey(), AppIdExeKey()}) {
        const HRESULT removed = FromStatus(RegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, path));
        if (SUCCEEDED(hr))
            hr = removed;
    }
    const HRESULT service = FromStatus(
        static_cast<LSTATUS>(com::DeleteServiceIfInstalled(identity.serviceName, kServiceStopTimeoutMs)));
    // The service is removed even after an earlier failure, but its own error is returned only if
    // everything before it succeeded.
    return SUCCEEDED(hr) ? service : hr;
}

LSTATUS ReadAppIdServiceName(std::wstring& serviceName)
{
    serviceName.clear();
    RegistryKey appId;
    const LSTATUS status = appId.Open(HKEY_CLASSES_ROOT, std::wstring(L"AppID\\") + kAppIdText);
    if (status != ERROR_SUCCESS)
        return status;
    // A missing LocalService value is not an error: the name stays empty, which the caller takes
    // as a local server. Only a failure to open the AppID key is returned.
    appId.GetString(kLocalServiceValue, serviceName);
    return ERROR_SUCCESS;
}

}  // namespace tamo::convserver
