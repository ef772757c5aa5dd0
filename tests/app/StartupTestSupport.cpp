/*
 * Sets up the folders in which start-up tests run the program: a stage folder is emptied and made
 * again, the program and its component fixtures are copied in, and this process's APPDATA is
 * pointed below it. Folder strings travel between these functions with a trailing backslash,
 * because file names are appended to them directly. Paths from the build macros are UTF-8 and
 * become wide before use. Filter registration loads a library into the test process and calls its
 * exported entry point there.
 */
#include "StartupTestSupport.h"

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/TestOutput.h"

namespace tamo::test {

namespace {

const wchar_t* const kComponents[] = {L"deskfeed.mod", L"Penstroke.dll", L"streamreader.ax",
                                      L"skyletfilter.ax", L"colorconvert.ax"};

// A length of -1 makes the count include the terminator, so "ab" gives size 3 and a string of 2;
// the second call writes its null over the string's own. Text that cannot be converted gives an
// empty string.
std::wstring Widen(const char* text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    return wide;
}

void RemoveTree(const std::wstring& folder)
{
    std::wstring from = folder;
    if (!from.empty() && from.back() == L'\\')
        from.pop_back();
    // The shell reads pFrom as a list of paths ended by two nulls: this is one, c_str() adds the
    // other.
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

}  // namespace

std::wstring FixturePath(const std::wstring& relative)
{
    return Widen(TAMO_FIXTURES_DIR) + L"\\" + relative;
}

std::wstring ProgramPath()
{
    return Widen(TAMO_PROGRAM);
}

std::wstring FreshFolder(const std::wstring& name)
{
    std::wstring folder = OutputPath(L"stage\\" + name);
    // Removing comes first so that nothing from an earlier run survives; a folder that is not
    // there yet is no obstacle, as the result is ignored.
    RemoveTree(folder);
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    return folder + L"\\";
}

bool CopyInto(const std::wstring& from, const std::wstring& folder, const std::wstring& name)
{
    return CopyFileW(from.c_str(), (folder + name).c_str(), FALSE) != FALSE;
}

void StageProgram(const std::wstring& folder, const std::vector<std::wstring>& without)
{
    // The program keeps its writable state under %APPDATA%; each staged
    // program gets a profile of its own there, as a fresh user would.
    const std::wstring appData = folder + L"AppData";
    CreateDirectoryW(appData.c_str(), nullptr);
    // This changes the test process itself, so a later call replaces it: start a program before
    // staging the next folder.
    SetEnvironmentVariableW(L"APPDATA", appData.c_str());
    CopyInto(ProgramPath(), folder, L"TamoPresenter.exe");
    for (const wchar_t* component : kComponents) {
        bool skip = false;
        // The names are compared exactly, case included: "penstroke.dll" would not leave out
        // Penstroke.dll.
        for (const std::wstring& left : without)
            skip = skip || left == component;
        if (!skip)
            CopyInto(FixturePath(component), folder, component);
    }
}

std::wstring DataFolder(const std::wstring& folder)
{
    return folder + L"AppData\\TamoPresenter\\";
}

bool CallRegistration(const std::wstring& library, const char* entryPoint)
{
    HMODULE module = LoadLibraryW(library.c_str());
    if (!module)
        return false;
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, entryPoint)));
    const bool ok = entry && SUCCEEDED(entry());
    FreeLibrary(module);
    return ok;
}

void RegisterFilterFixtures()
{
    // A filter left unregistered would make the program's start-up check
    // fail for a reason no test means to show. The program ends here: a
    // failure in a suite's set-up only skips its tests.
    for (const wchar_t* filter : {L"streamreader.ax", L"skyletfilter.ax", L"colorconvert.ax"}) {
        if (!CallRegistration(FixturePath(filter), "DllRegisterServer")) {
            std::fprintf(stderr, "FAILED: %s could not be registered\n", Narrow(FixturePath(filter)).c_str());
            std::fflush(stderr);
            std::exit(1);
        }
    }
}

// Meant for messages: a character the ANSI code page lacks is replaced, so the result may no
// longer name the same file.
std::string Narrow(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

}  // namespace tamo::test
