/*
 * Turns one JPEG picture at a time into packed YUY2 with a libjpeg decompressor that lives as long
 * as the decoder. DecodeToYuy2 checks the size and sets up the buffers, then Decompress reads row
 * by row into a scratch row and packs each into the frame. A library error jumps to the latest
 * setjmp, so the constructor and Decompress each arm their own before calling the library.
 */
#include "platform/wmf/codec/MjpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <new>

#include <jpeglib.h>

namespace tamo::wmf {

struct MjpegDecoder::State {
    jpeg_decompress_struct decompress{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed;
};

namespace {

void OnJpegError(j_common_ptr info)
{
    // libjpeg requires error_exit not to return, so control leaves by longjmp; client_data was set
    // to the State by the constructor.
    auto* state = reinterpret_cast<MjpegDecoder::State*>(info->client_data);
    std::longjmp(state->failed, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// Packs one row of interleaved Y, Cb, Cr into YUY2, each chroma pair averaged.
void PackYuy2(const uint8_t* in, int width, uint8_t* out)
{
    for (int x = 0; x + 1 < width; x += 2, in += 6, out += 4) {
        out[0] = in[0];
        // Adding 1 rounds halves up: Cb 100 and 103 give 204 / 2 = 102.
        out[1] = static_cast<uint8_t>((in[1] + in[4] + 1) / 2);
        out[2] = in[3];
        out[3] = static_cast<uint8_t>((in[2] + in[5] + 1) / 2);
    }
}

// Runs the decompressor; its own function so that nothing with a destructor
// lives between setjmp and a longjmp out of the library.
bool Decompress(MjpegDecoder::State* state, std::span<const uint8_t> jpeg, int width, int height,
                uint8_t* row, uint8_t* frame)
{
    jpeg_decompress_struct* d = &state->decompress;
    if (setjmp(state->failed)) {
        // Aborting drops the current picture but keeps the decompressor usable for the next one.
        jpeg_abort_decompress(d);
        return false;
    }
    jpeg_mem_src(d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(d, TRUE) != JPEG_HEADER_OK)
        return false;
    // Both buffers were sized from the caller's width and height, so another size must be refused
    // before any row is written.
    if (d->image_width != static_cast<JDIMENSION>(width) ||
        d->image_height != static_cast<JDIMENSION>(height)) {
        jpeg_abort_decompress(d);
        return false;
    }
    d->out_color_space = JCS_YCbCr;
    jpeg_start_decompress(d);
    while (d->output_scanline < d->output_height) {
        JSAMPROW rows[1] = {row};
        const size_t y = d->output_scanline;
        jpeg_read_scanlines(d, rows, 1);
        PackYuy2(row, width, frame + y * static_cast<size_t>(width) * 2);
    }
    jpeg_finish_decompress(d);
    return true;
}

}  // namespace

MjpegDecoder::MjpegDecoder() : m_state(new State)
{
    // jpeg_create_decompress clears the struct except err and client_data, so both are set before
    // it.
    m_state->decompress.err = jpeg_std_error(&m_state->errors);
    m_state->errors.error_exit = OnJpegError;
    m_state->errors.emit_message = OnJpegMessage;
    m_state->decompress.client_data = m_state;
    if (setjmp(m_state->failed)) {
        // The destructor does not run for a constructor that throws, so the state is freed here.
        delete m_state;
        throw std::bad_alloc();
    }
    jpeg_create_decompress(&m_state->decompress);
}

MjpegDecoder::~MjpegDecoder()
{
    jpeg_destroy_decompress(&m_state->decompress);
    delete m_state;
}

bool MjpegDecoder::DecodeToYuy2(std::span<const uint8_t> jpeg, int width, int height,
                                std::vector<uint8_t>& yuy2)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || width % 2 != 0 || jpeg.empty())
        return false;
    m_row.resize(static_cast<size_t>(width) * 3);
    // Sized before decoding starts, so after a failure yuy2 has the new size and may hold some
    // rows.
    yuy2.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
    return Decompress(m_state, jpeg, width, height, m_row.data(), yuy2.data());
}

}  // namespace tamo::wmf
