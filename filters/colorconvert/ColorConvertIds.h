#pragma once
// The identity of the YUV-to-RGB filter library: its one COM class and the
// names it is registered and added to graphs under.
#include <windows.h>

// {8B498501-1218-11CF-ADC4-00A0D100041B}
constexpr CLSID CLSID_YuvToRgbFilter = {
    0x8B498501, 0x1218, 0x11CF, {0xAD, 0xC4, 0x00, 0xA0, 0xD1, 0x00, 0x04, 0x1B}};

#define YUVTORGB_FILTER_NAME L"Morvu YUV to RGB"
// The name replay graphs give it.
#define YUVTORGB_GRAPH_NAME L"COLORCONVERT Filter"
// Registered with the filter mapper: never picked by intelligent connect.
#define YUVTORGB_MERIT 0x200000
