#pragma once
// Picture files whose headers state a size of their choosing, for the
// readers that must refuse a size before they decode it, and a background
// picture decoder made of the picture kit, as the program's own is.

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "board/model/BackgroundPicture.h"
#include "board/model/IPictureDecoder.h"
#include "platform/image/ImageCodec.h"
#include "platform/image/ImageError.h"
#include "tests/board/model/ModelTestSupport.h"

namespace picturetest {

inline void PutBe32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> shift));
}

inline void PutPngChunk(std::string& out, const char* type, const std::string& data)
{
    PutBe32(out, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    PutBe32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                             static_cast<uInt>(typed.size()))));
}

// A PNG file whose header states width by height (8-bit RGB), then
// `dataBytes` of image data that do not inflate: a decoder that believes
// the header has room for the pixels before the data fail.
inline std::string PngStating(uint32_t width, uint32_t height, size_t dataBytes)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBe32(header, width);
    PutBe32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    PutPngChunk(png, "IHDR", header);
    PutPngChunk(png, "IDAT", std::string(dataBytes, '\0'));
    PutPngChunk(png, "IEND", "");
    return png;
}

// A JPEG file of 8 by 8 pixels whose frame header states width by height,
// with a comment of `commentBytes` after its start.
inline std::string JpegStating(uint16_t width, uint16_t height, size_t commentBytes)
{
    std::string jpeg = tamo::image::EncodeJpeg(tamo::image::Image(8, 8));
    const size_t frame = jpeg.find("\xFF\xC0", 0, 2);
    if (frame == std::string::npos)
        return {};
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width);
    const size_t segmentBytes = commentBytes + 2;
    std::string comment = "\xFF\xFE";
    comment.push_back(static_cast<char>(segmentBytes >> 8));
    comment.push_back(static_cast<char>(segmentBytes));
    comment.append(commentBytes, ' ');
    return jpeg.insert(2, comment);
}

// A real PNG file of width by height pixels.
inline std::string Png(int32_t width, int32_t height)
{
    tamo::image::Image image(width, height);
    image.Fill(0xFF336699u);
    return tamo::image::EncodeImage(image, tamo::image::ImageFormat::kPng);
}

// Decodes PNG and JPEG files with the picture kit into pixels it holds,
// and counts its decodes.
class KitPictureDecoder final : public IPictureDecoder {
public:
    static inline int loads = 0;

    bool Load(const std::string& fileBytes) override
    {
        ++loads;
        Free();
        try {
            m_image = tamo::image::DecodeImage(reinterpret_cast<const uint8_t*>(fileBytes.data()),
                                               fileBytes.size());
        } catch (const tamo::image::ImageError&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    void Free() override { m_image = tamo::image::Image(); }
    bool IsLoaded() const override { return !m_image.IsEmpty(); }
    int32_t GetWidth() const override { return m_image.Width(); }
    int32_t GetHeight() const override { return m_image.Height(); }
    bool IsMetafile() const override { return false; }

private:
    tamo::image::Image m_image;
};

// Installs the kit decoder for new pictures while it lives.
class KitDecoderScope {
public:
    KitDecoderScope()
    {
        KitPictureDecoder::loads = 0;
        BackgroundPicture::SetDecoderFactory([] { return std::make_unique<KitPictureDecoder>(); });
    }
    ~KitDecoderScope() { BackgroundPicture::SetDecoderFactory(nullptr); }
    KitDecoderScope(const KitDecoderScope&) = delete;
    KitDecoderScope& operator=(const KitDecoderScope&) = delete;
};

// The stored form of a picture file in a page: its byte count in decimal,
// then its bytes, deflated.
inline std::string StoredPicture(const std::string& file)
{
    return modeltest::Deflate(std::to_string(file.size()) + file);
}

}  // namespace picturetest
