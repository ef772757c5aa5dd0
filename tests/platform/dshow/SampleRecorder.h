#pragma once
// A test renderer on the base renderer: takes one major type and keeps the
// time stamps, sizes and (optionally) the payload of every sample it draws.
#include <mutex>
#include <vector>

#include "platform/dshow/BaseRenderer.h"

struct RecordedSample {
    REFERENCE_TIME start;
    REFERENCE_TIME end;
    LONG sizeBytes;
    // Stream time at which the renderer drew it.
    REFERENCE_TIME drawnAt;
    std::vector<BYTE> payload;
};

enum class KeepPayload { No, Yes };

// {5B3F0C70-2D6E-4B8A-9C1D-3E4F5A6B7C8D}
constexpr CLSID kSampleRecorderClassId = {
    0x5b3f0c70, 0x2d6e, 0x4b8a, {0x9c, 0x1d, 0x3e, 0x4f, 0x5a, 0x6b, 0x7c, 0x8d}};

class CSampleRecorder : public CBaseRenderer {
public:
    CSampleRecorder(const GUID& majorType, KeepPayload keep, HRESULT* result);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    void OnReceiveFirstSample(IMediaSample* sample) override;

    std::vector<RecordedSample> Samples();
    int FirstSamplesWhilePaused() const { return m_FirstSamples; }
    CMediaType ConnectedType();

private:
    GUID m_MajorType;
    KeepPayload m_Keep;
    std::mutex m_Mutex;
    std::vector<RecordedSample> m_Samples;
    int m_FirstSamples = 0;
};
