/*
 * Runs the picker for one pen slot and saves the settings only when the colour that comes back
 * differs from the stored one.
 */
#include "app/prefs/PenColorChoice.h"

#include "app/settings/AppSettings.h"
#include "uikit/ui/CColorPickerButton.h"

bool ChoosePenColor(HWND parent, HWND button, CAppSettings& settings, std::size_t slot)
{
    if (slot >= CAppSettings::kPenColorSlots)
        return false;
    const COLORREF chosen = CColorPickerButton::PickOver(parent, button, settings.m_penColors[slot]);
    if (chosen == settings.m_penColors[slot])
        return false;
    settings.m_penColors[slot] = chosen;
    settings.Save();
    return true;
}
