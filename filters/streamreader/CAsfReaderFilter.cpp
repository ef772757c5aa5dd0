/*
 * Opens a recording with the Windows Media reader, exposes its outputs as pins and keeps the
 * reader in step with the graph's pause, run, stop and seek. The reader works asynchronously:
 * calls start an action, OnReaderStatus records the outcome and signals an event, and
 * WaitForStatus lets the caller wait for it. Samples go from the reader's threads to the pins,
 * governed by the reader state and the seek generation. Most state changes happen under the filter
 * lock, so a wait for a status whose handling takes that lock must be made without holding it.
 */
#include "filters/streamreader/CAsfReaderFilter.h"

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <new>

#include "filters/streamreader/CAsfOutputPin.h"
#include "filters/streamreader/CAsfReaderCallback.h"
#include "filters/streamreader/StreamReaderIds.h"
#include "log/Logger.h"
#include "platform/wmf/com/WmfApi.h"

namespace morvu {
namespace {

const Logger s_log = Logger::GetLogger(streamreader::kLoggerName);

// The format must take exactly one unsigned value; text beyond 95 characters is cut.
void LogCode(LogStream&& stream, const char* format, HRESULT hr)
{
    char text[96];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(hr));
    stream << text;
}

template <class T>
T* Query(IUnknown* from, REFIID iid)
{
    T* out = nullptr;
    if (!from || FAILED(from->QueryInterface(iid, reinterpret_cast<void**>(&out))))
        return nullptr;
    return out;
}

// Asks the reader for an interface for one call and releases it after.
template <class T, class Call>
HRESULT WithReaderInterface(IWMReader* reader, REFIID iid, Call call)
{
    T* object = Query<T>(reader, iid);
    // A missing reader also ends here, since Query accepts null, so the information calls built on
    // this answer E_FAIL then.
    if (!object)
        return E_FAIL;
    const HRESULT hr = call(object);
    object->Release();
    return hr;
}

}  // namespace

CAsfReaderFilter::Seeking::Seeking(CAsfReaderFilter* filter, LPUNKNOWN owner, CCritSec* lock, HRESULT* result)
    : CSourceSeeking(nullptr, owner, result, lock), m_filter(filter)
{}

// Selects the whole recording by writing the base class fields directly, so no ChangeStart follows
// and the reader is not restarted.
void CAsfReaderFilter::Seeking::SetDuration(REFERENCE_TIME duration100ns)
{
    m_rtDuration = duration100ns;
    m_rtStop = duration100ns;
    m_rtStart = 0;
}

// The base class calls this once a new start position is stored; the restart itself needs the
// reader and the pins, so the filter does it.
HRESULT CAsfReaderFilter::Seeking::ChangeStart()
{
    return m_filter->ChangeStart();
}

// Failure is reported through the result, and the object is left without a reader. Methods that
// use the reader directly therefore test for it first.
CAsfReaderFilter::CAsfReaderFilter(LPUNKNOWN outer, HRESULT* result, ReaderFactory factory)
    : CBaseFilter(nullptr, outer, &m_lock, streamreader::kFilterClassId, result),
      m_seeking(this, GetOwner(), &m_lock, result),
      m_statusWaitMs(streamreader::kStatusWaitMs)
{
    // Auto-reset and initially unsignalled: one Signal ends one wait, and the next wait starts
    // afresh.
    m_statusEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_statusEvent) {
        s_log.Severe() << "Could not create the event";
        if (result)
            *result = E_FAIL;
        ReleaseReader();
        return;
    }
    const HRESULT hr = factory(&m_reader);
    // A factory that reports success but delivers no reader counts as a failure as well.
    if (FAILED(hr) || !m_reader) {
        s_log.Severe() << "Could not create Reader";
        if (result)
            *result = FAILED(hr) ? hr : E_FAIL;
        ReleaseReader();
        return;
    }
    // The callback starts with a count of one, which is the filter's own reference and is released
    // in the destructor.
    m_callback = new (std::nothrow) CAsfReaderCallback(this);
    if (!m_callback) {
        if (result)
            *result = E_OUTOFMEMORY;
        ReleaseReader();
        return;
    }
    OpenDebugSource();
}

