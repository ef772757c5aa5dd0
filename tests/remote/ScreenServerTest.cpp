// The screen server's protocol: its updates decoded by our own client must
// give the served picture in every pixel format a viewer may ask for, the
// handshake must let the right password in and nothing else, and a viewer's
// malformed message must end that viewer's session and nothing more.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ServerLoopback.h"
#include "UpdateScript.h"
#include "remote/decode/Decoder.h"
#include "remote/display/IAvDisplay.h"
#include "remote/display/MemoryFrameDisplay.h"
#include "remote/encode/PixelTranslator.h"
#include "remote/encode/TileChanges.h"
#include "remote/rfb/CAvRenderer.h"
#include "remote/rfb/CRfbConnParams.h"
#include "remote/rfb/RfbHandshake.h"
#include "remote/server/RfbServerHandshake.h"
#include "remote/server/RfbServerLimits.h"
#include "remote/server/RfbServerSession.h"

namespace morvu::test {
namespace {

// Varies the server's own format only in byte order and in where red and blue sit. Pixel size,
// depth and the components' maxima stay as the server has them.
PixelFormat Format32(std::uint8_t bigEndian, std::uint8_t redShift, std::uint8_t blueShift)
{
    PixelFormat pf = ServerPixelFormat();
    pf.bigEndian = bigEndian;
    pf.redShift = redShift;
    pf.blueShift = blueShift;
    return pf;
}

// Builds the 20 bytes of the message: type 0, three bytes of padding, then the 16-byte format,
// whose last three bytes are padding too. The format goes out unchecked, so the malformed-message
// test can send bad ones through here as well.
Bytes SetPixelFormatMessage(const PixelFormat& pf)
{
    return Bytes()
        .u8(0)
        .raw({0, 0, 0})
        .u8(pf.bitsPerPixel)
        .u8(pf.depth)
        .u8(pf.bigEndian)
        .u8(pf.trueColour)
        .u16(pf.redMax)
        .u16(pf.greenMax)
        .u16(pf.blueMax)
        .u8(pf.redShift)
        .u8(pf.greenShift)
        .u8(pf.blueShift)
        .raw({0, 0, 0});
}

// Type 2, one byte of padding, a 16-bit count, then the encodings as 32-bit values in the viewer's
// order of preference. Pseudo-encodings are negative and travel in two's complement: -223 goes out
// as 0xFFFFFF21. An empty list is a valid message with count 0.
Bytes SetEncodingsMessage(const std::vector<std::int32_t>& encodings)
{
    Bytes b;
    b.u8(2).u8(0).u16(static_cast<unsigned>(encodings.size()));
    for (std::int32_t e : encodings)
        b.u32(static_cast<std::uint32_t>(e));
    return b;
}

// The requested area starts at 0,0, and only the flag in the second byte tells an incremental
// request from a full one.
Bytes UpdateRequest(UpdateKind kind, int width, int height)
{
    return Bytes().u8(3).u8(kind == UpdateKind::Incremental ? 1 : 0).u16(0).u16(0).u16(width).u16(height);
}

using Painter = std::function<std::uint32_t(int x, int y)>;

// Calls the painter once per pixel and keeps the low 24 bits of its answer. The mask matters for
// painters such as the noise picture's, which fill all 32 bits.
std::shared_ptr<ScreenFrame> Paint(int width, int height, const Painter& painter)
{
    auto frame = std::make_shared<ScreenFrame>();
    frame->Resize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->Row(y)[x] = painter(x, y) & 0xFFFFFF;
    return frame;
}

// Pixels of the decoded frame that differ from the served one translated.
long long Mismatches(const MemoryFrameDisplay::Frame& decoded, const ScreenFrame& served,
                     const PixelFormat& pf)
{
    // Has to come before the loop, which indexes the decoded pixels with the served width and
    // height. The -1 makes a wrong size fail the callers' comparison with 0.
    if (decoded.width != served.width || decoded.height != served.height)
        return -1;
    const PixelTranslator translator(pf);
    const int bytes = pf.bitsPerPixel / 8;
    long long count = 0;
    for (int y = 0; y < served.height; ++y) {
        for (int x = 0; x < served.width; ++x) {
            std::uint8_t want[4];
            // Fills only as many bytes as the format's pixel has, so one four-byte buffer does for
            // 8, 16 and 32 bits.
            translator.WritePixel(translator.Translate(served.Row(y)[x]), want);
            // The decoded buffer holds pixels in memory order, which is the
            // wire order for little-endian formats.
            std::uint32_t got = 0;
            // The buffer has no gaps between rows, so pixel (2, 1) of a 150-pixel-wide 16-bit
            // frame starts at byte (150 + 2) * 2 = 304. Bytes a narrower format doesn't fill stay
            // zero from the initialisation, here and in the wanted value, and so compare equal.
            std::memcpy(&got,
                        decoded.pixels.data() + (static_cast<std::size_t>(y) * served.width + x) * bytes,
                        static_cast<std::size_t>(bytes));
            std::uint32_t wanted = 0;
            std::memcpy(&wanted, want, static_cast<std::size_t>(bytes));
            count += got != wanted;
        }
    }
    return count;
}

// Our client decodes ZRLE only; raw updates, for other viewers, are read by
// this stand-in decoder, registered for the tests of this file.
class RawTestDecoder : public Decoder {
public:
    // Keeps the bare pointer without taking ownership, so the source has to outlive the decoder.
    explicit RawTestDecoder(IAvDataSource* source) : m_source(source) {}
    // Raw data has no length of its own: the byte count is the rectangle's area times the
    // display's bytes per pixel. The display must therefore already have the stream's pixel
    // format, or the reads after this one start at the wrong byte.
    void Decode(const Rect& rect, IAvDisplay* display) override
    {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rect.Area()) *
                                         (display->GetBitsPerPixel() / 8));
        m_source->ReadExact(pixels.data(), pixels.size());
        // The bytes are handed on as they arrived, with no conversion between pixel formats.
        display->ImageRect(rect, pixels.data());
    }
    // The factory that Decode() registers for encoding 0.
    static std::unique_ptr<Decoder> Create(IAvDataSource* source)
    {
        return std::make_unique<RawTestDecoder>(source);
    }

private:
    IAvDataSource* m_source;
};

