#pragma once
// Registers a test-only office application stand-in as the local server of
// an application's own ProgID ("PowerPoint.Application") in the test prefix.
// The entries stay for the rest of the run: tests in parallel processes
// share them, and the prefix is the tests' own.
#include <windows.h>

#include <string>

namespace tamo::convserver::test {

void RegisterOfficeStandIn(const std::wstring& progId, const CLSID& clsid, std::wstring serverPath);

}  // namespace tamo::convserver::test
