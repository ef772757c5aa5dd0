/*
 * Builds one DirectShow output pin for each output of an opened Windows Media reader, negotiates
 * its format and copies the reader's buffers downstream. CreatePins runs while the filter opens a
 * file. On connection, CheckMediaType finds the matching reader format and remembers its index,
 * and SetMediaType then switches the reader to that index. DecideBufferSize sizes the allocator
 * from the reader's limit and the agreed type. DeliverSample runs on the reader's threads, under
 * the pin's own delivery lock, and relies on the filter's state, start offset and seek generation
 * to decide what still goes out.
 */
#include "filters/streamreader/CAsfOutputPin.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <vector>

#include "filters/skylet/SkyletIds.h"
#include "filters/streamreader/CAsfReaderFilter.h"
#include "filters/streamreader/PinFormatMatch.h"
#include "filters/streamreader/StreamReaderIds.h"
#include "log/Logger.h"
#include "platform/wmf/com/WmMediaType.h"

namespace morvu {
namespace {

const Logger s_log = Logger::GetLogger(streamreader::kLoggerName);

// The largest format block taken from a downstream filter.
constexpr ULONG kMaxOfferedFormatBytes = 64 * 1024;

namespace asf = tamo::wmf::asf;

// A reader format as a media type of our own (its size bounded by the
// reader layer before anything is allocated for it).
HRESULT ReadReaderFormat(IWMOutputMediaProps* props, asf::MediaType* type)
{
    // Copying the format block allocates, and the callers speak in result codes, so an allocation
    // failure is turned into one here.
    try {
        return tamo::wmf::ReadMediaType(props, type);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// A downstream filter's type as a media type of our own; false when its
// format block is too large or missing.
bool FromOffered(const CMediaType& offered, asf::MediaType* type)
{
    // Tested before anything is copied: 65536 bytes pass, 65537 do not, and a size without a
    // pointer is refused. Zero bytes with a null pointer pass and give an empty block.
    if (offered.cbFormat > kMaxOfferedFormatBytes || (offered.cbFormat && !offered.pbFormat))
        return false;
    type->majorType = tamo::wmf::FromGuid(offered.majortype);
    type->subType = tamo::wmf::FromGuid(offered.subtype);
    type->formatType = tamo::wmf::FromGuid(offered.formattype);
    type->fixedSizeSamples = offered.bFixedSizeSamples != FALSE;
    type->temporalCompression = offered.bTemporalCompression != FALSE;
    type->sampleSizeBytes = offered.lSampleSize;
    type->format.assign(offered.pbFormat, offered.pbFormat + offered.cbFormat);
    return true;
}

// For the three known major types the name is a constant. Otherwise the result is the caller's own
// buffer and lives no longer than that buffer does.
const wchar_t* PinNameFor(const GUID& majorType, const wchar_t* connectionName)
{
    if (majorType == skylet::kScreenMajorType)
        return streamreader::kScreenPinName;
    if (majorType == MEDIATYPE_Video)
        return streamreader::kVideoPinName;
    if (majorType == MEDIATYPE_Audio)
        return streamreader::kAudioPinName;
    return connectionName;
}

// The result is dropped, so a reader that refuses the setting still gets its pin. The value must
// be a four-byte BOOL to agree with WMT_TYPE_BOOL and the size passed.
void SetBoolSetting(IWMReaderAdvanced2* advanced, DWORD output, const wchar_t* name)
{
    const BOOL on = TRUE;
    advanced->SetOutputSetting(output, name, WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&on), sizeof on);
}

// A non-null result carries a reference that the caller must release. A null source is allowed and
// gives null, as does an interface the object lacks.
template <class T>
T* Query(IUnknown* from, REFIID iid)
{
    T* out = nullptr;
    if (!from || FAILED(from->QueryInterface(iid, reinterpret_cast<void**>(&out))))
        return nullptr;
    return out;
}

}  // namespace

// The filter is held as a plain pointer: it owns its pins and deletes them, so a counted reference
// back would keep both alive. The output number stays -1 until SetReader.
CAsfOutputPin::CAsfOutputPin(CAsfReaderFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR name)
    : CBaseOutputPin(nullptr, filter, lock, result, name), m_owner(filter)
{}

CAsfOutputPin::~CAsfOutputPin()
{
    if (m_reader)
        m_reader->Release();
}

// Takes a reference to the new reader before dropping the old one, so setting the same reader
// again cannot destroy it in between. A null reader just releases the old one.
void CAsfOutputPin::SetReader(IWMReader* reader, int output)
{
    if (reader)
        reader->AddRef();
    if (m_reader)
        m_reader->Release();
    m_reader = reader;
    m_output = output;
}

// Pins are appended in output order and the first failure ends the loop, so a pin's place in the
// filter's list equals its output number. OnReaderSample depends on this when it indexes the list
// by output. Pins added before a failure stay in the list until the filter next clears it.
HRESULT CAsfOutputPin::CreatePins(CAsfReaderFilter* filter)
{
    IWMReader* reader = filter->Reader();
    if (!reader) {
        s_log.Severe() << "reader wasn't created yet";
        return E_FAIL;
    }
    DWORD outputs = 0;
    HRESULT hr = reader->GetOutputCount(&outputs);
    if (FAILED(hr)) {
        char text[64];
        std::snprintf(text, sizeof text, "Failed to get output count:0x%X", static_cast<unsigned>(hr));
        s_log.Severe() << text;
        return E_FAIL;
    }
    for (DWORD i = 0; i < outputs; ++i) {
        // The settings are optional: a reader without this interface still gets its pins, with its
        // default decoding and delivery.
        if (auto* advanced = Query<IWMReaderAdvanced2>(reader, __uuidof(IWMReaderAdvanced2))) {
            if (i != streamreader::kNoJustInTimeOutput)
                SetBoolSetting(advanced, i, streamreader::kJustInTimeDecode);
            SetBoolSetting(advanced, i, streamreader::kDedicatedDeliveryThread);
            advanced->Release();
        }
        IWMOutputMediaProps* props = nullptr;
        hr = reader->GetOutputProps(i, &props);
        if (FAILED(hr))
            return hr;
        // One character longer than the length told to the reader, so the terminator written below
        // has room even when the name fills the rest. A name that cannot be read becomes empty.
        wchar_t connection[streamreader::kMaxConnectionNameChars + 1] = {};
        WORD chars = streamreader::kMaxConnectionNameChars;
        if (FAILED(props->GetConnectionName(connection, &chars)))
            connection[0] = L'\0';
        connection[streamreader::kMaxConnectionNameChars] = L'\0';
        // If the type cannot be read this stays GUID_NULL, so the pin takes the connection name
        // and is not treated as the screen pin.
        GUID majorType = GUID_NULL;
        props->GetType(&majorType);
        props->Release();

        hr = S_OK;
        auto* pin =
            new (std::nothrow) CAsfOutputPin(filter, filter->Lock(), &hr, PinNameFor(majorType, connection));
        if (!pin) {
            s_log.Warning() << "failed to create asf pin due to out of memory";
            return E_OUTOFMEMORY;
        }
        // The pin is not in the filter's list yet, so it has to be deleted here.
        if (FAILED(hr)) {
            delete pin;
            return hr;
        }
        pin->SetReader(reader, static_cast<int>(i));
        // From here the filter owns the pin, even on failure: AddPin deletes a pin it cannot
        // store, and a second delete here would free it twice.
        hr = filter->AddPin(pin, majorType == skylet::kScreenMajorType);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

STDMETHODIMP CAsfOutputPin::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // Only the screen pin seeks: with one seeking path the graph moves the
    // reader once, whatever renders the other pins.
    if (iid == IID_IMediaSeeking) {
        *out = nullptr;
        // Null for a pin other than the screen pin, and for the screen pin too while the duration
        // is unknown. The answer is then E_NOINTERFACE without asking the base class.
        IMediaSeeking* seeking = m_owner->SeekingFor(m_output);
        return seeking ? GetInterface(seeking, out) : E_NOINTERFACE;
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, out);
}

// Ids count from one and are read back by FindPin: output 0 gives "1", which finds list entry 0.
// The caller frees the string with CoTaskMemFree.
STDMETHODIMP CAsfOutputPin::QueryId(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    // Eight bytes are four two-byte characters, that is up to three digits and the terminator, so
    // ids up to 999 fit.
    constexpr size_t kIdBytes = 8;
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(kIdBytes));
    if (!*id)
        return E_OUTOFMEMORY;
    std::swprintf(*id, kIdBytes / sizeof(wchar_t), L"%d", m_output + 1);
    return S_OK;
}

// Lists the reader's formats of this output one position at a time, each passed through
// OfferedPinFormat first. MatchMediaType later compares with the reader's unadjusted format, so
// PinFormatMatches has to accept what OfferedPinFormat produces, or a type offered here could not
// be connected.
HRESULT CAsfOutputPin::GetMediaType(int position, CMediaType* type)
{
    CAutoLock lock(m_pLock);
    if (!m_reader || !type)
        return E_POINTER;
    DWORD count = 0;
    if (position < 0 || FAILED(m_reader->GetOutputFormatCount(m_output, &count)))
        return E_UNEXPECTED;
    // With three formats, positions 0 to 2 give a type and position 3 ends the list. The end is a
    // success code, so a caller has to compare with S_OK rather than test for failure.
    if (static_cast<DWORD>(position) >= count)
        return VFW_S_NO_MORE_ITEMS;
    IWMOutputMediaProps* props = nullptr;
    if (FAILED(m_reader->GetOutputFormat(m_output, position, &props)))
        return E_UNEXPECTED;
    asf::MediaType format;
    const HRESULT hr = ReadReaderFormat(props, &format);
    // Released before the result is looked at, so no return below leaves the reference behind.
    props->Release();
    if (FAILED(hr))
        return hr == E_OUTOFMEMORY ? hr : E_UNEXPECTED;
    const asf::MediaType offered = OfferedPinFormat(format);
    const GUID major = tamo::wmf::ToGuid(offered.majorType);
    const GUID sub = tamo::wmf::ToGuid(offered.subType);
    const GUID formatType = tamo::wmf::ToGuid(offered.formatType);
    type->SetType(&major);
    type->SetSubtype(&sub);
    type->SetFormatType(&formatType);
    type->SetTemporalCompression(offered.temporalCompression);
    type->SetSampleSize(offered.sampleSizeBytes);
    // Set after SetSampleSize, which in the DirectShow base classes derives this flag from the
    // size; the format's own flag has to win.
    type->bFixedSizeSamples = offered.fixedSizeSamples;
    if (!type->SetFormat(offered.format.data(), static_cast<ULONG>(offered.format.size())))
        return E_OUTOFMEMORY;
    return S_OK;
}

// The two failures mean different things to FindFormat: E_UNEXPECTED is a reader format that
// cannot be read and ends the search, E_FAIL is a mere mismatch and lets it go on.
HRESULT CAsfOutputPin::MatchMediaType(const CMediaType* offered, IWMOutputMediaProps* props)
{
    asf::MediaType format;
    if (FAILED(ReadReaderFormat(props, &format)))
        return E_UNEXPECTED;
    asf::MediaType wanted;
    if (!FromOffered(*offered, &wanted))
        return E_FAIL;
    return PinFormatMatches(wanted, format) ? S_OK : E_FAIL;
}

// The first matching format wins, in the reader's order. The index is written only together with
// S_OK, and E_FAIL means that no format matched.
HRESULT CAsfOutputPin::FindFormat(const CMediaType* type, int* index)
{
    DWORD count = 0;
    if (!m_reader || FAILED(m_reader->GetOutputFormatCount(m_output, &count)))
        return E_UNEXPECTED;
    for (DWORD i = 0; i < count; ++i) {
        IWMOutputMediaProps* props = nullptr;
        if (FAILED(m_reader->GetOutputFormat(m_output, i, &props)))
            return E_UNEXPECTED;
        const HRESULT hr = MatchMediaType(type, props);
        props->Release();
        if (hr == E_UNEXPECTED)
            return hr;
        if (hr == S_OK) {
            *index = static_cast<int>(i);
            return S_OK;
        }
    }
    return E_FAIL;
}

// Has a side effect SetMediaType depends on: the index of an accepted type is kept. If formats 0
// and 1 differ and 2 matches, the index becomes 2, and a type refused afterwards leaves it at 2.
HRESULT CAsfOutputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    int index = 0;
    const HRESULT hr = FindFormat(type, &index);
    if (hr == S_OK)
        m_formatIndex = index;
    return hr;
}

HRESULT CAsfOutputPin::SetMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_reader)
        return E_UNEXPECTED;
    IWMOutputMediaProps* props = nullptr;
    if (FAILED(m_reader->GetOutputFormat(m_output, m_formatIndex, &props)))
        return E_UNEXPECTED;
    // Compared again because the stored index belongs to the type last accepted by CheckMediaType,
    // which need not be this one.
    HRESULT hr = MatchMediaType(type, props);
    if (hr == S_OK)
        hr = m_reader->SetOutputProps(m_output, props);
    props->Release();
    // The base class records the type only after the reader has switched its output, so a refusal
    // leaves the pin's recorded type as it was.
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::SetMediaType(type);
}

