#pragma once
// Which exported file belongs to a slide: the presentation application
// names each file with the slide number followed by "." and the extension
// ("Slide12.EMF"), in a language of its own before the number.
#include <cstddef>
#include <string>
#include <vector>

namespace tamo::convserver {

// The index of the first name that, counted from its first decimal digit,
// begins with the decimal text of `slideNumber` directly followed by ".";
// npos when none does (a name without a digit never matches).
size_t FindSlideFile(const std::vector<std::wstring>& names, long slideNumber);

}  // namespace tamo::convserver
