/*
 * Loads picture files through the image library and draws them, turning the library's load
 * exceptions into false. LoadFile and Load both end in LoadFromMemory, the one place that decodes.
 * The raw bytes are held apart from the decoded picture: Free drops the picture and the count but
 * leaves the bytes, which each loading path replaces or clears itself.
 */
#include "board/model/OlePicture.h"

#include <algorithm>
#include <utility>

#include "platform/image/GdiImage.h"
#include "platform/image/ImageCodec.h"
#include "platform/image/ImageError.h"

using tamo::image::ImageFormat;

bool OlePicture::LoadFile(const std::filesystem::path& path)
{
    Free();
    try {
        m_rawBytes = tamo::image::ReadImageFile(path);
    } catch (const tamo::image::ImageError&) {
        // Free left the previous load's bytes in place, so they are cleared here.
        m_rawBytes.clear();
        return false;
    }
    const bool loaded =
        LoadFromMemory(reinterpret_cast<const uint8_t*>(m_rawBytes.data()), m_rawBytes.size());
    m_byteCount = m_rawBytes.size();
    return loaded;
}

bool OlePicture::LoadFromBytes(std::string& bytes)
{
    m_rawBytes.swap(bytes);
    const bool loaded =
        LoadFromMemory(reinterpret_cast<const uint8_t*>(m_rawBytes.data()), m_rawBytes.size());
    m_byteCount = m_rawBytes.size();
    return loaded;
}

bool OlePicture::LoadFromMemory(const uint8_t* bytes, size_t count)
{
    // The old picture goes before decoding, so a failed decode leaves the object empty rather than
    // showing the previous picture.
    m_picture = tamo::image::Picture();
    try {
        m_picture = tamo::image::Picture::FromBytes(bytes, count);
    } catch (const tamo::image::ImageError&) {
        return false;
    } catch (const std::bad_alloc&) {
        // Running out of memory while decoding counts as an unreadable picture.
        return false;
    }
    return true;
}

bool OlePicture::Load(const std::string& fileBytes)
{
    Free();
    // LoadFromBytes swaps its argument away, so it gets a copy and the caller's bytes stay
    // untouched.
    std::string bytes = fileBytes;
    const bool loaded = LoadFromBytes(bytes);
    // Only the decoded picture and its byte count are kept after this kind of load.
    m_rawBytes.clear();
    return loaded;
}

void OlePicture::Free()
{
    m_picture = tamo::image::Picture();
    m_byteCount = 0;
}

OlePicture::PictureType OlePicture::GetType() const
{
    if (m_picture.IsEmpty())
        return kTypeNone;
    switch (m_picture.Format()) {
        case ImageFormat::kWmf:
            return kTypeMetafile;
        case ImageFormat::kEmf:
            return kTypeEnhancedMetafile;
        case ImageFormat::kIco:
            return kTypeIcon;
        default:
            return kTypeBitmap;
    }
}

bool OlePicture::IsMetafile() const
{
    // Only WMF counts here; an EMF has its own type and gives false.
    return GetType() == kTypeMetafile;
}

bool OlePicture::Render(HDC dc, const RECT& target) const
{
    return m_picture.Render(dc, target);
}

bool OlePicture::DrawPart(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                          int32_t sourceY) const
{
    const tamo::image::Image& pixels = m_picture.Pixels();
    // Only an opaque picture can skip the white ground under it.
    if (dc == nullptr || pixels.IsEmpty() || m_picture.IsTranslucent())
        return false;
    tamo::image::DrawImagePart(dc, pixels, x, y, width, height, sourceX, sourceY);
    return true;
}
