/*
 * Two ends of a DirectShow graph for tests: a source that plays a fixed list of YUY2 frames, and a
 * renderer that keeps a copy of the RGB32 samples reaching it. The source pin offers one media
 * type, sizes the buffers for its largest frame, then fills one sample per frame, with times and
 * flags derived from the frame's index. The sink accepts one row order, told by the sign of the
 * height. A mutex guards the kept samples, so they can be read while the graph is still streaming.
 */
#include "YuvTestFilters.h"

#include <algorithm>

#include "platform/dshow/RendererInputPin.h"

namespace yuvtest {

namespace {

// {6F1D7C52-93B4-4E2A-8D0B-5C1E7A3F9B21}
constexpr CLSID kSourceClassId = {
    0x6f1d7c52, 0x93b4, 0x4e2a, {0x8d, 0x0b, 0x5c, 0x1e, 0x7a, 0x3f, 0x9b, 0x21}};
// {0C4E8A17-2B6D-4F3C-9E51-7D2A6B8C4F10}
constexpr CLSID kSinkClassId = {0x0c4e8a17, 0x2b6d, 0x4f3c, {0x9e, 0x51, 0x7d, 0x2a, 0x6b, 0x8c, 0x4f, 0x10}};

// A test never needs more; bounds memory if a stream runs away.
constexpr std::size_t kMaxKept = 1000;

}  // namespace

CYuy2Source::CYuy2Source(int width, int height, std::vector<Bytes> frames, HRESULT* result)
    : CSource(TEXT("YUY2 test source"), nullptr, kSourceClassId, result)
{
    // The pin adds itself to the filter.
    new CYuy2SourcePin(result, this, width, height, std::move(frames));
}

CYuy2SourcePin::CYuy2SourcePin(HRESULT* result, CSource* filter, int width, int height,
                               std::vector<Bytes> frames)
    : CSourceStream(TEXT("YUY2 test output"), result, filter, L"Out"),
      m_Width(width),
      m_Height(height),
      m_Frames(std::move(frames))
{}

HRESULT CYuy2SourcePin::GetMediaType(CMediaType* type)
{
    VIDEOINFOHEADER header = {};
    header.AvgTimePerFrame = kFrameTime;
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = m_Width;
    header.bmiHeader.biHeight = m_Height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 16;
    header.bmiHeader.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
    header.bmiHeader.biSizeImage = static_cast<DWORD>(m_Width * m_Height * 2);
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(&MEDIASUBTYPE_YUY2);
    type->SetFormatType(&FORMAT_VideoInfo);
    type->SetFormat(reinterpret_cast<const BYTE*>(&header), sizeof header);
    type->SetSampleSize(header.bmiHeader.biSizeImage);
    return S_OK;
}

HRESULT CYuy2SourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // Starts from the picture size and grows to the longest frame, because FillBuffer copies a
    // frame whole without checking it against the buffer. For 16x2 with a 70-byte frame, that is
    // 70 rather than 64.
    LONG largest = m_Width * m_Height * 2;
    for (const Bytes& frame : m_Frames)
        largest = std::max(largest, static_cast<LONG>(frame.size()));
    request->cBuffers = 2;
    request->cbBuffer = largest;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties can succeed and still grant less than was asked, so the granted size decides.
    return actual.cbBuffer < largest ? E_FAIL : S_OK;
}

HRESULT CYuy2SourcePin::FillBuffer(IMediaSample* sample)
{
    // S_FALSE makes CSourceStream's loop send end of stream and stop filling.
    if (m_Next >= m_Frames.size())
        return S_FALSE;
    const Bytes& frame = m_Frames[m_Next];
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::copy(frame.begin(), frame.end(), data);
    sample->SetActualDataLength(static_cast<LONG>(frame.size()));
    // Frame 2 runs from 2 to 3 times kFrameTime, with media times 2 to 3.
    const auto index = static_cast<LONGLONG>(m_Next);
    REFERENCE_TIME start = index * kFrameTime;
    REFERENCE_TIME end = start + kFrameTime;
    sample->SetTime(&start, &end);
    LONGLONG mediaStart = index;
    LONGLONG mediaEnd = index + 1;
    sample->SetMediaTime(&mediaStart, &mediaEnd);
    // Even frames are sync points and only frame 0 is a discontinuity, so the flags differ between
    // neighbouring frames.
    sample->SetSyncPoint(index % 2 == 0);
    sample->SetDiscontinuity(index == 0);
    ++m_Next;
    return S_OK;
}

CRgbSink::CRgbSink(RowOrder order, HRESULT* result)
    : CBaseRenderer(kSinkClassId, TEXT("RGB test sink"), nullptr, result), m_Order(order)
{}

HRESULT CRgbSink::CheckMediaType(const CMediaType* type)
{
    // The length is tested before the cast below reads the header.
    if (*type->Type() != MEDIATYPE_Video || *type->Subtype() != MEDIASUBTYPE_RGB32 ||
        *type->FormatType() != FORMAT_VideoInfo || type->FormatLength() < sizeof(VIDEOINFOHEADER))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const LONG height = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format())->bmiHeader.biHeight;
    // In an RGB bitmap header a positive height means the bottom row comes first.
    const bool bottomUp = height > 0;
    return bottomUp == (m_Order == RowOrder::BottomUp) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CRgbSink::DoRenderSample(IMediaSample* sample)
{
    RenderedSample kept;
    sample->GetTime(&kept.start, &kept.end);
    LONGLONG mediaEnd = 0;
    // -1 marks a sample without media times, since 0 is frame 0's real start.
    if (sample->GetMediaTime(&kept.mediaStart, &mediaEnd) != S_OK)
        kept.mediaStart = -1;
    kept.syncPoint = sample->IsSyncPoint() == S_OK;
    kept.discontinuity = sample->IsDiscontinuity() == S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    kept.payload.assign(data, data + sample->GetActualDataLength());
    // Locked only after the payload is copied, which keeps Samples() from waiting on that copy.
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Samples.size() < kMaxKept)
        m_Samples.push_back(std::move(kept));
    // Samples past kMaxKept are dropped but still succeed, so the stream runs on.
    return S_OK;
}

std::vector<RenderedSample> CRgbSink::Samples()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Samples;
}

CMediaType CRgbSink::ConnectedType()
{
    CAutoLock lock(&m_InterfaceLock);
    return m_pInputPin ? m_pInputPin->CurrentMediaType() : CMediaType();
}

}  // namespace yuvtest
