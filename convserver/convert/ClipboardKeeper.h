#pragma once
// Keeps what the user had on the clipboard while a conversion borrows it,
// and puts it back when the object goes. Data held in global memory, bitmaps
// and enhanced metafiles are kept; formats drawn by their owner are not.
#include <windows.h>

#include <vector>

namespace tamo::convserver {

// Opens the clipboard for the calling thread, trying for a short while when
// another program holds it; false when it stays taken.
bool OpenClipboardPatiently();

class ClipboardKeeper {
public:
    ClipboardKeeper();
    ~ClipboardKeeper();
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;

    // False when the clipboard could not be read: nothing will be restored.
    bool Saved() const { return m_saved; }

private:
    struct Entry {
        UINT format;
        HANDLE data;
    };

    std::vector<Entry> m_entries;
    bool m_saved = false;
};

}  // namespace tamo::convserver
