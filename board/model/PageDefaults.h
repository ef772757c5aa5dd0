#pragma once
// The settings that new pages take: page name, page colour, the window
// page's transparent key colour and the board size. The board reads them
// only here; the application installs a source backed by its settings object
// and board rectangle at start. Until it does, the settings' documented
// defaults and a 1024 by 768 board stand.

#include <cstdint>
#include <functional>
#include <string>

#include "board/common/Geometry.h"

struct PageDefaults {
    std::wstring pageName = L"New Page";
    COLORREF pageColor = 0x0F5000;
    COLORREF transparentKeyColor = 0xFFFDFE;
    int32_t boardWidth = 1024;
    int32_t boardHeight = 768;
};

// The defaults as the installed source gives them now.
PageDefaults CurrentPageDefaults();

// Replaces the source; an empty function brings back the built-in defaults.
// User-interface thread only, before pages are made.
void SetPageDefaultsSource(std::function<PageDefaults()> source);
