#pragma once
// Helpers of the conversion server's tests: script documents, a recording
// event sink, status polling and the thread's error object.
#include <windows.h>
#include <oleauto.h>

#include <chrono>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "convserver/idl/ZephConvServer.h"
#include "convserver/server/EventLog.h"

namespace tamo::convserver::test {

// A script document in the temporary folder, deleted at the end.
class ScriptFile {
public:
    ScriptFile(const std::wstring& extension, std::initializer_list<const char*> lines);
    ~ScriptFile();
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

struct RecordedEvent {
    std::wstring text;
    DWORD eventId;
    EventType type;
};

class RecordingEventSink : public IEventSink {
public:
    RecordingEventSink() { SetEventSink(this); }
    ~RecordingEventSink() override { SetEventSink(nullptr); }
    void Report(const wchar_t* text, DWORD eventId, EventType type) override;
    std::vector<RecordedEvent> Events() const;
    bool Has(const std::wstring& text, DWORD eventId, EventType type) const;

private:
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
};

// Polls Status (dispatching messages) until it is `wanted` or the call
// fails; returns the last status or the failure code as a negative number.
LONG WaitForStatus(IZephConvCtrl* control, ConvStatus wanted, std::chrono::milliseconds limit);
// Waits until the call fails (the error state); returns its HRESULT.
HRESULT WaitForError(IZephConvCtrl* control, std::chrono::milliseconds limit);
// Takes the thread's error object: its description and source.
std::wstring TakeErrorDescription(std::wstring* source = nullptr);
// One of ScriptedConverter's named events, held open (and reset) for the
// test's duration so that no signal is lost before the converter waits.
class NamedEvent {
public:
    explicit NamedEvent(const wchar_t* name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    void Signal() { ::SetEvent(m_event); }

private:
    HANDLE m_event;
};
std::wstring Str(BSTR text);

}  // namespace tamo::convserver::test
