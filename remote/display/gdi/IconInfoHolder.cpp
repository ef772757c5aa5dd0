/*
 * Fetches an icon's details, including bitmap copies that GetIconInfo leaves the caller to delete.
 */
#include "remote/display/gdi/IconInfoHolder.h"

#include "remote/display/gdi/SystemErrorText.h"

namespace morvu {

IconInfoHolder::IconInfoHolder(HICON icon)
{
    if (!::GetIconInfo(icon, &m_info)) {
        m_info = ICONINFO{};
        ThrowLastError();
    }
}

IconInfoHolder::~IconInfoHolder()
{
    // Null for a black-and-white icon.
    if (m_info.hbmColor)
        ::DeleteObject(m_info.hbmColor);
    if (m_info.hbmMask)
        ::DeleteObject(m_info.hbmMask);
}

}  // namespace morvu
