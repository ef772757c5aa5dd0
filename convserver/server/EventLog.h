#pragma once
// The server's event-log entries. Every part of the server reports through
// ReportServerEvent; the entries go to the Windows event log under the
// service name unless a test has put its own sink in place.
#include <windows.h>

#include <string>

namespace tamo::convserver {

// Event ids (the message table of the server gives their texts).
constexpr DWORD kEventPlain = 0;
constexpr DWORD kEventGeneralFailure = 0xC0040002;
constexpr DWORD kEventInputDocument = 0xC0040003;
constexpr DWORD kEventTimeout = 0xC0040004;
constexpr DWORD kEventDefaultPrinter = 0xC0040006;

enum class EventType : WORD {
    Error = EVENTLOG_ERROR_TYPE,
    Information = EVENTLOG_INFORMATION_TYPE,
};

class IEventSink {
public:
    virtual ~IEventSink() = default;
    // May be called from any thread. `text` may be null (no insertion string).
    virtual void Report(const wchar_t* text, DWORD eventId, EventType type) = 0;
};

// Writes entries with the event source named `sourceName` on this machine,
// registering and deregistering the source for each entry.
class WindowsEventLog : public IEventSink {
public:
    explicit WindowsEventLog(std::wstring sourceName);
    void Report(const wchar_t* text, DWORD eventId, EventType type) override;

private:
    std::wstring m_sourceName;
};

// Where ReportServerEvent writes; the caller keeps the sink alive until it
// sets another. nullptr discards entries.
void SetEventSink(IEventSink* sink);

void ReportServerEvent(const wchar_t* text, DWORD eventId, EventType type);
void ReportServerEvent(const std::wstring& text, DWORD eventId, EventType type);

}  // namespace tamo::convserver
