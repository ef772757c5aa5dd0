/*
 * Turns the settings into a tagged record and back, and holds the settings logic that needs no
 * Windows call: the recent-file list, the search for a free recording name and the choice of a
 * capture device. WriteCompressed wraps Write in a deflate stream, and ReadCompressed wraps Read
 * in an inflate stream. Read takes the values by position, so both must handle the same fields in
 * the same order. Values with limits are checked before they reach their field, so one out of
 * range costs that field alone.
 */
#include "app/settings/AppSettings.h"

#include <algorithm>

#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "board/stream/DeflateOStream.h"
#include "board/stream/InflateIStream.h"
#include "board/stream/TaggedStream.h"

namespace {

// Used here for exception texts: each wchar_t outside ASCII becomes one '?', so the result is for
// display and cannot be turned back into the path.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Reads one value into a scratch variable and keeps it only when the program
// can work with it; otherwise the field keeps what it had (the defaults, when
// loading), and the rest of the file is still read.
template <typename T, typename Reader>
void ReadChecked(TaggedStream& stream, T& field, Reader read, bool (*acceptable)(const T&))
{
    T value{};
    // The value is taken from the stream before it is judged, so a refused one does not shift the
    // fields after it.
    read(stream, value);
    if (acceptable(value))
        field = value;
}

bool IsPenWidth(const std::uint32_t& width)
{
    return width >= CAppSettings::kMinPenWidth && width <= CAppSettings::kMaxPenWidth;
}

// The top byte must be zero: 0x0000FF passes, 0x010000FF does not.
bool IsColor(const ColorRef& color)
{
    return (color & 0xFF000000u) == 0;
}

bool IsVideoSide(const std::int32_t& side)
{
    return side >= CAppSettings::kMinVideoSide && side <= CAppSettings::kMaxVideoSide;
}

bool IsAnnotationInterval(const std::int32_t& intervalMs)
{
    return intervalMs >= CAppSettings::kMinAnnotationTimerMs &&
           intervalMs <= CAppSettings::kMaxAnnotationTimerMs;
}

bool IsPageName(const std::wstring& name)
{
    return name.size() <= CAppSettings::kMaxPageNameChars;
}

// Unlike a page or device name, the pattern may not be empty: the name of the recording file is
// built from it.
bool IsNamePattern(const std::wstring& pattern)
{
    return !pattern.empty() && pattern.size() <= CAppSettings::kMaxPathChars;
}

// Empty passes, since it stands for no device.
bool IsDeviceName(const std::wstring& name)
{
    return name.size() <= CAppSettings::kMaxPathChars;
}

}  // namespace

// `path` is a separate copy, so the erase below cannot disturb it even if the caller passes an
// element of the list. With A B C D E stored, adding C gives C A B D E, and adding F gives F A B C
// D.
void CAppSettings::AddRecentFile(std::string path)
{
    auto found = std::find(m_recentFiles.begin(), m_recentFiles.end(), path);
    if (found != m_recentFiles.end())
        m_recentFiles.erase(found);
    m_recentFiles.insert(m_recentFiles.begin(), std::move(path));
    if (m_recentFiles.size() > kMaxRecentFiles)
        m_recentFiles.resize(kMaxRecentFiles);
}

std::wstring ExpandRecordNamePattern(const std::wstring& pattern, std::uint64_t number)
{
    std::wstring name = pattern;
    for (auto place = name.rbegin(); place != name.rend(); ++place) {
        if (*place != L'?')
            continue;
        *place = static_cast<wchar_t>(L'0' + number % 10);
        number /= 10;
    }
    return name;
}

std::wstring CAppSettings::NextRecordingFileName(
    const std::function<bool(const std::wstring&)>& fileExists) const
{
    const auto places = std::count(m_recordNamePattern.begin(), m_recordNamePattern.end(), L'?');
    if (places == 0) {
        if (fileExists(m_recordNamePattern))
            throw CApException(kErrMediaSaveFailed,
                               "The recording file \"" + Narrow(m_recordNamePattern) + "\" exists already.");
        return m_recordNamePattern;
    }
    // Two places give a limit of 100, so 0 to 99 are tried. The cap of nine places bounds the
    // limit at 1000000000, which keeps the multiplication from overflowing however many '?' the
    // pattern holds.
    std::uint64_t limit = 1;
    for (long i = 0; i < std::min<long>(places, kMaxCounterPlaces); ++i)
        limit *= 10;
    for (std::uint64_t number = 0; number < limit; ++number) {
        std::wstring name = ExpandRecordNamePattern(m_recordNamePattern, number);
        if (!fileExists(name))
            return name;
    }
    throw CApException(kErrMediaSaveFailed, "No free recording file name is left: every name of \"" +
                                                Narrow(m_recordNamePattern) + "\" exists.");
}

