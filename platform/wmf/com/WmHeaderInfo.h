#pragma once
// The header of an ASF file as IWMHeaderInfo shows it, for the reader and the
// metadata editor: file-level attributes (stream 0) with "Duration",
// "Seekable" and "Broadcast" computed from the file properties, and the
// markers. Calls follow Windows Media's two-step convention: a null buffer
// asks for the size.
#include <windows.h>
#include <wmsdkidl.h>

#include <vector>

#include "platform/wmf/asf/AsfFileInfo.h"

namespace tamo::wmf {

class WmHeaderInfo {
public:
    WmHeaderInfo() = default;
    explicit WmHeaderInfo(const asf::AsfFileInfo& info);

    HRESULT GetAttributeCount(WORD stream, WORD* count) const;
    HRESULT GetAttributeByIndex(WORD index, WORD* stream, WCHAR* name, WORD* nameChars,
                                WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) const;
    HRESULT GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                               WORD* length) const;
    static HRESULT GetMarkerCount(const std::vector<asf::AsfMarker>& markers, WORD* count);
    static HRESULT GetMarker(const std::vector<asf::AsfMarker>& markers, WORD index, WCHAR* name,
                             WORD* nameChars, QWORD* time);

private:
    std::vector<asf::AsfAttribute> m_attributes;
};

}  // namespace tamo::wmf