CAsfReaderFilter::~CAsfReaderFilter()
{
    // The reader is closed first because its callbacks reach into the pin list that is emptied
    // next. Detaching then covers a reader that still holds the callback.
    ReleaseReader();
    DeletePins();
    if (m_callback) {
        m_callback->Detach();
        m_callback->Release();
    }
    if (m_ownerCallback)
        m_ownerCallback->Release();
}

CUnknown* WINAPI CAsfReaderFilter::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    return CreateWithReader(outer, result, &tamo::wmf::CreateReader);
}

CAsfReaderFilter* CAsfReaderFilter::CreateWithReader(LPUNKNOWN outer, HRESULT* result, ReaderFactory factory)
{
    // A filter whose reader could not be made keeps its failure: the class
    // factory then deletes it, and whoever asked learns it is unusable.
    auto* filter = new (std::nothrow) CAsfReaderFilter(outer, result, factory);
    if (!filter && result)
        *result = E_OUTOFMEMORY;
    return filter;
}

void CAsfReaderFilter::OpenDebugSource()
{
#ifndef NDEBUG
    // Debug builds only: every creator, the start-up check included, would
    // otherwise open the file named here and wait for it.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, streamreader::kDebugKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD flag = 0;
    DWORD type = 0;
    DWORD sizeBytes = sizeof flag;
    char source[streamreader::kMaxDebugSourceBytes + 1] = {};
    DWORD sourceBytes = streamreader::kMaxDebugSourceBytes;
    // Nothing is opened unless the flag is a four-byte DWORD equal to 1 and the source value can
    // be read.
    if (RegQueryValueExW(key, streamreader::kDebugFlagValue, nullptr, &type, reinterpret_cast<BYTE*>(&flag),
                         &sizeBytes) == ERROR_SUCCESS &&
        type == REG_DWORD && sizeBytes == sizeof flag && flag == 1 &&
        RegQueryValueExA(key, streamreader::kDebugSourceValueAnsi, nullptr, &type,
                         reinterpret_cast<BYTE*>(source), &sourceBytes) == ERROR_SUCCESS) {
        // A registry string need not be stored with its terminator. The buffer is one byte longer
        // than the size offered, so a value that fills it gets its terminator in the last byte.
        source[sourceBytes < sizeof source ? sourceBytes : sizeof source - 1] = '\0';
        wchar_t path[streamreader::kMaxDebugSourceBytes + 1] = {};
        if (MultiByteToWideChar(CP_THREAD_ACP, 0, source, -1, path, static_cast<int>(std::size(path))) > 0)
            Open(path);
    }
    RegCloseKey(key);
#endif
}

// Can be called repeatedly, as it is when the constructor fails and the destructor follows: both
// members are cleared once released. The event goes after the reader, whose statuses signal it.
void CAsfReaderFilter::ReleaseReader()
{
    if (m_reader) {
        m_reader->Close();
        m_reader->Release();
        m_reader = nullptr;
    }
    if (m_statusEvent) {
        CloseHandle(m_statusEvent);
        m_statusEvent = nullptr;
    }
}

// The screen index must go with the pins, or it would point into an empty list. The new pin
// version tells open enumerators that their list is out of date.
void CAsfReaderFilter::DeletePins()
{
    for (CAsfOutputPin* pin : m_pins)
        delete pin;
    m_pins.clear();
    m_skyletIndex = -1;
    IncrementPinVersion();
}

STDMETHODIMP CAsfReaderFilter::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == streamreader::IID_IStreamReaderControl)
        return GetInterface(static_cast<IStreamReaderControl*>(this), out);
    // In a graph the filter seeks through its screen pin only: a graph that
    // also seeks every filter offering IMediaSeeking (Wine's does) would
    // otherwise start the reader twice for one seek.
    if (iid == IID_IMediaSeeking && m_durationKnown && !m_pGraph)
        return GetInterface(static_cast<IMediaSeeking*>(&m_seeking), out);
    return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

IMediaSeeking* CAsfReaderFilter::SeekingFor(int output)
{
    // The test for a negative output matters: without a screen pin the index is -1, and a pin that
    // has no reader yet also has output -1, so the two would match. The pointer is returned
    // without an added reference.
    if (!m_durationKnown || output < 0 || output != m_skyletIndex)
        return nullptr;
    return &m_seeking;
}

