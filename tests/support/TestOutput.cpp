/*
 * Builds output paths and writes bitmaps or window contents as PNG. A window is first copied into
 * a GDI bitmap, which SaveBitmapPng reads out as 32-bit pixels and passes to GDI+. GDI+ is started
 * and shut down inside each save, so no state is kept between calls.
 */
#include "tests/support/TestOutput.h"

#include <gdiplus.h>

#include <memory>
#include <vector>

namespace tamo::test {
namespace {

std::wstring Widen(const char* text)
{
    // The count includes the terminator: "abc" gives 4 and a string of 3. A failed conversion
    // gives 0 and so an empty string.
    const int chars = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(chars > 0 ? chars - 1 : 0, L'\0');
    if (chars > 1)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), chars);
    return wide;
}

bool FindPngEncoder(CLSID* clsid)
{
    UINT count = 0, sizeBytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &sizeBytes) != Gdiplus::Ok || sizeBytes == 0)
        return false;
    // GDI+ puts the strings that the codec entries point to in this same buffer, so it is sized in
    // bytes, not entries, and must live while MimeType is read.
    std::vector<BYTE> buffer(sizeBytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, sizeBytes, codecs) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

// GDI+ lives for the duration of one save; tests stay free to start their own.
class GdiplusSession {
public:
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        m_ok = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession()
    {
        if (m_ok)
            Gdiplus::GdiplusShutdown(m_token);
    }
    bool ok() const { return m_ok; }

private:
    ULONG_PTR m_token = 0;
    bool m_ok = false;
};

}  // namespace

std::wstring OutputPathIn(const char* folderUtf8, const std::wstring& fileName)
{
    std::wstring folder = Widen(folderUtf8);
    for (auto& c : folder) {
        if (c == L'/')
            c = L'\\';
    }
    // Creates each missing level of the folder.
    for (size_t pos = folder.find(L'\\', 3); pos != std::wstring::npos; pos = folder.find(L'\\', pos + 1)) {
        // The search starts after the drive root: for C:\a\b the loop creates C:\a, and the call
        // below it creates C:\a\b. A level that already exists only makes the call fail, which is
        // ignored.
        CreateDirectoryW(folder.substr(0, pos).c_str(), nullptr);
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + fileName;
}

bool SaveBitmapPng(HBITMAP bitmap, const std::wstring& path)
{
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight == 0)
        return false;
    const int width = info.bmWidth;
    const int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;

    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof(request.bmiHeader);
    request.bmiHeader.biWidth = width;
    request.bmiHeader.biHeight = -height;  // top-down rows
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 4);
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, height, pixels.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != height)
        return false;
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0xFF;

    // Declared before the image and so destroyed after it: GDI+ must not shut down while the image
    // exists.
    GdiplusSession gdiplus;
    CLSID png{};
    if (!gdiplus.ok() || !FindPngEncoder(&png))
        return false;
    // The image uses the pixel buffer in place, so the buffer must outlive it. The positive stride
    // matches the top-down rows requested above.
    Gdiplus::Bitmap image(width, height, width * 4, PixelFormat32bppARGB, pixels.data());
    return image.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

bool SaveWindowPng(HWND window, const std::wstring& path)
{
    RECT client{};
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0)
        return false;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY) != FALSE;
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // before SaveBitmapPng gets it.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(window, source);
    const bool saved = copied && SaveBitmapPng(bitmap, path);
    DeleteObject(bitmap);
    return saved;
}

}  // namespace tamo::test
