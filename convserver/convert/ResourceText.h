#pragma once
// Texts from the string table of the running program; empty when missing.
#include <windows.h>

#include <string>

namespace tamo::convserver {

std::wstring ResourceText(UINT id);

}  // namespace tamo::convserver
