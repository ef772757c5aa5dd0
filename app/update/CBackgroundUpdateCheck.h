#pragma once
// The update check at start, off the window's thread: the update text is
// fetched and checked on a worker thread, which reports back by posting to
// a hidden message-only window of its own; the question, the download
// dialog and the installer's start then run on the window's thread. The
// window goes on answering whatever the update server does.
//
// User-interface thread only, apart from the worker it owns.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "app/update/CAutoUpdateAgent.h"
#include "platform/ui/WindowImpl.h"

class CBackgroundUpdateCheck : public tamo::ui::WindowImpl {
public:
    // Given CAutoUpdateAgent::Run's result once the check is over.
    using Ended = std::function<void(int result)>;

    static constexpr UINT kMsgChecked = WM_APP + 0x31;

    explicit CBackgroundUpdateCheck(std::string seenFile);
    // A check still fetching gives up at once; its worker is joined.
    ~CBackgroundUpdateCheck() override;
    CBackgroundUpdateCheck(const CBackgroundUpdateCheck&) = delete;
    CBackgroundUpdateCheck& operator=(const CBackgroundUpdateCheck&) = delete;

    // Checks the update text at `address`; the question and the download
    // dialog are owned by `owner`. False when the check could not begin
    // (then `ended` is never called).
    bool Start(const std::string& address, HWND owner, Ended ended);

private:
    void OnChecked();

    CAutoUpdateAgent m_agent;
    HWND m_owner = nullptr;
    Ended m_ended;
    std::thread m_worker;
    // CheckOffer's result, set by the worker before it posts kMsgChecked.
    std::atomic<int> m_checkResult{0};
    std::atomic<bool> m_checked{false};
    bool m_reported = false;
};
