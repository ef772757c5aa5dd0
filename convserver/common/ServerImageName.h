#pragma once
// The file name of the program a COM local server's registered command line
// starts ("LocalServer32": a path, quoted or not, often followed by
// switches such as "/automation").
#include <string>
#include <string_view>

namespace tamo::convserver {

// "POWERPNT.EXE" for "\"C:\\Program Files\\Office\\POWERPNT.EXE\" /automation";
// empty when the command names no ".exe".
std::wstring ServerImageName(std::wstring_view command);

}  // namespace tamo::convserver
