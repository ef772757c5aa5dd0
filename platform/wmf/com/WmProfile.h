/*
 * Declares the in-memory profile object handed out as an IWMProfile: the stream calls work on the
 * held Profile, while Read goes the other way and turns such an interface into a Profile.
 */
#pragma once
// A loaded profile as IWMProfile: its streams in the order of the profile
// text. The writer reads any IWMProfile through the interface (Read).
#include <windows.h>
#include <wmsdkidl.h>

#include <mutex>

#include "platform/wmf/com/ComObject.h"
#include "platform/wmf/profile/Profile.h"

namespace tamo::wmf {

class WmProfile final : public ComObject<IWMProfile> {
public:
    explicit WmProfile(Profile profile) : m_profile(std::move(profile)) {}

    // Goes through the interface alone, so source need not be a WmProfile. Null for either pointer
    // gives E_POINTER; streams already in the target are dropped once the source has given its
    // count.
    static HRESULT Read(IWMProfile* source, Profile* profile);

    HRESULT STDMETHODCALLTYPE GetVersion(WMT_VERSION* version) override;
    HRESULT STDMETHODCALLTYPE GetName(WCHAR* name, DWORD* chars) override;
    HRESULT STDMETHODCALLTYPE SetName(const WCHAR* name) override;
    HRESULT STDMETHODCALLTYPE GetDescription(WCHAR* description, DWORD* chars) override;
    HRESULT STDMETHODCALLTYPE SetDescription(const WCHAR* description) override;
    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* count) override;
    // index runs from 0 to the count less one; GetStreamByNumber takes the number the stream
    // carries instead.
    HRESULT STDMETHODCALLTYPE GetStream(DWORD index, IWMStreamConfig** config) override;
    HRESULT STDMETHODCALLTYPE GetStreamByNumber(WORD number, IWMStreamConfig** config) override;
    HRESULT STDMETHODCALLTYPE RemoveStream(IWMStreamConfig* config) override;
    HRESULT STDMETHODCALLTYPE RemoveStreamByNumber(WORD number) override;
    HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig* config) override;
    // Replaces the stream of the configuration's number with the configuration.
    HRESULT STDMETHODCALLTYPE ReconfigStream(IWMStreamConfig* config) override;
    HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID type, IWMStreamConfig** config) override;
    HRESULT STDMETHODCALLTYPE GetMutualExclusionCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetMutualExclusion(DWORD index, IWMMutualExclusion** exclusion) override;
    HRESULT STDMETHODCALLTYPE RemoveMutualExclusion(IWMMutualExclusion* exclusion) override;
    HRESULT STDMETHODCALLTYPE AddMutualExclusion(IWMMutualExclusion* exclusion) override;
    HRESULT STDMETHODCALLTYPE CreateNewMutualExclusion(IWMMutualExclusion** exclusion) override;

private:
    // Guards the name, the description and the streams. It is not recursive, so no method may call
    // another locking one while holding it.
    std::mutex m_lock;
    Profile m_profile;
};

}  // namespace tamo::wmf
