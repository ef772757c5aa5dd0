#pragma once
// A picture file's pixels, and how far two pictures are apart: for tests that
// compare what the program rendered with another renderer's picture.
#include <string>
#include <vector>

namespace tamo::test {

struct PicturePixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgr;  // rows top down, 3 bytes a pixel
};

// Any picture GDI+ reads; empty when it cannot.
PicturePixels ReadPicturePixels(const std::wstring& path);

// The largest of the three channels' mean absolute differences (0..255)
// between the part of `a` from (x, y) on and the same-sized top-left part of
// `b`; 255 when they do not overlap.
double MeanChannelError(const PicturePixels& a, int x, int y, const PicturePixels& b);

}  // namespace tamo::test
