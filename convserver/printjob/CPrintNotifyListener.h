#pragma once
// The server's one receiver of the spooler hook's messages. It owns the
// print-job pipe, reads it on a thread of its own and hands each message to
// the print job it belongs to: the job waiting to print is bound to the id of
// the first "startdoc", later messages with that id reach it. Only messages
// whose sender is the spooler side count; the others are dropped unread.
//
// Threads: the reader thread parses and calls the jobs (never under the
// lock); converter threads register and unregister; the thread that ends
// the process destroys the listener, which aborts the jobs still filed
// (abortDoc runs under the lock, so a job must not call the listener from it).
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "convserver/printjob/IPrintJobListener.h"
#include "convserver/printjob/SpoolerSide.h"
#include "convserver/threads/CThreadBase.h"

namespace tamo::convserver {

// The pipes a server process tries, in order: the machine's, then its
// session's.
std::vector<std::wstring> ServerPipeNames();

class CPrintNotifyListener {
public:
    // The process's listener, made on first use.
    static CPrintNotifyListener& Instance();

    // A listener on its own pipe, taking messages from this spooler side and
    // spool files of it from these folders.
    CPrintNotifyListener(const wchar_t* pipeName, SpoolerSide spooler,
                         std::vector<std::wstring> spoolFolders);
    // A listener on the first of these pipes that it can make.
    CPrintNotifyListener(const std::vector<std::wstring>& pipeNames, SpoolerSide spooler,
                         std::vector<std::wstring> spoolFolders);
    ~CPrintNotifyListener();
    CPrintNotifyListener(const CPrintNotifyListener&) = delete;
    CPrintNotifyListener& operator=(const CPrintNotifyListener&) = delete;

    // E_FAIL when another job waits already.
    HRESULT RegisterWaitingJob(IPrintJobListener* job);
    // Forgets the job wherever it is filed; E_FAIL when it was nowhere (so a
    // second call is harmless). When it returns, no call into the job is
    // running on the reader thread, unless the job calls it from one.
    HRESULT Unregister(IPrintJobListener* job);

    // Whether this listener has a pipe (the machine's, or when another
    // server has that one, its session's).
    bool OwnsPipe() const { return m_pipe != INVALID_HANDLE_VALUE; }

    // Hands one message (bytes as read) that the spooler side sent to its job.
    void Dispatch(const uint8_t* bytes, size_t byteCount);

private:
    class Reader : public CThreadBase {
    public:
        explicit Reader(CPrintNotifyListener& owner) : m_owner(owner) {}
        ~Reader() override { Join(); }

    protected:
        LONG Run() override { return m_owner.ReadLoop(); }

    private:
        CPrintNotifyListener& m_owner;
    };

    LONG ReadLoop();
    // Waits for the pending operation on the pipe; false on stop or time-out
    // (the operation is then cancelled).
    bool Finish(OVERLAPPED& pending, DWORD timeoutMs, DWORD& bytes);
    // Reads one message of the connected client; empty when there is none
    // within the time limit or it is too long.
    std::vector<uint8_t> ReadMessage();
    // Looks the job up and marks it busy; null when the id names none.
    IPrintJobListener* BeginDelivery(const std::wstring& id);
    void EndDelivery();

    std::mutex m_lock;
    std::condition_variable m_deliveryDone;
    IPrintJobListener* m_waiting = nullptr;
    std::map<std::wstring, IPrintJobListener*> m_jobs;
    // The job the reader thread is calling right now.
    IPrintJobListener* m_delivering = nullptr;
    SpoolerSide m_spooler;
    std::vector<std::wstring> m_spoolFolders;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    HANDLE m_stopEvent = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<DWORD> m_readerThreadId{0};
    std::unique_ptr<Reader> m_reader;
};

}  // namespace tamo::convserver
