// picture_convert IN OUT: reads any picture the kit reads and saves it in
// the format OUT's extension names (.png, .bmp, .jpg, .gif). Exits 0 on
// success, 1 with the error on standard error otherwise.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "platform/image/ImageCodec.h"
#include "platform/image/ImageError.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/image/Picture.h"
#endif

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

tamo::image::Image Load(const std::filesystem::path& path)
{
#ifdef _WIN32
    // Metafiles too: played on white at their own size.
    const std::string bytes = tamo::image::ReadImageFile(path);
    return tamo::image::Picture::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())
        .ToImage();
#else
    return tamo::image::LoadImageFile(path);
#endif
}

int Convert(const std::filesystem::path& in, const std::filesystem::path& out)
{
    const tamo::image::ImageFormat format = tamo::image::FormatFromExtension(out.string());
    if (format == tamo::image::ImageFormat::kNone || !out.has_extension()) {
        std::fprintf(stderr, "picture_convert: %s: give the output a .png, .bmp, .jpg or .gif name\n",
                     out.string().c_str());
        return kExitUsage;
    }
    try {
        const tamo::image::Image image = Load(in);
        tamo::image::SaveImageFile(image, out, format);
        std::printf("%s: %d x %d -> %s\n", in.string().c_str(), image.Width(), image.Height(),
                    out.string().c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "picture_convert: %s: %s\n", in.string().c_str(), error.what());
        return kExitFailed;
    }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_convert IN OUT\n");
        return kExitUsage;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = Convert(argv[1], argv[2]);
    CoUninitialize();
    return result;
}
#else
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_convert IN OUT\n");
        return kExitUsage;
    }
    return Convert(argv[1], argv[2]);
}
#endif