// Runs the server's bytes through our own update reader; the end of the
// bytes ends it like a closed connection, without an error.
MemoryFrameDisplay::Frame Decode(const std::vector<std::uint8_t>& serverBytes, int width, int height,
                                 const PixelFormat& pf, std::string* failure)
{
    // Encoding 0 is raw. The registration runs again with each call of this helper, so repeating
    // it has to be harmless.
    Decoder::registerDecoder(0, RawTestDecoder::Create);
    MemoryFrameDisplay display;
    // Held here until the function returns, because the unread bytes are counted after the
    // renderer has finished. The size given is only the one the stream starts with; an update may
    // change it.
    RefPtr<InflatingSource> source(new InflatingSource(serverBytes, width, height, pf));
    CAvRenderer renderer;
    // The display is declared before the renderer and so destroyed after it, which keeps this
    // pointer good for the renderer's whole life.
    renderer.SetDisplay(&display);
    renderer.SetRefreshInterval(0);
    // Must be set before the run. The string is written only on an error, so callers pass an empty
    // one and expect it to stay empty.
    renderer.SetErrorHandler([&](const CAvException& e) { *failure = e.GetText(); });
    renderer.RunToEnd(CRfbConnParams(), source.Get());
    EXPECT_EQ(source->Unread(), 0u) << "every byte the server sent was read";
    return display.Snapshot();
}

// The name only labels failures; the painter gives the colour at x, y as 0xRRGGBB.
struct Picture {
    const char* name;
    Painter paint;
};

// Each picture is shaped to suit one way of packing a tile, named in brackets where there is one.
// In the bars, pixel (12, 16) gives (12 + 2) / 5 = 2 and so 0x202020, one of twelve greys. Other
// tests pick pictures by index, so a new one belongs at the end.
const Picture kPictures[] = {
    {"solid", [](int, int) { return 0x3366CCu; }},
    {"two colours (packed palette)", [](int x, int y) { return ((x / 3 + y) & 1) ? 0xFFFFFFu : 0x000080u; }},
    {"bars (palette runs)",
     [](int x, int y) { return 0x101010u * static_cast<unsigned>(((x + y / 8) / 5) % 12); }},
    {"noise (raw)",
     [](int x, int y) { return static_cast<std::uint32_t>((x * 2654435761u) ^ (y * 40503u)); }},
    {"wide runs of many colours (plain runs)",
     [](int x, int y) { return static_cast<std::uint32_t>((x / 20 + y * 131) * 977u); }},
};