int CAsfReaderFilter::GetPinCount()
{
    CAutoLock lock(&m_lock);
    return static_cast<int>(m_pins.size());
}

// Returns the pin without adding a reference, as the base classes expect; FindPin, which answers a
// COM caller, adds one.
CBasePin* CAsfReaderFilter::GetPin(int index)
{
    CAutoLock lock(&m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_pins.size())
        return nullptr;
    return m_pins[index];
}

STDMETHODIMP CAsfReaderFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!pin)
        return E_POINTER;
    *pin = nullptr;
    if (!id)
        return VFW_E_NOT_FOUND;
    wchar_t* end = nullptr;
    // The whole string has to be a number: "2" finds list entry 1, while "2x", "0" and an empty
    // string are not found.
    const long number = std::wcstol(id, &end, 10);
    if (end == id || *end != L'\0')
        return VFW_E_NOT_FOUND;
    CAutoLock lock(&m_lock);
    if (number < 1 || static_cast<unsigned long>(number) > m_pins.size() || !m_pins[number - 1])
        return VFW_E_NOT_FOUND;
    *pin = m_pins[number - 1];
    (*pin)->AddRef();
    return S_OK;
}

// Takes ownership in either case: a pin that cannot be stored is deleted here, so the caller must
// not touch it after a failure.
HRESULT CAsfReaderFilter::AddPin(CAsfOutputPin* pin, bool screenStream)
{
    try {
        m_pins.push_back(pin);
    } catch (const std::bad_alloc&) {
        delete pin;
        return E_OUTOFMEMORY;
    }
    // The output number also serves as an index into the pin list, which holds because CreatePins
    // appends pins in output order. Should several outputs carry the screen type, the last one
    // counts.
    if (screenStream)
        m_skyletIndex = pin->Output();
    IncrementPinVersion();
    return S_OK;
}

// Returns true on a signal and false when the time is up. The event does not say which status
// came, so a caller that cares about the outcome reads m_statusResult. With a limit of 1000 and a
// step of 100 there would be at most ten waits.
bool CAsfReaderFilter::WaitForStatus()
{
    // The waits dispatch the calling thread's messages, so its windows keep
    // working; time spent dispatching is not counted.
    for (DWORD waitedMs = 0; waitedMs < m_statusWaitMs; waitedMs += streamreader::kStatusWaitStepMs) {
        MSG message;
        // At most one message is handled before each wait, so a busy queue cannot keep the loop
        // from looking at the event.
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Anything but a timeout ends the loop, a failed wait included.
        if (WaitForSingleObject(m_statusEvent, streamreader::kStatusWaitStepMs) != WAIT_TIMEOUT)
            return true;
    }
    return false;
}

void CAsfReaderFilter::Signal(HRESULT hr)
{
    // Stored before the event is set, so a thread that wakes reads the result belonging to the
    // signal.
    m_statusResult = hr;
    SetEvent(m_statusEvent);
}

STDMETHODIMP CAsfReaderFilter::Open(const wchar_t* path)
{
    if (!path)
        return E_INVALIDARG;
    if (!m_reader)
        return E_UNEXPECTED;
    // A file still open goes first, before the lock: its closing statuses
    // may need the lock on the reader's status thread.
    Close();
    CAutoLock lock(&m_lock);
    const HRESULT hr = OpenLocked(path);
    if (FAILED(hr)) {
        // The failure may come after the reader has opened, for example while the pins are made,
        // so the reader is closed again. The caller gets the first error, not the result of this
        // close.
        CloseReader();
        m_readerState = ReaderState::Idle;
    }
    return hr;
}

