/*
 * Creates or opens named mutexes and semaphores and returns only those whose owner is accepted.
 * Both create functions pass their system call to CreateGuarded, which supplies the access list
 * and sends an object that already existed on to CheckExisting; OpenPrintSemaphore goes to that
 * check directly. The caller owns a returned handle and must close it, while a null handle comes
 * with the reason in the error field.
 */
#include "convserver/convert/PrintNamedObjects.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace tamo::convserver {

namespace {

// Full access for SYSTEM and administrators; wait and release for the local
// service account (the service's) and interactive users (their own servers').
constexpr wchar_t kPrintObjectSddl[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100003;;;LS)(A;;0x100003;;;IU)";

// The descriptor converted from text is allocated with LocalAlloc, so it needs LocalFree rather
// than delete.
struct LocalFreeDeleter {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// The attributes hold a bare pointer to the descriptor, so this object must live until the create
// call has returned.
class PrintObjectAttributes {
public:
    PrintObjectAttributes()
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrintObjectSddl, SDDL_REVISION_1,
                                                                   &descriptor, nullptr))
            m_descriptor.reset(descriptor);
        m_attributes.nLength = sizeof(m_attributes);
        m_attributes.lpSecurityDescriptor = m_descriptor.get();
        m_attributes.bInheritHandle = FALSE;
    }
    bool Valid() const { return m_descriptor != nullptr; }
    SECURITY_ATTRIBUTES* Get() { return &m_attributes; }

private:
    std::unique_ptr<void, LocalFreeDeleter> m_descriptor;
    SECURITY_ATTRIBUTES m_attributes{};
};

// A SID of this process's token: its user, or the owner it gives the
// objects it makes (the user, or a group such as the administrators).
std::vector<BYTE> ProcessTokenSid(TOKEN_INFORMATION_CLASS kind)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // The first call has no buffer and serves only to learn the size; the second reads the data.
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<BYTE> information(size);
    const bool read = size > 0 && ::GetTokenInformation(token, kind, information.data(), size, &size);
    ::CloseHandle(token);
    if (!read)
        return {};
    const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(information.data())->Owner;
    const DWORD length = ::GetLengthSid(sid);
    const auto* bytes = static_cast<const BYTE*>(sid);
    // Copied out, because the SID lies inside the information buffer, which is gone after the
    // return.
    return std::vector<BYTE>(bytes, bytes + length);
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(buffer);
    return ::CreateWellKnownSid(type, nullptr, buffer, &size) && ::EqualSid(sid, buffer);
}

// Checks the owner of an object that existed before this call; closes it and
// refuses it when the owner is not trusted or cannot be read (an object
// without an owner is refused too).
NamedObject CheckExisting(HANDLE handle)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD read = ::GetSecurityInfo(handle, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                         nullptr, nullptr, nullptr, &descriptor);
    // Decided before the descriptor is freed, since the owner pointer leads into it.
    const bool trusted = read == ERROR_SUCCESS && owner && IsTrustedPrintObjectOwner(owner);
    if (descriptor)
        ::LocalFree(descriptor);
    if (trusted)
        return {handle, ERROR_SUCCESS};
    ::CloseHandle(handle);
    return {nullptr, ERROR_ACCESS_DENIED};
}

template <typename Create>
NamedObject CreateGuarded(Create create)
{
    PrintObjectAttributes attributes;
    // Stops here, as null security would create the object with the default access list instead.
    if (!attributes.Valid())
        return {nullptr, ::GetLastError()};
    const HANDLE handle = create(attributes.Get());
    // Read at once, before another call can change it. Creating a name that exists succeeds with
    // ERROR_ALREADY_EXISTS, and the given access list is then ignored.
    const DWORD error = ::GetLastError();
    if (!handle)
        return {nullptr, error};
    return error == ERROR_ALREADY_EXISTS ? CheckExisting(handle) : NamedObject{handle, ERROR_SUCCESS};
}

}  // namespace

bool IsTrustedPrintObjectOwner(PSID owner)
{
    if (!owner || !::IsValidSid(owner))
        return false;
    for (WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid, WinLocalServiceSid}) {
        if (IsWellKnown(owner, type))
            return true;
    }
    // The two can differ, for instance when an administrator's token gives new objects to the
    // group. A token that cannot be read yields an empty SID and matches nothing.
    for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        std::vector<BYTE> self = ProcessTokenSid(kind);
        if (!self.empty() && ::EqualSid(owner, self.data()))
            return true;
    }
    return false;
}

NamedObject CreatePrintMutex(const std::wstring& name)
{
    // FALSE creates the mutex unowned, so making it does not take the lock.
    return CreateGuarded(
        [&name](SECURITY_ATTRIBUTES* attributes) { return ::CreateMutexW(attributes, FALSE, name.c_str()); });
}

NamedObject CreatePrintSemaphore(const std::wstring& name, LONG count)
{
    return CreateGuarded([&name, count](SECURITY_ATTRIBUTES* attributes) {
        // The starting count is also the maximum: with 3, three waits succeed and a fourth blocks
        // until a release. The system refuses a count of zero or less.
        return ::CreateSemaphoreW(attributes, count, count, name.c_str());
    });
}

NamedObject OpenPrintSemaphore(const std::wstring& name)
{
    const HANDLE handle = ::OpenSemaphoreW(kPrintObjectAccess, FALSE, name.c_str());
    if (!handle)
        return {nullptr, ::GetLastError()};
    return CheckExisting(handle);
}

}  // namespace tamo::convserver
