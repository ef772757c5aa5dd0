#pragma once
// Classes and ProgIDs of one test alone, served by a stand-in program started
// with "/clsid {first} [{second}...]", so that the application a converter
// starts is the test's own and may be ended. Wine keeps the class of a
// server that was killed registered for good: no other test may share it.
// The registry entries go with the object.
#include <windows.h>

#include <string>
#include <vector>

namespace tamo::convserver::test {

class OwnStandInClasses {
public:
    OwnStandInClasses(const std::wstring& progIdStem, std::wstring serverPath, size_t count = 1);
    ~OwnStandInClasses();
    OwnStandInClasses(const OwnStandInClasses&) = delete;
    OwnStandInClasses& operator=(const OwnStandInClasses&) = delete;

    const std::wstring& ProgId(size_t index = 0) const { return m_progIds.at(index); }

    // The ids of the running processes of the program at `serverPath`.
    static std::vector<DWORD> Running(const std::wstring& serverPath);
    // Waits (bounded) until no process of that program runs that did not
    // run `before`; false when one still runs.
    static bool WaitUntilOnlyThoseRun(const std::wstring& serverPath, const std::vector<DWORD>& before);

private:
    std::vector<std::wstring> m_progIds;
    std::vector<std::wstring> m_clsids;
};

}  // namespace tamo::convserver::test