// Waits for the open status with the filter lock held. That works because the WMT_OPENED branch of
// OnReaderStatus does not take the lock; if it did, this wait would run until its limit.
HRESULT CAsfReaderFilter::OpenLocked(const wchar_t* path)
{
    // Checked before the pins are deleted, because a connected downstream pin still refers to its
    // peer.
    for (CAsfOutputPin* pin : m_pins) {
        if (pin->IsConnected())
            return VFW_E_ALREADY_CONNECTED;
    }
    DeletePins();
    m_durationKnown = false;
    // Closing the previous file may have left the event signalled, which would end the wait below
    // at once. The result starts as a failure for the case that no status arrives.
    ResetEvent(m_statusEvent);
    m_statusResult = E_FAIL;
    m_readerState = ReaderState::Opening;
    HRESULT hr = m_reader->Open(path, m_callback, nullptr);
    if (FAILED(hr)) {
        LogCode(s_log.Warning(), "Failed to open asf file: %x\n", hr);
        return hr;
    }
    // The return value is not needed: after a timeout m_statusResult still holds E_FAIL, and the
    // open fails through it.
    WaitForStatus();
    hr = m_statusResult;
    if (FAILED(hr))
        return hr;
    ReadDuration();
    hr = CAsfOutputPin::CreatePins(this);
    if (FAILED(hr))
        return hr;
    auto* advanced = Query<IWMReaderAdvanced>(m_reader, __uuidof(IWMReaderAdvanced));
    if (!advanced)
        return E_NOINTERFACE;
    hr = advanced->SetManualStreamSelection(TRUE);
    // Samples of this stream then arrive as stored, through OnStreamSample, and
    // OnReaderStreamSample passes them to the screen pin.
    if (SUCCEEDED(hr))
        hr = advanced->SetReceiveStreamSamples(streamreader::kScreenStreamNumber, TRUE);
    advanced->Release();
    return FAILED(hr) ? hr : S_OK;
}

// The reader closes asynchronously, and the wait is for its closing status. If the reader refuses
// the call there is nothing to wait for; a wait that times out is still reported as success.
HRESULT CAsfReaderFilter::CloseReader()
{
    const HRESULT hr = m_reader->Close();
    if (FAILED(hr))
        return hr;
    WaitForStatus();
    return S_OK;
}

STDMETHODIMP CAsfReaderFilter::Close()
{
    if (!m_reader)
        return E_UNEXPECTED;
    return CloseReader();
}

void CAsfReaderFilter::ReadDuration()
{
    auto* header = Query<IWMHeaderInfo>(m_reader, __uuidof(IWMHeaderInfo));
    if (!header)
        return;
    DWORD outputs = 0;
    if (SUCCEEDED(m_reader->GetOutputCount(&outputs))) {
        m_durationKnown = false;
        // Stream number 0 addresses the attributes of the whole file, so it is asked first, and
        // the first number with a duration ends the search. The second bound keeps the number
        // within a WORD.
        for (DWORD i = 0; i < outputs && i <= 0xFFFF; ++i) {
            WORD stream = static_cast<WORD>(i);
            WMT_ATTR_DATATYPE type = WMT_TYPE_QWORD;
            QWORD duration100ns = 0;
            WORD length = sizeof duration100ns;
            if (SUCCEEDED(header->GetAttributeByName(&stream, streamreader::kDurationAttribute, &type,
                                                     reinterpret_cast<BYTE*>(&duration100ns), &length))) {
                m_seeking.SetDuration(static_cast<REFERENCE_TIME>(duration100ns));
                // A duration of zero counts as unknown: seeking is then not offered, and Pause
                // leaves a running reader running.
                m_durationKnown = duration100ns != 0;
                break;
            }
        }
    }
    header->Release();
}

STDMETHODIMP CAsfReaderFilter::SetStatusCallback(IWMStatusCallback* callback)
{
    // The new reference is taken before the old one is dropped, so setting the same callback twice
    // is harmless. Null removes the callback.
    if (callback)
        callback->AddRef();
    IWMStatusCallback* old = nullptr;
    {
        CAutoLock lock(&m_ownerCallbackLock);
        old = m_ownerCallback;
        m_ownerCallback = callback;
    }
    // Released outside the lock because this can run the owner's code, which may call back into
    // the filter.
    if (old)
        old->Release();
    return S_OK;
}

STDMETHODIMP CAsfReaderFilter::GetPlayMode(WMT_PLAY_MODE* mode)
{
    return WithReaderInterface<IWMReaderAdvanced2>(
        m_reader, __uuidof(IWMReaderAdvanced2), [&](IWMReaderAdvanced2* r) { return r->GetPlayMode(mode); });
}

STDMETHODIMP CAsfReaderFilter::GetProtocolName(wchar_t* name, DWORD* length)
{
    return WithReaderInterface<IWMReaderAdvanced2>(
        m_reader, __uuidof(IWMReaderAdvanced2),
        [&](IWMReaderAdvanced2* r) { return r->GetProtocolName(name, length); });
}

