#pragma once
// One HTTP request of the update check that another thread can break off.
// WinINet bounds each wait of a transfer, not the whole of it: a server that
// sends a byte now and then holds a read for hours. Closing the handles from
// another thread is how a blocked WinINet call is ended; this class does it
// so that no handle is closed twice or used after it was closed. Not every
// WinINet ends a waiting call that way, so Read waits only for the next
// bytes and OpenOrGiveUp lets its caller go.
//
// Open and Read are called on the transfer's thread, BreakOff on any thread.
#include <windows.h>
#include <wininet.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tamo::update {

class CUpdateRequest {
public:
    // `session` (from InternetOpen) stays the caller's unless BreakOff
    // closes it.
    explicit CUpdateRequest(HINTERNET session) : m_session(session) {}
    CUpdateRequest(const CUpdateRequest&) = delete;
    CUpdateRequest& operator=(const CUpdateRequest&) = delete;
    // Closes the request.
    ~CUpdateRequest();

    // Requests `address`, stored back in canonical form. False when that
    // fails, when the answer is not 2xx (an error page is not the file asked
    // for) or once broken off.
    bool Open(std::string& address);
    // Runs `work` on a thread of its own, for a caller that must be able to
    // stop waiting: true once it has ended, false as soon as `giveUp` returns
    // true (asked every kGiveUpPollMs) or no thread could be made. A thread
    // given up on ends by itself, so `work` must own what it uses.
    static bool RunOrGiveUp(std::function<void()> work, const std::function<bool()>& giveUp);
    // Open run so: Open's result, or false once given up. The request then
    // stays with that thread until its call returns; BreakOff ends the call
    // where WinINet lets it, and fails it where it does not.
    static bool OpenOrGiveUp(const std::shared_ptr<CUpdateRequest>& request, std::string& address,
                             const std::function<bool()>& giveUp);
    static constexpr unsigned kGiveUpPollMs = 50;

    // The length the answer declares; 0 when it declares none.
    DWORD ContentLengthBytes() const;
    // What has come in, up to `sizeBytes`, waiting only while nothing has.
    // False when the read fails or was broken off; true with 0 bytes at the
    // end of the answer.
    bool Read(void* buffer, DWORD sizeBytes, DWORD& readBytes);
    // Ends an Open or Read that waits for the server and fails every later
    // one. Closes the request and the session: the caller's session handle
    // is gone once this returns.
    void BreakOff();

private:
    // The open request; null before Open and once broken off.
    HINTERNET Request() const;

    mutable std::mutex m_lock;
    HINTERNET m_session;
    HINTERNET m_request = nullptr;
    bool m_brokenOff = false;
};

}  // namespace tamo::update
