/*
 * Builds the security descriptor in text form around the SID of the calling user, then has the
 * system convert it. A failure on the way, from opening the token to the conversion, leaves the
 * descriptor null, which is what Valid() reports.
 */
#include "platform/security/PrivateAccess.h"

#include <sddl.h>

#include <string>
#include <vector>

namespace tamo::security {

namespace {

HANDLE CurrentToken()
{
    HANDLE token = nullptr;
    // TRUE opens the thread's token with the rights of the process, so an impersonated client with
    // few rights does not prevent it.
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
        return token;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return token;
    return nullptr;
}

// The user's SID in its string form, or empty.
std::wstring CurrentUserSid()
{
    HANDLE token = CurrentToken();
    if (!token)
        return {};
    std::wstring result;
    // The first call is expected to fail; it only reports the size needed.
    DWORD sizeBytes = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &sizeBytes);
    if (sizeBytes > 0 && sizeBytes < 4096) {
        std::vector<BYTE> buffer(sizeBytes);
        LPWSTR text = nullptr;
        if (::GetTokenInformation(token, TokenUser, buffer.data(), sizeBytes, &sizeBytes) &&
            ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            result = text;
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return result;
}

}  // namespace

PrivateAccess::PrivateAccess(AccessFrom from)
{
    const std::wstring user = CurrentUserSid();
    if (user.empty())
        return;
    // Protected list: full access for the user, the system and administrators,
    // inherited by everything created below a folder.
    const std::wstring denyNetwork = from == AccessFrom::LocalMachineOnly ? L"(D;OICI;FA;;;NU)" : L"";
    // The deny entry precedes the allow entries because Windows evaluates them in order.
    const std::wstring sddl =
        L"D:P" + denyNetwork + L"(A;OICI;FA;;;" + user + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &m_descriptor,
                                                                nullptr)) {
        m_descriptor = nullptr;
        return;
    }
    m_attributes.nLength = sizeof(m_attributes);
    m_attributes.lpSecurityDescriptor = m_descriptor;
    m_attributes.bInheritHandle = FALSE;
}

PrivateAccess::~PrivateAccess()
{
    // The conversion allocated the descriptor with LocalAlloc, hence LocalFree.
    if (m_descriptor)
        ::LocalFree(m_descriptor);
}

}  // namespace tamo::security
