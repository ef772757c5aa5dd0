/*
 * Compresses one raw frame at a time into a complete JPEG picture with a libjpeg compressor that
 * is reused between frames. Encode checks the format against the frame's size, and Compress feeds
 * the rows top-down whatever their order in memory. RGB rows go to the library straight from the
 * frame, while YUY2 rows pass through a scratch row as full Y, Cb, Cr triples. Library errors come
 * back by longjmp to the setjmp armed last, in the constructor or in Compress.
 */
#include "platform/wmf/codec/MjpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>

namespace tamo::wmf {

struct MjpegEncoder::State {
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed;
};

namespace {

void OnJpegError(j_common_ptr info)
{
    // The library needs this handler not to return; the State it jumps through is the one the
    // constructor put in client_data.
    auto* state = reinterpret_cast<MjpegEncoder::State*>(info->client_data);
    std::longjmp(state->failed, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// Converts one YUY2 row to interleaved Y, Cb, Cr.
void ExpandYuy2(const uint8_t* in, int width, uint8_t* out)
{
    // Steps by pixel pairs, both taking the pair's one Cb and Cr: bytes 10 20 30 40 become 10 20
    // 40 and 30 20 40.
    for (int x = 0; x + 1 < width; x += 2, in += 4, out += 6) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[3];
        out[3] = in[2];
        out[4] = in[1];
        out[5] = in[3];
    }
}

// Runs the compressor; its own function so that nothing with a destructor
// lives between setjmp and a longjmp out of the library.
bool Compress(MjpegEncoder::State* state, const FrameFormat& format, const uint8_t* frame, uint8_t* row,
              unsigned char** out, unsigned long* outBytes)
{
    jpeg_compress_struct* c = &state->compress;
    if (setjmp(state->failed)) {
        // Leaves the compressor ready for another frame after a failed one.
        jpeg_abort_compress(c);
        return false;
    }
    jpeg_mem_dest(c, out, outBytes);
    c->image_width = static_cast<JDIMENSION>(format.width);
    c->image_height = static_cast<JDIMENSION>(format.height);
    switch (format.layout) {
        case FrameLayout::kYuy2:
            c->in_color_space = JCS_YCbCr;
            c->input_components = 3;
            break;
        case FrameLayout::kBgr24:
            c->in_color_space = JCS_EXT_BGR;
            c->input_components = 3;
            break;
        case FrameLayout::kBgrx32:
            c->in_color_space = JCS_EXT_BGRX;
            c->input_components = 4;
            break;
    }
    // The defaults depend on in_color_space, so it must be set first; the quality call then
    // replaces the default quantization tables.
    jpeg_set_defaults(c);
    jpeg_set_quality(c, MjpegEncoder::kQuality, TRUE);
    // TRUE writes all tables into the picture, so each one can be decoded without those before it.
    jpeg_start_compress(c, TRUE);
    const size_t stride = format.StrideBytes();
    while (c->next_scanline < c->image_height) {
        const size_t y = c->next_scanline;
        // JPEG rows run from the top: in a bottom-up frame 480 rows high, scanline 0 is read from
        // row 479.
        const size_t sourceRow = format.rowOrder == RowOrder::kBottomUp ? format.height - 1 - y : y;
        const uint8_t* source = frame + sourceRow * stride;
        JSAMPROW rows[1];
        if (format.layout == FrameLayout::kYuy2) {
            ExpandYuy2(source, format.width, row);
            rows[0] = row;
        } else {
            // The library's row type is not const, but the compressor only reads its input rows.
            rows[0] = const_cast<JSAMPROW>(source);
        }
        jpeg_write_scanlines(c, rows, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

}  // namespace

size_t FrameFormat::StrideBytes() const
{
    switch (layout) {
        case FrameLayout::kYuy2:
            return static_cast<size_t>(width) * 2;
        case FrameLayout::kBgr24:
            // Rounds up to a multiple of four: 5 pixels take 15 bytes and the stride is 16.
            return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        case FrameLayout::kBgrx32:
            return static_cast<size_t>(width) * 4;
    }
    return 0;
}

MjpegEncoder::MjpegEncoder() : m_state(new State)
{
    // The error manager and client_data survive jpeg_create_compress, which clears the rest, and
    // must be in place in case it fails.
    m_state->compress.err = jpeg_std_error(&m_state->errors);
    m_state->errors.error_exit = OnJpegError;
    m_state->errors.emit_message = OnJpegMessage;
    m_state->compress.client_data = m_state;
    if (setjmp(m_state->failed)) {
        // No destructor runs after a throwing constructor, so the state is deleted by hand.
        delete m_state;
        throw std::bad_alloc();
    }
    jpeg_create_compress(&m_state->compress);
}

MjpegEncoder::~MjpegEncoder()
{
    jpeg_destroy_compress(&m_state->compress);
    delete m_state;
}

bool MjpegEncoder::Encode(const FrameFormat& format, std::span<const uint8_t> frame,
                          std::vector<uint8_t>& jpeg)
{
    if (format.width <= 0 || format.height <= 0 || format.width > kMaxSide || format.height > kMaxSide)
        return false;
    // ExpandYuy2 works in pixel pairs, so an odd width would leave the last pixel of the row
    // unset.
    if (format.layout == FrameLayout::kYuy2 && format.width % 2 != 0)
        return false;
    if (frame.size() < format.FrameBytes())
        return false;
    m_row.resize(static_cast<size_t>(format.width) * 3);
    // Starting from null makes jpeg_mem_dest allocate the output itself with malloc, which is why
    // it is released with free.
    unsigned char* out = nullptr;
    unsigned long outBytes = 0;
    const bool ok = Compress(m_state, format, frame.data(), m_row.data(), &out, &outBytes);
    if (ok)
        jpeg.assign(out, out + outBytes);
    std::free(out);
    return ok;
}

}  // namespace tamo::wmf
