#pragma once

#include <windows.h>

#include <cstddef>
#include <span>
#include <vector>

namespace tamo::hook {

// One function to redirect: calls that a module makes through its import
// table to `original` go to `replacement` instead.
struct ImportRedirect {
    const char* dllName;       // as the import table names it, e.g. "gdi32.dll"
    const char* functionName;  // e.g. "GetPixel"
    void* original;            // the function's address in its library
    void* replacement;
};

// Import-address-table patching of loaded modules. A slot is redirected when
// the import table names the function of that library, or when the slot holds
// the original's address (imports that reach the function through another
// library name, such as an API set). Each patched module is kept loaded until
// Restore, so that restoring never writes into an unloaded image.
//
// Not synchronised: the owner serialises Patch and Restore.
class ImportTablePatch {
public:
    ImportTablePatch() = default;
    ImportTablePatch(const ImportTablePatch&) = delete;
    ImportTablePatch& operator=(const ImportTablePatch&) = delete;
    ~ImportTablePatch() { Restore(); }

    // Redirects the matching slots of one module; returns how many it changed.
    size_t Patch(HMODULE module, std::span<const ImportRedirect> redirects);

    // Puts back every slot this object changed that still holds the
    // replacement (a slot that someone patched again since is left alone),
    // and lets the modules go.
    void Restore();

    size_t PatchedSlotCount() const { return m_slots.size(); }

private:
    struct PatchedSlot {
        void** slot;
        void* original;
        void* replacement;
    };

    std::vector<PatchedSlot> m_slots;
    std::vector<HMODULE> m_heldModules;
};

// Every module of the process that is not part of Windows (outside the
// Windows folder): the program and the libraries it brings along.
std::vector<HMODULE> ProgramModules();

}  // namespace tamo::hook
