#pragma once
// One page of a property sheet, made from a dialog template. Its message map
// sees the page's messages; PSN_APPLY that the map leaves unhandled runs
// OnApply.
#include <windows.h>
#include <prsht.h>

#include "platform/ui/Dialog.h"

namespace tamo::ui {

class PropertyPage : public Dialog {
public:
    explicit PropertyPage(UINT templateId) : Dialog(templateId) {}

    // Creates the system page for a sheet; null when the template is missing.
    HPROPSHEETPAGE CreatePage();

    bool ProcessWindowMessage(Message& message) override;

    // Called when the user confirms the sheet (OK or Apply) for every page the
    // sheet has created; false keeps the sheet open on this page.
    virtual bool OnApply() { return true; }

private:
    static UINT CALLBACK PageCallback(HWND hwnd, UINT message, PROPSHEETPAGEW* page);
    static INT_PTR CALLBACK StartPageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace tamo::ui
