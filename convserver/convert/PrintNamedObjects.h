#pragma once
// The machine-wide named objects of the print path (the print lock and the
// printer token). Any local user can name them, so they are made with an
// explicit access list (SYSTEM, administrators, the local service account
// and interactive users may wait on and release them; nobody else may touch
// them), and one found already made is used only when its owner is trusted:
// SYSTEM, administrators, the local service account, or this process's own
// user or the default owner its token gives the objects it makes. An object another user made first is refused with a clear error
// instead of being waited on.
#include <windows.h>

#include <string>

namespace tamo::convserver {

// What the print path may do with the objects: wait, release, read state.
constexpr DWORD kPrintObjectAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE | SEMAPHORE_MODIFY_STATE;

struct NamedObject {
    HANDLE handle = nullptr;
    // ERROR_SUCCESS, the system's error, or ERROR_ACCESS_DENIED when another
    // user made the object (handle null).
    DWORD error = ERROR_SUCCESS;
};

NamedObject CreatePrintMutex(const std::wstring& name);
NamedObject CreatePrintSemaphore(const std::wstring& name, LONG count);
// Opens an existing semaphore for waiting and releasing, with the same
// owner check.
NamedObject OpenPrintSemaphore(const std::wstring& name);

// Whether an object owned by `owner` may be trusted by the print path.
bool IsTrustedPrintObjectOwner(PSID owner);

}  // namespace tamo::convserver
