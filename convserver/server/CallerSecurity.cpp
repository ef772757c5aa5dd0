#include "convserver/server/CallerSecurity.h"

#include <objbase.h>
#include <sddl.h>

#include <cwchar>
#include <string>

namespace tamo::convserver {

std::vector<BYTE> CallerDescriptor(DWORD rights)
{
    wchar_t mask[16];
    std::swprintf(mask, 16, L"0x%lx", static_cast<unsigned long>(rights));
    const std::wstring sddl =
        std::wstring(L"O:BAG:BAD:(A;;") + mask + L";;;IU)(A;;" + mask + L";;;BA)(A;;" + mask + L";;;SY)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG size = 0;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                &size))
        return {};
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    std::vector<BYTE> result(bytes, bytes + size);
    ::LocalFree(descriptor);
    return result;
}

HRESULT InitializeServiceSecurity()
{
    std::vector<BYTE> relative = CallerDescriptor(kComCallRights);
    if (relative.empty())
        return HRESULT_FROM_WIN32(::GetLastError());
    // COM wants the absolute form: the parts in buffers of their own.
    SECURITY_DESCRIPTOR absolute;
    DWORD absoluteSize = sizeof(absolute);
    DWORD daclSize = 0, saclSize = 0, ownerSize = 0, groupSize = 0;
    ::MakeAbsoluteSD(relative.data(), &absolute, &absoluteSize, nullptr, &daclSize, nullptr, &saclSize,
                     nullptr, &ownerSize, nullptr, &groupSize);
    std::vector<BYTE> dacl(daclSize + 1), sacl(saclSize + 1), owner(ownerSize + 1), group(groupSize + 1);
    absoluteSize = sizeof(absolute);
    if (!::MakeAbsoluteSD(relative.data(), &absolute, &absoluteSize, reinterpret_cast<PACL>(dacl.data()),
                          &daclSize, reinterpret_cast<PACL>(sacl.data()), &saclSize, owner.data(), &ownerSize,
                          group.data(), &groupSize))
        return HRESULT_FROM_WIN32(::GetLastError());
    // Dynamic cloaking: a converter acting as its caller starts and calls
    // the document's application as that caller, not as the service.
    return ::CoInitializeSecurity(&absolute, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT,
                                  RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_DYNAMIC_CLOAKING, nullptr);
}

}  // namespace tamo::convserver
