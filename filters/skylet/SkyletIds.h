#pragma once
// Identity of the remote-screen renderer filter library: class id, name,
// merit, the screen-stream media type it takes, and its control interface.
#include <windows.h>

namespace morvu::skylet {

// {36A5F770-FE4C-9987-A8ED-23BC002FEAB5}
constexpr CLSID kFilterClassId = {
    0x36a5f770, 0xfe4c, 0x9987, {0xa8, 0xed, 0x23, 0xbc, 0x00, 0x2f, 0xea, 0xb5}};
constexpr wchar_t kFilterName[] = L"Morvu Skylet Filter";
constexpr DWORD kFilterMerit = 0x600000;  // MERIT_NORMAL
constexpr wchar_t kRegisteredPinName[] = L"Input";

// The recording's screen stream.
constexpr GUID kScreenMajorType = {
    0xf5bc077a, 0xbbca, 0x4cdb, {0x96, 0x1e, 0xe9, 0xbe, 0x0c, 0xbb, 0xe6, 0xa5}};
constexpr GUID kScreenSubtype = {
    0x260aca2a, 0xf780, 0x4212, {0x82, 0xb6, 0x76, 0x62, 0x63, 0xce, 0x3b, 0xef}};

// {CB373D7E-BE8E-4351-A923-556016378079}
constexpr IID IID_IAvRendererControl = {
    0xcb373d7e, 0xbe8e, 0x4351, {0xa9, 0x23, 0x55, 0x60, 0x16, 0x37, 0x80, 0x79}};

}  // namespace morvu::skylet
