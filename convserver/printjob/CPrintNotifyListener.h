#pragma once
// The server's one receiver of the spooler hook's messages. It owns the
// mailslot, reads it on a thread of its own and hands each message to the
// print job it belongs to: the job waiting to print is bound to the id of the
// first "startdoc", later messages with that id reach it.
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
#include "convserver/threads/CThreadBase.h"

namespace tamo::convserver {

// The mailslots a server process tries, in order: the machine's, then its
// session's.
std::vector<std::wstring> ServerMailslotNames();

class CPrintNotifyListener {
public:
    // The process's listener, made on first use.
    static CPrintNotifyListener& Instance();

    // A listener on its own mailslot, accepting spool files from these folders.
    CPrintNotifyListener(const wchar_t* mailslotName, std::vector<std::wstring> spoolFolders);
    // A listener on the first of these mailslots that it can make.
    CPrintNotifyListener(const std::vector<std::wstring>& mailslotNames,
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

    // Whether this listener has a mailslot (the machine's, or when another
    // server has that one, its session's).
    bool OwnsMailslot() const { return m_mailslot != INVALID_HANDLE_VALUE; }

    // Hands one received message (bytes as read) to its job.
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
    // Looks the job up and marks it busy; null when the id names none.
    IPrintJobListener* BeginDelivery(const std::wstring& id);
    void EndDelivery();

    std::mutex m_lock;
    std::condition_variable m_deliveryDone;
    IPrintJobListener* m_waiting = nullptr;
    std::map<std::wstring, IPrintJobListener*> m_jobs;
    // The job the reader thread is calling right now.
    IPrintJobListener* m_delivering = nullptr;
    std::vector<std::wstring> m_spoolFolders;
    HANDLE m_mailslot = INVALID_HANDLE_VALUE;
    std::atomic<bool> m_stop{false};
    std::atomic<DWORD> m_readerThreadId{0};
    std::unique_ptr<Reader> m_reader;
};

}  // namespace tamo::convserver
