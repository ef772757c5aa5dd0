#pragma once
// The Windows Media profile of a recording, loaded from a profile file.
// Copies share the loaded profile: loading through one copy changes what
// every copy sees. User-interface thread only.
#include <windows.h>
#include <wmsdkidl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/ComPtr.h"

namespace morvu {

class CEncProfile {
public:
    CEncProfile();
    virtual ~CEncProfile() = default;

    // Reads the file (opened by its wide path) and hands its text to the
    // profile manager. Throws FailedToLoadProfileException; a failed load
    // leaves no profile.
    void Load(const std::wstring& path);

    // The loaded profile with a reference added for the caller. Throws
    // SystemException "Profile wasn't loaded yet".
    IWMProfile* GetProfile() const;

    // Bit rate (bits per second) and buffer window (ms) of the stream at
    // `index` (its position in the profile). Throw InvalidOperationException
    // without a profile or with an index past the streams, SystemException
    // when the stream cannot be read.
    std::uint32_t GetStreamBitrate(std::uint32_t index) const;
    std::uint32_t GetStreamBufferWindow(std::uint32_t index) const;

    std::uint32_t GetStreamCount() const { return m_data->streamCount; }

private:
    struct InternalData {
        tamo::ui::ComPtr<IWMProfile> profile;
        std::uint32_t streamCount = 0;
    };

    tamo::ui::ComPtr<IWMStreamConfig> Stream(std::uint32_t index) const;

    std::shared_ptr<InternalData> m_data;
};

}  // namespace morvu
