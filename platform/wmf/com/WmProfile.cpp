/*
 * Answers IWMProfile calls from a Profile held in memory, and copies the streams of a foreign
 * IWMProfile into such a Profile. Streams go out wrapped as WmStreamConfig objects and come back
 * through ReconfigStream, which replaces the stored stream of the same number. The calls that
 * touch the name, the description or the streams take m_lock; adding, removing and mutual
 * exclusion are not offered.
 */
#include "platform/wmf/com/WmProfile.h"

#include "platform/ui/ComPtr.h"
#include "platform/wmf/com/WmMediaType.h"
#include "platform/wmf/com/WmStreamConfig.h"

namespace tamo::wmf {

// Only the streams are filled in; name, description and version of the target stay as they were.
// The loop ends at the first failure and returns its code, with the streams read before it left in
// the target.
HRESULT WmProfile::Read(IWMProfile* source, Profile* profile)
{
    if (!source || !profile)
        return E_POINTER;
    DWORD count = 0;
    HRESULT hr = source->GetStreamCount(&count);
    if (FAILED(hr))
        return hr;
    profile->streams.clear();
    for (DWORD i = 0; i < count && SUCCEEDED(hr); ++i) {
        ui::ComPtr<IWMStreamConfig> config;
        hr = source->GetStream(i, config.ReleaseAndGetAddressOf());
        StreamProfile stream;
        if (SUCCEEDED(hr))
            hr = WmStreamConfig::Read(config.Get(), &stream);
        if (SUCCEEDED(hr))
            profile->streams.push_back(std::move(stream));
    }
    return hr;
}

// No lock here: nothing in this class changes the version after construction.
HRESULT WmProfile::GetVersion(WMT_VERSION* version)
{
    if (!version)
        return E_POINTER;
    *version = static_cast<WMT_VERSION>(m_profile.version);
    return S_OK;
}

HRESULT WmProfile::GetName(WCHAR* name, DWORD* chars)
{
    std::lock_guard hold(m_lock);
    return CopyText(m_profile.name, name, chars);
}

HRESULT WmProfile::SetName(const WCHAR* name)
{
    if (!name)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    m_profile.name = Narrow(name);
    return S_OK;
}

HRESULT WmProfile::GetDescription(WCHAR* description, DWORD* chars)
{
    std::lock_guard hold(m_lock);
    return CopyText(m_profile.description, description, chars);
}

HRESULT WmProfile::SetDescription(const WCHAR* description)
{
    if (!description)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    m_profile.description = Narrow(description);
    return S_OK;
}

HRESULT WmProfile::GetStreamCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    *count = static_cast<DWORD>(m_profile.streams.size());
    return S_OK;
}

// The index is the position in the list, not the stream number: with streams numbered 1 and 5,
// number 5 is at index 1.
HRESULT WmProfile::GetStream(DWORD index, IWMStreamConfig** config)
{
    if (!config)
        return E_POINTER;
    *config = nullptr;
    std::lock_guard hold(m_lock);
    if (index >= m_profile.streams.size())
        return E_INVALIDARG;
    *config = new WmStreamConfig(m_profile.streams[index]);
    return S_OK;
}

HRESULT WmProfile::GetStreamByNumber(WORD number, IWMStreamConfig** config)
{
    if (!config)
        return E_POINTER;
    *config = nullptr;
    std::lock_guard hold(m_lock);
    for (const StreamProfile& stream : m_profile.streams) {
        if (stream.number == number) {
            *config = new WmStreamConfig(stream);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// The configuration is read into a local before the lock is taken, so a failing read changes
// nothing and no foreign object is called while m_lock is held. The number picks the stream, so
// this call cannot renumber one or add one; an unknown number gives E_INVALIDARG.
HRESULT WmProfile::ReconfigStream(IWMStreamConfig* config)
{
    StreamProfile changed;
    const HRESULT hr = WmStreamConfig::Read(config, &changed);
    if (FAILED(hr))
        return hr;
    std::lock_guard hold(m_lock);
    for (StreamProfile& stream : m_profile.streams) {
        if (stream.number == changed.number) {
            stream = std::move(changed);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// The recorder only loads profiles; editing them stays with the text.
HRESULT WmProfile::RemoveStream(IWMStreamConfig*)
{
    return E_NOTIMPL;
}
HRESULT WmProfile::RemoveStreamByNumber(WORD)
{
    return E_NOTIMPL;
}
HRESULT WmProfile::AddStream(IWMStreamConfig*)
{
    return E_NOTIMPL;
}
HRESULT WmProfile::CreateNewStream(REFGUID, IWMStreamConfig** config)
{
    if (config)
        *config = nullptr;
    return E_NOTIMPL;
}
HRESULT WmProfile::GetMutualExclusionCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}
// The count is zero, so every index is out of range.
HRESULT WmProfile::GetMutualExclusion(DWORD, IWMMutualExclusion** exclusion)
{
    if (exclusion)
        *exclusion = nullptr;
    return E_INVALIDARG;
}
HRESULT WmProfile::RemoveMutualExclusion(IWMMutualExclusion*)
{
    return E_NOTIMPL;
}
HRESULT WmProfile::AddMutualExclusion(IWMMutualExclusion*)
{
    return E_NOTIMPL;
}
HRESULT WmProfile::CreateNewMutualExclusion(IWMMutualExclusion** exclusion)
{
    if (exclusion)
        *exclusion = nullptr;
    return E_NOTIMPL;
}

}  // namespace tamo::wmf
