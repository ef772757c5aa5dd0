#pragma once
// A recording profile: the streams of the file with their numbers, bit rates,
// buffer windows and media types, read from Windows Media profile XML:
//
//   <profile version="..." name="..." description="...">
//     <streamconfig majortype="{guid}" streamnumber="n" streamname="..." inputname="..."
//                   bitrate="bits/s" bufferwindow="ms">
//       <wmmediatype subtype="{guid}" bfixedsizesamples="0|1" btemporalcompression="0|1"
//                    lsamplesize="n" [formattype="{guid}"]>
//         <waveformatex .../>  or  <videoinfoheader ...><bitmapinfoheader .../></videoinfoheader>
//       </wmmediatype>
//     </streamconfig>
//   </profile>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wmf/asf/MediaType.h"

namespace tamo::wmf {

struct StreamProfile {
    uint16_t number = 0;
    std::string name;
    std::string connectionName;
    uint32_t bitrate = 0;
    uint32_t bufferWindowMs = 0;
    asf::MediaType mediaType;
};

struct Profile {
    uint32_t version = 0;
    std::string name;
    std::string description;
    std::vector<StreamProfile> streams;
};

// Longest profile text accepted, in characters.
inline constexpr size_t kMaxProfileTextChars = 1 << 20;

// Parses UTF-8 profile text; throws ProfileError.
Profile ParseProfile(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace tamo::wmf
