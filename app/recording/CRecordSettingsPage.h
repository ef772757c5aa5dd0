#pragma once
// The "Recording" page of the preferences sheet: capture devices, the
// camera's frame size and the recording file name. It writes the settings
// and saves them when the sheet is applied.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/ui/PropertyPage.h"

class CAppSettings;

class CRecordSettingsPage : public tamo::ui::PropertyPage {
public:
    explicit CRecordSettingsPage(CAppSettings& settings);

    bool OnApply() override;

private:
    void FillPage();
    void FillVideoSizes();
    void EnableFromChecks();

    CAppSettings& m_settings;
    std::vector<std::pair<std::int32_t, std::int32_t>> m_sizes;
};
