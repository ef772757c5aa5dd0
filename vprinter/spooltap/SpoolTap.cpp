// The spooler hook: the port monitor calls these three exports for every job
// on a port of the virtual printer. The job's print data goes into a spool
// file of our own, and the conversion server hears of the job through its
// named pipe. Every export returns 0: the port monitor has no use for failures.
#include <windows.h>
#include <rpc.h>

#include <cstdio>

#include "platform/security/PrivateAccess.h"
#include "vprinter/common/PrintJobMessage.h"
#include "vprinter/spooltap/DocInfo.h"
#include "vprinter/spooltap/JobTable.h"
#include "vprinter/spooltap/JobPipeClient.h"

namespace tamo::vprinter {

namespace {

// Data received since the last "procdoc" before the next one goes out.
constexpr uint64_t kProcDocReportBytes = 0x80000;
constexpr int kMaxSpoolNameAttempts = 16;

JobTable& Jobs()
{
    static JobTable table;
    return table;
}

void Debug(const char* format, DWORD a, DWORD b)
{
    char line[128];
    std::snprintf(line, sizeof(line), format, static_cast<unsigned long>(a), static_cast<unsigned long>(b));
    ::OutputDebugStringA(line);
}

bool NewJobId(std::u16string& id)
{
    UUID uuid;
    if (::UuidCreate(&uuid) != RPC_S_OK)
        return false;
    RPC_WSTR text = nullptr;
    if (::UuidToStringW(&uuid, &text) != RPC_S_OK)
        return false;
    for (const wchar_t* c = reinterpret_cast<const wchar_t*>(text); *c; ++c)
        id += static_cast<char16_t>(*c);
    ::RpcStringFreeW(&text);
    ::OutputDebugStringW(reinterpret_cast<const wchar_t*>(id.c_str()));
    return true;
}

// A new file "TXP<part of the job id>.tmp" in the temporary folder that did not exist
// before, readable only by this account, the system and administrators.
bool CreateSpoolFile(DocInfo& job)
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        ::OutputDebugStringA("Cannot get temp folder path");
        return false;
    }
    security::PrivateAccess access;
    if (!access.Valid()) {
        ::OutputDebugStringA("Cannot get temp filename");
        return false;
    }
    for (int attempt = 0; attempt < kMaxSpoolNameAttempts; ++attempt) {
        // The random job id makes the name; a taken name is never reused.
        std::wstring path = folder + std::wstring(L"TXP") + std::wstring(job.id.begin(), job.id.begin() + 8);
        if (attempt > 0)
            path += L"-" + std::to_wstring(attempt);
        path += L".tmp";
        job.file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 access.Attributes(), CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (job.file != INVALID_HANDLE_VALUE) {
            job.tempPath = path;
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS) {
            char line[MAX_PATH * 3 + 64];
            std::snprintf(line, sizeof(line), "Cannot create temp file(err:%lu):%ls", error, path.c_str());
            ::OutputDebugStringA(line);
            return false;
        }
    }
    ::OutputDebugStringA("Cannot get temp filename");
    return false;
}

}  // namespace

}  // namespace tamo::vprinter

using tamo::vprinter::DocInfo;

extern "C" int WINAPI startDoc(DWORD jobHandle)
{
    using namespace tamo::vprinter;
    Debug("spooltap::StartDoc:%lu,%lu", ::GetCurrentProcessId(), ::GetCurrentThreadId());
    RefPtr<DocInfo> job(new DocInfo);
    if (!NewJobId(job->id) || !CreateSpoolFile(*job))
        return 0;
    if (!SendPrintJobMessage(StartDocText(job->id))) {
        // Nobody will ever ask for this file.
        job->Discard();
        return 0;
    }
    RefPtr<DocInfo> earlier = Jobs().Put(jobHandle, job);
    if (earlier) {
        const std::lock_guard<std::mutex> hold(earlier->lock);
        earlier->Discard();
    }
    return 0;
}

extern "C" int WINAPI procDoc(DWORD jobHandle, const BYTE* data, DWORD byteCount)
{
    using namespace tamo::vprinter;
    RefPtr<DocInfo> job = Jobs().Find(jobHandle);
    if (!job || (!data && byteCount > 0))
        return 0;
    const std::lock_guard<std::mutex> hold(job->lock);
    if (job->file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    ::WriteFile(job->file, data, byteCount, &written, nullptr);
    job->bytesWritten += byteCount;
    const uint64_t unreported = job->bytesWritten - job->bytesReported;
    if (unreported > kProcDocReportBytes) {
        SendPrintJobMessage(ProcDocText(job->id, static_cast<int32_t>(unreported)));
        job->bytesReported = job->bytesWritten;
    }
    return 0;
}

extern "C" int WINAPI endDoc(DWORD jobHandle)
{
    using namespace tamo::vprinter;
    Debug("spooltap::EndDoc:%lu,%lu", ::GetCurrentProcessId(), ::GetCurrentThreadId());
    RefPtr<DocInfo> job = Jobs().Find(jobHandle);
    if (!job)
        return 0;
    {
        const std::lock_guard<std::mutex> hold(job->lock);
        if (job->file != INVALID_HANDLE_VALUE) {
            // The data must be complete on disk before the server opens the file.
            ::FlushFileBuffers(job->file);
            ::CloseHandle(job->file);
            job->file = INVALID_HANDLE_VALUE;
        }
        const std::u16string path(job->tempPath.begin(), job->tempPath.end());
        if (!SendPrintJobMessage(EndDocText(job->id, path))) {
            // The server will never render it: no file and no job outlive this call.
            job->Discard();
        }
    }
    Jobs().Remove(jobHandle, job.Get());
    return 0;
}
