#pragma once
// Page titles as the converters read them from documents: trimmed, with each
// run of control characters (and the white space after it) made one space.
#include <string>
#include <string_view>

namespace tamo::convserver {

std::wstring CleanPageTitle(std::wstring_view title);

}  // namespace tamo::convserver