HRESULT CAsfOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    CAutoLock lock(m_pLock);
    if (!allocator || !request)
        return E_POINTER;
    // A downstream filter may have asked for more buffers, and its number then stands; only zero
    // is raised.
    if (request->cBuffers == 0)
        request->cBuffers = 1;
    // A largest sample of 30000 bytes gives buffers of 120000. If the reader cannot tell, the
    // downstream filter's size stays.
    if (auto* advanced = Query<IWMReaderAdvanced>(m_reader, __uuidof(IWMReaderAdvanced))) {
        DWORD maxBytes = 0;
        // Four times the largest sample, bounded so the product stays a long.
        if (SUCCEEDED(advanced->GetMaxOutputSampleSize(m_output, &maxBytes)) && maxBytes <= LONG_MAX / 4)
            request->cbBuffer = static_cast<long>(maxBytes) * 4;
        advanced->Release();
    }
    // A decoded output's samples (fixed-size frames) may be larger than the
    // largest stored sample: the buffers hold at least one whole frame.
    const CMediaType& type = CurrentMediaType();
    // With a stored maximum of 60000 bytes the request so far is 240000; a fixed frame of 921600
    // bytes raises it to 921600. The upper bound keeps the cast to long from turning negative.
    if (type.bFixedSizeSamples && type.lSampleSize > 0 && type.lSampleSize <= LONG_MAX &&
        request->cbBuffer < static_cast<long>(type.lSampleSize))
        request->cbBuffer = static_cast<long>(type.lSampleSize);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator can report success and still grant smaller buffers, so the granted size is
    // compared too.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

