#pragma once
// The ids and names under which the conversion server is registered.
#include <windows.h>

namespace tamo::convserver {

inline constexpr wchar_t kAppIdText[] = L"{DF9F89C4-D1F6-4AA9-AF39-BE0F9FA212BC}";
inline constexpr wchar_t kAppIdName[] = L"ZephConvServer";
inline constexpr wchar_t kAppIdExeName[] = L"ZephConvServer.EXE";
inline constexpr wchar_t kClassIdText[] = L"{3D9CF882-EEB9-4DFD-8377-447700B817B5}";
inline constexpr wchar_t kClassDescription[] = L"ZephConvCtrl Class";
inline constexpr wchar_t kTypeLibIdText[] = L"{67AE46B6-BFE6-4B93-AE5A-A59FB879CDE6}";
constexpr WORD kTypeLibMajor = 1;
constexpr WORD kTypeLibMinor = 0;
constexpr LCID kTypeLibLocale = 1033;

}  // namespace tamo::convserver