STDMETHODIMP CAsfReaderFilter::GetStatistics(WM_READER_STATISTICS* statistics)
{
    return WithReaderInterface<IWMReaderAdvanced>(
        m_reader, __uuidof(IWMReaderAdvanced),
        [&](IWMReaderAdvanced* r) { return r->GetStatistics(statistics); });
}

STDMETHODIMP CAsfReaderFilter::GetBufferProgress(DWORD* percent, QWORD* buffering100ns)
{
    return WithReaderInterface<IWMReaderAdvanced2>(
        m_reader, __uuidof(IWMReaderAdvanced2),
        [&](IWMReaderAdvanced2* r) { return r->GetBufferProgress(percent, buffering100ns); });
}

STDMETHODIMP CAsfReaderFilter::GetMarkerCount(WORD* count)
{
    return WithReaderInterface<IWMHeaderInfo>(m_reader, __uuidof(IWMHeaderInfo),
                                              [&](IWMHeaderInfo* h) { return h->GetMarkerCount(count); });
}

STDMETHODIMP CAsfReaderFilter::GetMarker(WORD index, wchar_t* name, WORD* nameLength, QWORD* time100ns)
{
    return WithReaderInterface<IWMHeaderInfo>(m_reader, __uuidof(IWMHeaderInfo), [&](IWMHeaderInfo* h) {
        return h->GetMarker(index, name, nameLength, time100ns);
    });
}

STDMETHODIMP CAsfReaderFilter::GetAttributeByName(WORD stream, const wchar_t* name, WMT_ATTR_DATATYPE* type,
                                                  BYTE* value, WORD* length)
{
    // The stream number is a by-value parameter, so anything the reader writes back to it does not
    // reach the caller.
    return WithReaderInterface<IWMHeaderInfo>(m_reader, __uuidof(IWMHeaderInfo), [&](IWMHeaderInfo* h) {
        return h->GetAttributeByName(&stream, name, type, value, length);
    });
}

void CAsfReaderFilter::EndOfStreamOnPins()
{
    for (CAsfOutputPin* pin : m_pins)
        pin->DeliverEndOfStream();
}

void CAsfReaderFilter::NewSegmentOnPins()
{
    // Without a clock, or when the clock gives no time, the pins get no new segment.
    if (!m_pClock)
        return;
    REFERENCE_TIME now = 0;
    if (FAILED(m_pClock->GetTime(&now)))
        return;
    const REFERENCE_TIME start = now + m_seeking.Start();
    const REFERENCE_TIME stop = start + m_seeking.Stop();
    for (CAsfOutputPin* pin : m_pins)
        pin->DeliverNewSegment(start, stop, m_seeking.Rate());
}

