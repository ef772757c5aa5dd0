// Plays the port monitor in a process of its own: loads the spooler hook and
// prints one job through it.
//   vprinter_port_monitor_player <spooltap.dll> <job handle> <job bytes> <block bytes>
// Exits 0 when the hook was loaded and driven, 2 on bad arguments.
#include <windows.h>

#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
        return 2;
    HMODULE hook = ::LoadLibraryW(argv[1]);
    if (!hook)
        return 2;
    using StartDocFn = int(WINAPI*)(DWORD);
    using ProcDocFn = int(WINAPI*)(DWORD, const BYTE*, DWORD);
    auto startDoc = reinterpret_cast<StartDocFn>(reinterpret_cast<void*>(::GetProcAddress(hook, "startDoc")));
    auto procDoc = reinterpret_cast<ProcDocFn>(reinterpret_cast<void*>(::GetProcAddress(hook, "procDoc")));
    auto endDoc = reinterpret_cast<StartDocFn>(reinterpret_cast<void*>(::GetProcAddress(hook, "endDoc")));
    const DWORD job = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    unsigned long long left = std::wcstoull(argv[3], nullptr, 10);
    const DWORD blockBytes = static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10));
    if (!startDoc || !procDoc || !endDoc || blockBytes == 0)
        return 2;

    std::vector<BYTE> block(blockBytes, '%');
    startDoc(job);
    while (left > 0) {
        const DWORD count = left < blockBytes ? static_cast<DWORD>(left) : blockBytes;
        procDoc(job, block.data(), count);
        left -= count;
    }
    endDoc(job);
    ::FreeLibrary(hook);
    return 0;
}
