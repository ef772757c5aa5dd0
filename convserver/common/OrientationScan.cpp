/*
 * Reads page rotations from the comment lines of a spooled print file in two passes over one
 * stream. The first stops at the line that sets the default rotation; the second continues from
 * there and builds a list in which index 0 is page 1. Pages without a usable matrix of their own
 * get the default.
 */
#include "convserver/common/OrientationScan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace tamo::convserver {

namespace {

constexpr char kViewingOrientation[] = "%%ViewingOrientation:";
constexpr char kOrientation[] = "%%Orientation:";
constexpr char kPage[] = "%%Page:";

// The next line, or the next kMaxDscLineChars of a longer one.
bool NextLine(std::istream& in, std::string& line)
{
    line.clear();
    bool read = false;
    char c = 0;
    // The length is tested before reading, so a full line consumes no further character and the
    // next call carries on with it.
    while (line.size() < kMaxDscLineChars && in.get(c)) {
        read = true;
        if (c == '\n')
            return true;
        line.push_back(c);
    }
    return read;
}

// The rotation a viewing matrix stands for: 0, 90, or -1 for any other
// matrix or a line without four numbers.
int MatrixRotation(const std::string& line, size_t at)
{
    int a = 0, b = 0, c = 0, d = 0;
    // sizeof counts the closing NUL, so one less skips exactly the marker.
    if (std::sscanf(line.c_str() + at + sizeof kViewingOrientation - 1, "%d %d %d %d", &a, &b, &c, &d) != 4)
        return -1;
    if (a == 1 && b == 0 && c == 0 && d == 1)
        return 0;
    if (a == 0 && b == 1 && c == -1 && d == 0)
        return 90;
    return -1;
}

// Only ever grows the list; rotations already stored stay as they are.
void FillTo(std::vector<int>& rotations, size_t count, int rotation)
{
    if (rotations.size() < count)
        rotations.resize(count, rotation);
}

}  // namespace

OrientationInfo ReadOrientationInfo(std::istream& in, uint64_t sizeBytes)
{
    OrientationInfo info;
    std::string line;
    bool headerFound = false;
    while (!headerFound && NextLine(in, line)) {
        if (const size_t at = line.find(kViewingOrientation); at != std::string::npos) {
            const int rotation = MatrixRotation(line, at);
            // An unknown matrix ends the whole scan, leaving the list of page rotations empty.
            if (rotation < 0)
                return info;
            info.defaultRotation = rotation;
            headerFound = true;
        } else if (const size_t at = line.find(kOrientation); at != std::string::npos) {
            // Any orientation other than Landscape ends the scan here as well.
            if (line.find("Landscape", at + sizeof kOrientation - 1) == std::string::npos)
                return info;
            info.defaultRotation = 90;
            headerFound = true;
        }
    }
    // A file that is empty or too large still keeps the default found above; only the page scan is
    // skipped.
    if (!headerFound || sizeBytes < 1 || sizeBytes > kMaxOrientationScanBytes)
        return info;

    size_t lastPage = 0;
    while (NextLine(in, line)) {
        if (const size_t at = line.find(kPage); at != std::string::npos) {
            long page = 0;
            if (std::sscanf(line.c_str() + at + sizeof kPage - 1, "%ld", &page) == 1 && page > 0 &&
                page <= kMaxOrientationPages) {
                // Fills up to the page before this one, so that a matrix following the page line
                // lands at this page's index. With a default of 90, page 3 as the first page line
                // stores two 90s, and its matrix then becomes the third entry.
                FillTo(info.rotations, static_cast<size_t>(page) - 1, info.defaultRotation);
                lastPage = std::max(lastPage, static_cast<size_t>(page));
            }
        } else if (const size_t at = line.find(kViewingOrientation); at != std::string::npos) {
            const int rotation = MatrixRotation(line, at);
            if (rotation >= 0 && info.rotations.size() < static_cast<size_t>(kMaxOrientationPages))
                info.rotations.push_back(rotation);
        }
    }
    // The last pages may have had no matrix, and no later page line filled them in.
    FillTo(info.rotations, lastPage, info.defaultRotation);
    return info;
}

OrientationInfo ReadOrientationInfo(const std::filesystem::path& spoolFile)
{
    std::error_code error;
    const uint64_t sizeBytes = std::filesystem::file_size(spoolFile, error);
    // Binary mode keeps the stream from translating line ends or stopping at a Ctrl+Z character.
    std::ifstream in(spoolFile, std::ios::binary);
    if (error || !in)
        return {};
    return ReadOrientationInfo(in, sizeBytes);
}

}  // namespace tamo::convserver
