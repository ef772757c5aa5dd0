/*
 * Plays a text script as if it were a document conversion, so that a test decides when callbacks,
 * pages, errors and delays come. Run reads the file named in the request and hands each line to
 * Play, which adds to m_pages, raises a callback or waits on a named event; a false from Play ends
 * the run with 2. Page details stay hidden until the complete command sets m_done. The destructor
 * cancels and joins the thread before it deletes the page files.
 */
#include "ScriptedConverter.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tamo::convserver::test {

namespace {

// Waits are bounded so that a broken test cannot hang the run.
constexpr DWORD kStepWaitMs = 15000;
constexpr DWORD kHangWaitMs = 60000;
constexpr DWORD kPollMs = 20;
constexpr size_t kMaxScriptLines = 1000;

// Widens byte by byte without decoding, so script text has to be ASCII to arrive unchanged.
std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The unique number 0 makes GetTempFileNameW create the empty file as well as name it. An empty
// result means that no file was made.
std::wstring NewPageFile()
{
    wchar_t folder[MAX_PATH];
    wchar_t path[MAX_PATH];
    if (!::GetTempPathW(MAX_PATH, folder) || !::GetTempFileNameW(folder, L"tpg", 0, path))
        return {};
    return path;
}

}  // namespace

std::atomic<int> ScriptedConverter::s_destroyed{0};

ScriptedConverter::ScriptedConverter(ConvRequest request) : CConvThread(std::move(request)) {}

ScriptedConverter::~ScriptedConverter()
{
    // The thread appends to m_pages, so it has to end before the pages are walked and destroyed.
    Cancel();
    Join();
    for (const Page& page : m_pages) {
        if (page.ownsFile)
            ::DeleteFileW(page.path.c_str());
    }
    ++s_destroyed;
}

LONG ScriptedConverter::GetPageCount() const
{
    return static_cast<LONG>(m_pages.size());
}

bool ScriptedConverter::GetPageInfo(LONG index, std::wstring& path, std::wstring& title, PageSize& size) const
{
    // Before complete has run a page is refused even if GetPageCount already counts it.
    if (!m_done.load() || index < 0 || static_cast<size_t>(index) >= m_pages.size())
        return false;
    const Page& page = m_pages[static_cast<size_t>(index)];
    if (!page.listed)
        return false;
    path = page.path;
    title = page.title;
    size = page.size;
    return true;
}

LONG ScriptedConverter::Run()
{
    std::ifstream script(Request().documentPath.c_str());
    if (!script) {
        SetConvError(E_FAIL, L"Cannot open the script " + Request().documentPath);
        ReportConvError();
        return 1;
    }
    std::string line;
    for (size_t count = 0; count < kMaxScriptLines && std::getline(script, line); ++count) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!Play(line))
            return 2;
    }
    return 0;
}

bool ScriptedConverter::Play(const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "printing") {
        NotifyPrinting();
    } else if (command == "converting") {
        NotifyConverting();
    } else if (command == "progress") {
        LONG current = 0, total = 0;
        words >> current >> total;
        NotifyProgress(current, total);
    } else if (command == "page") {
        Page page;
        words >> page.size.width >> page.size.height;
        std::string title;
        // The title is the rest of the line, spaces included: "page 1024 1448 First page" gives
        // "First page".
        std::getline(words >> std::ws, title);
        page.title = Widen(title);
        page.path = NewPageFile();
        page.ownsFile = !page.path.empty();
        m_pages.push_back(page);
    } else if (command == "fake-page") {
        size_t pathChars = 0, titleChars = 0;
        words >> pathChars >> titleChars;
        Page page;
        // The drive prefix counts towards the length: 300 gives 3 + 297 characters, and less than
        // 3 still gives 3.
        page.path = L"C:\\" + std::wstring(pathChars > 3 ? pathChars - 3 : 0, L'p');
        page.title = std::wstring(titleChars, L't');
        page.size = {1, 2};
        m_pages.push_back(page);
    } else if (command == "missing-page") {
        Page page;
        page.listed = false;
        m_pages.push_back(page);
    } else if (command == "complete") {
        // Set before the callback, so a listener that asks for pages at once gets them.
        m_done.store(true);
        NotifyComplete();
    } else if (command == "error") {
        std::string code;
        std::string text;
        words >> code;
        std::getline(words >> std::ws, text);
        SetConvError(static_cast<HRESULT>(std::strtoul(code.c_str(), nullptr, 16)), Widen(text));
        ReportConvError();
        return false;
    } else if (command == "step") {
        return WaitForEvent(kStepEventName, true);
    } else if (command == "stop-if-cancelled") {
        return !IsCancelled();
    } else if (command == "hang") {
        WaitForEvent(kReleaseEventName, false);
    }
    // Empty lines and unknown commands do nothing, and the script goes on.
    return true;
}

bool ScriptedConverter::WaitForEvent(const wchar_t* name, bool stopOnCancel)
{
    // Whichever process comes first creates the event; the other opens the same one. It resets
    // itself, so one signal lets one wait through.
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, name);
    if (!event)
        return false;
    const DWORD limitMs = stopOnCancel ? kStepWaitMs : kHangWaitMs;
    bool signalled = false;
    // Waiting in short slices lets a step notice a cancel within about 20 ms. Running out of time
    // returns false, which ends the script for step but is ignored by hang.
    for (DWORD waitedMs = 0; waitedMs < limitMs; waitedMs += kPollMs) {
        if (stopOnCancel && IsCancelled())
            break;
        if (::WaitForSingleObject(event, kPollMs) == WAIT_OBJECT_0) {
            signalled = true;
            break;
        }
    }
    ::CloseHandle(event);
    return signalled;
}

}  // namespace tamo::convserver::test
