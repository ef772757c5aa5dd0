#pragma once
// Writes a GDI+ picture to a page file through a file stream: JPEG with the
// picture kit's encoder (whose quality always counts), the other types with
// GDI+'s encoders. The budget loop talks to the interface, so that what it
// decides can be checked against a saver whose sizes are known exactly.
#include <windows.h>
#include <gdiplus.h>

#include <string>

namespace tamo::convserver {

class IPageImageSaver {
public:
    virtual ~IPageImageSaver() = default;
    // JPEG with the given quality (0-100). False on any failure.
    virtual bool SaveJpeg(Gdiplus::Image& image, const std::wstring& path, ULONG quality) = 0;
    // The encoder of "image/<extension>", without parameters.
    virtual bool SaveByType(Gdiplus::Image& image, const std::wstring& extension,
                            const std::wstring& path) = 0;
};

class GdiplusPageSaver : public IPageImageSaver {
public:
    bool SaveJpeg(Gdiplus::Image& image, const std::wstring& path, ULONG quality) override;
    bool SaveByType(Gdiplus::Image& image, const std::wstring& extension, const std::wstring& path) override;

    // The first installed encoder whose MIME type is exactly `mimeType`:
    // its index, or -1 when there is none.
    static int GetEncoderClsid(const std::wstring& mimeType, CLSID& clsid);
};

// The saver the converters use.
IPageImageSaver& DefaultPageSaver();

}  // namespace tamo::convserver
