/*
 * Builds a flat attribute list from a parsed file and answers attribute and marker queries from it
 * through caller-supplied buffers. The constructor puts three computed attributes ahead of those
 * stored in the file, so an index counts across both groups. Names and values leave through
 * CopyOut, which carries the size convention; marker queries work on a list the caller passes in.
 */
#include "platform/wmf/com/WmHeaderInfo.h"

#include <cstring>

#include "platform/wmf/com/WmfApi.h"

namespace tamo::wmf {
namespace {

// Stores the value as little-endian bytes, 8 for a QWORD and 4 for other types, including BOOL. A
// duration of 10000000 (one second in 100 ns units) becomes 80 96 98 00 00 00 00 00.
asf::AsfAttribute Computed(const char16_t* name, asf::AsfAttributeType type, uint64_t value)
{
    asf::AsfAttribute attribute{name, type, {}};
    const size_t bytes = type == asf::AsfAttributeType::kQword ? 8 : 4;
    for (size_t i = 0; i < bytes; ++i)
        attribute.value.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return attribute;
}

WMT_ATTR_DATATYPE ToWmType(asf::AsfAttributeType type)
{
    switch (type) {
        case asf::AsfAttributeType::kString:
            return WMT_TYPE_STRING;
        case asf::AsfAttributeType::kBinary:
            return WMT_TYPE_BINARY;
        case asf::AsfAttributeType::kBool:
            return WMT_TYPE_BOOL;
        case asf::AsfAttributeType::kDword:
            return WMT_TYPE_DWORD;
        case asf::AsfAttributeType::kQword:
            return WMT_TYPE_QWORD;
        case asf::AsfAttributeType::kWord:
            return WMT_TYPE_WORD;
    }
    return WMT_TYPE_BINARY;
}

// Copies `count` items to `out` (null: only the size is asked) through `capacity`.
template <typename T>
HRESULT CopyOut(const T* data, size_t count, T* out, WORD* capacity)
{
    // Sizes travel in a WORD, so a larger count is refused instead of being cut to its low 16
    // bits.
    if (count > 0xFFFF)
        return E_UNEXPECTED;
    if (out) {
        // With room for 4 and 8 items to copy, nothing is written to the buffer, the capacity
        // becomes 8 and the caller can retry with that.
        if (*capacity < count) {
            *capacity = static_cast<WORD>(count);
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        }
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (count)
            std::memcpy(out, data, count * sizeof(T));
    }
    *capacity = static_cast<WORD>(count);
    return S_OK;
}

}  // namespace

WmHeaderInfo::WmHeaderInfo(const asf::AsfFileInfo& info)
{
    const bool complete = info.totals.state == asf::FileState::kComplete;
    // These three take indexes 0 to 2. As GetAttributeByName stops at the first match, they also
    // win over a stored attribute of the same name.
    m_attributes.push_back(Computed(u"Duration", asf::AsfAttributeType::kQword, info.Duration100ns()));
    m_attributes.push_back(Computed(u"Seekable", asf::AsfAttributeType::kBool, complete ? 1 : 0));
    m_attributes.push_back(Computed(u"Broadcast", asf::AsfAttributeType::kBool, complete ? 0 : 1));
    m_attributes.insert(m_attributes.end(), info.attributes.begin(), info.attributes.end());
}

HRESULT WmHeaderInfo::GetAttributeCount(WORD stream, WORD* count) const
{
    if (!count)
        return E_POINTER;
    *count = stream == 0 ? static_cast<WORD>(m_attributes.size()) : 0;
    return S_OK;
}

HRESULT WmHeaderInfo::GetAttributeByIndex(WORD index, WORD* stream, WCHAR* name, WORD* nameChars,
                                          WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) const
{
    if (!stream || !nameChars || !type || !length)
        return E_POINTER;
    if (*stream != 0 || index >= m_attributes.size())
        return E_INVALIDARG;
    const asf::AsfAttribute& attribute = m_attributes[index];
    // The terminator becomes part of the string so that size() counts it: "Title" is reported and
    // copied as 6 characters.
    std::u16string terminated = attribute.name + u'\0';
    HRESULT hr =
        CopyOut(reinterpret_cast<const WCHAR*>(terminated.data()), terminated.size(), name, nameChars);
    // A name buffer that is too small ends the call before the type and the value length are set.
    // Passing null for both buffers gets both sizes in one call.
    if (FAILED(hr))
        return hr;
    *type = ToWmType(attribute.type);
    return CopyOut(attribute.value.data(), attribute.value.size(), value, length);
}

HRESULT WmHeaderInfo::GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                         WORD* length) const
{
    if (!stream || !name || !type || !length)
        return E_POINTER;
    // A lookup by name reports other streams as not found, while a lookup by index calls them an
    // invalid argument.
    if (*stream != 0)
        return ASF_E_NOTFOUND;
    const std::u16string wanted(reinterpret_cast<const char16_t*>(name));
    for (const asf::AsfAttribute& attribute : m_attributes) {
        if (attribute.name == wanted) {
            *type = ToWmType(attribute.type);
            return CopyOut(attribute.value.data(), attribute.value.size(), value, length);
        }
    }
    return ASF_E_NOTFOUND;
}

HRESULT WmHeaderInfo::GetMarkerCount(const std::vector<asf::AsfMarker>& markers, WORD* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<WORD>(markers.size());
    return S_OK;
}

HRESULT WmHeaderInfo::GetMarker(const std::vector<asf::AsfMarker>& markers, WORD index, WCHAR* name,
                                WORD* nameChars, QWORD* time)
{
    if (!nameChars || !time)
        return E_POINTER;
    if (index >= markers.size())
        return E_INVALIDARG;
    const std::u16string terminated = markers[index].name + u'\0';
    const HRESULT hr =
        CopyOut(reinterpret_cast<const WCHAR*>(terminated.data()), terminated.size(), name, nameChars);
    // The time is also delivered when only the name's size was asked, but stays untouched when the
    // name did not fit.
    if (SUCCEEDED(hr))
        *time = markers[index].time100ns;
    return hr;
}

}  // namespace tamo::wmf
