#include "vprinter/spooltap/JobPipeClient.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vprinter/common/PrintJobMessage.h"

namespace tamo::vprinter {

namespace {

// A server handles one connection at a time: a busy pipe is waited for this
// long, this many times, before the message is given up (the spooler's
// thread must not hang on a server that stopped reading).
constexpr DWORD kBusyPipeWaitMs = 2000;
constexpr int kBusyPipeAttempts = 3;

HANDLE OpenPipe(const std::wstring& name)
{
    for (int attempt = 0; attempt < kBusyPipeAttempts; ++attempt) {
        // The server may learn who we are, never act as us: whoever made the
        // pipe could otherwise use the spooler's account.
        HANDLE pipe = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_PIPE_BUSY)
            return pipe;
        if (!::WaitNamedPipeW(name.c_str(), kBusyPipeWaitMs) && ::GetLastError() != ERROR_PIPE_BUSY &&
            ::GetLastError() != ERROR_SEM_TIMEOUT)
            return INVALID_HANDLE_VALUE;
    }
    ::SetLastError(ERROR_PIPE_BUSY);
    return INVALID_HANDLE_VALUE;
}

// One write on a connection opened for it alone; false when the pipe does
// not exist, stays busy or the write fails.
bool WriteTo(const std::wstring& name, const std::vector<uint8_t>& bytes, bool reportMissing)
{
    HANDLE pipe = OpenPipe(name);
    if (pipe == INVALID_HANDLE_VALUE) {
        if (reportMissing)
            std::printf("CreateFile failed with %lu.\n", ::GetLastError());
        return false;
    }
    DWORD written = 0;
    const BOOL ok = ::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    ::CloseHandle(pipe);
    return ok;
}

}  // namespace

bool SendPrintJobMessage(std::u16string_view text)
{
    const std::vector<uint8_t> bytes = EncodePrintJobMessage(text);
    if (bytes.size() > kMaxPrintJobMessageBytes)
        return false;
    bool delivered = WriteTo(kPrintJobPipe, bytes, true);
    for (unsigned long session = 0; session < kMaxPrintJobSessions; ++session)
        delivered = WriteTo(SessionPipeName(session), bytes, false) || delivered;
    return delivered;
}

}  // namespace tamo::vprinter
