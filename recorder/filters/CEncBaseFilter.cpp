/*
 * Hands the samples of one capture branch to a writer input, clipped to the span between MarkStart
 * and MarkEnd and stamped relative to its start. SetWriter comes first, since CheckMediaType
 * refuses every type without a writer. While the graph connects, CheckMediaType lets the subclass
 * choose among the input's formats; DoRenderSample then uses the subclass's LengthWithin,
 * DurationOf and CopySampleData to cut and copy.
 */
#include "recorder/filters/CEncBaseFilter.h"

#include <cstring>
#include <cstdio>
#include <string>

#include "recorder/KernelLog.h"

namespace morvu {

namespace {

std::string HexText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(hr));
    return text;
}

}  // namespace

CEncBaseFilter::CEncBaseFilter(REFCLSID classId, LPCTSTR name, HRESULT* result)
    : CBaseRenderer(classId, name, nullptr, result)
{}

void CEncBaseFilter::SetWriter(IWMWriter* writer, DWORD input)
{
    m_input = input;
    m_writer = tamo::ui::ComPtr<IWMWriter>(writer);
}

void CEncBaseFilter::MarkStart()
{
    CRefTime now;
    StreamTime(now);
    m_baseTime = now.m_time;
    m_endTime = INT64_MAX;
    // Set last: a streaming thread that sees it true also sees the new base and end times.
    m_started = true;
}

void CEncBaseFilter::MarkEnd()
{
    CRefTime now;
    // Without a clock there is no stream time to end at: the graph's stop ends it.
    if (SUCCEEDED(StreamTime(now)))
        m_endTime = now.m_time;
}

HRESULT CEncBaseFilter::OnStartStreaming()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    return S_OK;
}

// Takes the first format the subclass matches and sets it on the input, so a successful check also
// configures the writer. If setting it fails, that error is returned and later formats are not
// tried.
HRESULT CEncBaseFilter::CheckMediaType(const CMediaType* type)
{
    if (!m_writer || !type)
        return E_FAIL;
    DWORD count = 0;
    HRESULT hr = m_writer->GetInputFormatCount(m_input, &count);
    if (FAILED(hr))
        return hr;
    for (DWORD i = 0; i < count; ++i) {
        tamo::ui::ComPtr<IWMInputMediaProps> format;
        if (FAILED(m_writer->GetInputFormat(m_input, i, format.ReleaseAndGetAddressOf())) || !format)
            continue;
        if (!MatchInputFormat(*type, format.Get()))
            continue;
        hr = m_writer->SetInputProps(m_input, format.Get());
        if (FAILED(hr))
            KernelLog().Warning() << "CEncBaseFilter::CheckMediaType"
                                  << "Can't set input props.";
        return hr;
    }
    return E_FAIL;
}

void CEncBaseFilter::CopySampleData(BYTE* target, const BYTE* data, std::size_t lengthBytes)
{
    std::memcpy(target, data, lengthBytes);
}

std::size_t CEncBaseFilter::LengthWithin(REFERENCE_TIME, std::size_t lengthBytes) const
{
    return lengthBytes;
}

REFERENCE_TIME CEncBaseFilter::DurationOf(std::size_t) const
{
    return 0;
}

HRESULT CEncBaseFilter::DoRenderSample(IMediaSample* sample)
{
    if (!m_started || !m_writer || !sample)
        return S_OK;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    // A sample without a time cannot be placed in the file.
    if (FAILED(sample->GetTime(&start, &end)))
        return S_OK;
    const REFERENCE_TIME base = m_baseTime;
    // A sample ending exactly at the start, or beginning exactly at the end, has no part inside
    // the recording.
    if (end <= base || start >= m_endTime)
        return S_OK;

    long length = sample->GetActualDataLength();
    BYTE* data = nullptr;
    if (length < 0 || FAILED(sample->GetPointer(&data)))
        return S_OK;
    // The sound under way at Start is kept from Start on (a picture is not):
    // a large buffer would otherwise leave the lesson's first words out.
    if (start < base) {
        // With sound at 176400 bytes per second, base 1000000 and start 900000, this skips 1764
        // bytes and moves start to 1000000. For a picture the base class returns the whole length,
        // so the sample is dropped.
        const std::size_t before = LengthWithin(base - start, static_cast<std::size_t>(length));
        if (before >= static_cast<std::size_t>(length))
            return S_OK;
        start += DurationOf(before);
        data += before;
        length -= static_cast<long>(before);
        if (start < base)
            start = base;  // less than one frame early
    }
    // Sound captured in large buffers would otherwise run on past the end.
    const REFERENCE_TIME endAt = m_endTime;
    if (end > endAt) {
        // Sound shrinks to the part before the end; a picture keeps its full length, because the
        // base LengthWithin returns it unchanged.
        length = static_cast<long>(LengthWithin(endAt - start, static_cast<std::size_t>(length)));
        if (length == 0)
            return S_OK;
    }
    tamo::ui::ComPtr<INSSBuffer> buffer;
    HRESULT hr = m_writer->AllocateSample(static_cast<DWORD>(length), buffer.ReleaseAndGetAddressOf());
    BYTE* target = nullptr;
    if (SUCCEEDED(hr))
        hr = buffer->GetBuffer(&target);
    if (FAILED(hr)) {
        KernelLog().Warning() << "Failed to allocate sample: " << HexText(hr).c_str() << "  #" << m_input;
        return hr;
    }
    if (length > 0)
        CopySampleData(target, data, static_cast<std::size_t>(length));
    buffer->SetLength(static_cast<DWORD>(length));
    // The start was raised to at least base above, so the difference cannot go negative and wrap
    // in the unsigned cast.
    hr = m_writer->WriteSample(m_input, static_cast<QWORD>(start - base), WM_SF_DISCONTINUITY, buffer.Get());
    // A failed write is only logged and the stream goes on, while a failed allocation above is
    // returned to the caller.
    if (FAILED(hr))
        KernelLog().Warning() << "Can't write stream sample:" << HexText(hr).c_str();
    return S_OK;
}

}  // namespace morvu
