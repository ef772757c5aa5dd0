/*
 * Records what the base renderer asks it to draw. Samples arrive on the streaming thread while the
 * test reads from its own, so the list is guarded by a mutex and handed out as a copy.
 */
#include "SampleRecorder.h"

#include "platform/dshow/RendererInputPin.h"

namespace {
// A test never needs more; bounds memory if a stream runs away.
constexpr size_t kMaxRecorded = 10000;
}  // namespace

CSampleRecorder::CSampleRecorder(const GUID& majorType, KeepPayload keep, HRESULT* result)
    : CBaseRenderer(kSampleRecorderClassId, TEXT("Sample recorder"), nullptr, result),
      m_MajorType(majorType),
      m_Keep(keep)
{}

HRESULT CSampleRecorder::CheckMediaType(const CMediaType* type)
{
    return *type->Type() == m_MajorType ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void CSampleRecorder::OnReceiveFirstSample(IMediaSample*)
{
    ++m_FirstSamples;
}

HRESULT CSampleRecorder::DoRenderSample(IMediaSample* sample)
{
    RecordedSample record = {};
    // A sample without time stamps is kept and marked with -1, not dropped.
    if (FAILED(sample->GetTime(&record.start, &record.end)))
        record.start = record.end = -1;
    record.sizeBytes = sample->GetActualDataLength();
    CRefTime now;
    StreamTime(now);
    record.drawnAt = now;
    if (m_Keep == KeepPayload::Yes) {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The bytes are copied because the buffer returns to its allocator for reuse.
        record.payload.assign(data, data + record.sizeBytes);
    }
    // Locked only for the append, so copying a payload does not hold up a reader.
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Samples.size() < kMaxRecorded)
        m_Samples.push_back(std::move(record));
    return S_OK;
}

std::vector<RecordedSample> CSampleRecorder::Samples()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Samples;
}

CMediaType CSampleRecorder::ConnectedType()
{
    CAutoLock lock(&m_InterfaceLock);
    // Gives an empty type while the input pin does not exist yet.
    return m_pInputPin ? m_pInputPin->CurrentMediaType() : CMediaType();
}
