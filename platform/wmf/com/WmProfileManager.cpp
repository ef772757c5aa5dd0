/*
 * Turns profile text into a WmProfile, with parse errors and lack of memory reported as HRESULTs;
 * calls for empty, saved or system profiles have nothing to give.
 */
#include "platform/wmf/com/WmProfileManager.h"

#include <cwchar>

#include "platform/wmf/com/WmProfile.h"
#include "platform/wmf/profile/ProfileError.h"

namespace tamo::wmf {

HRESULT WmProfileManager::LoadProfileByData(const WCHAR* text, IWMProfile** profile)
{
    if (!text || !profile)
        return E_POINTER;
    *profile = nullptr;
    // Counting stops one past the limit, so an overlong text is told from one of just the limit
    // without being read to its end.
    const size_t chars = wcsnlen(text, kMaxProfileTextChars + 1);
    if (chars > kMaxProfileTextChars)
        return kInvalidProfileText;
    // The cast below relies on both character types being 16 bits wide, as they are on Windows.
    static_assert(sizeof(WCHAR) == sizeof(char16_t));
    const std::u16string utf16(reinterpret_cast<const char16_t*>(text), chars);
    try {
        *profile = new WmProfile(ParseProfile(Utf16ToUtf8(utf16)));
    } catch (const ProfileError&) {
        return kInvalidProfileText;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Only profiles from text: there are no built-in or saved system profiles here.
HRESULT WmProfileManager::CreateEmptyProfile(WMT_VERSION, IWMProfile** profile)
{
    if (profile)
        *profile = nullptr;
    return E_NOTIMPL;
}
HRESULT WmProfileManager::LoadProfileByID(REFGUID, IWMProfile** profile)
{
    if (profile)
        *profile = nullptr;
    return E_NOTIMPL;
}
HRESULT WmProfileManager::SaveProfile(IWMProfile*, WCHAR*, DWORD*)
{
    return E_NOTIMPL;
}
HRESULT WmProfileManager::GetSystemProfileCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}
// No index is valid, as the count is zero.
HRESULT WmProfileManager::LoadSystemProfile(DWORD, IWMProfile** profile)
{
    if (profile)
        *profile = nullptr;
    return E_INVALIDARG;
}

}  // namespace tamo::wmf
