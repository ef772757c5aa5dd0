/*
 * Drives a Windows Media reader and writer as a pipeline: Copy sets both up, moves the header data
 * across, then starts the reader and sleeps on an event while the reader's callbacks feed the
 * writer. OnStatus and OnTime push the reader forward in clock steps, and OnStreamSample drops,
 * holds, shifts or forwards each compressed sample. Callbacks never return failures to the reader:
 * they go through Report into m_result, which the waiting thread reads after it wakes. Header data
 * goes to the writer before BeginWriting, while markers are added to the finished file through a
 * metadata editor, so the order of the steps in Copy matters.
 */
#include "replay/copier/CWmFileCopier.h"

#include <cstdio>
#include <memory>
#include <new>

#include "platform/wmf/com/WmfApi.h"
#include "recorder/screen/ScreenStreamFormat.h"

namespace morvu {
namespace {

// The top bit of these codes is set, so FAILED holds for them; the cast is needed because the
// unsigned literals do not fit HRESULT's positive range.
constexpr HRESULT kInvalidOutputFormat = static_cast<HRESULT>(0xC00D0BBB);
constexpr HRESULT kAudioCodecNotInstalled = static_cast<HRESULT>(0xC00D0BC2);
constexpr HRESULT kAudioCodecError = static_cast<HRESULT>(0xC00D0BC3);
constexpr HRESULT kVideoCodecNotInstalled = static_cast<HRESULT>(0xC00D0BC4);
constexpr HRESULT kVideoCodecError = static_cast<HRESULT>(0xC00D0BC5);

// The format must contain exactly one conversion for an unsigned int, which receives hr. The flush
// makes the line visible at once even when standard output is a pipe.
void PrintFailure(const char* format, HRESULT hr)
{
    std::printf(format, static_cast<unsigned>(hr));
    std::fflush(stdout);
}

// Only failures of Process come here. Codes without a case of their own fall to the default, which
// prints the number.
void PrintProcessingFailure(HRESULT hr)
{
    switch (hr) {
        case kInvalidOutputFormat:
            std::printf("Processing samples failed: Invalid output format \n");
            break;
        case kAudioCodecNotInstalled:
            std::printf("Processing samples failed: Audio codec not installed\n");
            break;
        case kAudioCodecError:
            std::printf("Processing samples failed: An unexpected error occurred with the audio codec \n");
            break;
        case kVideoCodecNotInstalled:
            std::printf("Processing samples failed: Video codec not installed\n");
            std::printf("Processing samples failed: Error (hr=0x%08x)\n", static_cast<unsigned>(hr));
            break;
        case kVideoCodecError:
            std::printf("Processing samples failed: An unexpected error occurred with the video codec \n");
            break;
        default:
            std::printf("Processing samples failed: Error (hr=0x%08x)\n", static_cast<unsigned>(hr));
            break;
    }
    std::fflush(stdout);
}

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing.
// ReleaseAll depends on this, as it runs at the end of Copy and again in the destructor.
template <class T>
void ReleaseInterface(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// On success the caller owns one more reference and must release it. `from` must not be null.
template <class T>
HRESULT Query(IUnknown* from, T** to)
{
    return from->QueryInterface(__uuidof(T), reinterpret_cast<void**>(to));
}

// The metadata editor of a finished destination, with its header.
class DestinationEditor {
public:
    // An editor left early, after a failed step, is closed here without a flush. The header
    // interface goes before the editor it came from.
    ~DestinationEditor()
    {
        ReleaseInterface(m_header);
        if (m_editor) {
            if (m_open)
                m_editor->Close();
            m_editor->Release();
        }
    }
    // If the file opens but the header query fails, m_open is already true, so the destructor
    // still closes the file.
    HRESULT Open(const wchar_t* path)
    {
        HRESULT hr = tamo::wmf::CreateMetadataEditor(&m_editor);
        if (SUCCEEDED(hr))
            hr = m_editor->Open(path);
        m_open = SUCCEEDED(hr);
        if (SUCCEEDED(hr))
            hr = Query(m_editor, &m_header);
        return hr;
    }
    // Closes even when the flush failed, and a flush failure takes precedence over the result of
    // the close. Clearing m_open keeps the destructor from closing a second time. Call it only
    // after a successful Open.
    HRESULT FlushAndClose()
    {
        HRESULT hr = m_editor->Flush();
        const HRESULT closed = m_editor->Close();
        m_open = false;
        return FAILED(hr) ? hr : closed;
    }
    // Borrowed: the editor keeps the reference, so callers must not release it or use it after the
    // editor is gone.
    IWMHeaderInfo* Header() const { return m_header; }

private:
    IWMMetadataEditor* m_editor = nullptr;
    IWMHeaderInfo* m_header = nullptr;
    bool m_open = false;
};

}  // namespace

CWmFileCopier::CWmFileCopier(std::size_t maxHeldBytes) : m_maxHeldBytes(maxHeldBytes) {}

CWmFileCopier::~CWmFileCopier()
{
    ReleaseAll();
}

// Compares the whole header word, so a word with any additional bit set is not a key point. Null
// and short samples are ruled out before the word is read.
bool CWmFileCopier::IsBoardKeyPoint(const BYTE* data, DWORD sizeBytes)
{
    return data && sizeBytes >= screenstream::kHeaderWordBytes &&
           screenstream::GetU16(data) == screenstream::kBoardEventKind;
}

// Compares only the bits under kKindMask, so chunks match whatever their remaining bits hold.
bool CWmFileCopier::IsScreenChunk(const BYTE* data, DWORD sizeBytes)
{
    return data && sizeBytes >= screenstream::kHeaderWordBytes &&
           (screenstream::GetU16(data) & screenstream::kKindMask) == screenstream::kChunkKind;
}

HRESULT CWmFileCopier::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // Both base interfaces derive from IUnknown, so the cast has to name one of them. IUnknown is
    // answered through IWMReaderCallback every time, which keeps the object's COM identity the
    // same pointer.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IWMStatusCallback) || iid == __uuidof(IWMReaderCallback))
        *out = static_cast<IWMReaderCallback*>(this);
    else if (iid == __uuidof(IWMReaderCallbackAdvanced))
        *out = static_cast<IWMReaderCallbackAdvanced*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CWmFileCopier::AddRef()
{
    return ++m_references;
}

// Reaching zero destroys nothing, because the object's lifetime belongs to its creator.
ULONG CWmFileCopier::Release()
{
    return --m_references;
}

HRESULT CWmFileCopier::Copy(const wchar_t* source, const wchar_t* destination, std::uint64_t begin,
                            std::uint64_t end)
{
    if (!source || !destination)
        return E_INVALIDARG;
    // Set before the reader exists, because its callbacks read both bounds on other threads.
    m_cutBegin = begin;
    m_cutEnd = end;
    HRESULT hr = S_OK;
    bool destinationCreated = false;
    // Auto-reset and initially unsignalled: each wait uses up one signal, so the same event serves
    // first the opening and then the whole run.
    m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_event) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        PrintFailure("Create event failed (hr=0x%08x).\n", hr);
    }
    // Each step from here on runs only while hr is a success, and the assignment inside the
    // condition keeps the first failure for the return value.
    if (SUCCEEDED(hr) && FAILED(hr = CreateReader(source)))
        PrintFailure("Could not create the Reader (hr=0x%08x).\n", hr);
    if (SUCCEEDED(hr) && FAILED(hr = GetProfileInfo()))
        PrintFailure("Could not update profile information (hr=0x%08x).\n", hr);
    if (SUCCEEDED(hr)) {
        hr = CreateWriter(destination);
        // The writer creates the destination last, and only a new file.
        destinationCreated = SUCCEEDED(hr);
        if (FAILED(hr))
            PrintFailure("Could not create the Writer (hr=0x%08x).\n", hr);
    }
    if (SUCCEEDED(hr) && FAILED(hr = CopyAttributes()))
        PrintFailure("Could not copy attributes (hr=0x%08x).\n", hr);
    if (SUCCEEDED(hr) && FAILED(hr = CopyCodecInfo()))
        PrintFailure("Could not copy codec info (hr=0x%08x).\n", hr);
    if (SUCCEEDED(hr) && FAILED(hr = CopyScripts()))
        PrintFailure("Could not copy scripts (hr=0x%08x).\n", hr);
    if (SUCCEEDED(hr) && FAILED(hr = Process()))
        PrintProcessingFailure(hr);
    if (SUCCEEDED(hr) && FAILED(hr = WriteScriptList(destination)))
        PrintFailure("Could not copy scripts (hr=0x%08x).\n", hr);
    if (SUCCEEDED(hr) && FAILED(hr = CopyMarkers(destination)))
        PrintFailure("Could not copy marker (hr=0x%08x).\n", hr);
    // Must come before the delete below, so that the writer has let go of the destination file.
    ReleaseAll();
    if (FAILED(hr)) {
        // Nothing may take a partial copy for a recording.
        if (destinationCreated)
            DeleteFileW(destination);
        return hr;
    }
    std::printf("Copy finished.\n");
    std::fflush(stdout);
    return S_OK;
}

