/*
 * Receives print-job messages over a named pipe and turns them into calls on registered jobs. The
 * constructor makes the pipe and starts the reader thread, whose ReadLoop takes one client at a
 * time, reads one message, checks the sending process and passes the bytes to Dispatch. m_lock
 * guards m_waiting, m_jobs and m_delivering; Dispatch calls a job outside the lock with
 * m_delivering set, and Unregister waits on that mark. A job must be registered before its start
 * message comes, because a start message that finds no waiting job is dropped.
 */
#include "convserver/printjob/CPrintNotifyListener.h"

#include "convserver/printjob/SpoolFileCheck.h"
#include "platform/security/PrivateAccess.h"
#include "vprinter/common/PrintJobMessage.h"

namespace tamo::convserver {

namespace {

constexpr LONG kPipeFailedExit = 100;
// A client that connected has this long to send its message; any local
// process may connect, and the one connection at a time must not be held.
constexpr DWORD kMessageWaitMs = 2000;

// wchar_t has 16 bits on Windows, so the UTF-16 units are copied one for one, surrogate pairs
// included.
std::wstring Wide(const std::u16string& text)
{
    return std::wstring(text.begin(), text.end());
}

HANDLE CreatePipeFor(const wchar_t* name)
{
    // Only this machine may connect; where the system cannot apply that, the
    // pipe still works with the default rights. The first instance only: a
    // pipe of that name made by anyone else is not ours to share.
    security::PrivateAccess access(security::AccessFrom::LocalMachineOnly);
    // Overlapped, so that a wait for a client or for its message can also be ended by m_stopEvent.
    constexpr DWORD kOpenMode = PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED;
    constexpr DWORD kPipeMode =
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    HANDLE pipe = ::CreateNamedPipeW(name, kOpenMode, kPipeMode, 1, 0, vprinter::kMaxPrintJobMessageBytes, 0,
                                     access.Attributes());
    // Only a refused parameter leads to the second try without attributes. A name that is already
    // taken gives a different error, and the pipe stays invalid.
    if (pipe == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_INVALID_PARAMETER && access.Valid())
        pipe = ::CreateNamedPipeW(name, kOpenMode, kPipeMode, 1, 0, vprinter::kMaxPrintJobMessageBytes, 0,
                                  nullptr);
    return pipe;
}

}  // namespace

std::vector<std::wstring> ServerPipeNames()
{
    DWORD session = 0;
    // Without a usable session number there is no session pipe to name, so only the machine's pipe
    // is tried.
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session) ||
        session >= vprinter::kMaxPrintJobSessions)
        return {vprinter::kPrintJobPipe};
    return {vprinter::kPrintJobPipe, vprinter::SessionPipeName(session)};
}

CPrintNotifyListener& CPrintNotifyListener::Instance()
{
    static CPrintNotifyListener listener(ServerPipeNames(), SpoolerSide::PrintSpoolerService(),
                                         DefaultSpoolFolders());
    return listener;
}

CPrintNotifyListener::CPrintNotifyListener(const wchar_t* pipeName, SpoolerSide spooler,
                                           std::vector<std::wstring> spoolFolders)
    : CPrintNotifyListener(std::vector<std::wstring>{pipeName}, std::move(spooler), std::move(spoolFolders))
{}

CPrintNotifyListener::CPrintNotifyListener(const std::vector<std::wstring>& pipeNames, SpoolerSide spooler,
                                           std::vector<std::wstring> spoolFolders)
    : m_spooler(std::move(spooler)), m_spoolFolders(std::move(spoolFolders))
{
    // Manual reset: once set it stays set, so a wait that begins after the stop ends as well.
    m_stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (const std::wstring& name : pipeNames) {
        m_pipe = CreatePipeFor(name.c_str());
        if (m_pipe != INVALID_HANDLE_VALUE)
            break;
    }
    // Started last, because the reader thread uses the pipe and the stop event at once.
    m_reader = std::make_unique<Reader>(*this);
    m_reader->Start();
}

CPrintNotifyListener::~CPrintNotifyListener()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        for (auto& [id, job] : m_jobs)
            job->abortDoc();
        m_stop = true;
    }
    // m_stop is already true here, so a reader woken by the event leaves its loop instead of
    // taking another client.
    if (m_stopEvent)
        ::SetEvent(m_stopEvent);
    // Destroying the Reader joins its thread; the handles that thread uses may be closed only
    // after that.
    m_reader.reset();
    if (m_pipe != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_pipe);
    if (m_stopEvent)
        ::CloseHandle(m_stopEvent);
}

HRESULT CPrintNotifyListener::RegisterWaitingJob(IPrintJobListener* job)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_waiting || !job)
        return E_FAIL;
    m_waiting = job;
    return S_OK;
}

HRESULT CPrintNotifyListener::Unregister(IPrintJobListener* job)
{
    // A unique_lock, since the wait below must release m_lock for EndDelivery to clear
    // m_delivering. The reader thread skips that wait: a job that unregisters from inside its own
    // callback would be waiting for itself.
    std::unique_lock<std::mutex> hold(m_lock);
    bool found = false;
    if (m_waiting == job) {
        m_waiting = nullptr;
        found = true;
    }
    // The whole map is searched, because a job that registered again after a start message can be
    // filed under more than one id.
    for (auto entry = m_jobs.begin(); entry != m_jobs.end();) {
        if (entry->second == job) {
            entry = m_jobs.erase(entry);
            found = true;
        } else {
            ++entry;
        }
    }
    // The job may be destroyed once this returns: wait out a call into it.
    if (::GetCurrentThreadId() != m_readerThreadId.load())
        m_deliveryDone.wait(hold, [&] { return m_delivering != job; });
    return found ? S_OK : E_FAIL;
}

