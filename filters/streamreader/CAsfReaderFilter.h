#pragma once
// The ASF reader filter: opens a recording with the Windows Media reader and
// exposes each of its outputs as an output pin (the screen stream as
// "skylet"). It runs no thread of its own: the reader's status and sample
// callbacks, on the reader's threads, become state changes and deliveries.
//
// Threads and locks: Open, the state changes and seeking come on the
// application's thread under the filter lock, except Close and the status
// waits, which dispatch the thread's messages. Status handling takes the
// lock only where a state depends on it; sample callbacks take none.
#include <wmsdkidl.h>

#include <atomic>
#include <vector>

#include "filters/streamreader/IStreamReaderControl.h"
#include "filters/streamreader/ReaderState.h"
#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/SourceSeeking.h"

namespace morvu {

class CAsfOutputPin;
class CAsfReaderCallback;

class CAsfReaderFilter : public CBaseFilter, public IStreamReaderControl {
public:
    using ReaderFactory = HRESULT (*)(IWMReader** reader);

    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* result);
    // A filter over the reader `factory` makes: for tests with a scripted reader.
    static CAsfReaderFilter* CreateWithReader(LPUNKNOWN outer, HRESULT* result, ReaderFactory factory);
    ~CAsfReaderFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

    // IStreamReaderControl
    STDMETHODIMP Open(const wchar_t* path) override;
    STDMETHODIMP Close() override;
    STDMETHODIMP SetStatusCallback(IWMStatusCallback* callback) override;
    STDMETHODIMP GetPlayMode(WMT_PLAY_MODE* mode) override;
    STDMETHODIMP GetProtocolName(wchar_t* name, DWORD* length) override;
    STDMETHODIMP GetStatistics(WM_READER_STATISTICS* statistics) override;
    STDMETHODIMP GetBufferProgress(DWORD* percent, QWORD* buffering100ns) override;
    STDMETHODIMP GetMarkerCount(WORD* count) override;
    STDMETHODIMP GetMarker(WORD index, wchar_t* name, WORD* nameLength, QWORD* time100ns) override;
    STDMETHODIMP GetAttributeByName(WORD stream, const wchar_t* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                    WORD* length) override;

    // From the reader callback, on the reader's threads.
    void OnReaderStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE type, BYTE* value, void* context);
    void OnReaderSample(DWORD output, QWORD time100ns, QWORD duration100ns, DWORD flags, INSSBuffer* buffer);
    void OnReaderStreamSample(QWORD time100ns, QWORD duration100ns, DWORD flags, INSSBuffer* buffer);

    // For the pins.
    IWMReader* Reader() const { return m_reader; }
    CCritSec* Lock() { return &m_lock; }
    HRESULT AddPin(CAsfOutputPin* pin, bool screenStream);
    // The filter's seeking for the screen pin while the duration is known; else null.
    IMediaSeeking* SeekingFor(int output);
    ReaderState ReaderStateNow() const { return m_readerState.load(); }
    REFERENCE_TIME StartOffset() const { return m_startOffset.load(); }
    // Counts the seeks whose new start the reader has confirmed.
    unsigned SeekGeneration() const { return m_seekGeneration.load(); }
    bool IsPausedNow() const { return m_State == State_Paused; }
    bool IsScreenOutput(int output) const { return output >= 0 && output == m_skyletIndex; }
    // The screen pin's first sample while the graph is paused stops the
    // reader. Takes the filter lock: never call it holding a delivery lock.
    void PauseReader();

    // For tests: a shorter wait for the reader's statuses.
    void SetStatusWaitMs(DWORD waitMs) { m_statusWaitMs = waitMs; }

private:
    class Seeking : public CSourceSeeking {
    public:
        Seeking(CAsfReaderFilter* filter, LPUNKNOWN owner, CCritSec* lock, HRESULT* result);
        void SetDuration(REFERENCE_TIME duration100ns);
        REFERENCE_TIME Start() const { return m_rtStart; }
        REFERENCE_TIME Stop() const { return m_rtStop; }
        double Rate() const { return m_dRateSeeking; }

    protected:
        HRESULT ChangeStart() override;
        HRESULT ChangeStop() override { return E_NOTIMPL; }
        HRESULT ChangeRate() override { return S_OK; }

    private:
        CAsfReaderFilter* m_filter;
    };

    CAsfReaderFilter(LPUNKNOWN outer, HRESULT* result, ReaderFactory factory);
    void OpenDebugSource();
    void ReleaseReader();
    HRESULT CloseReader();
    HRESULT OpenLocked(const wchar_t* path);
    void ReadDuration();
    HRESULT ChangeStart();
    bool WaitForStatus();
    void Signal(HRESULT hr);
    void EndOfStreamOnPins();
    void NewSegmentOnPins();
    void DeletePins();

    CCritSec m_lock;
    Seeking m_seeking;
    IWMReader* m_reader = nullptr;
    std::vector<CAsfOutputPin*> m_pins;
    int m_skyletIndex = -1;
    // The result of the last status that signalled; a failure until one has,
    // so a wait that times out reads as an error.
    std::atomic<HRESULT> m_statusResult{E_FAIL};
    HANDLE m_statusEvent = nullptr;
    std::atomic<bool> m_flushing{false};
    std::atomic<bool> m_durationKnown{false};
    std::atomic<ReaderState> m_readerState{ReaderState::Idle};
    CAsfReaderCallback* m_callback = nullptr;
    IWMStatusCallback* m_ownerCallback = nullptr;
    CCritSec m_ownerCallbackLock;
    std::atomic<REFERENCE_TIME> m_startOffset{0};
    std::atomic<unsigned> m_seekGeneration{0};
    DWORD m_statusWaitMs;
};

}  // namespace morvu
