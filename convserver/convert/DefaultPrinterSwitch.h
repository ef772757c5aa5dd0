#pragma once
// Makes a printer the default for the span of one print request and gives
// the user's default back as soon as the spooler has the job, so that the
// user's own prints never land in the virtual printer.
//
// Threads: Restore may run on the print-job listener's thread while the
// converter thread switches; one lock guards both.
#include <mutex>
#include <string>

#include "convserver/convert/IPrintSystem.h"

namespace tamo::convserver {

class DefaultPrinterSwitch {
public:
    explicit DefaultPrinterSwitch(IPrintSystem& system) : m_system(system) {}
    // Restores the kept default.
    ~DefaultPrinterSwitch() { Restore(); }
    DefaultPrinterSwitch(const DefaultPrinterSwitch&) = delete;
    DefaultPrinterSwitch& operator=(const DefaultPrinterSwitch&) = delete;

    enum class Result { Switched, DefaultUnreadable, NotSwitched };

    // Keeps the current default (unless it is `printer` already) and makes
    // `printer` the default, checking up to `attempts` times, `intervalMs`
    // apart.
    Result Switch(const std::wstring& printer, int attempts, DWORD intervalMs);
    // Gives the kept default back, once; later calls do nothing.
    void Restore();

private:
    IPrintSystem& m_system;
    std::mutex m_lock;
    std::wstring m_kept;
    bool m_holding = false;
};

}  // namespace tamo::convserver