// One viewer's wishes: the pixel format it sets and the encodings it lists, where 0 is raw, 16 is
// ZRLE and -223 says that it can follow a change of screen size.
struct Format {
    const char* name;
    PixelFormat pf;
    std::vector<std::int32_t> encodings;
};

TEST(ScreenServer, UpdatesDecodeToTheServedPictureInEveryFormat)
{
    // A 32-bit pixel whose colour bits fit in three bytes travels in ZRLE without its fourth byte,
    // which may be the highest or the lowest; hence the two cases. The last entry lists no
    // encodings at all, which leaves the server with raw.
    const Format formats[] = {
        {"16-bit ZRLE", PixelFormat::Rgb565(), {16, -223}},
        {"8-bit ZRLE", PixelFormat::TrueColour8(), {16, -223}},
        {"32-bit ZRLE, three-byte pixels low", Format32(0, 16, 0), {16}},
        {"32-bit ZRLE, three-byte pixels high", Format32(0, 24, 8), {16}},
        {"16-bit raw", PixelFormat::Rgb565(), {0, 16}},
        {"32-bit raw", ServerPixelFormat(), {}},
    };
    // With 64-pixel tiles, 150 = 2 * 64 + 22 and 70 = 64 + 6, so the right column is 22 pixels
    // wide and the bottom row 6 high.
    constexpr int kWidth = 150;  // partial tiles on the right and at the bottom
    constexpr int kHeight = 70;
    for (const Format& format : formats) {
        for (const Picture& picture : kPictures) {
            SCOPED_TRACE(std::string(format.name) + ", " + picture.name);
            // A new link and session for each pair, so no pair inherits the zlib state or the sent
            // picture of another.
            MemoryLink link(SetPixelFormatMessage(format.pf)
                                .append(SetEncodingsMessage(format.encodings))
                                .append(UpdateRequest(UpdateKind::Full, kWidth, kHeight))
                                .data());
            RfbServerSession session(link, kWidth, kHeight);
            // One call reads one message: format, encodings, request. All three must be read
            // before SendUpdate(), which needs the request to answer and the other two to know
            // how.
            for (int i = 0; i < 3; ++i)
                session.HandleMessage();
            const auto frame = Paint(kWidth, kHeight, picture.paint);
            ASSERT_TRUE(session.SendUpdate(frame));
            // An update uses up its request; the next one needs a new request from the viewer.
            EXPECT_FALSE(session.HasPendingRequest());

            std::string failure;
            const auto decoded = Decode(link.Written(), kWidth, kHeight, format.pf, &failure);
            EXPECT_EQ(failure, "") << "the reader found nothing wrong";
            EXPECT_EQ(Mismatches(decoded, *frame, format.pf), 0);
        }
    }
}

TEST(ScreenServer, IncrementalUpdatesCarryOnlyTheChangeThroughOneZlibStream)
{
    constexpr int kWidth = 300;
    constexpr int kHeight = 200;
    MemoryLink link(SetPixelFormatMessage(PixelFormat::Rgb565())
                        .append(SetEncodingsMessage({16, -223}))
                        .append(UpdateRequest(UpdateKind::Full, kWidth, kHeight))
                        .data());
    RfbServerSession session(link, kWidth, kHeight);
    for (int i = 0; i < 3; ++i)
        session.HandleMessage();
    const auto frame = Paint(kWidth, kHeight, kPictures[2].paint);
    ASSERT_TRUE(session.SendUpdate(frame));
    // The first update has nothing to compare with and sends the whole picture, 60000 pixels.
    EXPECT_EQ(session.PixelsSent(), static_cast<std::uint64_t>(kWidth * kHeight));

    // Appended to what the session reads, as if the viewer had sent it after receiving the first
    // update.
    link.Feed(UpdateRequest(UpdateKind::Incremental, kWidth, kHeight).data());
    session.HandleMessage();
    EXPECT_FALSE(session.SendUpdate(frame)) << "nothing changed: the request waits";
    EXPECT_TRUE(session.HasPendingRequest());

    // A stroke across two tiles of the middle row, in a new picture.
    auto stroked = std::make_shared<ScreenFrame>(*frame);
    // Columns 100 to 139 cross the tile edge at 128, so 28 of the 40 pixels lie in one tile and 12
    // in the next. The copy keeps the sent frame as it was, for the session to compare against.
    for (int x = 100; x < 140; ++x)
        stroked->Row(90)[x] = 0xFF0000;
    // No further request was fed: this answers the one left waiting above.
    ASSERT_TRUE(session.SendUpdate(stroked));
    // The count grows by 40, not by two whole tiles of 4096 pixels, so the changed tiles are
    // trimmed to the pixels that differ.
    EXPECT_EQ(session.PixelsSent(), static_cast<std::uint64_t>(kWidth * kHeight + 40))
        << "the stroke's pixels";

    std::string failure;
    // Both updates go through one reader in one run. The second decodes only if the server carried
    // its zlib stream on from the first, and the untouched pixels must still be there from the
    // first.
    const auto decoded = Decode(link.Written(), kWidth, kHeight, PixelFormat::Rgb565(), &failure);
    EXPECT_EQ(failure, "") << "the reader found nothing wrong";
    EXPECT_EQ(Mismatches(decoded, *stroked, PixelFormat::Rgb565()), 0);
}

