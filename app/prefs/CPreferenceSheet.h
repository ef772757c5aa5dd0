#pragma once
// The modal preferences sheet: the General page and the Recording page, in
// that order, without an Apply button.
#include <windows.h>

#include <memory>

#include "platform/ui/PropertySheet.h"

class CAppSettings;
class CGeneralPage;
class CRecordSettingsPage;

class CPreferenceSheet {
public:
    explicit CPreferenceSheet(CAppSettings& settings);
    ~CPreferenceSheet();
    CPreferenceSheet(const CPreferenceSheet&) = delete;
    CPreferenceSheet& operator=(const CPreferenceSheet&) = delete;

    // IDOK after OK, IDCANCEL after Cancel, -1 when the sheet cannot be made.
    INT_PTR DoModal(HWND owner);

private:
    std::unique_ptr<CGeneralPage> m_general;
    std::unique_ptr<CRecordSettingsPage> m_recording;
    tamo::ui::PropertySheet m_sheet;
};