// Waits without a time limit for the next signal. The result is loaded after waking, so a failure
// stored before the signal is seen.
HRESULT CWmFileCopier::WaitForCallbacks()
{
    if (WaitForSingleObject(m_event, INFINITE) == WAIT_FAILED)
        return HRESULT_FROM_WIN32(GetLastError());
    return m_result.load();
}

// Only the first failure sticks: the exchange succeeds only while m_result is still S_OK. If
// E_OUTOFMEMORY is stored and a write then fails, the copy still returns E_OUTOFMEMORY. A success
// stores nothing and just wakes the waiting thread. The result is stored before the event is set,
// so the woken thread finds it.
void CWmFileCopier::Report(HRESULT hr)
{
    HRESULT expected = S_OK;
    if (FAILED(hr))
        m_result.compare_exchange_strong(expected, hr);
    SetEvent(m_event);
}

HRESULT CWmFileCopier::CreateReader(const wchar_t* source)
{
    std::printf("Creating the Reader...\n");
    std::fflush(stdout);
    HRESULT hr = tamo::wmf::CreateReader(&m_reader);
    if (SUCCEEDED(hr))
        hr = Query(m_reader, &m_readerAdvanced);
    if (SUCCEEDED(hr))
        hr = Query(m_reader, &m_readerHeaderInfo);
    if (FAILED(hr))
        return hr;
    // Cleared before Open, since Open finishes asynchronously and OnStatus may report from another
    // thread before the call returns. The wait below ends with WMT_OPENED or a failure.
    m_result = S_OK;
    hr = m_reader->Open(source, this, nullptr);
    if (SUCCEEDED(hr))
        hr = WaitForCallbacks();
    if (FAILED(hr))
        return hr;
    WORD stream = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_QWORD;
    WORD length = sizeof m_duration;
    m_duration = 0;
    hr = m_readerHeaderInfo->GetAttributeByName(&stream, L"Duration", &type,
                                                reinterpret_cast<BYTE*>(&m_duration), &length);
    if (FAILED(hr))
        return hr;
    // A source whose duration is missing, zero or not a QWORD is refused before any destination is
    // created.
    if (type != WMT_TYPE_QWORD || length != sizeof m_duration || m_duration == 0)
        return E_INVALIDARG;
    // With a clock supplied by the copier, the reader runs as fast as DeliverTime lets it instead
    // of in real time. OnStatus and OnTime supply that clock.
    hr = m_readerAdvanced->SetUserProvidedClock(TRUE);
    if (SUCCEEDED(hr))
        hr = m_readerAdvanced->SetManualStreamSelection(TRUE);
    return hr;
}

