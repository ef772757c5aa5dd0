#pragma once
// The ends of the test graph around the YUV-to-RGB filter: a source that
// pushes chosen YUY2 frames with known times and flags, and a renderer that
// takes RGB32 of one row order only and keeps every sample.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/dshow/BaseRenderer.h"
#include "platform/dshow/Source.h"
#include "platform/dshow/SourceStream.h"

namespace yuvtest {

using Bytes = std::vector<std::uint8_t>;

constexpr REFERENCE_TIME kFrameTime = 333333;

// Frame k: stream time k to k + 1 frames, media time k to k + 1; a sync
// point when k is even, a discontinuity when k is 0.
class CYuy2Source : public CSource {
public:
    CYuy2Source(int width, int height, std::vector<Bytes> frames, HRESULT* result);
};

class CYuy2SourcePin : public CSourceStream {
public:
    CYuy2SourcePin(HRESULT* result, CSource* filter, int width, int height, std::vector<Bytes> frames);

    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;

private:
    int m_Width;
    int m_Height;
    std::vector<Bytes> m_Frames;
    std::size_t m_Next = 0;
};

enum class RowOrder { BottomUp, TopDown };

struct RenderedSample {
    Bytes payload;
    REFERENCE_TIME start = -1;
    REFERENCE_TIME end = -1;
    LONGLONG mediaStart = -1;
    bool syncPoint = false;
    bool discontinuity = false;
};

class CRgbSink : public CBaseRenderer {
public:
    CRgbSink(RowOrder order, HRESULT* result);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    std::vector<RenderedSample> Samples();
    CMediaType ConnectedType();

private:
    RowOrder m_Order;
    std::mutex m_Mutex;
    std::vector<RenderedSample> m_Samples;
};

}  // namespace yuvtest