// Lookup and mark share one lock, so Unregister either removes the job before it is found here or
// sees it in m_delivering and waits.
IPrintJobListener* CPrintNotifyListener::BeginDelivery(const std::wstring& id)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_jobs.find(id);
    m_delivering = found == m_jobs.end() ? nullptr : found->second;
    return m_delivering;
}

void CPrintNotifyListener::EndDelivery()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_delivering = nullptr;
    }
    m_deliveryDone.notify_all();
}

void CPrintNotifyListener::Dispatch(const uint8_t* bytes, size_t byteCount)
{
    const std::u16string text = vprinter::DecodePrintJobMessage(bytes, byteCount);
    vprinter::PrintJobMessage message;
    // Ids must look like the hook's.
    if (!vprinter::ParsePrintJobMessage(text, message) || !vprinter::IsJobIdShaped(message.id))
        return;
    const std::wstring id = Wide(message.id);

    if (message.event == vprinter::PrintJobEvent::StartDoc) {
        IPrintJobListener* job = nullptr;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            if (!m_waiting)
                return;
            job = m_waiting;
            m_jobs.emplace(id, job);
            m_waiting = nullptr;
            // Set under the same lock that takes the job out of m_waiting; otherwise Unregister
            // could return, and the job be destroyed, just before startDoc is called.
            m_delivering = job;
        }
        job->startDoc();
        EndDelivery();
        return;
    }

    std::wstring spoolFile;
    if (message.event == vprinter::PrintJobEvent::EndDoc) {
        // Checked before the job is marked busy, so file access does not hold up an Unregister.
        // When the path is refused the job hears nothing and stays filed.
        spoolFile = CheckedSpoolFile(Wide(message.path), m_spoolFolders, m_spooler);
        if (spoolFile.empty())
            return;
    }
    // The entry stays in m_jobs even after endDoc; Unregister is what removes it.
    IPrintJobListener* job = BeginDelivery(id);
    if (!job)
        return;
    if (message.event == vprinter::PrintJobEvent::ProcDoc)
        job->procDoc(message.byteCount);
    else
        job->endDoc(spoolFile);
    EndDelivery();
}

bool CPrintNotifyListener::Finish(OVERLAPPED& pending, DWORD timeoutMs, DWORD& bytes)
{
    // The order matters: when both events are set, the lower index is reported, so a finished
    // operation wins over a stop.
    const HANDLE events[] = {pending.hEvent, m_stopEvent};
    // After a stop or time-out the result is waited for even though it is not used: until the
    // cancelled operation has really ended, the system may still write to the caller's OVERLAPPED
    // and buffer.
    if (::WaitForMultipleObjects(2, events, FALSE, timeoutMs) != WAIT_OBJECT_0) {
        ::CancelIoEx(m_pipe, &pending);
        ::GetOverlappedResult(m_pipe, &pending, &bytes, TRUE);
        return false;
    }
    return ::GetOverlappedResult(m_pipe, &pending, &bytes, FALSE) != FALSE;
}

std::vector<uint8_t> CPrintNotifyListener::ReadMessage()
{
    std::vector<uint8_t> buffer(vprinter::kPrintJobReadBufferBytes);
    OVERLAPPED pending{};
    pending.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!pending.hEvent)
        return {};
    DWORD read = 0;
    // Done at once or later, the result comes the same way.
    const bool started =
        ::ReadFile(m_pipe, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &pending) ||
        ::GetLastError() == ERROR_IO_PENDING;
    // A message too long for the buffer fails either way: ReadFile reports ERROR_MORE_DATA at
    // once, or Finish gets the failure from GetOverlappedResult.
    const bool whole = started && Finish(pending, kMessageWaitMs, read);
    ::CloseHandle(pending.hEvent);
    // A longer message than any the hook sends (ERROR_MORE_DATA) is dropped.
    buffer.resize(whole ? read : 0);
    return buffer;
}

LONG CPrintNotifyListener::ReadLoop()
{
    // Stored before any message can reach a job, since Unregister compares with it to recognise a
    // call from inside a callback.
    m_readerThreadId = ::GetCurrentThreadId();
    if (m_pipe == INVALID_HANDLE_VALUE || !m_stopEvent)
        return 0;
    OVERLAPPED connect{};
    connect.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!connect.hEvent)
        return kPipeFailedExit;
    LONG result = 0;
    while (!m_stop) {
        ::ResetEvent(connect.hEvent);
        // An overlapped connect normally returns FALSE even when all is well; the error code tells
        // the cases apart.
        bool connected = ::ConnectNamedPipe(m_pipe, &connect) != FALSE;
        if (!connected) {
            const DWORD error = ::GetLastError();
            DWORD unused = 0;
            // A client that came (and maybe went) before the call has left
            // its message to read.
            if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA)
                connected = true;
            else if (error == ERROR_IO_PENDING)
                connected = Finish(connect, INFINITE, unused);
            else {
                result = kPipeFailedExit;
                break;
            }
        }
        // Finish also returns when the stop event is set, so the flag is looked at again before
        // reading.
        if (m_stop)
            break;
        if (connected) {
            // One message per connection: the client is disconnected afterwards and must connect
            // again for its next one.
            const std::vector<uint8_t> message = ReadMessage();
            ULONG sender = 0;
            // Who sent it is known from the connection, not from the message.
            if (!message.empty() && ::GetNamedPipeClientProcessId(m_pipe, &sender) &&
                m_spooler.IsSender(sender))
                Dispatch(message.data(), message.size());
        }
        ::DisconnectNamedPipe(m_pipe);
    }
    ::CloseHandle(connect.hEvent);
    return result;
}

}  // namespace tamo::convserver