// Runs on the reader's threads. Whether a branch takes the filter lock matters to the waiting
// methods: opening waits with the lock held, seeking waits without it. Changes here must keep to
// that, or a wait runs to its limit.
void CAsfReaderFilter::OnReaderStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE type, BYTE* value,
                                      void* context)
{
    // A failing code turns whatever status came into an error, and the owner's callback further
    // down sees WMT_ERROR too. A failed open thus ends its wait with the real code instead of a
    // timeout.
    if (FAILED(hr))
        status = WMT_ERROR;
    switch (status) {
        case WMT_ERROR:
        case WMT_END_OF_FILE:
            EndOfStreamOnPins();
            Signal(hr);
            break;
        case WMT_OPENED:
            m_readerState = ReaderState::Opened;
            Signal(hr);
            break;
        // Buffering only changes the state: a status thread never drives the graph.
        case WMT_BUFFERING_START: {
            CAutoLock lock(&m_lock);
            m_readerState = ReaderState::Buffering;
            Signal(hr);
            break;
        }
        case WMT_BUFFERING_STOP: {
            CAutoLock lock(&m_lock);
            m_readerState = ReaderState::Running;
            Signal(hr);
            break;
        }
        case WMT_END_OF_SEGMENT:
            Signal(hr);
            NewSegmentOnPins();
            break;
        case WMT_END_OF_STREAMING:
            Signal(hr);
            break;
        case WMT_MISSING_CODEC:
            Signal(hr);
            // Set before Stop is called, which then skips the reader and the end of stream and
            // just stops the base filter.
            m_readerState = ReaderState::Stopped;
            Stop();
            break;
        case WMT_STARTED: {
            CAutoLock lock(&m_lock);
            const ReaderState state = m_readerState;
            // The reader hands over nothing of a new start before this status
            // is handled: whatever came earlier belongs to the old start.
            if (state == ReaderState::Seeking)
                ++m_seekGeneration;
            // Other states are kept: a start reported after a stop was asked for must not turn
            // Stopping back into Running.
            if (state == ReaderState::Opening || state == ReaderState::Buffering ||
                state == ReaderState::Seeking)
                m_readerState = ReaderState::Running;
            // Signalled last, so ChangeStart wakes with the new generation and state already in
            // place.
            Signal(hr);
            break;
        }
        case WMT_STOPPED: {
            // Signalled before the lock is requested, so a thread that waits while holding the
            // lock is not held up by it.
            Signal(hr);
            // Only the stop the filter asked for ends in Stopped: the status
            // may arrive after the graph has already started playing again.
            CAutoLock lock(&m_lock);
            if (m_readerState == ReaderState::Stopping)
                m_readerState = ReaderState::Stopped;
            break;
        }
        // Closing signals too, so Close returns when the reader has closed.
        case WMT_CLOSED:
            Signal(hr);
            break;
        default:
            break;
    }
    IWMStatusCallback* owner = nullptr;
    {
        CAutoLock lock(&m_ownerCallbackLock);
        owner = m_ownerCallback;
        // The reference keeps the callback alive through the call below, even if SetStatusCallback
        // replaces it meanwhile. The call itself is made without the lock, so the owner may change
        // its callback from inside it.
        if (owner)
            owner->AddRef();
    }
    if (owner) {
        owner->OnStatus(status, hr, type, value, context);
        owner->Release();
    }
}

void CAsfReaderFilter::OnReaderSample(DWORD output, QWORD time100ns, QWORD duration100ns, DWORD flags,
                                      INSSBuffer* buffer)
{
    // Read before anything that can wait. If a seek completes while the pin waits for its delivery
    // lock, the counter has moved from, say, 4 to 5, and the pin drops this buffer.
    const unsigned generation = m_seekGeneration;
    if (DeliversSamples(m_readerState) && output < m_pins.size())
        m_pins[output]->DeliverSample(flags, time100ns, duration100ns, SampleKind::Decoded, buffer,
                                      generation);
}

void CAsfReaderFilter::OnReaderStreamSample(QWORD time100ns, QWORD duration100ns, DWORD flags,
                                            INSSBuffer* buffer)
{
    const unsigned generation = m_seekGeneration;
    // The local copy makes the check and the use see the same value. It is -1 when the recording
    // has no screen output, and the sample is then dropped.
    const int index = m_skyletIndex;
    if (index >= 0 && static_cast<size_t>(index) < m_pins.size() && DeliversSamples(m_readerState))
        m_pins[index]->DeliverSample(flags, time100ns, duration100ns, SampleKind::Stream, buffer, generation);
}

void CAsfReaderFilter::PauseReader()
{
    // Under the lock, and only from a playing state: a seek or stop that came
    // first keeps its state, and its new start is not paused behind its back.
    CAutoLock lock(&m_lock);
    const ReaderState state = m_readerState;
    if (m_State != State_Paused || (state != ReaderState::Running && state != ReaderState::Buffering))
        return;
    m_readerState = ReaderState::Paused;
    if (m_reader)
        m_reader->Pause();
}

STDMETHODIMP CAsfReaderFilter::Pause()
{
    // Read first, because the base class call changes m_State; afterwards a first start and a
    // pause while running would look alike.
    const bool wasStopped = m_State == State_Stopped;
    const HRESULT hr = CBaseFilter::Pause();
    if (hr != S_OK)
        return hr;
    CAutoLock lock(&m_lock);
    if (!m_reader)
        return S_OK;
    if (wasStopped) {
        // Samples count from the start position, also after a seek made while stopped.
        m_startOffset = m_seeking.Start();
        // Set before the start, since the reader's threads may look at the state as soon as Start
        // is called.
        m_readerState = ReaderState::Running;
        // A duration of zero plays to the end of the file, at normal speed. A failed start is
        // logged, and Pause still reports success.
        const HRESULT started = m_reader->Start(static_cast<QWORD>(m_seeking.Start()), 0, 1.0f, nullptr);
        if (started != S_OK)
            LogCode(s_log.Warning(), "Unable to Start (hr=%#X)", started);
    } else if (m_durationKnown && m_readerState == ReaderState::Running) {
        // This is the step from running to paused. Without a known duration it is skipped and the
        // reader carries on.
        m_readerState = ReaderState::Paused;
        const HRESULT paused = m_reader->Pause();
        if (paused != S_OK)
            LogCode(s_log.Warning(), "Unable to Pause (hr=%#X)", paused);
    }
    return S_OK;
}

