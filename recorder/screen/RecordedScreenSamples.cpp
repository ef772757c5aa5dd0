/*
 * Delivers a recording's screen samples to a visitor in one common form, whichever container holds
 * them. KindOf looks at the leading bytes, and ForEachRecordedScreenSample then either drives the
 * ASF demuxer or replays a parsed sample file. Demuxer errors are turned into
 * InternalErrException, so callers handle one error type for both formats.
 */
#include "recorder/screen/RecordedScreenSamples.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "platform/wmf/asf/AsfDemuxer.h"
#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfGuid.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

namespace asf = tamo::wmf::asf;

enum class FileKind { Asf = 1, SampleFile, Unknown };

FileKind KindOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw InternalErrException("Cannot open " + path);
    std::array<char, 16> head{};
    in.read(head.data(), head.size());
    // A sample file may be shorter than 16 bytes: one without samples is just its 8-byte magic.
    // Each comparison therefore checks the count really read.
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    const std::array<std::uint8_t, 16> asfHeader = asf::ids::kHeaderObject.ToBytes();
    if (got == head.size() && std::memcmp(head.data(), asfHeader.data(), asfHeader.size()) == 0)
        return FileKind::Asf;
    if (got >= sizeof kScreenSampleFileMagic &&
        std::memcmp(head.data(), kScreenSampleFileMagic, sizeof kScreenSampleFileMagic) == 0)
        return FileKind::SampleFile;
    return FileKind::Unknown;
}

RecordingEnd ForEachAsfSample(const std::string& path,
                              const std::function<void(const StoredScreenSample&)>& visit)
{
    try {
        asf::AsfFileInput input(path);
        asf::AsfDemuxer demuxer(input);
        if (!demuxer.Info().Stream(kScreenStreamNumber))
            throw InternalErrException("The recording has no screen stream");
        asf::AsfMediaObject object;
        // One object serves every call and its bytes are replaced each round, so a visitor must
        // copy what it wants to keep.
        StoredScreenSample sample;
        while (demuxer.Next(object)) {
            if (object.streamNumber != kScreenStreamNumber)
                continue;
            // A time before the preroll's end cannot come from our writer;
            // it plays at the start rather than wrapping to a huge one.
            sample.time100ns = static_cast<std::uint64_t>(std::max<std::int64_t>(object.presentationMs, 0)) *
                               screenstream::k100nsPerMs;
            // Only the clean-point mark comes back from ASF; kStoredThroughInput is never set
            // here, so keep-alives cannot be told by their flags.
            sample.flags = object.cleanPoint ? kStoredCleanPoint : 0;
            sample.bytes = std::move(object.data);
            visit(sample);
        }
        // Asked only after Next has returned false, when the demuxer has gone as far as it can.
        return demuxer.Truncated() ? RecordingEnd::CutShort : RecordingEnd::Whole;
    } catch (const asf::AsfError& e) {
        throw InternalErrException(std::string("Cannot read the recording: ") + e.what());
    }
}

}  // namespace

RecordingEnd ForEachRecordedScreenSample(const std::string& path,
                                         const std::function<void(const StoredScreenSample&)>& visit)
{
    switch (KindOf(path)) {
        case FileKind::Asf:
            return ForEachAsfSample(path, visit);
        case FileKind::SampleFile:
            // The whole file is read and checked before the first visit, so a malformed one throws
            // without visiting anything. ASF samples, in contrast, may already have been delivered
            // when an error appears. Since a cut-short sample file throws, the result here is
            // always Whole.
            for (const StoredScreenSample& sample : ReadScreenSampleFile(path))
                visit(sample);
            return RecordingEnd::Whole;
        case FileKind::Unknown:
            break;
    }
    throw InternalErrException(path + " is neither an ASF recording nor a file of screen-stream samples");
}

}  // namespace morvu
