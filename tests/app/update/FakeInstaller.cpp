// Stands in for an update installer: it leaves "installed" in the file named
// by TAMO_UPDATE_MARKER, so the tests see that it was started.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t marker[MAX_PATH];
    const DWORD chars = GetEnvironmentVariableW(L"TAMO_UPDATE_MARKER", marker, MAX_PATH);
    if (chars == 0 || chars >= MAX_PATH)
        return 1;
    HANDLE file =
        CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    static const char kText[] = "installed";
    DWORD written = 0;
    const BOOL ok = WriteFile(file, kText, sizeof kText - 1, &written, nullptr);
    CloseHandle(file);
    return ok ? 0 : 1;
}
