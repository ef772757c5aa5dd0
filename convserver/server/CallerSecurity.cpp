/*
 * Builds security descriptors from SDDL text and hands them to CoInitializeSecurity for the whole
 * process. The two public descriptor functions differ only in whom they list; both turn the rights
 * into a hex mask and let the system parse the string into self-relative bytes. Each initializer
 * feeds one of those descriptors, with its impersonation level and capabilities, through the same
 * conversion to absolute form. An empty byte vector is the failure signal between the steps.
 */
#include "convserver/server/CallerSecurity.h"

#include <objbase.h>
#include <sddl.h>

#include <cwchar>
#include <string>

namespace tamo::convserver {

namespace {

std::vector<BYTE> DescriptorFromSddl(const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG size = 0;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                &size))
        return {};
    // A self-relative descriptor holds offsets rather than pointers, so its bytes can be copied
    // into the vector and the system's block freed.
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    std::vector<BYTE> result(bytes, bytes + size);
    ::LocalFree(descriptor);
    return result;
}

// SDDL accepts a numeric mask in the rights field: the call rights 1 | 2 become "0x3", and the
// launch rights, which add 8, become "0xb".
std::wstring RightsText(DWORD rights)
{
    wchar_t mask[16];
    std::swprintf(mask, 16, L"0x%lx", static_cast<unsigned long>(rights));
    return mask;
}

// The process's own user as an SDDL SID string; empty when unknown.
std::wstring ProcessUserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // The first query has no buffer and fails on purpose, leaving the needed size. The SID then
    // lies inside that buffer, so it is turned into text while the buffer is alive.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    std::wstring text;
    if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        wchar_t* sid = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            text = sid;
            ::LocalFree(sid);
        }
    }
    ::CloseHandle(token);
    return text;
}

// CoInitializeSecurity with `relative` as the access list.
HRESULT InitializeSecurity(std::vector<BYTE> relative, DWORD impersonationLevel, DWORD capabilities)
{
    if (relative.empty())
        return HRESULT_FROM_WIN32(::GetLastError());
    // COM wants the absolute form: the parts in buffers of their own.
    SECURITY_DESCRIPTOR absolute;
    DWORD absoluteSize = sizeof(absolute);
    // This first call only collects the four part sizes; the second fills the buffers.
    DWORD daclSize = 0, saclSize = 0, ownerSize = 0, groupSize = 0;
    ::MakeAbsoluteSD(relative.data(), &absolute, &absoluteSize, nullptr, &daclSize, nullptr, &saclSize,
                     nullptr, &ownerSize, nullptr, &groupSize);
    // A part that is absent, such as the SACL here, has size 0; the extra byte still gives it a
    // real buffer address.
    std::vector<BYTE> dacl(daclSize + 1), sacl(saclSize + 1), owner(ownerSize + 1), group(groupSize + 1);
    absoluteSize = sizeof(absolute);
    if (!::MakeAbsoluteSD(relative.data(), &absolute, &absoluteSize, reinterpret_cast<PACL>(dacl.data()),
                          &daclSize, reinterpret_cast<PACL>(sacl.data()), &saclSize, owner.data(), &ownerSize,
                          group.data(), &groupSize))
        return HRESULT_FROM_WIN32(::GetLastError());
    // COM accepts this call once per process. The -1 leaves the choice of authentication services
    // to COM.
    return ::CoInitializeSecurity(&absolute, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT, impersonationLevel,
                                  nullptr, capabilities, nullptr);
}

}  // namespace

std::vector<BYTE> CallerDescriptor(DWORD rights)
{
    const std::wstring mask = RightsText(rights);
    // The list has allow entries only, so a caller matching none of them is refused.
    return DescriptorFromSddl(L"O:BAG:BAD:(A;;" + mask + L";;;IU)(A;;" + mask + L";;;BA)(A;;" + mask +
                              L";;;SY)");
}

std::vector<BYTE> OwnUserDescriptor(DWORD rights)
{
    const std::wstring user = ProcessUserSid();
    if (user.empty())
        return {};
    const std::wstring mask = RightsText(rights);
    return DescriptorFromSddl(L"O:" + user + L"G:" + user + L"D:(A;;" + mask + L";;;" + user + L")(A;;" +
                              mask + L";;;SY)");
}

HRESULT InitializeLocalServerSecurity()
{
    // At identify level, a server called from here can learn who this process runs as but cannot
    // act as that user.
    return InitializeSecurity(OwnUserDescriptor(kComCallRights), RPC_C_IMP_LEVEL_IDENTIFY, EOAC_NONE);
}

HRESULT InitializeServiceSecurity()
{
    // Dynamic cloaking: a converter acting as its caller starts and calls
    // the document's application as that caller, not as the service.
    return InitializeSecurity(CallerDescriptor(kComCallRights), RPC_C_IMP_LEVEL_IMPERSONATE,
                              EOAC_DYNAMIC_CLOAKING);
}

}  // namespace tamo::convserver