// Collects the stream numbers that CopyAttributes needs, and keeps the profile, which CreateWriter
// hands to the writer so that both files have the same streams.
HRESULT CWmFileCopier::GetProfileInfo()
{
    HRESULT hr = Query(m_reader, &m_profile);
    if (SUCCEEDED(hr))
        hr = m_profile->GetStreamCount(&m_streamCount);
    if (FAILED(hr))
        return hr;
    // An allocation failure is turned into an HRESULT, so that Copy still reaches its cleanup.
    try {
        m_streamTypes.assign(m_streamCount, GUID{});
        m_streamNumbers.assign(m_streamCount, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (DWORD i = 0; i < m_streamCount && SUCCEEDED(hr); ++i) {
        IWMStreamConfig* config = nullptr;
        hr = m_profile->GetStream(i, &config);
        if (SUCCEEDED(hr))
            hr = config->GetStreamNumber(&m_streamNumbers[i]);
        // Asks for this stream's samples still compressed. They then arrive in OnStreamSample
        // instead of OnSample.
        if (SUCCEEDED(hr))
            hr = m_readerAdvanced->SetReceiveStreamSamples(m_streamNumbers[i], TRUE);
        IWMMediaProps* props = nullptr;
        if (SUCCEEDED(hr))
            hr = Query(config, &props);
        if (SUCCEEDED(hr))
            hr = props->GetType(&m_streamTypes[i]);
        // Released on every pass, also after a failure; both pointers start as null, so whatever
        // was not obtained is skipped.
        ReleaseInterface(props);
        ReleaseInterface(config);
    }
    return hr;
}

// The profile is set before the inputs are counted, because the inputs follow from it.
HRESULT CWmFileCopier::CreateWriter(const wchar_t* destination)
{
    std::printf("Creating the Writer...\n");
    std::fflush(stdout);
    HRESULT hr = tamo::wmf::CreateWriter(&m_writer);
    if (SUCCEEDED(hr))
        hr = Query(m_writer, &m_writerAdvanced);
    if (SUCCEEDED(hr))
        hr = Query(m_writer, &m_writerHeaderInfo);
    if (SUCCEEDED(hr))
        hr = m_writer->SetProfile(m_profile);
    DWORD inputs = 0;
    if (SUCCEEDED(hr))
        hr = m_writer->GetInputCount(&inputs);
    // Null properties tell the writer that the input is already compressed, so it uses no codec on
    // it.
    for (DWORD i = 0; i < inputs && SUCCEEDED(hr); ++i)
        hr = m_writer->SetInputProps(i, nullptr);
    // Kept last so that a failure in any earlier step leaves no file behind; Copy's
    // destinationCreated relies on this.
    if (SUCCEEDED(hr))
        hr = m_writer->SetOutputFilename(destination);
    return hr;
}

HRESULT CWmFileCopier::CopyAttributes()
{
    // The extra pass, with i equal to m_streamCount, handles stream 0, which stands for the file
    // as a whole. With streams 1 and 2 the passes cover 1, 2 and then 0.
    for (DWORD i = 0; i <= m_streamCount; ++i) {
        const WORD stream = i < m_streamCount ? m_streamNumbers[i] : 0;
        WORD count = 0;
        HRESULT hr = m_readerHeaderInfo->GetAttributeCount(stream, &count);
        if (FAILED(hr))
            return hr;
        for (WORD index = 0; index < count; ++index) {
            WORD attributeStream = stream;
            WORD nameChars = 0;
            WORD length = 0;
            WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
            // Called twice: with null buffers it returns only the lengths, and the second call
            // fills buffers of that size. The codec, script and marker loops work the same way.
            hr = m_readerHeaderInfo->GetAttributeByIndex(index, &attributeStream, nullptr, &nameChars, &type,
                                                         nullptr, &length);
            if (FAILED(hr))
                return hr;
            // One more character than asked for keeps the name terminated whatever the reader says.
            std::unique_ptr<WCHAR[]> name(new (std::nothrow) WCHAR[size_t{nameChars} + 1]());
            std::unique_ptr<BYTE[]> value(new (std::nothrow) BYTE[size_t{length} + 1]());
            if (!name || !value)
                return E_OUTOFMEMORY;
            hr = m_readerHeaderInfo->GetAttributeByIndex(index, &attributeStream, name.get(), &nameChars,
                                                         &type, value.get(), &length);
            if (FAILED(hr))
                return hr;
            hr = m_writerHeaderInfo->SetAttribute(stream, name.get(), type, value.get(), length);
            // Attributes the writer does not take (read-only, computed) are left out.
            if (FAILED(hr) && hr != E_INVALIDARG)
                return hr;
        }
    }
    return S_OK;
}

// Needs IWMHeaderInfo3 on both sides, so the two interfaces are queried here and released at the
// end. Failures inside the loop therefore break instead of returning.
HRESULT CWmFileCopier::CopyCodecInfo()
{
    IWMHeaderInfo3* from = nullptr;
    IWMHeaderInfo3* to = nullptr;
    HRESULT hr = Query(m_reader, &from);
    if (SUCCEEDED(hr))
        hr = Query(m_writer, &to);
    DWORD count = 0;
    if (SUCCEEDED(hr))
        hr = from->GetCodecInfoCount(&count);
    for (DWORD i = 0; i < count && SUCCEEDED(hr); ++i) {
        WORD nameChars = 0;
        WORD descriptionChars = 0;
        WORD infoBytes = 0;
        WMT_CODEC_INFO_TYPE type = WMT_CODECINFO_UNKNOWN;
        hr = from->GetCodecInfo(i, &nameChars, nullptr, &descriptionChars, nullptr, &type, &infoBytes,
                                nullptr);
        if (FAILED(hr))
            break;
        std::unique_ptr<WCHAR[]> name(new (std::nothrow) WCHAR[size_t{nameChars} + 1]());
        std::unique_ptr<WCHAR[]> description(new (std::nothrow) WCHAR[size_t{descriptionChars} + 1]());
        std::unique_ptr<BYTE[]> info(new (std::nothrow) BYTE[size_t{infoBytes} + 1]());
        if (!name || !description || !info) {
            hr = E_OUTOFMEMORY;
            break;
        }
        hr = from->GetCodecInfo(i, &nameChars, name.get(), &descriptionChars, description.get(), &type,
                                &infoBytes, info.get());
        if (SUCCEEDED(hr))
            hr = to->AddCodecInfo(name.get(), description.get(), type, infoBytes, info.get());
    }
    ReleaseInterface(from);
    ReleaseInterface(to);
    return hr;
}

// Adds the commands to the writer's header, so it has to run before Process calls BeginWriting.
HRESULT CWmFileCopier::CopyScripts()
{
    WORD count = 0;
    HRESULT hr = m_readerHeaderInfo->GetScriptCount(&count);
    for (WORD i = 0; i < count && SUCCEEDED(hr); ++i) {
        WORD typeChars = 0;
        WORD commandChars = 0;
        QWORD time = 0;
        hr = m_readerHeaderInfo->GetScript(i, nullptr, &typeChars, nullptr, &commandChars, &time);
        if (FAILED(hr))
            break;
        std::unique_ptr<WCHAR[]> type(new (std::nothrow) WCHAR[size_t{typeChars} + 1]());
        std::unique_ptr<WCHAR[]> command(new (std::nothrow) WCHAR[size_t{commandChars} + 1]());
        if (!type || !command) {
            hr = E_OUTOFMEMORY;
            break;
        }
        hr = m_readerHeaderInfo->GetScript(i, type.get(), &typeChars, command.get(), &commandChars, &time);
        if (SUCCEEDED(hr))
            hr = m_writerHeaderInfo->AddScript(type.get(), command.get(), time);
    }
    return hr;
}

HRESULT CWmFileCopier::Process()
{
    {
        std::lock_guard hold(m_sampleLock);
        // -1 means that no key point has been met. Stream numbers are unsigned words, so none can
        // equal it.
        m_heldStream = -1;
        DropHeld();
    }
    HRESULT hr = m_writer->BeginWriting();
    if (FAILED(hr))
        return hr;
    // The state left from opening is cleared before Start. A leftover signal would end the wait
    // below at once, long before the end of the file.
    m_result = S_OK;
    m_endOfFile = false;
    ResetEvent(m_event);
    // Start time 0 and duration 0 play the whole file at normal rate. The wait ends at WMT_EOF or
    // at the first reported failure.
    hr = m_reader->Start(0, 0, 1.0f, nullptr);
    if (SUCCEEDED(hr))
        hr = WaitForCallbacks();
    // Nothing more reaches the writer once the reader is stopped.
    m_reader->Stop();
    // After a failure the file is not finished with EndWriting; Copy deletes it.
    if (FAILED(hr))
        return hr;
    return m_writer->EndWriting();
}

// Opens the finished file, flushes it and closes it again. The script commands themselves were
// added to the writer's header by CopyScripts.
HRESULT CWmFileCopier::WriteScriptList(const wchar_t* destination)
{
    DestinationEditor editor;
    HRESULT hr = editor.Open(destination);
    return SUCCEEDED(hr) ? editor.FlushAndClose() : hr;
}

// Runs after EndWriting, because the editor needs a complete file. The source's header must still
// be open, so Copy calls this before ReleaseAll.
HRESULT CWmFileCopier::CopyMarkers(const wchar_t* destination)
{
    DestinationEditor editor;
    HRESULT hr = editor.Open(destination);
    WORD count = 0;
    if (SUCCEEDED(hr))
        hr = m_readerHeaderInfo->GetMarkerCount(&count);
    for (WORD i = 0; i < count && SUCCEEDED(hr); ++i) {
        WORD nameChars = 0;
        QWORD time = 0;
        hr = m_readerHeaderInfo->GetMarker(i, nullptr, &nameChars, &time);
        if (FAILED(hr))
            break;
        std::unique_ptr<WCHAR[]> name(new (std::nothrow) WCHAR[size_t{nameChars} + 1]());
        if (!name)
            return E_OUTOFMEMORY;
        hr = m_readerHeaderInfo->GetMarker(i, name.get(), &nameChars, &time);
        if (SUCCEEDED(hr))
            hr = editor.Header()->AddMarker(name.get(), time);
    }
    // Markers reach the file only with this flush; after a failure the editor's destructor closes
    // without it.
    return SUCCEEDED(hr) ? editor.FlushAndClose() : hr;
}

HRESULT CWmFileCopier::OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE, BYTE*, void*)
{
    // Once a failure is stored, later statuses only wake the waiting thread and start nothing new.
    if (FAILED(m_result.load())) {
        SetEvent(m_event);
        return S_OK;
    }
    if (FAILED(hr)) {
        Report(hr);
        return S_OK;
    }
    switch (status) {
        case WMT_OPENED:
            std::printf("Reader Callback: File is opened.\n");
            std::fflush(stdout);
            Report(S_OK);
            break;
        // The flag is set before the report, so that OnTime stops asking for more time before the
        // waiting thread moves on.
        case WMT_EOF:
            m_endOfFile = true;
            Report(S_OK);
            break;
        // Starts the clock: the first step of 10000000 units of 100 ns lets the reader deliver the
        // first second. The next time is stored before the call because OnTime may answer on
        // another thread.
        case WMT_STARTED:
            m_nextDeliveryTime = kDeliveryStep100ns;
            hr = m_readerAdvanced->DeliverTime(kDeliveryStep100ns);
            if (FAILED(hr))
                Report(hr);
            break;
        default:
            break;
    }
    return S_OK;
}

// Called when the reader has reached the time last asked for, and asks for one step more: after 1
// s it asks for 2 s, then 3 s. This chain keeps the copy moving and ends at the end of the file or
// at a failure.
HRESULT CWmFileCopier::OnTime(QWORD, void*)
{
    if (m_endOfFile || FAILED(m_result.load()))
        return S_OK;
    const HRESULT hr = m_readerAdvanced->DeliverTime(m_nextDeliveryTime += kDeliveryStep100ns);
    if (FAILED(hr))
        Report(hr);
    return S_OK;
}

// GetProfileInfo asked for each stream compressed, so a decompressed sample means the copy cannot
// go on. It ends with E_UNEXPECTED.
HRESULT CWmFileCopier::OnSample(DWORD, QWORD, QWORD, DWORD, INSSBuffer*, void*)
{
    m_result = E_UNEXPECTED;
    std::printf("Reader Callback: Received a decompressed sample (hr=0x%08x).\n",
                static_cast<unsigned>(E_UNEXPECTED));
    std::fflush(stdout);
    SetEvent(m_event);
    return S_OK;
}

HRESULT CWmFileCopier::OnStreamSample(WORD stream, QWORD time, QWORD duration, DWORD flags,
                                      INSSBuffer* sample, void*)
{
    if (!sample)
        return E_POINTER;
    std::lock_guard hold(m_sampleLock);
    if (FAILED(m_result.load()))
        return S_OK;  // the copy has ended: the reader is being stopped
    // Only the start time counts: a sample that begins before the range and lasts into it is kept
    // with its full duration. An empty or reversed range fails the first test, so samples pass
    // unchanged.
    if (m_cutBegin < m_cutEnd && time >= m_cutBegin) {
        if (time < m_cutEnd) {
            BYTE* data = nullptr;
            DWORD sizeBytes = 0;
            // A sample whose buffer cannot be read counts as neither key point nor chunk, so it is
            // dropped with the rest of the range.
            if (FAILED(sample->GetBufferAndLength(&data, &sizeBytes)))
                data = nullptr;
            // A new key point restarts the screen by itself, so all that was held before it is no
            // longer needed. Its stream becomes the held one.
            if (IsBoardKeyPoint(data, sizeBytes)) {
                DropHeld();
                m_heldStream = stream;
            }
            // Until a key point has been met m_heldStream is -1, so chunks before it are not kept;
            // they could not be shown without it.
            const bool keep = m_heldStream == stream &&
                              (IsBoardKeyPoint(data, sizeBytes) || IsScreenChunk(data, sizeBytes));
            // m_heldBytes never exceeds the limit, so the subtraction cannot wrap. With a limit of
            // 64 MiB and 60 MiB held, a 5 MiB sample does not fit in the remaining 4 MiB:
            // everything held is dropped, and the -1 refuses further chunks until the next key
            // point.
            if (keep && sizeBytes > m_maxHeldBytes - m_heldBytes) {
                DropHeld();
                m_heldStream = -1;
            } else if (keep) {
                try {
                    // Room in all three first, so they never differ in length.
                    m_heldSamples.reserve(m_heldSamples.size() + 1);
                    m_heldFlags.reserve(m_heldFlags.size() + 1);
                    m_heldDurations.reserve(m_heldDurations.size() + 1);
                    m_heldFlags.push_back(flags);
                    m_heldDurations.push_back(duration);
                    m_heldSamples.push_back(sample);
                    // The sample is used after this callback returns, so it needs a reference of
                    // its own, which DropHeld gives back.
                    sample->AddRef();
                    m_heldBytes += sizeBytes;
                } catch (const std::bad_alloc&) {
                    // A lost sample would leave a gap in the held screen, so the whole copy fails
                    // instead.
                    Report(E_OUTOFMEMORY);
                }
            }
            return S_OK;
        }
        // Closes the gap. For a range from 30 s to 50 s, a sample at 60 s moves to 40 s, and one
        // at exactly 50 s lands on 30 s, the time given to the held samples.
        time -= m_cutEnd - m_cutBegin;
    }
    // Samples of other streams pass by without triggering this; the held ones go out in arrival
    // order, key point first, ahead of their own stream's next sample.
    if (!m_heldSamples.empty() && stream == m_heldStream) {
        // At the cut's new time, so times never go backwards in the stream.
        for (size_t i = 0; i < m_heldSamples.size(); ++i) {
            const HRESULT hr = WriteSample(static_cast<WORD>(m_heldStream), m_cutBegin, m_heldDurations[i],
                                           m_heldFlags[i], m_heldSamples[i]);
            // WriteSample has already reported the failure. The samples still held are released
            // later by ReleaseAll.
            if (FAILED(hr))
                return S_OK;
        }
        // Emptied after writing, so the held samples go out only once.
        DropHeld();
    }
    // The result needs no check here, because WriteSample reports a failure itself.
    WriteSample(stream, time, duration, flags, sample);
    return S_OK;
}

// Hands the compressed sample to the writer with the reader's flags and duration unchanged; only
// the time may differ from the source.
HRESULT CWmFileCopier::WriteSample(WORD stream, QWORD time, QWORD duration, DWORD flags, INSSBuffer* sample)
{
    const HRESULT hr = m_writerAdvanced->WriteStreamSample(stream, time, 0, duration, flags, sample);
    if (FAILED(hr))
        Report(hr);
    return hr;
}

// Callers must hold m_sampleLock. m_heldStream is left alone, so each caller decides whether
// holding goes on.
void CWmFileCopier::DropHeld()
{
    for (INSSBuffer* sample : m_heldSamples)
        sample->Release();
    m_heldSamples.clear();
    m_heldFlags.clear();
    m_heldDurations.clear();
    m_heldBytes = 0;
}

HRESULT CWmFileCopier::OnStreamSelection(WORD, WORD*, WMT_STREAM_SELECTION*, void*)
{
    return S_OK;
}

HRESULT CWmFileCopier::OnOutputPropsChanged(DWORD, WM_MEDIA_TYPE*, void*)
{
    return S_OK;
}

// The copier supplies no buffers of its own and never asks the reader to call for them; the same
// goes for AllocateForOutput.
HRESULT CWmFileCopier::AllocateForStream(WORD, DWORD, INSSBuffer**, void*)
{
    return E_NOTIMPL;
}

HRESULT CWmFileCopier::AllocateForOutput(DWORD, DWORD, INSSBuffer**, void*)
{
    return E_NOTIMPL;
}

// Can be called repeatedly and after a partial setup, since each pointer is checked and then
// nulled. The event is closed last, because the reader's callbacks signal it.
void CWmFileCopier::ReleaseAll()
{
    // The reader's threads stop before anything they use goes.
    if (m_reader)
        m_reader->Close();
    {
        std::lock_guard hold(m_sampleLock);
        DropHeld();
        m_heldStream = -1;
    }
    ReleaseInterface(m_profile);
    ReleaseInterface(m_readerHeaderInfo);
    ReleaseInterface(m_readerAdvanced);
    ReleaseInterface(m_reader);
    ReleaseInterface(m_writerHeaderInfo);
    ReleaseInterface(m_writerAdvanced);
    ReleaseInterface(m_writer);
    m_streamTypes.clear();
    m_streamNumbers.clear();
    m_streamCount = 0;
    if (m_event) {
        CloseHandle(m_event);
        m_event = nullptr;
    }
}

}  // namespace morvu
