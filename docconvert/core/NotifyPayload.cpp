/*
 * Turns the raw page report into a document name and a list of page paths, or throws at the first
 * broken rule. ParseNotifyPayload bounds the size, decodes each record with RecordText, tests each
 * page with IsPlainFullPath and compares its folder with that of page 1. A report that fails
 * part-way yields nothing, because the payload stays local until the end.
 */
#include "docconvert/core/NotifyPayload.h"

#include "docconvert/core/DocConvertError.h"

namespace tamo::docconvert {
namespace {

constexpr std::int32_t kInvalidArg = static_cast<std::int32_t>(0x80070057);

[[noreturn]] void Refuse(const char* why)
{
    throw DocConvertError(kInvalidArg, std::string("Page report refused: ") + why);
}

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

std::u16string RecordText(const std::uint8_t* record)
{
    std::u16string text;
    for (std::size_t i = 0; i < kNotifyRecordChars; ++i) {
        // The low byte comes first: 0x41, 0x00 gives 0x0041, "A".
        const auto c = static_cast<char16_t>(record[2 * i] | (record[2 * i + 1] << 8));
        if (c == 0)
            return text;
        text += c;
    }
    Refuse("a record is not terminated");
}

// "X:\..." or "\\server\share\..." with no empty, "." or ".." part after
// the root.
bool IsPlainFullPath(const std::u16string& path)
{
    std::size_t rootEnd = 0;
    if (path.size() >= 3 && path[1] == u':' && IsSeparator(path[2]) &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')))
        rootEnd = 3;
    else if (path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]))
        rootEnd = 2;
    else
        return false;
    std::size_t start = rootEnd;
    // The <= lets the loop see an empty last part: "C:\a\" has size 5, start goes from 3 to 5, and
    // the empty part refuses the path.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::u16string part = path.substr(start, end - start);
        // A colon after the root would name an alternate data stream, as in "1.png:x".
        if (part.empty() || part == u"." || part == u".." || part.find(u':') != std::u16string::npos)
            return false;
        start = end + 1;
    }
    return true;
}

// Either separator matches the other, and case is folded for A to Z only; other letters must match
// exactly.
bool SameFolder(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (IsSeparator(x) && IsSeparator(y))
            continue;
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

std::u16string PathFolder(const std::u16string& path)
{
    std::size_t at = path.size();
    while (at > 0 && !IsSeparator(path[at - 1]))
        --at;
    // "C:\out\1.png" gives "C:\out", "C:\1.png" gives "C:", and a path without a separator gives
    // an empty string.
    return at == 0 ? std::u16string() : path.substr(0, at - 1);
}

NotifyPayload ParseNotifyPayload(const std::uint8_t* data, std::size_t sizeBytes)
{
    if (sizeBytes > kMaxNotifyBytes)
        Refuse("too many pages");
    NotifyPayload payload;
    // Only whole records count: 1100 bytes make 2 records and the last 60 bytes are ignored.
    const std::size_t records = sizeBytes / kNotifyRecordBytes;
    if (records == 0)
        return payload;
    // The name is checked for its terminator only; the path rules apply from record 1 on.
    payload.documentName = RecordText(data);
    if (records == 1)
        return payload;
    std::u16string folder;
    payload.pagePaths.reserve(records - 1);
    for (std::size_t i = 1; i < records; ++i) {
        std::u16string path = RecordText(data + i * kNotifyRecordBytes);
        if (!IsPlainFullPath(path))
            Refuse("a page is not a full path");
        if (i == 1)
            folder = PathFolder(path);
        else if (!SameFolder(PathFolder(path), folder))
            Refuse("a page lies outside the job's folder");
        payload.pagePaths.push_back(std::move(path));
    }
    return payload;
}

}  // namespace tamo::docconvert
