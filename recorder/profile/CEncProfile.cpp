/*
 * Loads a Windows Media profile from a file and answers questions about its streams. Load runs the
 * file's bytes through DecodeProfileText and the profile manager, then stores the profile and its
 * stream count together in the shared data. The getters reach a stream through Stream, which
 * checks for a profile and a valid index first, so Load must have succeeded before they are
 * called.
 */
#include "recorder/profile/CEncProfile.h"

#include <vector>

#include "platform/wmf/com/WmfApi.h"
#include "recorder/EncException.h"
#include "recorder/profile/ProfileText.h"

namespace morvu {

namespace {

// The whole file, at most kMaxProfileBytes + 1 bytes (one more tells the
// decoder that it is too long).
std::vector<std::uint8_t> ReadProfileFile(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw FailedToLoadProfileException("Cannot open profile file");
    std::vector<std::uint8_t> bytes;
    constexpr DWORD kChunkBytes = 32768;
    for (;;) {
        const std::size_t had = bytes.size();
        // At exactly the limit the loop reads once more: any further byte takes the size past
        // kMaxProfileBytes, and DecodeProfileText then refuses the text.
        if (had > kMaxProfileBytes)
            break;
        bytes.resize(had + kChunkBytes);
        DWORD read = 0;
        const BOOL ok = ReadFile(file, bytes.data() + had, kChunkBytes, &read, nullptr);
        // Cuts the chunk back to what was really read, so no zero padding reaches the decoder.
        bytes.resize(had + read);
        // A read error ends the text where it stopped; the runtime judges it.
        if (!ok || read == 0)
            break;
    }
    CloseHandle(file);
    return bytes;
}

}  // namespace

CEncProfile::CEncProfile() : m_data(std::make_shared<InternalData>()) {}

void CEncProfile::Load(const std::wstring& path)
{
    // Cleared before anything can throw, so a failed load does not leave the previous profile in
    // place.
    m_data->profile.Reset();
    m_data->streamCount = 0;

    const std::vector<std::uint8_t> bytes = ReadProfileFile(path);
    const std::u16string text = DecodeProfileText(bytes.data(), bytes.size());
    // wchar_t has 16 bits on Windows, so each code unit is carried over unchanged, surrogate pairs
    // included.
    const std::wstring wide(text.begin(), text.end());

    tamo::ui::ComPtr<IWMProfileManager> manager;
    if (FAILED(tamo::wmf::CreateProfileManager(manager.ReleaseAndGetAddressOf())) || !manager)
        throw FailedToLoadProfileException("Failed to create profile manager");
    tamo::ui::ComPtr<IWMProfile> profile;
    if (FAILED(manager->LoadProfileByData(wide.c_str(), profile.ReleaseAndGetAddressOf())) || !profile)
        throw FailedToLoadProfileException("Failed to load profile. Invalid profile format.");
    DWORD count = 0;
    // If this call fails, count stays 0 and Stream refuses every index.
    profile->GetStreamCount(&count);
    m_data->profile = profile;
    m_data->streamCount = count;
}

IWMProfile* CEncProfile::GetProfile() const
{
    if (!m_data->profile)
        throw SystemException("Profile wasn't loaded yet");
    IWMProfile* profile = m_data->profile.Get();
    // The caller owns this reference and must release it.
    profile->AddRef();
    return profile;
}

tamo::ui::ComPtr<IWMStreamConfig> CEncProfile::Stream(std::uint32_t index) const
{
    if (!m_data->profile)
        throw InvalidOperationException("Profile not loaded yet");
    // With three streams, indexes 0 to 2 pass and 3 throws.
    if (index >= m_data->streamCount)
        throw InvalidOperationException("Invalid stream index");
    tamo::ui::ComPtr<IWMStreamConfig> config;
    if (FAILED(m_data->profile->GetStream(index, config.ReleaseAndGetAddressOf())) || !config)
        throw SystemException("Failed to GetStream");
    return config;
}

std::uint32_t CEncProfile::GetStreamBitrate(std::uint32_t index) const
{
    DWORD bitsPerSecond = 0;
    // The result is not checked: a failing call leaves the value at 0.
    Stream(index)->GetBitrate(&bitsPerSecond);
    return bitsPerSecond;
}

std::uint32_t CEncProfile::GetStreamBufferWindow(std::uint32_t index) const
{
    DWORD windowMs = 0;
    Stream(index)->GetBufferWindow(&windowMs);
    return windowMs;
}

}  // namespace morvu
