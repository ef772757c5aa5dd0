#pragma once
// A writer input format's media type, held in its own buffer.
#include <windows.h>
#include <wmsdkidl.h>

#include <vector>

namespace morvu {

class InputFormat {
public:
    // Empty (Type() null) when the props cannot give their type.
    explicit InputFormat(IWMMediaProps* props);
    const WM_MEDIA_TYPE* Type() const;

private:
    std::vector<BYTE> m_bytes;
};

}  // namespace morvu
