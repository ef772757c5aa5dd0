/*
 * Writes short recordings, changes their markers through AsfFileEditor and reads the result back
 * with AsfDemuxer and ffprobe. WriteRecording makes a finished file, AddMarker and RemoveMarker
 * change the editor's list, and Flush brings the change to disk, after which the file is read
 * afresh. The other tests look at the folder around the recording: a flush must leave neighbouring
 * files alone, and a failed one must leave no trace and allow another try. The tests share one
 * output folder, so each uses its own file name.
 */
#include "platform/wmf/asf/AsfFileEditor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/wmf/asf/AsfDemuxer.h"
#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfFileWriter.h"
#include "platform/wmf/asf/AsfInput.h"
#include "platform/wmf/asf/ByteWriter.h"
#include "tests/platform/wmf/AsfFileOutput.h"
#include "tests/support/ShellRun.h"

namespace tamo::wmf::asf {
namespace {

// Makes five seconds of mono PCM in one stream, with one attribute, so that the tests can check
// that an edit keeps both.
std::filesystem::path WriteRecording(const char* name)
{
    std::filesystem::create_directories(TAMO_TEST_OUTPUT);
    const auto path = std::filesystem::path(TAMO_TEST_OUTPUT) / name;
    AsfStreamDescription audio;
    audio.number = 1;
    audio.bitrate = 128000;
    audio.mediaType.majorType = ids::kMediaTypeAudio;
    audio.mediaType.subType = ids::kSubtypePcm;
    audio.mediaType.formatType = ids::kFormatWaveFormatEx;
    // The writer fills audio.mediaType.format with a WAVEFORMATEX: PCM tag, one channel, 8000 Hz,
    // 16000 bytes per second, 2 bytes per frame, 16 bits and no extra bytes. The byte rate has to
    // agree with the rest: 8000 * 2 = 16000.
    ByteWriter wave(audio.mediaType.format);
    wave.U16(1);
    wave.U16(1);
    wave.U32(8000);
    wave.U32(16000);
    wave.U16(2);
    wave.U16(16);
    wave.U16(0);
    {
        // The inner scope closes the output before the path is returned, so readers find the whole
        // file and not what has left the stream's buffer so far.
        AsfFileOutput output(path);
        AsfFileOptions options;
        options.packetSizeBytes = 2048;
        AsfFileWriter writer(output, {audio}, {{u"Version", AsfAttributeType::kDword, {11, 0, 0, 0}}},
                             options);
        writer.Begin();
        // Fifty buffers of 100 ms, 1600 bytes each at 16000 bytes per second. The fill byte is the
        // time modulo 256, so 300 ms gives 44, and no two of the fifty are alike: a lost or
        // swapped buffer shows up.
        for (int ms = 0; ms < 5000; ms += 100)
            writer.WriteSample(1, uint64_t(ms) * 10000, 1000000, true,
                               std::vector<uint8_t>(1600, uint8_t(ms)));
        writer.End();
    }
    return path;
}

// Reads the file into memory, so later changes on disk don't affect the copy. A file that can't be
// opened gives an empty vector.
std::vector<uint8_t> Bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(AsfFileEditorTest, AddedMarkersReadBackAndFfprobeShowsThemAsChapters)
{
    const auto path = WriteRecording("asf_editor_markers.asf");
    std::vector<AsfMediaObject> samplesBefore;
    {
        const std::vector<uint8_t> bytes = Bytes(path);
        AsfMemoryInput input(bytes);
        AsfDemuxer demuxer(input);
        for (AsfMediaObject object; demuxer.Next(object);)
            samplesBefore.push_back(object);
    }
    {
        AsfFileEditor editor(path);
        EXPECT_TRUE(editor.Markers().empty());
        // AddMarker returns the position the marker takes in time order. Second goes in at 0,
        // First at 1 s pushes it to 1, and Dropped at 2 s lands between them at 1, so
        // RemoveMarker(1) takes out Dropped again.
        EXPECT_EQ(editor.AddMarker(u"Second", 30000000), 0u);
        EXPECT_EQ(editor.AddMarker(u"First", 10000000), 0u) << "kept in time order";
        EXPECT_EQ(editor.AddMarker(u"Dropped", 20000000), 1u);
        editor.RemoveMarker(1);
        editor.Flush();
    }
    const std::vector<uint8_t> bytes = Bytes(path);
    AsfMemoryInput input(bytes);
    AsfDemuxer demuxer(input);
    ASSERT_EQ(demuxer.Info().markers.size(), 2u);
    EXPECT_EQ(demuxer.Info().markers[0].name, u"First");
    EXPECT_EQ(demuxer.Info().markers[0].time100ns, 10000000u);
    EXPECT_EQ(demuxer.Info().markers[1].name, u"Second");
    // The markers change the file's length, so the size stored in the header must have been
    // updated too.
    EXPECT_EQ(demuxer.Info().totals.fileSizeBytes, bytes.size());
    ASSERT_EQ(demuxer.Info().attributes.size(), 1u) << "the rest of the header is kept";
    EXPECT_FALSE(demuxer.Index().empty());
    std::vector<AsfMediaObject> samplesAfter;
    for (AsfMediaObject object; demuxer.Next(object);)
        samplesAfter.push_back(object);
    // The counts must agree before the loop, which indexes both lists.
    ASSERT_EQ(samplesAfter.size(), samplesBefore.size());
    for (size_t i = 0; i < samplesAfter.size(); ++i)
        EXPECT_EQ(samplesAfter[i].data, samplesBefore[i].data) << i;

    const std::string chapters =
        tamo::test::RunShell("ffprobe -v error -show_chapters -of compact '" + path.string() + "'").output;
    EXPECT_NE(chapters.find("start_time=1.000000"), std::string::npos) << chapters;
    EXPECT_NE(chapters.find("tag:title=First"), std::string::npos) << chapters;
    EXPECT_NE(chapters.find("start_time=3.000000"), std::string::npos) << chapters;
    EXPECT_NE(chapters.find("tag:title=Second"), std::string::npos) << chapters;

    // A second edit replaces the marker list rather than adding another.
    AsfFileEditor again(path);
    // This editor opened the file that was already edited, so its two markers come from disk.
    ASSERT_EQ(again.Markers().size(), 2u);
    again.RemoveMarker(0);
    again.Flush();
    const std::vector<uint8_t> last = Bytes(path);
    AsfMemoryInput lastInput(last);
    EXPECT_EQ(AsfDemuxer(lastInput).Info().markers.size(), 1u);
}

// Files in the recording's folder, but for the recording itself.
std::vector<std::filesystem::path> Neighbours(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> found;
    // The folder is shared with other tests, so only names that begin with the recording's own
    // name count; rfind with position 0 is a prefix test.
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        if (entry.path() != path && entry.path().filename().string().rfind(path.filename().string(), 0) == 0)
            found.push_back(entry.path());
    return found;
}

TEST(AsfFileEditorTest, FlushLeavesTheUsersOtherFilesBesideTheRecordingAlone)
{
    const auto path = WriteRecording("asf_editor_neighbours.asf");
    // Leftovers of an interrupted run would upset the count at the end.
    for (const auto& stale : Neighbours(path))
        std::filesystem::remove_all(stale);
    // Names a rewrite might pick for its temporary file; each belongs to the user.
    const std::vector<std::string> names = {".editing", ".saving", ".tmp", ".new"};
    for (const std::string& suffix : names)
        std::ofstream(path.string() + suffix, std::ios::binary) << "the user's " << suffix;
    AsfFileEditor editor(path);
    editor.AddMarker(u"Kept", 10000000);
    editor.Flush();
    AsfFileInput input(path);
    EXPECT_EQ(AsfDemuxer(input).Info().markers.size(), 1u);
    for (const std::string& suffix : names) {
        std::ifstream user(path.string() + suffix, std::ios::binary);
        // The content is compared, since a file that was overwritten and put back empty would
        // still exist.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(user), {}), "the user's " + suffix);
    }
    // With the four user files known to be intact, an equal count means that nothing else was left
    // behind.
    EXPECT_EQ(Neighbours(path).size(), names.size()) << "the temporary file is gone after the flush";
    for (const std::string& suffix : names)
        std::filesystem::remove(path.string() + suffix);
}

TEST(AsfFileEditorTest, AFlushThatCannotWriteLeavesTheFileAndTheFolderAsTheyWere)
{
    const auto path = WriteRecording("asf_editor_failing.asf");
    const std::vector<uint8_t> original = Bytes(path);
    AsfFileEditor editor(path);
    editor.AddMarker(u"Lost", 10000000);
    // The recording vanishes before the flush reads it back.
    const auto aside = std::filesystem::path(path.string() + "-aside");
    std::filesystem::rename(path, aside);
    // With a directory under the recording's name there is no file to read, so the flush has to
    // fail.
    std::filesystem::create_directories(path);
    EXPECT_THROW(editor.Flush(), AsfError);
    // The change must still count as unsaved, because the retry below depends on it.
    EXPECT_TRUE(editor.Modified());
    // remove deletes a directory only when it is empty, so it would throw if the flush had put
    // something inside.
    std::filesystem::remove(path);
    // The moved recording begins with the same name and is therefore counted, so exactly one
    // neighbour is expected.
    EXPECT_TRUE(Neighbours(path).size() == 1 && Neighbours(path)[0] == aside) << "no temporary file left";
    std::filesystem::rename(aside, path);
    EXPECT_EQ(Bytes(path), original);
    // The same editor flushes again now that the file is back; the changed bytes show that the
    // pending marker was not lost.
    editor.Flush();
    EXPECT_NE(Bytes(path), original);
}

}  // namespace
}  // namespace tamo::wmf::asf
