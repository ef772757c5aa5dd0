#include "platform/hook/ImportTablePatch.h"

#include <psapi.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace tamo::hook {
namespace {

// Longest module path asked for: the system's own limit for long paths.
constexpr size_t kLongestPathChars = 32768;

// The loaded image is the loader's work, not outside input, but a module
// with a damaged directory must not make us read or write beyond it.
class LoadedImage {
public:
    explicit LoadedImage(HMODULE module) : m_base(reinterpret_cast<const BYTE*>(module))
    {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(m_base);
        if (dos == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) {
            return;
        }
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(m_base + dos->e_lfanew);
        if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) {
            return;
        }
        m_size = nt->OptionalHeader.SizeOfImage;
        if (nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_IMPORT) {
            m_imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        }
    }

    bool HasImports() const { return m_size != 0 && m_imports.VirtualAddress != 0; }
    DWORD ImportRva() const { return m_imports.VirtualAddress; }

    // The address of rva when `bytes` bytes from there lie inside the image.
    template <class T>
    T* At(DWORD rva, size_t bytes = sizeof(T)) const
    {
        if (rva == 0 || rva > m_size || bytes > m_size - rva) {
            return nullptr;
        }
        return reinterpret_cast<T*>(const_cast<BYTE*>(m_base) + rva);
    }

    // A NUL-terminated name inside the image, or null.
    const char* NameAt(DWORD rva) const
    {
        const char* name = At<const char>(rva, 1);
        if (name == nullptr) {
            return nullptr;
        }
        const size_t room = m_size - rva;
        return memchr(name, '\0', room) != nullptr ? name : nullptr;
    }

private:
    const BYTE* m_base;
    DWORD m_size = 0;
    IMAGE_DATA_DIRECTORY m_imports{};
};

bool WriteSlot(void** slot, void* expected, void* value)
{
    DWORD oldProtect = 0;
    if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &oldProtect)) {
        return false;
    }
    const bool written = InterlockedCompareExchangePointer(slot, value, expected) == expected;
    VirtualProtect(slot, sizeof(void*), oldProtect, &oldProtect);
    return written;
}

const ImportRedirect* FindRedirect(std::span<const ImportRedirect> redirects, const char* dllName,
                                   const char* functionName, void* current)
{
    for (const ImportRedirect& redirect : redirects) {
        if (current == redirect.original) {
            return &redirect;
        }
        if (dllName != nullptr && functionName != nullptr && _stricmp(dllName, redirect.dllName) == 0 &&
            strcmp(functionName, redirect.functionName) == 0) {
            return &redirect;
        }
    }
    return nullptr;
}

std::wstring WindowsFolder()
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    std::wstring result(folder, length);
    if (result.back() != L'\\') {
        result += L'\\';
    }
    return result;
}

}  // namespace

size_t ImportTablePatch::Patch(HMODULE module, std::span<const ImportRedirect> redirects)
{
    // Hold the module while its slots are changed: a FreeLibrary elsewhere
    // must not unmap what we are to restore. A module already gone is skipped.
    HMODULE held = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(module),
                            &held)) {
        return 0;
    }
    const LoadedImage image(held);
    if (!image.HasImports()) {
        FreeLibrary(held);
        return 0;
    }
    size_t patched = 0;
    for (DWORD descriptorRva = image.ImportRva();; descriptorRva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* descriptor = image.At<const IMAGE_IMPORT_DESCRIPTOR>(descriptorRva);
        if (descriptor == nullptr || descriptor->Name == 0 || descriptor->FirstThunk == 0) {
            break;
        }
        const char* dllName = image.NameAt(descriptor->Name);
        // Without the name table (an old bound image) slots match by address only.
        const DWORD namesRva = descriptor->OriginalFirstThunk;
        for (DWORD index = 0;; ++index) {
            const DWORD offset = index * static_cast<DWORD>(sizeof(IMAGE_THUNK_DATA));
            auto* slot = image.At<IMAGE_THUNK_DATA>(descriptor->FirstThunk + offset);
            if (slot == nullptr || slot->u1.Function == 0) {
                break;
            }
            const char* functionName = nullptr;
            if (const auto* name =
                    namesRva != 0 ? image.At<const IMAGE_THUNK_DATA>(namesRva + offset) : nullptr;
                name != nullptr && name->u1.AddressOfData != 0 && !IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) {
                const DWORD nameRva =
                    static_cast<DWORD>(name->u1.AddressOfData) + offsetof(IMAGE_IMPORT_BY_NAME, Name);
                functionName = image.NameAt(nameRva);
            }
            void** address = reinterpret_cast<void**>(&slot->u1.Function);
            void* current = *address;
            const ImportRedirect* redirect = FindRedirect(redirects, dllName, functionName, current);
            if (redirect == nullptr || current == redirect->replacement) {
                continue;
            }
            // Recorded first, so that a failed allocation leaves no slot
            // changed that Restore would not know of.
            m_slots.push_back({address, current, redirect->replacement});
            if (WriteSlot(address, current, redirect->replacement)) {
                ++patched;
            } else {
                m_slots.pop_back();
            }
        }
    }
    if (patched != 0) {
        m_heldModules.push_back(held);
    } else {
        FreeLibrary(held);
    }
    return patched;
}

void ImportTablePatch::Restore()
{
    for (auto it = m_slots.rbegin(); it != m_slots.rend(); ++it) {
        WriteSlot(it->slot, it->replacement, it->original);
    }
    m_slots.clear();
    for (HMODULE module : m_heldModules) {
        FreeLibrary(module);
    }
    m_heldModules.clear();
}

std::vector<HMODULE> ProgramModules()
{
    // The process's own module list, read in the process (a toolhelp
    // snapshot copies it through the system, slowly under Wine). Modules may
    // come and go meanwhile: the list is asked for again while it grows, and
    // a module gone before its name is read is left out.
    std::vector<HMODULE> loaded(64);
    for (;;) {
        DWORD neededBytes = 0;
        const DWORD haveBytes = static_cast<DWORD>(loaded.size() * sizeof(HMODULE));
        if (!EnumProcessModules(GetCurrentProcess(), loaded.data(), haveBytes, &neededBytes)) {
            return {};
        }
        if (neededBytes <= haveBytes) {
            loaded.resize(neededBytes / sizeof(HMODULE));
            break;
        }
        loaded.resize(neededBytes / sizeof(HMODULE) + 16);
    }
    std::vector<HMODULE> modules;
    const std::wstring windowsFolder = WindowsFolder();
    std::vector<wchar_t> path(MAX_PATH);
    for (HMODULE module : loaded) {
        DWORD length = 0;
        for (;;) {
            length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
            if (length < path.size() || path.size() >= kLongestPathChars) {
                break;
            }
            path.resize(path.size() * 2);
        }
        if (length == 0 || length >= path.size()) {
            continue;
        }
        const bool inWindows = !windowsFolder.empty() && length >= windowsFolder.size() &&
                               _wcsnicmp(path.data(), windowsFolder.c_str(), windowsFolder.size()) == 0;
        if (!inWindows) {
            modules.push_back(module);
        }
    }
    return modules;
}

}  // namespace tamo::hook
