#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "board/model/IPictureDecoder.h"
#include "platform/image/Picture.h"

// The board's picture decoder on Windows, named after the system picture
// object it stands in for: it decodes picture files with the picture kit
// (BMP, JPEG, PNG, GIF, icons, WMF and EMF) and draws them. One belongs to
// one background picture; user-interface or import thread.
class OlePicture : public IPictureDecoder {
public:
    // Picture types as the system picture object reports them.
    enum PictureType : uint32_t {
        kTypeNone = 0,
        kTypeBitmap = 1,
        kTypeMetafile = 2,
        kTypeIcon = 3,
        kTypeEnhancedMetafile = 4,
        kTypeUnknown = 0xFFFF,
    };

    OlePicture() = default;
    ~OlePicture() override = default;

    // Drops the loaded picture and loads the file; false when it cannot be
    // read or is no picture (sizes and byte count are then 0).
    bool LoadFile(const std::filesystem::path& path);
    // Swaps `bytes` with the raw bytes held (the caller gets the previous
    // ones) and loads them.
    bool LoadFromBytes(std::string& bytes);
    bool LoadFromMemory(const uint8_t* bytes, size_t count);
    PictureType GetType() const;
    size_t ByteCount() const { return m_byteCount; }
    // The raw bytes of the last load; the background picture empties them
    // once it keeps its own compressed copy.
    std::string& RawBytes() { return m_rawBytes; }

    // IPictureDecoder
    bool Load(const std::string& fileBytes) override;
    void Free() override;
    bool IsLoaded() const override { return !m_picture.IsEmpty(); }
    int32_t GetWidth() const override { return m_picture.Width(); }
    int32_t GetHeight() const override { return m_picture.Height(); }
    bool IsMetafile() const override;
    bool Render(HDC dc, const RECT& target) const override;
    bool DrawPart(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                  int32_t sourceY) const override;

private:
    tamo::image::Picture m_picture;
    size_t m_byteCount = 0;
    std::string m_rawBytes;
};
