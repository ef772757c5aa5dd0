#pragma once
// What the installer put on the machine and removal takes away again: the
// printers and ports it added, listed under the machine's key (only
// administrators can change it, unlike win.ini).
#include <windows.h>

#include <string>
#include <vector>

namespace tamo::vprinter {

inline constexpr wchar_t kVendorKey[] = L"Software\\Dunvrelco";
inline constexpr wchar_t kInstalledStateKey[] = L"Software\\Dunvrelco\\VirtualPrinter";
// Lists longer than this, or names longer than this, are not read.
constexpr DWORD kMaxListedItems = 1000;
constexpr DWORD kMaxListedNameChars = 256;

enum class InstalledList { Printers, Ports };

// Adds the name to the list; false when the key cannot be written.
bool RecordInstalled(InstalledList list, const std::wstring& name);
// The names listed, in no particular order.
std::vector<std::wstring> ReadInstalled(InstalledList list);
void ForgetInstalled(InstalledList list, const std::wstring& name);
// Removes the lists' keys once they list nothing, then the state key and the
// vendor's key if nothing else is left under them.
void ForgetEmptyState();

}  // namespace tamo::vprinter
