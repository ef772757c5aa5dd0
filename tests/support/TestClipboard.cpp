/*
 * Reads and replaces the clipboard's text, opening and closing the clipboard within each call.
 */
#include "tests/support/TestClipboard.h"

#include <windows.h>

#include <cstring>

namespace tamo::test {

std::string ClipboardText()
{
    std::string text;
    if (!::OpenClipboard(nullptr))
        return "(clipboard busy)";
    // Without CF_TEXT on the clipboard the result stays empty.
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(::GlobalLock(data))) {
            text = p;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

bool SetClipboardText(const std::string& text)
{
    // SetClipboardData needs moveable memory; the extra byte holds the terminator.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!memory)
        return false;
    std::memcpy(::GlobalLock(memory), text.c_str(), text.size() + 1);
    ::GlobalUnlock(memory);
    if (!::OpenClipboard(nullptr)) {
        ::GlobalFree(memory);
        return false;
    }
    ::EmptyClipboard();
    // On success the system owns the memory, so it is freed here only on failure.
    const bool taken = ::SetClipboardData(CF_TEXT, memory) != nullptr;
    ::CloseClipboard();
    if (!taken)
        ::GlobalFree(memory);
    return taken;
}

}  // namespace tamo::test
