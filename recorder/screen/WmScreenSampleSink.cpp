/*
 * Hands finished screen bytes to the Windows Media writer by two routes. Both first copy the bytes
 * into a buffer that the writer allocates, then pass it on either directly to a numbered stream or
 * to a numbered input. The result tells a failed buffer from a refused write and carries the
 * HRESULT.
 */
#include "recorder/screen/WmScreenSampleSink.h"

#include <cstring>

#include "recorder/screen/ScreenStreamFormat.h"

namespace morvu {

WmScreenSampleSink::WmScreenSampleSink(IWMWriter* writer, DWORD screenInput)
    : m_writer(writer), m_screenInput(screenInput)
{
    if (m_writer)
        m_advanced = m_writer.As<IWMWriterAdvanced>();
}

// On success the caller owns one reference to the sample. If a step after the allocation fails,
// the sample is released and the pointer set to null, so nothing is left to free.
HRESULT WmScreenSampleSink::MakeSample(const std::uint8_t* data, std::size_t sizeBytes, INSSBuffer** sample)
{
    if (!m_writer)
        return E_POINTER;
    // AllocateSample takes a 32-bit size; a larger one would be cut by the cast and the copy would
    // overrun the buffer.
    if (sizeBytes > MAXDWORD)
        return E_INVALIDARG;
    HRESULT hr = m_writer->AllocateSample(static_cast<DWORD>(sizeBytes), sample);
    if (FAILED(hr))
        return hr;
    BYTE* buffer = nullptr;
    DWORD capacity = 0;
    hr = (*sample)->GetBufferAndLength(&buffer, &capacity);
    if (SUCCEEDED(hr) && capacity < sizeBytes)
        hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        std::memcpy(buffer, data, sizeBytes);
        // The buffer may be larger than asked for, so the length in use is set explicitly.
        hr = (*sample)->SetLength(static_cast<DWORD>(sizeBytes));
    }
    if (FAILED(hr)) {
        (*sample)->Release();
        *sample = nullptr;
    }
    return hr;
}

SinkResult WmScreenSampleSink::WriteStreamSample(const std::uint8_t* data, std::size_t sizeBytes,
                                                 std::uint64_t time100ns, std::uint64_t duration100ns,
                                                 SampleFlags flags)
{
    tamo::ui::ComPtr<INSSBuffer> sample;
    HRESULT hr = MakeSample(data, sizeBytes, sample.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return {SinkStatus::AllocationFailed, hr};
    // Checked after MakeSample, so a null writer is reported as AllocationFailed with E_POINTER
    // and not as a missing interface.
    if (!m_advanced)
        return {SinkStatus::WriteFailed, E_NOINTERFACE};
    const DWORD wmFlags = flags == SampleFlags::CleanPoint ? WM_SF_CLEANPOINT : 0;
    hr = m_advanced->WriteStreamSample(screenstream::kStreamNumber, time100ns, 0, duration100ns, wmFlags,
                                       sample.Get());
    if (FAILED(hr))
        return {SinkStatus::WriteFailed, hr};
    return {};
}

SinkResult WmScreenSampleSink::WriteInputSample(const std::uint8_t* data, std::size_t sizeBytes,
                                                std::uint64_t time100ns)
{
    tamo::ui::ComPtr<INSSBuffer> sample;
    HRESULT hr = MakeSample(data, sizeBytes, sample.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return {SinkStatus::AllocationFailed, hr};
    // No null check is needed here: MakeSample has already failed if there is no writer.
    hr = m_writer->WriteSample(m_screenInput, time100ns, 0, sample.Get());
    if (FAILED(hr))
        return {SinkStatus::WriteFailed, hr};
    return {};
}

}  // namespace morvu