// In a paused graph the reader keeps running until the screen stream reaches the start position.
// DeliverSample calls this at that point, and the reader is paused only if the graph as a whole is
// paused.
void CAsfOutputPin::PauseReaderIfGraphPaused()
{
    if (m_owner->ReaderStateNow() == ReaderState::Paused || !m_owner->IsPausedNow())
        return;
    IFilterGraph* graph = m_owner->GetFilterGraph();
    auto* control = Query<IMediaControl>(graph, IID_IMediaControl);
    if (!control)
        return;
    // Waits one millisecond at most. A filter is also paused for a moment on the way to running,
    // and a graph still changing state does not answer S_OK, so the reader is left alone then.
    OAFilterState state = State_Stopped;
    const HRESULT hr = control->GetState(1, &state);
    control->Release();
    if (hr == S_OK && state == State_Paused)
        m_owner->PauseReader();
}

void CAsfOutputPin::DeliverSample(DWORD flags, QWORD time100ns, QWORD duration100ns, SampleKind kind,
                                  INSSBuffer* buffer, unsigned generation)
{
    if (!IsConnected() || !buffer)
        return;
    // A paused camera or sound renderer holds the first sample it gets until
    // the graph runs, and the reader stops reading once that output's queue is
    // full. Held on a sample from before the start, it would stop the reader
    // before the screen stream had brought the board up to the start: while
    // paused, only the screen pin, whose earlier samples rebuild the board,
    // delivers them.
    if (static_cast<REFERENCE_TIME>(time100ns) < m_owner->StartOffset() && m_owner->IsPausedNow() &&
        !m_owner->IsScreenOutput(m_output))
        return;
    // Before the delivery lock: asking the graph for its state may wait for
    // a graph call that is seeking and so holds that lock.
    if (kind == SampleKind::Stream && static_cast<REFERENCE_TIME>(time100ns) >= m_owner->StartOffset())
        PauseReaderIfGraphPaused();
    CAutoLock delivering(&m_deliveryLock);
    // Tested under the delivery lock, because ChangeStart holds that lock across its flush. A
    // thread that waited here with a buffer from before the seek finds the generation moved on and
    // drops it.
    if (!DeliversSamples(m_owner->ReaderStateNow()) || generation != m_owner->SeekGeneration())
        return;
    // An empty buffer may have no data pointer. The upper limit is there because media sample
    // lengths are long.
    DWORD length = 0;
    BYTE* data = nullptr;
    if (FAILED(buffer->GetLength(&length)) || FAILED(buffer->GetBuffer(&data)) || (length && !data) ||
        length > LONG_MAX)
        return;
    // Reader times count from the beginning of the recording, pin times from the start position.
    // With an offset of 50000000 (five seconds), a sample at 60000000 starts at 10000000.
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(time100ns) - m_owner->StartOffset();
    const auto duration = static_cast<REFERENCE_TIME>(duration100ns);
    REFERENCE_TIME stop = start + duration;
    IMediaSample* sample = nullptr;
    // This may wait for a free buffer while the delivery lock is held, which is why a seek begins
    // the flush before it asks for that lock.
    const HRESULT hr = GetDeliveryBuffer(&sample, &start, &stop, 0);
    if (FAILED(hr)) {
        char text[48];
        std::snprintf(text, sizeof text, "Failed to GetDeliveryBuffer:%X", static_cast<unsigned>(hr));
        s_log.Severe() << text;
        return;
    }
    // A sample from before the start is moved to zero and keeps its length: with an offset of
    // 50000000, one at 40000000 lasting 1000000 computes to -10000000 and goes out as preroll from
    // 0 to 1000000.
    if (start < 0) {
        sample->SetPreroll(TRUE);
        start = 0;
        stop = duration;
    } else {
        // Cleared explicitly because allocator samples are reused and could carry the mark from
        // their last use.
        sample->SetPreroll(FALSE);
    }
    sample->SetTime(&start, &stop);
    BYTE* target = nullptr;
    // A buffer larger than the delivery sample is dropped.
    if (sample->SetActualDataLength(static_cast<long>(length)) == S_OK &&
        sample->GetActualDataLength() == static_cast<long>(length) &&
        SUCCEEDED(sample->GetPointer(&target)) && sample->GetSize() >= static_cast<long>(length)) {
        if (length)
            std::memcpy(target, data, length);
        sample->SetSyncPoint((flags & WM_SF_CLEANPOINT) ? TRUE : FALSE);
        sample->SetDiscontinuity((flags & WM_SF_DISCONTINUITY) ? TRUE : FALSE);
        Deliver(sample);
    }
    // Drops this pin's reference whether or not the sample was delivered; otherwise the allocator
    // would run out of buffers.
    sample->Release();
}

}  // namespace morvu
