#pragma once
// The type library a server carries as its resource TYPELIB 1: registering
// it (which also installs the automation marshaller for its interfaces) and
// reading type information for IDispatch.
#include <windows.h>
#include <oaidl.h>

#include <string>

namespace tamo::com {

// The full path of a loaded module (nullptr: the program).
std::wstring ModulePath(HMODULE module);

HRESULT RegisterTypeLibrary(const std::wstring& modulePath);
// Unregisters both the 32-bit and the 64-bit entries; nothing registered is
// not a failure.
HRESULT UnregisterTypeLibrary(REFGUID libraryId, WORD major, WORD minor, LCID locale);

// The type information of `iid` from the type library embedded in the module
// at `modulePath`; the caller owns the reference.
HRESULT LoadTypeInfo(const std::wstring& modulePath, REFIID iid, ITypeInfo** info);

}  // namespace tamo::com
