/*
 * Sends each entry to one process-wide sink, held in an atomic pointer so that threads can report
 * while it is set; with no sink, entries are dropped.
 */
#include "convserver/server/EventLog.h"

#include <atomic>
#include <utility>

namespace tamo::convserver {

namespace {

std::atomic<IEventSink*> g_sink{nullptr};

}  // namespace

WindowsEventLog::WindowsEventLog(std::wstring sourceName) : m_sourceName(std::move(sourceName)) {}

void WindowsEventLog::Report(const wchar_t* text, DWORD eventId, EventType type)
{
    HANDLE source = ::RegisterEventSourceW(nullptr, m_sourceName.c_str());
    if (!source)
        return;
    // Null text yields an entry with no insertion strings, not one with an empty string.
    const wchar_t* strings[] = {text};
    ::ReportEventW(source, static_cast<WORD>(type), 0, eventId, nullptr, text ? 1 : 0, 0,
                   text ? strings : nullptr, nullptr);
    ::DeregisterEventSource(source);
}

void SetEventSink(IEventSink* sink)
{
    g_sink.store(sink);
}

void ReportServerEvent(const wchar_t* text, DWORD eventId, EventType type)
{
    // One load serves both the test and the call, so a concurrent change to nullptr cannot slip
    // between them.
    if (IEventSink* sink = g_sink.load())
        sink->Report(text, eventId, type);
}

void ReportServerEvent(const std::wstring& text, DWORD eventId, EventType type)
{
    ReportServerEvent(text.c_str(), eventId, type);
}

}  // namespace tamo::convserver
