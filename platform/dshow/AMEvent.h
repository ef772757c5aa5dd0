/*
 * Wraps the handle so that it can go straight to Win32 wait calls.
 */
#pragma once
// A Win32 event owned by an object; auto-reset unless asked otherwise.
#include <windows.h>

enum class EventReset { Auto, Manual };

class CAMEvent {
public:
    explicit CAMEvent(EventReset reset = EventReset::Auto, HRESULT* result = nullptr);
    ~CAMEvent();
    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;

    operator HANDLE() const { return m_hEvent; }
    void Set() { SetEvent(m_hEvent); }
    void Reset() { ResetEvent(m_hEvent); }
    // TRUE only when the event was signalled; a timeout or failed wait gives FALSE.
    BOOL Wait(DWORD timeoutMs = INFINITE)
    {
        return WaitForSingleObject(m_hEvent, timeoutMs) == WAIT_OBJECT_0;
    }
    // Returns at once, but a TRUE answer resets an auto-reset event.
    BOOL Check() { return Wait(0); }

private:
    HANDLE m_hEvent;
};
