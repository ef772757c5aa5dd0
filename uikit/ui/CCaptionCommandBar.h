#pragma once
// The command bar of the main dialog's menu. The item kCaptionItemId is drawn
// as a vertical caption strip: a colour gradient down the whole left side of
// the popup with the item's text rotated to read upward, its first column to
// itself (the next item starts a new column). Every other item is drawn by
// the command bar.
#include <windows.h>

#include <string>

#include "platform/ui/CommandBar.h"

inline constexpr UINT kCaptionItemId = 55666;

class CCaptionCommandBar : public tamo::ui::CommandBar {
public:
    CCaptionCommandBar() = default;

    const std::wstring& CaptionFontName() const { return m_captionFontName; }

    static constexpr int kCaptionWidthPixels = 21;

protected:
    bool MeasureMenuItem(MEASUREITEMSTRUCT& measure, const MenuItem& item) override;
    bool DrawMenuItem(const DRAWITEMSTRUCT& draw, const MenuItem& item) override;

private:
    std::wstring m_captionFontName = L"Tahoma";
};
