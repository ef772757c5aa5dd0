#pragma once
// A source filter for tests: one output pin of the recording's screen-stream
// type that delivers a prepared list of samples, each with its preroll flag,
// one millisecond apart, then ends the stream.
#include <vector>

#include "platform/dshow/Source.h"
#include "platform/dshow/SourceStream.h"

struct ScreenSamplePlan {
    std::vector<unsigned char> bytes;
    bool preroll = false;
};

class CScreenSamplePin : public CSourceStream {
public:
    CScreenSamplePin(HRESULT* result, CSource* filter, std::vector<ScreenSamplePlan> samples);
    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;

private:
    std::vector<ScreenSamplePlan> m_samples;
    std::size_t m_next = 0;
};

class CScreenSampleSource : public CSource {
public:
    // Returned with one reference.
    static IBaseFilter* Create(std::vector<ScreenSamplePlan> samples);

private:
    CScreenSampleSource(HRESULT* result, std::vector<ScreenSamplePlan> samples);
};
