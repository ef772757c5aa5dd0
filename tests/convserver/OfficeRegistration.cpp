/*
 * Writes the two registry entries through which COM gets from a ProgID to a program: the ProgID's
 * class id, then that class's LocalServer32 command.
 */
#include "OfficeRegistration.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include "platform/com/RegistryKey.h"

namespace tamo::convserver::test {

void RegisterOfficeStandIn(const std::wstring& progId, const CLSID& clsid, std::wstring serverPath)
{
    for (wchar_t& c : serverPath)
        if (c == L'/')
            c = L'\\';
    wchar_t clsidText[64] = {};
    StringFromGUID2(clsid, clsidText, 64);
    tamo::com::RegistryKey key;
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + progId + L"\\CLSID"), ERROR_SUCCESS);
    key.SetString(nullptr, clsidText);
    tamo::com::RegistryKey server;
    ASSERT_EQ(server.Create(HKEY_LOCAL_MACHINE,
                            L"Software\\Classes\\CLSID\\" + std::wstring(clsidText) + L"\\LocalServer32"),
              ERROR_SUCCESS);
    // Quoted, so that a space in the path does not end the program's name.
    server.SetString(nullptr, L"\"" + serverPath + L"\"");
}

}  // namespace tamo::convserver::test
