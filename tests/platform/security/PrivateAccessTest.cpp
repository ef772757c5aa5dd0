// A folder made with private access carries a protected list that names the
// user, the system and administrators, and nobody else.
#include "platform/security/PrivateAccess.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tamo::security {
namespace {

std::wstring DescriptorSddl(PSECURITY_DESCRIPTOR descriptor)
{
    LPWSTR text = nullptr;
    std::wstring result;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                               DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result = text;
        ::LocalFree(text);
    }
    return result;
}

std::wstring FolderSddl(const std::wstring& folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    std::wstring result = DescriptorSddl(descriptor);
    ::LocalFree(descriptor);
    return result;
}

// The list handed to the system; Wine stores only part of it, so the folder
// itself is checked for what matters most: nobody else is let in.
TEST(PrivateAccessTest, FoldersGetAProtectedListOfThreeOwners)
{
    struct Case {
        AccessFrom from;
        bool deniesNetwork;
    };
    for (const Case c : {Case{AccessFrom::Anywhere, false}, Case{AccessFrom::LocalMachineOnly, true}}) {
        PrivateAccess access(c.from);
        ASSERT_TRUE(access.Valid());
        wchar_t temp[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, temp);
        const std::wstring folder =
            std::wstring(temp) + L"tamo private " + std::to_wstring(::GetCurrentProcessId());
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), access.Attributes()));
        const std::wstring stored = FolderSddl(folder);
        ::RemoveDirectoryW(folder.c_str());
        EXPECT_FALSE(stored.empty());
        EXPECT_EQ(stored.find(L";;;WD)"), std::wstring::npos) << "everyone let in";
        EXPECT_EQ(stored.find(L";;;BU)"), std::wstring::npos) << "users let in";

        const std::wstring sddl = DescriptorSddl(access.Attributes()->lpSecurityDescriptor);
        const std::string shown(sddl.begin(), sddl.end());
        EXPECT_EQ(sddl.rfind(L"D:P", 0), 0u) << shown;
        EXPECT_NE(sddl.find(L";;;SY)"), std::wstring::npos) << shown;
        EXPECT_NE(sddl.find(L";;;BA)"), std::wstring::npos) << shown;
        EXPECT_EQ(std::count(sddl.begin(), sddl.end(), L'('), c.deniesNetwork ? 4 : 3) << shown;
        EXPECT_EQ(sddl.find(L"(D;") != std::wstring::npos, c.deniesNetwork) << shown;
    }
}

}  // namespace
}  // namespace tamo::security
