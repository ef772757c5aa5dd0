// The cross-built libpng, libjpeg-turbo and minizip link and work under Wine:
// a picture survives a PNG and a JPEG file, and a file survives a zip.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <png.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TestOutput.h"

namespace {

// Writes generated data to files in the test output folder with each library and reads it back
// with the same one. PNG and zip must return identical bytes, while JPEG is lossy and may differ
// by a small amount per channel. Gradient supplies the picture for both image tests, and Narrow
// turns the wide output path into the byte string the C interfaces take.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Packed RGB rows without padding. The factors keep each channel within a byte: 63 * 4 = 252 and
// 47 * 5 = 235.
std::vector<unsigned char> Gradient()
{
    std::vector<unsigned char> rgb(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = &rgb[(y * kWidth + x) * 3];
            p[0] = static_cast<unsigned char>(x * 4);
            p[1] = static_cast<unsigned char>(y * 5);
            p[2] = 128;
        }
    }
    return rgb;
}

std::string Narrow(const std::wstring& wide)
{
    // With length -1 the reported size includes the terminating zero, which is removed after the
    // conversion.
    std::string text(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), static_cast<int>(text.size()), nullptr,
                        nullptr);
    text.pop_back();
    return text;
}

}  // namespace

TEST(ImageLibs, PngRoundTripIsExact)
{
    const std::string path = Narrow(tamo::test::OutputPath(L"gradient.png"));
    const auto rgb = Gradient();

    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = kWidth;
    out.height = kHeight;
    out.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&out, path.c_str(), 0, rgb.data(), 0, nullptr)) << out.message;

    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&in, path.c_str())) << in.message;
    // Reading the header sets the format found in the file. The wanted format must be set before
    // PNG_IMAGE_SIZE, which derives the buffer size from it: 64 * 48 * 3 = 9216 bytes.
    in.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> back(PNG_IMAGE_SIZE(in));
    ASSERT_TRUE(png_image_finish_read(&in, nullptr, back.data(), 0, nullptr)) << in.message;
    EXPECT_EQ(back, rgb);
}

TEST(ImageLibs, JpegRoundTripIsClose)
{
    const std::string path = Narrow(tamo::test::OutputPath(L"gradient.jpg"));
    const auto rgb = Gradient();

    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    jpeg_stdio_dest(&compress, file);
    compress.image_width = kWidth;
    compress.image_height = kHeight;
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. Quality comes after
    // them, since they would overwrite it.
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 95, TRUE);
    jpeg_start_compress(&compress, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter and the row
    // pointer follows it.
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&rgb[compress.next_scanline * kWidth * 3]);
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    std::fclose(file);

    file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    jpeg_decompress_struct decompress{};
    decompress.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompress);
    jpeg_stdio_src(&decompress, file);
    ASSERT_EQ(jpeg_read_header(&decompress, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&decompress);
    // The output dimensions are settled by jpeg_start_decompress. They are checked before the loop
    // because `back` is sized for exactly this width and three components.
    ASSERT_EQ(decompress.output_width, static_cast<JDIMENSION>(kWidth));
    ASSERT_EQ(decompress.output_components, 3);
    std::vector<unsigned char> back(rgb.size());
    while (decompress.output_scanline < decompress.output_height) {
        JSAMPROW row = &back[decompress.output_scanline * kWidth * 3];
        jpeg_read_scanlines(&decompress, &row, 1);
    }
    jpeg_finish_decompress(&decompress);
    jpeg_destroy_decompress(&decompress);
    std::fclose(file);

    int worst = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference doesn't wrap.
    for (size_t i = 0; i < rgb.size(); ++i)
        worst = std::max(worst, std::abs(rgb[i] - back[i]));
    EXPECT_LE(worst, 12);
}

TEST(ImageLibs, ZipRoundTrip)
{
    const std::string path = Narrow(tamo::test::OutputPath(L"package.zip"));
    const std::string content = "printer package entry";

    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(
        zipOpenNewFileInZip(zip, "dir/entry.txt", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9),
        ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    // zipClose writes the central directory, without which the archive can't be opened for reading
    // below.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);

    unzFile unzip = unzOpen64(path.c_str());
    ASSERT_NE(unzip, nullptr);
    // The 1 asks for a case-sensitive match of the name.
    ASSERT_EQ(unzLocateFile(unzip, "dir/entry.txt", 1), UNZ_OK);
    ASSERT_EQ(unzOpenCurrentFile(unzip), UNZ_OK);
    // The buffer is larger than the 21 bytes of content, so an entry that came back too long would
    // show in the count.
    std::string back(64, '\0');
    const int read = unzReadCurrentFile(unzip, back.data(), static_cast<unsigned>(back.size()));
    ASSERT_EQ(read, static_cast<int>(content.size()));
    back.resize(read);
    EXPECT_EQ(back, content);
    unzCloseCurrentFile(unzip);
    unzClose(unzip);
}
