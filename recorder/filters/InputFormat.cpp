/*
 * Reads a media type in two calls, first for its size and then into a buffer of that size, so
 * Type's pointer lasts only as long as the object.
 */
#include "recorder/filters/InputFormat.h"

namespace morvu {

namespace {

// Formats the writer offers are a few hundred bytes.
constexpr DWORD kMaxMediaTypeBytes = 64 * 1024;

}  // namespace

InputFormat::InputFormat(IWMMediaProps* props)
{
    DWORD size = 0;
    if (!props || FAILED(props->GetMediaType(nullptr, &size)) || size < sizeof(WM_MEDIA_TYPE) ||
        size > kMaxMediaTypeBytes)
        return;
    m_bytes.resize(size);
    // An emptied buffer is what makes Type return null.
    if (FAILED(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(m_bytes.data()), &size)))
        m_bytes.clear();
}

const WM_MEDIA_TYPE* InputFormat::Type() const
{
    return m_bytes.empty() ? nullptr : reinterpret_cast<const WM_MEDIA_TYPE*>(m_bytes.data());
}

}  // namespace morvu
