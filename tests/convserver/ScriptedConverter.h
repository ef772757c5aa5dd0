#pragma once
// A converter for tests: the "document" is a script, one command a line,
// that the converter plays on its thread. It needs no outside program.
//
//   printing | converting | complete      the callbacks of those names
//   progress <current> <total>            the progress callback
//   page <width> <height> <title...>      a page with a real (empty) file
//   fake-page <pathChars> <titleChars>    a page whose path and title are that long
//   missing-page                          a page entry GetPageInfo refuses
//   error <hex code> <text...>            SetConvError + ReportConvError, then stop
//   step                                  waits for the step event (or cancel)
//   stop-if-cancelled                     ends the script when cancelled
//   hang                                  ignores cancel until the release event
//   refuse <hex code> <text...>           as the first line: ScriptedConverterSet
//                                         throws that COM failure instead
//
// Events are named, so a test client in another process can drive a server.
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "convserver/threads/CConvThread.h"

namespace tamo::convserver::test {

inline constexpr wchar_t kStepEventName[] = L"TamoConvTestStep";
inline constexpr wchar_t kReleaseEventName[] = L"TamoConvTestRelease";

class ScriptedConverter : public CConvThread {
public:
    explicit ScriptedConverter(ConvRequest request);
    ~ScriptedConverter() override;

    LONG GetPageCount() const override;
    bool GetPageInfo(LONG index, std::wstring& path, std::wstring& title, PageSize& size) const override;

    // Converters destroyed in this process so far.
    static int DestroyedCount() { return s_destroyed.load(); }

protected:
    LONG Run() override;

private:
    struct Page {
        bool listed = true;
        std::wstring path;
        std::wstring title;
        PageSize size;
        bool ownsFile = false;
    };

    bool Play(const std::string& line);
    bool WaitForEvent(const wchar_t* name, bool stopOnCancel);

    std::vector<Page> m_pages;
    std::atomic<bool> m_done{false};
    static std::atomic<int> s_destroyed;
};

}  // namespace tamo::convserver::test
