#pragma once
// Image type codes of page files: the ConvType text of a request turned into
// a code, and a code back into the file extension.
#include <string>
#include <string_view>

namespace tamo::convserver {

enum ImageTypeCode : int {
    kImageBmp = 1,
    kImageJpeg = 2,
    kImageGif = 3,
    kImagePng = 4,
};

// "jpg", "jpeg", "bmp", "gif", "png" in any case; anything else is JPEG.
int ConvImageType(std::wstring_view text);
// "bmp", "jpg", "gif", "png"; empty for any other code.
std::wstring ImageTypeExtension(int code);

}  // namespace tamo::convserver
