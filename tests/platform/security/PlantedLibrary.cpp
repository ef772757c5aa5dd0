// A library that does nothing: the library-search tests put copies of it
// where a library of a sought name must or must not be found.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