STDMETHODIMP CAsfReaderFilter::Run(REFERENCE_TIME start)
{
    CAutoLock lock(&m_lock);
    // A seek in progress: the graph runs again once it is done.
    if (m_flushing)
        return S_OK;
    if (m_reader && m_readerState == ReaderState::Paused) {
        // When the resume fails the state stays Paused, so the next Run tries again.
        const HRESULT resumed = m_reader->Resume();
        if (resumed == S_OK)
            m_readerState = ReaderState::Running;
        else
            LogCode(s_log.Warning(), "Unable to resume (hr=%#X)", resumed);
    }
    // From a stopped filter the base class goes through Pause first, and that is where the reader
    // gets started.
    return CBaseFilter::Run(start);
}

STDMETHODIMP CAsfReaderFilter::Stop()
{
    CAutoLock lock(&m_lock);
    if (m_reader && m_readerState != ReaderState::Stopped) {
        // Set before the reader is told to stop, because WMT_STOPPED arrives on another thread and
        // moves to Stopped only from this state.
        m_readerState = ReaderState::Stopping;
        EndOfStreamOnPins();
        const HRESULT hr = m_reader->Stop();
        if (FAILED(hr))
            LogCode(s_log.Warning(), "Unable to stop (hr=%#X)", hr);
    }
    return CBaseFilter::Stop();
}

HRESULT CAsfReaderFilter::ChangeStart()
{
    // While stopped, nothing needs restarting: the seeking object keeps the new position, and
    // Pause starts the reader from there.
    if (!m_durationKnown || m_State == State_Stopped)
        return S_OK;
    REFERENCE_TIME start = 0;
    {
        CAutoLock lock(&m_lock);
        const ReaderState state = m_readerState;
        // Other states, such as a seek under way or a stop, leave the reader untouched, and the
        // caller still gets success.
        if (state != ReaderState::Paused && state != ReaderState::Running)
            return S_OK;
        start = m_seeking.Start();
        m_startOffset = start;
        // Marks the start that follows as a seek: WMT_STARTED raises the generation only in this
        // state, and PauseReader does nothing in it.
        m_readerState = ReaderState::Seeking;
    }
    // Without the lock: WMT_STARTED takes it.
    if (!m_flushing) {
        // Also read by Run, which returns early while it is set.
        m_flushing = true;
        for (CAsfOutputPin* pin : m_pins)
            pin->DeliverBeginFlush();
    }
    // This must come after the flush has begun. A delivery thread may hold its lock while blocked
    // downstream, in a paused renderer for instance; the flush frees it, whereas asking for the
    // lock first could wait on it indefinitely.
    for (CAsfOutputPin* pin : m_pins)
        pin->BlockDelivery();
    // Clears a signal left by an earlier status, which would otherwise end the wait before the
    // reader has restarted.
    ResetEvent(m_statusEvent);
    const HRESULT hr = m_reader->Start(static_cast<QWORD>(start), 0, 1.0f, nullptr);
    if (hr != S_OK)
        LogCode(s_log.Warning(), "Unable to Start (hr=%#X)", hr);
    else
        WaitForStatus();
    if (m_flushing) {
        // The flush ends while delivery is still held. Once released, threads that were waiting
        // with older buffers compare generations and drop them, so the first sample downstream
        // belongs to the new position.
        for (CAsfOutputPin* pin : m_pins)
            pin->DeliverEndFlush();
        m_flushing = false;
    }
    for (CAsfOutputPin* pin : m_pins)
        pin->UnblockDelivery();
    return S_OK;
}

}  // namespace morvu
