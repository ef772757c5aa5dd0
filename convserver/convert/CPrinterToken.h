#pragma once
// The machine-wide limit on print conversions: a named semaphore with one
// count per port of the virtual printer, shared by every server process.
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
    // semaphore of the name keeps its count.
    CPrinterToken(const std::wstring& name, int portCount);
    ~CPrinterToken();
    CPrinterToken(const CPrinterToken&) = delete;
    CPrinterToken& operator=(const CPrinterToken&) = delete;

    bool IsAvailable() const { return m_semaphore != nullptr; }
    // Null when unavailable or not acquired within `timeoutMs`.
    std::unique_ptr<Holder> Acquire(DWORD timeoutMs);

private:
    std::wstring m_name;
    HANDLE m_semaphore = nullptr;
};

}  // namespace tamo::convserver
