/*
 * Builds both pages on the same settings object and hands them to the sheet by reference.
 */
#include "app/prefs/CPreferenceSheet.h"

#include "app/prefs/CGeneralPage.h"
#include "app/recording/CRecordSettingsPage.h"
#include "uikit/resource/ResourceIds.h"
#include "platform/ui/AppModule.h"

CPreferenceSheet::CPreferenceSheet(CAppSettings& settings)
    : m_general(std::make_unique<CGeneralPage>(settings)),
      m_recording(std::make_unique<CRecordSettingsPage>(settings)),
      m_sheet(tamo::ui::Module().LoadString(IDS_PREFERENCE))
{
    m_sheet.AddFlags(PSH_NOAPPLYNOW);
    m_sheet.AddPage(*m_general);
    m_sheet.AddPage(*m_recording);
}

// Defined here because the header only forward-declares the page classes, and unique_ptr needs
// them complete to delete them.
CPreferenceSheet::~CPreferenceSheet() = default;

INT_PTR CPreferenceSheet::DoModal(HWND owner)
{
    const INT_PTR result = m_sheet.DoModal(owner);
    if (result < 0)
        return -1;
    return result > 0 ? IDOK : IDCANCEL;
}
