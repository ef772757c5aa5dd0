/*
 * Plays a prepared list of byte blocks into a filter graph as timed media samples. Create builds
 * the filter, whose constructor hangs one pin on it. When that pin is connected, DecideBufferSize
 * makes the buffers large enough for the longest block, and FillBuffer then copies one block per
 * call. The index m_next carries the position from call to call and is not reset here, so one
 * source plays its list once.
 */
#include "ScreenSampleSource.h"

#include <algorithm>
#include <cstring>

#include "filters/skylet/SkyletIds.h"

namespace {

// {5D0A51B2-2C43-4E8B-9A61-7C3E0F9B1D20}
constexpr CLSID kSourceClassId = {
    0x5d0a51b2, 0x2c43, 0x4e8b, {0x9a, 0x61, 0x7c, 0x3e, 0x0f, 0x9b, 0x1d, 0x20}};
constexpr REFERENCE_TIME kSampleSpacing = 10000;  // 1 ms

}  // namespace

CScreenSamplePin::CScreenSamplePin(HRESULT* result, CSource* filter, std::vector<ScreenSamplePlan> samples)
    : CSourceStream(TEXT("Screen sample pin"), result, filter, L"skylet"), m_samples(std::move(samples))
{}

HRESULT CScreenSamplePin::GetMediaType(CMediaType* type)
{
    type->InitMediaType();
    type->SetType(&morvu::skylet::kScreenMajorType);
    type->SetSubtype(&morvu::skylet::kScreenSubtype);
    type->SetFormatType(&FORMAT_None);
    return S_OK;
}

HRESULT CScreenSamplePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // The floor of 16 keeps the requested size above zero when the list, or each block in it, is
    // empty.
    std::size_t largest = 16;
    for (const ScreenSamplePlan& s : m_samples)
        largest = std::max(largest, s.bytes.size());
    ALLOCATOR_PROPERTIES wanted = *request;
    wanted.cBuffers = 2;
    wanted.cbBuffer = static_cast<LONG>(largest);
    wanted.cbAlign = 1;
    wanted.cbPrefix = 0;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may grant less than was asked for, and a smaller buffer could not take the
    // longest block.
    return actual.cbBuffer < wanted.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CScreenSamplePin::FillBuffer(IMediaSample* sample)
{
    // S_FALSE tells the streaming base class that the data has run out, which ends the stream
    // without an error.
    if (m_next >= m_samples.size())
        return S_FALSE;
    const ScreenSamplePlan& plan = m_samples[m_next];
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (sample->GetSize() < static_cast<LONG>(plan.bytes.size()))
        return E_FAIL;
    std::memcpy(data, plan.bytes.data(), plan.bytes.size());
    sample->SetActualDataLength(static_cast<LONG>(plan.bytes.size()));
    // The time follows from the index alone: sample 3 runs from 30000 to 40000 in units of 100 ns.
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(m_next) * kSampleSpacing;
    REFERENCE_TIME end = start + kSampleSpacing;
    sample->SetTime(&start, &end);
    sample->SetPreroll(plan.preroll ? TRUE : FALSE);
    sample->SetSyncPoint(TRUE);
    ++m_next;
    return S_OK;
}

CScreenSampleSource::CScreenSampleSource(HRESULT* result, std::vector<ScreenSamplePlan> samples)
    : CSource(TEXT("Screen sample source"), nullptr, kSourceClassId, result)
{
    // The pointer is not kept, because the stream's base constructor adds the pin to the filter
    // passed in.
    new CScreenSamplePin(result, this, std::move(samples));
}

IBaseFilter* CScreenSampleSource::Create(std::vector<ScreenSamplePlan> samples)
{
    HRESULT hr = S_OK;
    auto* source = new CScreenSampleSource(&hr, std::move(samples));
    IBaseFilter* filter = nullptr;
    source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    return filter;
}
