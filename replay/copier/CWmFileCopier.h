#pragma once
// Copies a recording into a new file without re-encoding, leaving out the
// time range [begin, end): samples inside it are dropped and every later one
// moves earlier by the range's length. With begin >= end the copy is plain.
//
// The screen stream restarts only at a key point, so from inside the range
// the last board key point and the screen chunks after it are held and
// written, at the range's new time (begin), just before the first
// screen-stream sample after the range.
//
// The destination is created new (an existing file is never replaced) and is
// deleted again when the copy fails, so a failure never leaves a file that
// looks like a recording. The writer leaves it to the system to bring the
// copy to disk (the source stays), so the copy never waits for the disk. Copy blocks its thread until the copy ends; the
// callbacks run on the reader's threads and report through the stored result
// and the event. The creator owns the object (a local in the cut command);
// the reference count only tracks the reader's references.
#include <windows.h>
#include <wmsdkidl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace morvu {

class CWmFileCopier final : public IWMReaderCallback, public IWMReaderCallbackAdvanced {
public:
    // Most bytes held from inside a cut range. Past it nothing is held until
    // the next key point, as for a range without one: the replay's decoder
    // then waits for the next restart of the screen.
    static constexpr std::size_t kMaxHeldBytes = std::size_t{64} << 20;

    explicit CWmFileCopier(std::size_t maxHeldBytes = kMaxHeldBytes);
    ~CWmFileCopier();
    CWmFileCopier(const CWmFileCopier&) = delete;
    CWmFileCopier& operator=(const CWmFileCopier&) = delete;

    // Times in 100 ns. S_OK when the destination is whole; otherwise the
    // first failure, with a diagnostic line on standard output.
    HRESULT Copy(const wchar_t* source, const wchar_t* destination, std::uint64_t begin, std::uint64_t end);

    // What a screen-stream sample is, from its header word (false when the
    // sample is too short to have one).
    static bool IsBoardKeyPoint(const BYTE* data, DWORD sizeBytes);
    static bool IsScreenChunk(const BYTE* data, DWORD sizeBytes);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IWMStatusCallback / IWMReaderCallback
    HRESULT STDMETHODCALLTYPE OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE type, BYTE* value,
                                       void* context) override;
    HRESULT STDMETHODCALLTYPE OnSample(DWORD output, QWORD time, QWORD duration, DWORD flags,
                                       INSSBuffer* sample, void* context) override;
    // IWMReaderCallbackAdvanced
    HRESULT STDMETHODCALLTYPE OnStreamSample(WORD stream, QWORD time, QWORD duration, DWORD flags,
                                             INSSBuffer* sample, void* context) override;
    HRESULT STDMETHODCALLTYPE OnTime(QWORD time, void* context) override;
    HRESULT STDMETHODCALLTYPE OnStreamSelection(WORD count, WORD* streams, WMT_STREAM_SELECTION* selections,
                                                void* context) override;
    HRESULT STDMETHODCALLTYPE OnOutputPropsChanged(DWORD output, WM_MEDIA_TYPE* type, void* context) override;
    HRESULT STDMETHODCALLTYPE AllocateForStream(WORD stream, DWORD sizeBytes, INSSBuffer** buffer,
                                                void* context) override;
    HRESULT STDMETHODCALLTYPE AllocateForOutput(DWORD output, DWORD sizeBytes, INSSBuffer** buffer,
                                                void* context) override;

private:
    // One clock step of the reader.
    static constexpr QWORD kDeliveryStep100ns = 10000000;

    HRESULT CreateReader(const wchar_t* source);
    HRESULT GetProfileInfo();
    HRESULT CreateWriter(const wchar_t* destination);
    HRESULT CopyAttributes();
    HRESULT CopyCodecInfo();
    HRESULT CopyScripts();
    HRESULT Process();
    HRESULT WriteScriptList(const wchar_t* destination);
    HRESULT CopyMarkers(const wchar_t* destination);

    HRESULT WaitForCallbacks();
    void Report(HRESULT hr);  // stores a failure and wakes the waiting thread
    HRESULT WriteSample(WORD stream, QWORD time, QWORD duration, DWORD flags, INSSBuffer* sample);
    void DropHeld();
    void ReleaseAll();

    std::atomic<ULONG> m_references{1};

    IWMWriter* m_writer = nullptr;
    IWMWriterAdvanced* m_writerAdvanced = nullptr;
    IWMHeaderInfo* m_writerHeaderInfo = nullptr;
    IWMReader* m_reader = nullptr;
    IWMReaderAdvanced* m_readerAdvanced = nullptr;
    IWMHeaderInfo* m_readerHeaderInfo = nullptr;
    IWMProfile* m_profile = nullptr;
    DWORD m_streamCount = 0;
    std::vector<GUID> m_streamTypes;
    std::vector<WORD> m_streamNumbers;
    HANDLE m_event = nullptr;
    std::atomic<HRESULT> m_result{S_OK};
    std::atomic<QWORD> m_nextDeliveryTime{0};
    std::atomic<bool> m_endOfFile{false};
    QWORD m_duration = 0;
    QWORD m_cutBegin = 0;
    QWORD m_cutEnd = 0;

    // The reader delivers each stream on a thread of its own: one sample at
    // a time goes through the cut and on to the writer.
    std::mutex m_sampleLock;
    const std::size_t m_maxHeldBytes;
    std::size_t m_heldBytes = 0;
    int m_heldStream = -1;
    std::vector<INSSBuffer*> m_heldSamples;  // each holds a reference
    std::vector<DWORD> m_heldFlags;
    std::vector<QWORD> m_heldDurations;
};

}  // namespace morvu
