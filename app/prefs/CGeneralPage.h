#pragma once
// The "General" page of the preferences sheet (template 205): interface
// language, the three default pen widths with their previews, the four
// default pen colours, and the Setup button that opens the tablet's control
// panel. Applying stores the choices in the settings object; a new language
// is saved at once and announced, as it takes effect only after a restart.
//
// User-interface thread only.
#include <windows.h>
#include <commctrl.h>

#include <array>
#include <cstdint>
#include <memory>

#include "app/settings/AppSettings.h"
#include "uikit/ui/CAlphaBitmapButton.h"
#include "uikit/ui/CColorPickerButton.h"
#include "platform/ui/PropertyPage.h"

class CGeneralPage : public tamo::ui::PropertyPage {
public:
    static constexpr int kMinWidth = static_cast<int>(CAppSettings::kMinPenWidth);
    static constexpr int kMaxWidth = static_cast<int>(CAppSettings::kMaxPenWidth);

    explicit CGeneralPage(CAppSettings& settings);
    ~CGeneralPage() override;

    bool OnApply() override;

    // The language id of combo item `selection`: item 0 is "Default" (0),
    // item i the (i - 1)th language on offer; 0 outside the list.
    static LangId LanguageAt(const CAppSettings& settings, int selection);

private:
    static constexpr std::size_t kWidths = CAppSettings::kPenWidthSlots;
    static constexpr std::size_t kColors = CAppSettings::kPenColorSlots;

    LRESULT OnInitDialog();
    void FillPage();
    LRESULT OnWidthStep(const NMUPDOWN& step);
    void ShowWidth(std::size_t slot, int width);
    HBITMAP MakeWidthSample(int width) const;
    // Runs `program` of the system folder with `arguments` and keeps this
    // thread's messages moving until it ends, with the foreground window
    // disabled meanwhile. The program is named by its full path: a file of
    // the same name in the program's or the current folder is never run.
    void RunAndWait(const std::string& program, const std::string& arguments, DWORD waitStepMs);
    void OnTabletSetup();
    void OnVolumeControl();

    CAppSettings& m_settings;
    std::array<std::unique_ptr<CColorPickerButton>, kColors> m_colorButtons;
    std::array<std::unique_ptr<CAlphaBitmapButton>, kWidths> m_widthButtons;
    std::array<HIMAGELIST, kWidths> m_widthImages = {};
    std::array<HWND, kWidths> m_upDowns = {};
    HWND m_languageBox = nullptr;
};