// The taker notes a picture's changed tiles against the one before it; a
// viewer holding exactly that one sends them as noted, any other compares.
TEST(ScreenServer, NotedChangesServeOnlyTheViewerThatHasTheirBase)
{
    constexpr int kWidth = 300;
    constexpr int kHeight = 200;
    // Deliberately wrong about the change, so that the pixel count gives away which path was
    // taken: 64 * 64 = 4096 if the note was believed, 40 if the frames were compared.
    const Rect noted{0, 0, 64, 64};  // not where the stroke is
    struct Case {
        const char* name;
        std::uint64_t baseSerial;
        std::uint64_t pixels;
    };
    // The first picture goes out with serial 7, so only a base of 7 names what this viewer holds.
    // With 6 or 0 the note must be ignored, or the viewer would miss the stroke.
    const Case cases[] = {
        {"base the viewer has", 7, 64 * 64},
        {"base the viewer lacks", 6, 40},
        {"not compared", 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryLink link(
            SetEncodingsMessage({16}).append(UpdateRequest(UpdateKind::Full, kWidth, kHeight)).data());
        RfbServerSession session(link, kWidth, kHeight);
        session.HandleMessage();
        session.HandleMessage();
        auto first = Paint(kWidth, kHeight, kPictures[2].paint);
        // Set before sending, since the session has to know which serial its viewer now holds.
        first->serial = 7;
        ASSERT_TRUE(session.SendUpdate(first));
        // The first update used up the full request; without this one the second SendUpdate()
        // would have nothing to answer.
        link.Feed(UpdateRequest(UpdateKind::Incremental, kWidth, kHeight).data());
        session.HandleMessage();

        auto next = std::make_shared<ScreenFrame>(*first);
        for (int x = 100; x < 140; ++x)
            next->Row(90)[x] = 0xFF0000;
        // The copy brought serial 7 along, so the new picture needs a number of its own.
        next->serial = 8;
        next->baseSerial = c.baseSerial;
        next->changes = {noted};
        ASSERT_TRUE(session.SendUpdate(next));
        // Taking off the first update's 60000 pixels leaves those of the second alone.
        EXPECT_EQ(session.PixelsSent() - static_cast<std::uint64_t>(kWidth * kHeight), c.pixels);
    }
}

TEST(ScreenServer, ANewScreenSizeReachesViewersThatAskedForIt)
{
    // Listing -223 is what allows the server to change the size. No pixel format is set, so the
    // server's own applies, and the decoding below uses that.
    MemoryLink link(SetEncodingsMessage({16, -223}).append(UpdateRequest(UpdateKind::Full, 100, 60)).data());
    RfbServerSession session(link, 100, 60);
    session.HandleMessage();
    session.HandleMessage();
    ASSERT_TRUE(session.SendUpdate(Paint(100, 60, kPictures[1].paint)));
    link.Feed(UpdateRequest(UpdateKind::Incremental, 100, 60).data());
    session.HandleMessage();
    // Larger than both the session's size and the area just requested. One update has to bring the
    // new size together with the whole new picture.
    const auto larger = Paint(180, 90, kPictures[2].paint);
    ASSERT_TRUE(session.SendUpdate(larger));

    std::string failure;
    // The reader is started at the old 100 by 60, so it can reach 180 by 90 only through what the
    // stream tells it.
    const auto decoded = Decode(link.Written(), 100, 60, ServerPixelFormat(), &failure);
    EXPECT_EQ(failure, "") << "the reader found nothing wrong";
    EXPECT_EQ(Mismatches(decoded, *larger, ServerPixelFormat()), 0);
}

TEST(ScreenServer, ViewersWithoutSizeChangesKeepTheirSize)
{
    // The same opening as in the test before, but without -223 in the list.
    MemoryLink link(SetEncodingsMessage({16}).append(UpdateRequest(UpdateKind::Full, 100, 60)).data());
    RfbServerSession session(link, 100, 60);
    session.HandleMessage();
    session.HandleMessage();
    ASSERT_TRUE(session.SendUpdate(Paint(180, 90, kPictures[2].paint)));
    // The 180 by 90 picture is cut to the 6000 pixels the viewer has room for, instead of the
    // 16200 it holds.
    EXPECT_EQ(session.PixelsSent(), 100u * 60u);
}

TEST(TileChanges, JoinsChangedNeighboursInARow)
{
    // 200 by 130 makes four columns and three rows of tiles, the last column 8 pixels wide and the
    // last row 2 high.
    ScreenFrame before;
    before.Resize(200, 130);
    ScreenFrame after = before;
    after.Row(0)[0] = 1;     // tile 0,0
    after.Row(10)[70] = 1;   // tile 1,0: joins the first
    after.Row(5)[199] = 1;   // tile 3,0 (partial)
    after.Row(129)[64] = 1;  // tile 1,2 (partial row)
    // Right and bottom edges are exclusive and stop at the frame's edge, hence 200 and 130. Tile
    // 3,0 stays apart because tile 2,0 between it and the joined pair did not change.
    EXPECT_EQ(ChangedTiles(before, after),
              (std::vector<Rect>{{0, 0, 128, 64}, {192, 0, 200, 64}, {64, 128, 128, 130}}));
    EXPECT_TRUE(ChangedTiles(after, after).empty());
}

TEST(TileChanges, ABandComparesLikeTheWholeFrame)
{
    ScreenFrame before;
    before.Resize(200, 130);
    ScreenFrame after = before;
    after.Row(0)[0] = 1;
    after.Row(10)[70] = 1;
    after.Row(129)[64] = 1;
    std::vector<Rect> banded;
    // Bands start at 0, 64 and 128, and the minimum cuts the last to the 2 rows left, so no row
    // past the frame is read. Passing the band's top lets the rectangles come out in the
    // coordinates of the whole frame.
    for (int top = 0; top < after.height; top += kChangeTileSide)
        AppendChangedTiles(before, after.Row(top), top, std::min(kChangeTileSide, after.height - top),
                           banded);
    // Order counts in this comparison: bands must be appended from top to bottom to match the
    // whole-frame list.
    EXPECT_EQ(banded, ChangedTiles(before, after));
    EXPECT_EQ(banded.size(), 2u);
}

TEST(TileChanges, TrimKeepsJustTheDifferingPixels)
{
    ScreenFrame before;
    before.Resize(200, 130);
    const Rect all = before.Bounds();
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> changed;  // x, y
        Rect area;
        Rect trimmed;
    };
    // The result is the smallest box around the changed pixels, with exclusive right and bottom
    // edges. The stroke spans x 100 to 139 and y 90 to 95, which gives 100, 90, 140, 96. In the
    // last case the change at 5, 5 lies outside the area and must not widen the box.
    const Case cases[] = {
        {"nothing", {}, all, {}},
        {"one pixel", {{70, 10}}, all, {70, 10, 71, 11}},
        {"corners", {{0, 129}, {199, 0}}, all, {0, 0, 200, 130}},
        {"a stroke", {{100, 90}, {120, 95}, {139, 92}}, all, {100, 90, 140, 96}},
        {"outside the area", {{5, 5}, {150, 100}}, {64, 64, 200, 130}, {150, 100, 151, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFrame after = before;
        for (const auto& [x, y] : c.changed)
            after.Row(y)[x] = 0xFF;
        const Rect got = TrimToChanges(before, after, c.area);
        // Of an empty result only the emptiness is checked, so its coordinates may be whatever the
        // function leaves there.
        EXPECT_EQ(got.IsEmpty(), c.trimmed.IsEmpty());
        if (!c.trimmed.IsEmpty()) {
            EXPECT_EQ(got, c.trimmed);
        }
    }
}

// --- Handshake ------------------------------------------------------------

constexpr char kPassword[] = "s3cret!";
// Fixed, so that the viewer's answers can be worked out before the handshake runs.
const std::uint8_t kChallenge[kVncChallengeBytes] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// VncAuthResponse() replaces the challenge in its buffer with the answer, so it works on a copy
// and the constant stays intact for the other cases.
Bytes Response(const char* password)
{
    std::uint8_t answer[kVncChallengeBytes];
    std::memcpy(answer, kChallenge, sizeof answer);
    VncAuthResponse(password, answer);
    Bytes b;
    for (std::uint8_t byte : answer)
        b.u8(byte);
    return b;
}

// Only the characters, with no length and no terminator; where the protocol wants a length, the
// caller writes it in front.
Bytes Text(const std::string& text)
{
    Bytes b;
    for (char c : text)
        b.u8(static_cast<unsigned char>(c));
    return b;
}

// The viewer's side is written out in full beforehand, so the server finds each answer already
// there when it comes to read it.
struct HandshakeCase {
    const char* name;
    const char* serverPassword;
    Bytes client;
    Bytes expectedFromServer;  // after the version and before ServerInit
    int expectedCode;          // 0: admitted
};

TEST(ScreenServerHandshake, AdmitsTheRightPasswordOnly)
{
    Bytes challenge;
    for (std::uint8_t byte : kChallenge)
        challenge.u8(byte);
    // Versions 3.3 and 3.4 are simply told the security type as a 32-bit number; from 3.7 on the
    // server offers a list, here one entry of type 2, and the viewer chooses. Only 3.8 gets a
    // reason after a failed password, with its length first: 21 for "Authentication failed". The
    // final 1 from admitted viewers is their shared-session flag. "HTTP/1.1 200" has the 12 bytes
    // of a version line, so it fails by content and not by length.
    const HandshakeCase cases[] = {
        {"3.4 client, right password", kPassword, Text("RFB 003.004\n").append(Response(kPassword)).u8(1),
         Bytes().u32(2).append(challenge).u32(0), 0},
        {"3.3 client, wrong password", kPassword, Text("RFB 003.003\n").append(Response("guess")),
         Bytes().u32(2).append(challenge).u32(1), kAvFailedToAuth},
        {"3.8 client, right password", kPassword,
         Text("RFB 003.008\n").u8(2).append(Response(kPassword)).u8(1),
         Bytes().u8(1).u8(2).append(challenge).u32(0), 0},
        {"3.8 client, wrong password gets a reason", kPassword,
         Text("RFB 003.008\n").u8(2).append(Response("s3cret?")),
         Bytes().u8(1).u8(2).append(challenge).u32(1).u32(21).append(Text("Authentication failed")),
         kAvFailedToAuth},
        {"3.8 client choosing no authentication", kPassword, Text("RFB 003.008\n").u8(1),
         Bytes().u8(1).u8(2).u32(1).u32(26).append(Text("No supported security type")), kAvFailedToAuth},
        {"3.7 client, wrong password", kPassword, Text("RFB 003.007\n").u8(2).append(Response("x")),
         Bytes().u8(1).u8(2).append(challenge).u32(1), kAvFailedToAuth},
        {"server without a password, old client", "", Text("RFB 003.004\n"),
         Bytes().u32(0).u32(33).append(Text("The screen server has no password")), kAvFailedToAuth},
        {"server without a password, new client", "", Text("RFB 003.008\n"),
         Bytes().u8(0).u32(33).append(Text("The screen server has no password")), kAvFailedToAuth},
        {"not a version", kPassword, Text("HTTP/1.1 200"), Bytes(), kAvInvalidProtocolVersion},
        {"version 4", kPassword, Text("RFB 004.000\n"), Bytes(), kAvInvalidProtocolVersion},
        {"cut short", kPassword, Text("RFB 003.008\n").u8(2).raw({1, 2, 3}),
         Bytes().u8(1).u8(2).append(challenge), kAvConnectionBroken},
    };
    ServerDescription server{320, 200, ServerPixelFormat(), "desk"};
    for (const HandshakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryLink link(c.client.data());
        // Stays 0 when Run() returns without throwing, which is how admission shows.
        int code = 0;
        try {
            RfbServerHandshake(link).Run(c.serverPassword, kChallenge, server);
        } catch (const CAvException& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(code, c.expectedCode);
        // The server speaks first, so its version line is expected even where the viewer's reply
        // is not a version at all.
        std::vector<std::uint8_t> expected = Text("RFB 003.008\n").append(c.expectedFromServer).data();
        if (c.expectedCode == 0) {
            // ServerInit: width 320 as 1 * 256 + 64, height 200, the 16-byte pixel format, then
            // the name's length and the name. A change to the server's own pixel format has to be
            // repeated here.
            const std::uint8_t init[] = {1,  64, 0, 200, 32, 24, 0, 1, 0, 255, 0,   255, 0,   255,
                                         16, 8,  0, 0,   0,  0,  0, 0, 0, 4,   'd', 'e', 's', 'k'};
            expected.insert(expected.end(), std::begin(init), std::end(init));
        }
        // Compares the complete output, so a refused viewer must not receive even one byte of
        // ServerInit.
        EXPECT_EQ(link.Written(), expected);
    }
}

// --- Client messages ------------------------------------------------------

struct BadMessage {
    // The code matters as much as the refusal: it tells a message that breaks the rules from one
    // whose bytes ran out.
    const char* name;
    Bytes bytes;
    int expectedCode;
};

TEST(ScreenServerMessages, MalformedMessagesEndTheSessionWithTheProtocolError)
{
    // Each of the three bad formats differs from a valid 16-bit one in a single field, so only
    // that field can be the cause of the refusal.
    PixelFormat colourMap = PixelFormat::Rgb565();
    colourMap.trueColour = 0;
    PixelFormat overflowing = PixelFormat::Rgb565();
    // Red has five bits; shifted by 12 they take bits 12 to 16, one past the top of a 16-bit
    // pixel.
    overflowing.redShift = 12;
    PixelFormat oddSize = PixelFormat::Rgb565();
    oddSize.bitsPerPixel = 24;
    // The two limits are exceeded by exactly one. The overlong cut text comes with no text behind
    // it, so getting the invalid-message code shows that the length is checked before the text is
    // read; otherwise the missing bytes would give a broken connection.
    const BadMessage cases[] = {
        {"unknown type", Bytes().u8(9), kAvInvalidMessage},
        {"too many encodings", Bytes().u8(2).u8(0).u16(kMaxClientEncodings + 1).repeat(0, 4 * 600),
         kAvInvalidMessage},
        {"cut text too long", Bytes().u8(6).raw({0, 0, 0}).u32(kMaxClientCutTextBytes + 1),
         kAvInvalidMessage},
        {"cut text cut short", Bytes().u8(6).raw({0, 0, 0}).u32(100).repeat('a', 20), kAvConnectionBroken},
        {"colour-map format", SetPixelFormatMessage(colourMap), kAvInvalidMessage},
        {"components beyond the pixel", SetPixelFormatMessage(overflowing), kAvInvalidMessage},
        {"24 bits per pixel", SetPixelFormatMessage(oddSize), kAvInvalidMessage},
        {"update request cut short", Bytes().u8(3).raw({1, 0}), kAvConnectionBroken},
    };
    for (const BadMessage& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryLink link(c.bytes.data());
        RfbServerSession session(link, 64, 64);
        try {
            session.HandleMessage();
            // Reached only if HandleMessage() returned normally. It records the failure and lets
            // the remaining cases run.
            ADD_FAILURE() << "accepted";
        } catch (const CAvException& e) {
            EXPECT_EQ(e.GetCode(), c.expectedCode);
        }
    }
}

TEST(ScreenServerMessages, InputAndCutTextAreReadAndIgnored)
{
    // The messages have different lengths, and the cut text sits exactly on its limit, which must
    // still be accepted. The update request comes last as a check: if one message before it were
    // read a byte short or long, it would not be recognised.
    MemoryLink link(Bytes()
                        .u8(4)
                        .u8(1)
                        .u16(0)
                        .u32(0x61)  // key down
                        .u8(5)
                        .u8(1)
                        .u16(10)
                        .u16(20)  // pointer
                        .u8(6)
                        .raw({0, 0, 0})
                        .u32(kMaxClientCutTextBytes)  // the longest cut text
                        .repeat('x', kMaxClientCutTextBytes)
                        .append(UpdateRequest(UpdateKind::Full, 64, 64))
                        .data());
    RfbServerSession session(link, 64, 64);
    // One call for each message: key, pointer, cut text, request.
    for (int i = 0; i < 4; ++i)
        session.HandleMessage();
    EXPECT_EQ(link.Unread(), 0u);
    EXPECT_TRUE(session.HasPendingRequest());
    EXPECT_TRUE(link.Written().empty()) << "input never answered";
}

}  // namespace
}  // namespace morvu::test
