#pragma once
// The process's environments: handle -> owned converter. Handles count up
// from 0 and are never reused. The lock covers only the table and the
// counter; a converter's own call runs after it has been released, holding
// its own reference, so a destroy meanwhile only takes the handle away: the
// converter goes when its last call returns, on that call's thread.
//
// The table lives until the process ends: nothing is torn down at unload,
// where the loader lock forbids COM and file clean-up.
#include <windows.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "docconvert/IDocConverter.h"

namespace tamo::docconvert {

class ConverterEnvironments {
public:
    static ConverterEnvironments& Instance();

    // Enters the converter and stores its handle; E_FAIL (with the
    // converter deleted) when no handle is left or the insertion throws.
    HRESULT Add(std::unique_ptr<IDocConverter> converter, int* handle);
    // Takes the handle away (the converter goes once no call uses it);
    // false for a handle not in the table.
    bool Remove(int handle);
    // The converter of a handle, or null; it stays alive while held.
    std::shared_ptr<IDocConverter> Find(int handle);

private:
    std::mutex m_lock;
    std::unordered_map<int, std::shared_ptr<IDocConverter>> m_table;
    int m_next = 0;
};

}  // namespace tamo::docconvert
