#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "board/model/IPictureDecoder.h"
#include "board/stream/TaggedStream.h"

// A page's background picture. It keeps the picture file's bytes compressed,
// so a board file stores exactly the file that was loaded, and a decoder
// holds the decoded picture. The compressed data is one raw DEFLATE stream
// of the file's byte count in decimal digits directly followed by the file's
// bytes; empty when there is no picture. One page owns it.
class BackgroundPicture {
public:
    using DecoderFactory = std::function<std::unique_ptr<IPictureDecoder>()>;

    // Largest picture file taken in or read back: far above any photo, page
    // image or screen capture (a 24-bit 4096 by 4096 bitmap is 48 MiB).
    static constexpr size_t kMaxFileBytes = 64u << 20;
    // Largest decoded picture: a side, and the pixel count.
    static constexpr int32_t kMaxSidePixels = 16384;
    static constexpr int64_t kMaxPixels = int64_t{1} << 26;
    // What a decoded pixel holds, as pictures are decoded to draw.
    static constexpr int kBytesPerPixel = 4;

    BackgroundPicture();
    ~BackgroundPicture();
    BackgroundPicture(const BackgroundPicture&) = delete;
    BackgroundPicture& operator=(const BackgroundPicture&) = delete;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool IsEmpty() const { return !m_decoder || m_width <= 0; }
    const std::string& CompressedData() const { return m_compressed; }
    IPictureDecoder* Decoder() const { return m_decoder.get(); }

    // Loads a picture file. Throws CApException 26004 (empty message) when the
    // file cannot be read or is not a picture the decoder reads; the picture
    // then stays as it was.
    void LoadFile(const std::filesystem::path& path);
    // Same, from the bytes of a picture file.
    void LoadFileBytes(const std::string& fileBytes);

#ifdef _WIN32
    // Draws the part of the picture that starts at (sourceX, sourceY), width
    // by height, to (x, y) of the DC; the picture is rendered at its size,
    // transparent parts on white. Nothing when the picture is empty.
    void Draw(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
              int32_t sourceY) const;
    // Takes the bitmap (a screen capture) as the picture, kept as a 24-bit
    // BMP file. Nothing changes when the bitmap cannot be read; a picture
    // beyond the page limits throws 26004 as LoadFile does.
    void SetFromBitmap(HBITMAP bitmap);
#endif

    // The body of tag 163: the compressed data as one narrow string.
    void Write(TaggedStream& stream) const;
    // Reads the body into this picture. Stored bytes that do not decode (or
    // claim more than they hold, or decode beyond the page limits) leave an
    // empty picture. A file whose header states a size beyond the page
    // limits, or beyond what the stream's read budget has left for decoded
    // pictures, throws CApException 26005 before it is decoded (a format
    // whose header is not read is paid once decoded). An empty record keeps
    // the decoded picture and size, as a page read again over itself does.
    void Read(TaggedStream& stream);

    // Exchanges everything with `other`.
    void Swap(BackgroundPicture& other) noexcept;
    // Forgets the stored bytes, keeping the decoded picture and its size.
    void ClearCompressedData()
    {
        m_compressed.clear();
    }

    // Where new pictures get their decoders; an empty factory brings back the
    // one that recognises nothing. Set once at start, before pages are made.
    static void SetDecoderFactory(DecoderFactory factory);

private:
    void TakeDecodedSize();
    void DecodeStored(ReadBudget* budget);

    int32_t m_width = 0;
    int32_t m_height = 0;
    std::string m_compressed;
    std::unique_ptr<IPictureDecoder> m_decoder;
};

// Tag 163 and the picture body.
TaggedStream& WriteTaggedPicture(TaggedStream& stream, const BackgroundPicture& picture);
TaggedStream& ReadTaggedPicture(TaggedStream& stream, BackgroundPicture& picture);
