/*
 * Loads a string from the running program's module into a fixed buffer, so texts beyond 511
 * characters are cut.
 */
#include "convserver/convert/ResourceText.h"

namespace tamo::convserver {

namespace {

constexpr int kMaxResourceTextChars = 512;

}  // namespace

std::wstring ResourceText(UINT id)
{
    wchar_t buffer[kMaxResourceTextChars] = {};
    const int length = LoadStringW(GetModuleHandleW(nullptr), id, buffer, kMaxResourceTextChars);
    return length > 0 ? std::wstring(buffer, static_cast<size_t>(length)) : std::wstring();
}

}  // namespace tamo::convserver
