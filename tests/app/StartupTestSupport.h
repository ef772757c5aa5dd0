#pragma once
// Folders and fixture files shared by the start-up tests.
#include <windows.h>

#include <string>
#include <vector>

namespace tamo::test {

// The component stand-ins (TAMO_FIXTURES_DIR) and the program (TAMO_PROGRAM).
std::wstring FixturePath(const std::wstring& relative);
std::wstring ProgramPath();

// A fresh, empty folder under the test output (trailing backslash).
std::wstring FreshFolder(const std::wstring& name);

// Copies the program and its components into `folder`; `without` names
// components left out. Programs started from here on get `folder`\AppData as
// their %APPDATA% (the environment they inherit).
void StageProgram(const std::wstring& folder, const std::vector<std::wstring>& without = {});
// The staged program's data folder (settings file, screen-server key).
std::wstring DataFolder(const std::wstring& folder);
bool CopyInto(const std::wstring& from, const std::wstring& folder, const std::wstring& name);

// Calls a filter stand-in's registration entry point ("DllRegisterServer" or
// "DllUnregisterServer").
bool CallRegistration(const std::wstring& library, const char* entryPoint);
void RegisterFilterFixtures();

std::string Narrow(const std::wstring& text);

}  // namespace tamo::test
