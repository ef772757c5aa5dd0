// tamo_driver: the test driver from the command line, for scripts.
//
//   tamo_driver find-window [--pid N] [--class NAME] [--title TEXT] [--timeout MS]   prints the window
//   tamo_driver command HWND ID            WM_COMMAND ID (menu or accelerator)
//   tamo_driver press HWND ID              click button ID of dialog HWND
//   tamo_driver key HWND VK                post a key press
//   tamo_driver chord HWND VK [VK...]      type a chord through the system input
//   tamo_driver control HWND ID            print the control's state
//   tamo_driver msgbox [--pid N] [--timeout MS] [--press ID]   print caption and text
//   tamo_driver file-dialog HWND PATH      type PATH into a file dialog and confirm
//   tamo_driver screenshot HWND FILE.png   save the window as PNG
//   tamo_driver wait-exit PID [--timeout MS]   print the exit code
//   tamo_driver run [--timeout MS] PROGRAM [ARGUMENTS...]   start, wait, print the exit code
//
// Windows are written and read as hexadecimal handles. Exit status 0 on
// success, 1 when the thing asked for was not found in time, 2 on bad usage.
#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/TestDriver.h"

namespace driver = tamo::driver;

namespace {

constexpr DWORD kDefaultTimeoutMs = 10000;

void Print(const std::wstring& text)
{
    const std::wstring line = text + L"\n";
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), size, nullptr,
                        nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
              nullptr);
}

int Usage()
{
    Print(
        L"usage: tamo_driver "
        L"find-window|command|press|key|chord|control|msgbox|file-dialog|screenshot|wait-exit|run"
        L" ... (see the source)");
    return 2;
}

HWND ParseWindow(const std::wstring& text)
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(wcstoull(text.c_str(), nullptr, 16)));
}

std::wstring FormatWindow(HWND window)
{
    wchar_t text[32];
    swprintf(text, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

unsigned long Number(const std::wstring& text)
{
    return wcstoul(text.c_str(), nullptr, 0);
}

// Splits "--name value" options from the positional arguments.
struct Arguments {
    std::map<std::wstring, std::wstring> options;
    std::vector<std::wstring> positional;
    DWORD Timeout() const
    {
        auto found = options.find(L"--timeout");
        return found == options.end() ? kDefaultTimeoutMs : Number(found->second);
    }
};

Arguments Split(int argc, wchar_t** argv, int first, bool stopAtFirstPositional)
{
    Arguments arguments;
    for (int i = first; i < argc; ++i) {
        std::wstring word = argv[i];
        if (arguments.positional.empty() || !stopAtFirstPositional) {
            if (word.rfind(L"--", 0) == 0 && i + 1 < argc) {
                arguments.options[word] = argv[++i];
                continue;
            }
        }
        arguments.positional.push_back(word);
    }
    return arguments;
}

int Run(const std::wstring& command, const Arguments& args)
{
    const auto& p = args.positional;
    if (command == L"find-window") {
        auto option = [&](const wchar_t* name) {
            auto found = args.options.find(name);
            return found == args.options.end() ? std::wstring() : found->second;
        };
        HWND window = driver::FindTopWindow(Number(option(L"--pid")), option(L"--class"), option(L"--title"),
                                            args.Timeout());
        if (!window)
            return 1;
        Print(FormatWindow(window));
        return 0;
    }
    if (command == L"command" && p.size() == 2) {
        driver::PostCommand(ParseWindow(p[0]), Number(p[1]));
        return 0;
    }
    if (command == L"press" && p.size() == 2) {
        driver::PressButton(ParseWindow(p[0]), static_cast<int>(Number(p[1])));
        return 0;
    }
    if (command == L"key" && p.size() == 2) {
        driver::PostKey(ParseWindow(p[0]), Number(p[1]));
        return 0;
    }
    if (command == L"chord" && p.size() >= 2) {
        std::vector<WORD> keys;
        for (size_t i = 1; i < p.size(); ++i)
            keys.push_back(static_cast<WORD>(Number(p[i])));
        return driver::TypeChord(ParseWindow(p[0]), keys) ? 0 : 1;
    }
    if (command == L"control" && p.size() == 2) {
        const driver::ControlState state =
            driver::ReadControl(ParseWindow(p[0]), static_cast<int>(Number(p[1])));
        if (!state.exists)
            return 1;
        wchar_t line[256];
        swprintf(line, 256, L"visible=%d enabled=%d checked=%d rect=%ld,%ld,%ld,%ld", state.visible,
                 state.enabled, state.checked, state.screenRect.left, state.screenRect.top,
                 state.screenRect.right, state.screenRect.bottom);
        Print(line);
        Print(L"text=" + state.text);
        return 0;
    }
    if (command == L"msgbox") {
        auto pid = args.options.find(L"--pid");
        driver::MessageBoxText box;
        if (!driver::FindMessageBox(pid == args.options.end() ? 0 : Number(pid->second), args.Timeout(), box))
            return 1;
        Print(box.caption);
        Print(box.text);
        auto press = args.options.find(L"--press");
        if (press != args.options.end())
            driver::PressButton(box.window, static_cast<int>(Number(press->second)));
        return 0;
    }
    if (command == L"file-dialog" && p.size() == 2)
        return driver::FillFileDialog(ParseWindow(p[0]), p[1]) ? 0 : 1;
    if (command == L"screenshot" && p.size() == 2)
        return driver::SaveWindowPng(ParseWindow(p[0]), p[1]) ? 0 : 1;
    if (command == L"wait-exit" && p.size() == 1) {
        DWORD code = 0;
        if (!driver::WaitForProcessExit(Number(p[0]), args.Timeout(), code))
            return 1;
        Print(std::to_wstring(code));
        return 0;
    }
    if (command == L"run" && !p.empty()) {
        driver::LaunchOptions options;
        options.program = p[0];
        for (size_t i = 1; i < p.size(); ++i)
            options.arguments += (i > 1 ? L" " : L"") + p[i];
        auto process = driver::Process::Start(options);
        if (!process)
            return 1;
        DWORD code = 0;
        if (!process->WaitForExit(args.Timeout(), code))
            return 1;
        Print(std::to_wstring(code));
        return 0;
    }
    return Usage();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return Usage();
    const std::wstring command = argv[1];
    return Run(command, Split(argc, argv, 2, command == L"run"));
}
