#pragma once
// The machine-wide limit on print conversions: a named semaphore with one
// count per port of the virtual printer, shared by every server process. It
// is made with the print path's access list, and one another user made
// first is not used (see PrintNamedObjects.h).
#include <windows.h>

#include <memory>
#include <string>

namespace tamo::convserver {

inline constexpr wchar_t kPrinterTokenName[] = L"Global\\ZephPrinterSem";

class CPrinterToken {
public:
    // One count held; given back when the holder goes.
    class Holder {
    public:
        explicit Holder(HANDLE semaphore) : m_semaphore(semaphore) {}
        ~Holder();
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

    private:
        HANDLE m_semaphore;
    };

    // With no ports the token is unavailable and never acquired. An existing
    // semaphore of the name keeps its count; one another user made leaves
    // the token unavailable with ERROR_ACCESS_DENIED.
    CPrinterToken(const std::wstring& name, int portCount);
    ~CPrinterToken();
    CPrinterToken(const CPrinterToken&) = delete;
    CPrinterToken& operator=(const CPrinterToken&) = delete;

    bool IsAvailable() const { return m_semaphore != nullptr; }
    // Why the token is unavailable: ERROR_SUCCESS when there are no ports.
    DWORD Error() const { return m_error; }
    // Null when unavailable or not acquired within `timeoutMs`.
    std::unique_ptr<Holder> Acquire(DWORD timeoutMs);

private:
    std::wstring m_name;
    HANDLE m_semaphore = nullptr;
    DWORD m_error = ERROR_SUCCESS;
};

}  // namespace tamo::convserver