void ChooseCaptureDevice(const std::vector<std::wstring>& present, std::wstring& storedName, bool& enabled)
{
    // The stored name is kept, so the same device is recognised when it is present at a later
    // check.
    if (present.empty()) {
        enabled = false;
        return;
    }
    // A stored device that is present leaves the switch as the user set it; only a replacement
    // turns it on. With A and B present and C stored, the result is A, switched on.
    if (std::find(present.begin(), present.end(), storedName) != present.end())
        return;
    storedName = present.front();
    enabled = true;
}

// std::unique removes only neighbouring equals, so the sort has to come first. 320x240, 176x144,
// 320x240 becomes 176x144, 320x240.
void SortVideoSizes(std::vector<std::pair<std::int32_t, std::int32_t>>& sizes)
{
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
}

// The order of these calls is the file form. The two arrays are written without a count, so
// changing kPenColorSlots or kPenWidthSlots also shifts every value after them and breaks existing
// files.
TaggedStream& CAppSettings::Write(TaggedStream& stream) const
{
    WriteTag(stream, StreamTag::Settings);
    WriteTaggedWord(stream, m_languageId);
    for (ColorRef color : m_penColors)
        WriteTaggedUInt(stream, color);
    for (std::uint32_t width : m_penWidths)
        WriteTaggedUInt(stream, width);
    WriteTaggedUInt(stream, m_pageColor);
    WriteTaggedWString(stream, m_pageName);
    WriteTaggedByte(stream, m_audioEnabled ? 1 : 0);
    WriteTaggedByte(stream, m_cameraEnabled ? 1 : 0);
    WriteTaggedWString(stream, m_audioDevice);
    WriteTaggedWString(stream, m_videoDevice);
    WriteTaggedInt(stream, m_videoWidth);
    WriteTaggedInt(stream, m_videoHeight);
    WriteTaggedWString(stream, m_recordNamePattern);
    WriteTaggedInt(stream, m_annotationTimerMs);
    WriteTaggedUInt(stream, static_cast<std::uint32_t>(m_recentFiles.size()));
    for (const std::string& path : m_recentFiles)
        WriteTaggedString(stream, path);
    return stream;
}

TaggedStream& CAppSettings::Read(TaggedStream& stream)
{
    ReadExpectedTag(stream, StreamTag::Settings);
    ReadTaggedWord(stream, m_languageId);
    const auto readUInt = [](TaggedStream& s, std::uint32_t& v) { ReadTaggedUInt(s, v); };
    const auto readInt = [](TaggedStream& s, std::int32_t& v) { ReadTaggedInt(s, v); };
    const auto readText = [](TaggedStream& s, std::wstring& v) { ReadTaggedWString(s, v); };
    for (ColorRef& color : m_penColors)
        ReadChecked(stream, color, readUInt, IsColor);
    for (std::uint32_t& width : m_penWidths)
        ReadChecked(stream, width, readUInt, IsPenWidth);
    // The page colour is stored but always comes from the defaults.
    std::uint32_t storedPageColor = 0;
    ReadTaggedUInt(stream, storedPageColor);
    ReadChecked(stream, m_pageName, readText, IsPageName);
    std::uint8_t flag = 0;
    ReadTaggedByte(stream, flag);
    m_audioEnabled = flag != 0;
    ReadTaggedByte(stream, flag);
    m_cameraEnabled = flag != 0;
    ReadChecked(stream, m_audioDevice, readText, IsDeviceName);
    ReadChecked(stream, m_videoDevice, readText, IsDeviceName);
    ReadChecked(stream, m_videoWidth, readInt, IsVideoSide);
    ReadChecked(stream, m_videoHeight, readInt, IsVideoSide);
    ReadChecked(stream, m_recordNamePattern, readText, IsNamePattern);
    ReadChecked(stream, m_annotationTimerMs, readInt, IsAnnotationInterval);
    // The count comes from the file: it is capped before anything is sized by
    // it. A list cut short keeps empty entries for the paths not read.
    std::uint32_t count = 0;
    ReadTaggedUInt(stream, count);
    // A stored count of 7 gives five entries. The two remaining paths stay unread, which disturbs
    // nothing because the list is the last part of the record.
    m_recentFiles.assign(std::min<std::size_t>(count, kMaxRecentFiles), std::string());
    for (std::string& path : m_recentFiles)
        ReadTaggedString(stream, path);
    return stream;
}

void CAppSettings::WriteCompressed(std::ostream& target) const
{
    DeflateOStream compressed(target);
    TaggedStream stream = TaggedStream::Writer(compressed);
    Write(stream);
    // Finish comes before the test, so that a failure while ending the compressed data is also
    // seen there.
    compressed.Finish();
    if (!compressed || !target)
        throw CApException(kErrSystemInternal, "Failed to write the settings");
}

void CAppSettings::ReadCompressed(std::istream& source)
{
    InflateIStream decompressed(source);
    TaggedStream stream = TaggedStream::Reader(decompressed);
    Read(stream);
}
