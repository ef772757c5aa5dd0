/*
 * Finds a slide's exported file by comparing text from each name's first digit; the dot in
 * `wanted` keeps slide 1 from matching "Slide12.EMF".
 */
#include "convserver/common/SlideFileMatch.h"

namespace tamo::convserver {

size_t FindSlideFile(const std::vector<std::wstring>& names, long slideNumber)
{
    const std::wstring wanted = std::to_wstring(slideNumber) + L".";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::wstring& name = names[i];
        const size_t digit = name.find_first_of(L"0123456789");
        if (digit != std::wstring::npos && name.compare(digit, wanted.size(), wanted) == 0)
            return i;
    }
    return std::wstring::npos;
}

}  // namespace tamo::convserver
