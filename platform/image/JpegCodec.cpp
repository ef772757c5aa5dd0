#include "platform/image/JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/image/ImageError.h"

namespace tamo::image {

namespace {

// The library's working memory beyond the pixels: a progressive picture
// keeps its coefficients, 2 bytes a sample (a 12-megapixel photo about
// 36 MiB). Beyond it the library fails before it allocates.
constexpr long kMaxWorkingBytes = 512L << 20;
// A progressive picture needs about ten scans; thousands of tiny ones only
// make decoding slow.
constexpr int kMaxScans = 500;

struct ErrorState {
    jpeg_error_mgr manager{};
    std::jmp_buf failed;
    char text[JMSG_LENGTH_MAX] = {};
};

void OnError(j_common_ptr info)
{
    auto* state = reinterpret_cast<ErrorState*>(info->err);
    info->err->format_message(info, state->text);
    std::longjmp(state->failed, 1);
}

// Data that ends early would decode as grey rows; a picture cut short is
// refused instead. Other warnings (stray bytes between markers) are common
// in camera files and harmless.
void OnMessage(j_common_ptr info, int level)
{
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        OnError(info);
}

struct ScanLimit {
    jpeg_progress_mgr progress{};
    ErrorState* errors = nullptr;
};

void OnProgress(j_common_ptr info)
{
    auto* limit = reinterpret_cast<ScanLimit*>(info->progress);
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxScans) {
        std::snprintf(limit->errors->text, sizeof limit->errors->text, "too many progressive scans");
        std::longjmp(limit->errors->failed, 1);
    }
}

// The decoder; its own function so that nothing with a destructor lives
// between setjmp and a longjmp out of the library. Returns false with the
// error text in `errors`.
bool Decompress(jpeg_decompress_struct* d, ErrorState* errors, const uint8_t* bytes, size_t sizeBytes,
                Image* image, bool* tooLarge)
{
    if (setjmp(errors->failed))
        return false;
    jpeg_create_decompress(d);
    d->mem->max_memory_to_use = kMaxWorkingBytes;
    jpeg_mem_src(d, bytes, static_cast<unsigned long>(sizeBytes));
    jpeg_read_header(d, TRUE);
    if (!Image::FitsEncodedSize(d->image_width, d->image_height, sizeBytes)) {
        *tooLarge = true;
        return false;
    }
    d->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(d);
    // Allocated only after the size was checked; the Image constructor does
    // not throw for it then.
    *image = Image(static_cast<int32_t>(d->output_width), static_cast<int32_t>(d->output_height));
    while (d->output_scanline < d->output_height) {
        JSAMPROW row = image->Row(static_cast<int32_t>(d->output_scanline));
        jpeg_read_scanlines(d, &row, 1);
    }
    jpeg_finish_decompress(d);
    return true;
}

bool Compress(jpeg_compress_struct* c, ErrorState* errors, const Image& image, int quality,
              unsigned char** out, unsigned long* outBytes)
{
    if (setjmp(errors->failed))
        return false;
    jpeg_create_compress(c);
    jpeg_mem_dest(c, out, outBytes);
    c->image_width = static_cast<JDIMENSION>(image.Width());
    c->image_height = static_cast<JDIMENSION>(image.Height());
    c->in_color_space = JCS_EXT_BGRX;
    c->input_components = 4;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, quality, TRUE);
    jpeg_start_compress(c, TRUE);
    while (c->next_scanline < c->image_height) {
        JSAMPROW row = const_cast<uint8_t*>(image.Row(static_cast<int32_t>(c->next_scanline)));
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

}  // namespace

Image DecodeJpeg(const uint8_t* bytes, size_t sizeBytes)
{
    jpeg_decompress_struct d{};
    ErrorState errors;
    d.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnError;
    errors.manager.emit_message = OnMessage;
    ScanLimit limit;
    limit.progress.progress_monitor = OnProgress;
    limit.errors = &errors;
    d.progress = &limit.progress;
    Image image;
    bool tooLarge = false;
    const bool done = Decompress(&d, &errors, bytes, sizeBytes, &image, &tooLarge);
    jpeg_destroy_decompress(&d);
    if (tooLarge)
        Image::CheckEncodedSize(d.image_width, d.image_height, sizeBytes);
    if (!done)
        throw ImageError(ImageErrorCode::kCorrupt, std::string("JPEG: ") + errors.text);
    return image;
}

std::string EncodeJpeg(const Image& image, int quality)
{
    if (image.IsEmpty())
        throw ImageError(ImageErrorCode::kUnsupported, "JPEG: an empty picture cannot be saved");
    jpeg_compress_struct c{};
    ErrorState errors;
    c.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnError;
    unsigned char* out = nullptr;
    unsigned long outBytes = 0;
    const bool done = Compress(&c, &errors, image, std::clamp(quality, 1, 100), &out, &outBytes);
    jpeg_destroy_compress(&c);
    std::string result;
    if (done && out != nullptr)
        result.assign(reinterpret_cast<const char*>(out), outBytes);
    std::free(out);
    if (!done)
        throw ImageError(ImageErrorCode::kWriteFailed, std::string("JPEG: ") + errors.text);
    return result;
}

}  // namespace tamo::image
