#include "convserver/common/DocumentPath.h"

#include <cwctype>

namespace tamo::convserver {

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

// The system maps these names to devices in any folder and with any
// extension ("C:\docs\nul.pdf" is the null device).
bool IsDeviceName(const std::wstring& part)
{
    std::wstring base = part.substr(0, part.find(L'.'));
    while (!base.empty() && (base.back() == L' ' || base.back() == L':'))
        base.pop_back();
    base = Upper(base);
    for (const wchar_t* name : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (base == name)
            return true;
    }
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        const wchar_t digit = base[3];
        // Superscript one, two and three count as digits here too.
        return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
               digit == L'\u00B3';
    }
    return false;
}

}  // namespace

bool IsPlainLocalPath(const std::wstring& path)
{
    if (path.size() < 4 || path.size() > kMaxDocumentPathChars)
        return false;
    const wchar_t drive = path[0];
    const bool letter = (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
    if (!letter || path[1] != L':' || !IsSeparator(path[2]))
        return false;
    size_t start = 3;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::wstring part = path.substr(start, end - start);
        // A colon past the drive names a stream or a device; a NUL ends the
        // path early for the system.
        if (part.find(L':') != std::wstring::npos || part.find(L'\0') != std::wstring::npos)
            return false;
        if (!part.empty() && IsDeviceName(part))
            return false;
        start = end + 1;
    }
    return !IsSeparator(path.back());
}

}  // namespace tamo::convserver
