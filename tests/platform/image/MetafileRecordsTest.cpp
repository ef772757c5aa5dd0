// The metafile walker that every metafile passes before GDI sees it: a
// record GDI would loop on or read beyond the file fails with the kit's
// error.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/image/ImageError.h"
#include "platform/image/MetafileRecords.h"
#include "tests/platform/image/MetafileBytes.h"

using namespace tamo::image;
using namespace tamo::image::test;

namespace {

size_t Enhanced(const std::string& bytes)
{
    return MetafileRecords::CheckEnhanced(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

size_t Windows(const std::string& bytes)
{
    return MetafileRecords::CheckWindows(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// One way to spoil a sound metafile. The function edits the bytes in place and may also lengthen
// or cut them, and the label names the case when it fails.
struct Forgery {
    const char* what;
    std::function<void(std::string&)> forge;
};

}  // namespace

TEST(MetafileRecords, EnhancedMetafileWithEveryRecordSoundPassesWithItsStatedLength)
{
    std::string emf = SmallEmf();
    // The header of 88 bytes and the records of 12 and 20 make 120. The returned length stays 120
    // when 64 foreign bytes follow, so a caller can tell how much of the buffer belongs to the
    // metafile.
    EXPECT_EQ(Enhanced(emf), emf.size());
    emf += std::string(64, 'x');  // bytes beyond the stated length are not the metafile's
    EXPECT_EQ(Enhanced(emf), emf.size() - 64);
}

TEST(MetafileRecords, EnhancedMetafileWithAnUnsoundRecordFails)
{
    // A record's size is its second 32-bit word, hence the + 4. The middle record runs from 88 to
    // 100, so a stated length of 96 ends inside it. Writing 18 at byte 100 turns the end-of-file
    // record into another SETBKMODE.
    const Forgery cases[] = {
        {"record of size 0", [](std::string& b) { SetLe32(b, kEmfMiddleRecordAt + 4, 0); }},
        {"record of size 4", [](std::string& b) { SetLe32(b, kEmfMiddleRecordAt + 4, 4); }},
        {"size not a multiple of 4", [](std::string& b) { SetLe32(b, kEmfMiddleRecordAt + 4, 14); }},
        {"record beyond the end", [](std::string& b) { SetLe32(b, kEmfMiddleRecordAt + 4, 4096); }},
        // The record count and the last type stay sound: only the size is wrong.
        {"last record beyond the end", [](std::string& b) { SetLe32(b, kEmfLastRecordAt + 4, 24); }},
        {"last record beyond the end, bytes after it",
         [](std::string& b) {
             // The last record now runs from 100 to 124, past the stated 120, yet the buffer holds
             // 184 bytes. The walk has to be bounded by the stated length, not only by the buffer.
             SetLe32(b, kEmfLastRecordAt + 4, 24);
             b += std::string(64, '\0');
         }},
        {"stated length beyond the file", [](std::string& b) { SetLe32(b, kEmfBytesAt, 4096); }},
        {"stated length inside a record", [](std::string& b) { SetLe32(b, kEmfBytesAt, 96); }},
        {"more records stated", [](std::string& b) { SetLe32(b, kEmfRecordsAt, 4); }},
        {"fewer records stated", [](std::string& b) { SetLe32(b, kEmfRecordsAt, 2); }},
        {"header record of size 0", [](std::string& b) { SetLe32(b, 4, 0); }},
        {"no signature", [](std::string& b) { SetLe32(b, 40, 0); }},
        {"no end-of-file record", [](std::string& b) { SetLe32(b, kEmfMiddleRecordAt + 12, 18); }},
        {"a second header", [](std::string& b) { SetLe32(b, kEmfMiddleRecordAt, 1); }},
        {"description beyond the header",
         [](std::string& b) {
             // A description of 8 characters at offset 88 would start where the header record
             // ends, and so lie in the records after it.
             SetLe32(b, 60, 8);
             SetLe32(b, 64, 88);
         }},
        {"cut inside the header", [](std::string& b) { b.resize(80); }},
    };
    for (const Forgery& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh sound metafile, so exactly one forgery is at work.
        std::string emf = SmallEmf();
        c.forge(emf);
        try {
            Enhanced(emf);
            ADD_FAILURE() << "passed";
        } catch (const ImageError& e) {
            EXPECT_EQ(e.Code(), ImageErrorCode::kCorrupt);
        }
    }
}

TEST(MetafileRecords, WindowsMetafileIsWalkedToItsEndOfFileRecord)
{
    const std::string wmf = SmallWmf();
    EXPECT_EQ(Windows(wmf), wmf.size());
    // Sizes here count 16-bit words, and a record needs at least 3: two for its size and one for
    // its function. The sound file is 32 bytes, with the last record at byte 26 and its function
    // at byte 30.
    const Forgery cases[] = {
        {"record of size 0", [](std::string& b) { SetLe32(b, kWmfMiddleRecordAt, 0); }},
        {"record of 2 words", [](std::string& b) { SetLe32(b, kWmfMiddleRecordAt, 2); }},
        {"record longer than the largest stated", [](std::string& b) { SetLe32(b, kWmfMiddleRecordAt, 5); }},
        {"record beyond the end",
         [](std::string& b) {
             // The largest-record field is raised first, because otherwise a record of 0x8000
             // words would already be refused as longer than the 4 words stated there.
             SetLe32(b, 12, 0x10000);
             SetLe32(b, kWmfMiddleRecordAt, 0x8000);
         }},
        {"stated length beyond the file", [](std::string& b) { SetLe32(b, 6, 4096); }},
        {"no end-of-file record", [](std::string& b) { b[kWmfMiddleRecordAt + 12] = 0x02; }},
        {"header of 8 words", [](std::string& b) { b[2] = 8; }},
        {"cut inside the header", [](std::string& b) { b.resize(12); }},
    };
    for (const Forgery& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = wmf;
        c.forge(bytes);
        EXPECT_THROW(Windows(bytes), ImageError);
    }
}
