#pragma once
// The progress of a long job behind a modal dialog (template 240) with a
// Cancel button. The job's thread moves the bar with SetRange and SetPos
// while the dialog runs on the user-interface thread.
#include <windows.h>

#include <atomic>

#include "platform/ui/Dialog.h"

class CProgressDlg : public tamo::ui::Dialog {
public:
    CProgressDlg();

    // Any thread; does nothing unless the dialog and its bar exist.
    void SetRange(int low, int high);
    void SetPos(int position);

    // The bar while the dialog exists, else null.
    HWND Bar() const { return m_bar.load(); }
    // The dialog's window while it exists, else null; for other threads.
    HWND Window() const { return m_window.load(); }

private:
    std::atomic<HWND> m_bar{nullptr};
    std::atomic<HWND> m_window{nullptr};
};
