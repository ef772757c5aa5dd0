/*
 * Gives the conversion server's tests documents to convert and ways to watch the control while it
 * works. The two wait functions poll get_Status and dispatch the thread's messages between polls,
 * so calls and events delivered through the message queue can arrive while a test waits. Reported
 * events are collected under a lock, since they may come from another thread than the one reading
 * them.
 */
#include "ConvTestSupport.h"

#include <fstream>
#include <thread>

#include "platform/ui/Bstr.h"
#include "platform/ui/ComPtr.h"

namespace tamo::convserver::test {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(10);

void PumpMessages()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace

ScriptFile::ScriptFile(const std::wstring& extension, std::initializer_list<const char*> lines)
{
    wchar_t folder[MAX_PATH];
    wchar_t name[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    ::GetTempFileNameW(folder, L"scr", 0, name);
    ::DeleteFileW(name);
    // GetTempFileNameW creates the file it names, without the wanted extension. That file is
    // deleted and only its unique name is used.
    m_path = std::wstring(name) + extension;
    std::ofstream file(m_path.c_str(), std::ios::binary);
    for (const char* line : lines)
        file << line << "\r\n";
}

ScriptFile::~ScriptFile()
{
    ::DeleteFileW(m_path.c_str());
}

void RecordingEventSink::Report(const wchar_t* text, DWORD eventId, EventType type)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back({text ? text : L"", eventId, type});
}

std::vector<RecordedEvent> RecordingEventSink::Events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

bool RecordingEventSink::Has(const std::wstring& text, DWORD eventId, EventType type) const
{
    std::lock_guard lock(m_mutex);
    for (const RecordedEvent& event : m_events) {
        if (event.text == text && event.eventId == eventId && event.type == type)
            return true;
    }
    return false;
}

LONG WaitForStatus(IZephConvCtrl* control, ConvStatus wanted, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        ConvStatus status = STATUS_READY;
        const HRESULT hr = control->get_Status(&status);
        if (FAILED(hr))
            return hr;
        // After the limit the last status is returned as it is, so the test must compare the
        // result with the status it wanted.
        if (status == wanted || std::chrono::steady_clock::now() >= end)
            return status;
        PumpMessages();
        std::this_thread::sleep_for(kPoll);
    }
}

HRESULT WaitForError(IZephConvCtrl* control, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        ConvStatus status = STATUS_READY;
        const HRESULT hr = control->get_Status(&status);
        // Running out of time returns the last successful HRESULT, so a test tells the two endings
        // apart with FAILED.
        if (FAILED(hr) || std::chrono::steady_clock::now() >= end)
            return hr;
        PumpMessages();
        std::this_thread::sleep_for(kPoll);
    }
}

std::wstring TakeErrorDescription(std::wstring* source)
{
    ui::ComPtr<IErrorInfo> info;
    // GetErrorInfo also clears the thread's error object, so a second call without a new error
    // gives the placeholder text.
    if (::GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info)
        return L"<no error info>";
    ui::Bstr description;
    info->GetDescription(description.ReleaseAndGetAddressOf());
    if (source) {
        ui::Bstr text;
        info->GetSource(text.ReleaseAndGetAddressOf());
        *source = text.Str();
    }
    return description.Str();
}

// The event resets itself after releasing one waiter. If the name already exists, CreateEventW
// opens that event and ignores the initial state, hence the explicit reset.
NamedEvent::NamedEvent(const wchar_t* name) : m_event(::CreateEventW(nullptr, FALSE, FALSE, name))
{
    ::ResetEvent(m_event);
}

NamedEvent::~NamedEvent()
{
    ::CloseHandle(m_event);
}

// Takes ownership of the text and frees it, so the caller must not use it again. Null gives an
// empty string.
std::wstring Str(BSTR text)
{
    std::wstring value = text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
    ::SysFreeString(text);
    return value;
}

}  // namespace tamo::convserver::test
