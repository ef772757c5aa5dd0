#pragma once
// The page report the virtual printer sends to the notify window: records
// of 520 bytes, each a zero-terminated UTF-16 string of at most 259 code
// units. Record 0 names the document, records 1..n are the page files.
//
// The report comes from another process, so it is checked whole before any
// page is taken: every record terminated in place, every page path a full
// path straight inside one folder (the job's output folder, the folder of
// page 1) with no "." or ".." parts, and the total bounded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tamo::docconvert {

inline constexpr std::size_t kNotifyRecordBytes = 520;
inline constexpr std::size_t kNotifyRecordChars = kNotifyRecordBytes / 2;
inline constexpr std::size_t kMaxNotifyPages = 10000;
inline constexpr std::size_t kMaxNotifyBytes = (kMaxNotifyPages + 1) * kNotifyRecordBytes;

struct NotifyPayload {
    std::u16string documentName;
    std::vector<std::u16string> pagePaths;
};

// Throws DocConvertError (E_INVALIDARG) for a report that breaks any rule
// above. A report of the name only (or less) has no pages.
NotifyPayload ParseNotifyPayload(const std::uint8_t* data, std::size_t sizeBytes);

// The folder part of a full path, without the final separator.
std::u16string PathFolder(const std::u16string& path);

}  // namespace tamo::docconvert
