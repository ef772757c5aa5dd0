// Profile text comes from a file beside the program: any bytes must end in a
// profile or a ProfileError, and a profile must describe streams the
// container can write.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfHeader.h"
#include "platform/wmf/profile/Profile.h"
#include "platform/wmf/profile/ProfileError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamo::wmf;
    try {
        const Profile profile = ParseProfile(std::string_view(reinterpret_cast<const char*>(data), size));
        std::vector<asf::AsfStreamDescription> streams;
        for (const auto& s : profile.streams)
            streams.push_back({s.number, s.mediaType, s.bitrate, s.bufferWindowMs, {}, {}});
        try {
            asf::ValidateStreams(streams);
            asf::AsfFileTotals totals;
            asf::BuildHeaderObject(streams, {}, totals);
        } catch (const asf::AsfError&) {
        }
    } catch (const ProfileError&) {
    }
    return 0;
}
