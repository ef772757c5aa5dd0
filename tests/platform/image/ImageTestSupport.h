#pragma once
// Where the kit's tests find the picture files that make_pictures.py wrote
// at build time, and the pattern they hold.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tamo::image::test {

inline std::filesystem::path Pictures()
{
    return std::filesystem::path(TAMO_TEST_PICTURES);
}

inline std::filesystem::path OutputFolder()
{
    return std::filesystem::path(TAMO_TEST_OUTPUT);
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The colour (0xAARRGGBB) of the pattern's pixel: red, green / blue, white.
inline uint32_t PatternColor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    static const uint32_t kQuarters[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    return kQuarters[(x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0)];
}

}  // namespace tamo::image::test
