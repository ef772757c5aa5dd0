/*
 * Changes the default printer by asking and reading back: each round of Switch reads the default,
 * returns if it matches, and otherwise requests the change.
 */
#include "convserver/convert/DefaultPrinterSwitch.h"

namespace tamo::convserver {

DefaultPrinterSwitch::Result DefaultPrinterSwitch::Switch(const std::wstring& printer, int attempts,
                                                          DWORD intervalMs)
{
    std::lock_guard hold(m_lock);
    // Success is seen only by the next round's read, so a real change needs at least two attempts.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::wstring current;
        if (!m_system.GetDefaultPrinter(current))
            return Result::DefaultUnreadable;
        if (current == printer)
            return Result::Switched;
        // Kept once, so later rounds cannot overwrite the user's choice.
        if (!m_holding) {
            m_kept = current;
            m_holding = true;
        }
        m_system.SetDefaultPrinter(printer);
        // The spooler may take a moment to show the change.
        if (attempt + 1 < attempts)
            ::Sleep(intervalMs);
    }
    return Result::NotSwitched;
}

void DefaultPrinterSwitch::Restore()
{
    std::lock_guard hold(m_lock);
    if (!m_holding)
        return;
    m_holding = false;
    if (!m_kept.empty())
        m_system.SetDefaultPrinter(m_kept);
}

}  // namespace tamo::convserver
