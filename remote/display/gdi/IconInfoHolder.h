#pragma once
// The ICONINFO of an icon or cursor; its mask and colour bitmaps belong to
// the holder and are deleted with it.

#include <windows.h>

namespace morvu {

class IconInfoHolder {
public:
    // Throws SystemErrException when the icon has no information.
    explicit IconInfoHolder(HICON icon);
    ~IconInfoHolder();
    IconInfoHolder(const IconInfoHolder&) = delete;
    IconInfoHolder& operator=(const IconInfoHolder&) = delete;

    const ICONINFO& Info() const { return m_info; }

private:
    ICONINFO m_info{};
};

}  // namespace morvu
