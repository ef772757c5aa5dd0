// The handshake against scripted servers: the exact bytes the client sends,
// the session it records, and how each kind of refusal or truncation ends.

#include <gtest/gtest.h>

#include "remote/rfb/RfbHandshake.h"
#include "tests/remote/LogCapture.h"
#include "tests/remote/ScriptedSource.h"

namespace morvu::test {
namespace {

// What the client sends for a 16-bit colour request and default encodings.
const std::vector<std::uint8_t> kClientVersion = Bytes().Text("RFB 003.004\n");
// 16 bits per pixel with depth 16, maxima 31, 63 and 31, and shifts 11, 5 and 0 for red, green and
// blue. With the message type and padding this makes 20 bytes.
const std::vector<std::uint8_t> kSetPixelFormat16 = Bytes().Hex(
    "00000000"
    "10100001"
    "001f003f001f"
    "0b0500"
    "000000");
// A count of 2, then encoding 16 and 0xffffff21, which is -223 as a signed number.
const std::vector<std::uint8_t> kSetEncodingsDefault = Bytes().Hex(
    "02000002"
    "00000010"
    "ffffff21");

// How a run ended, kept as plain values so that the checks can stand outside the catch block. The
// code and text mean something when threw is true.
struct Outcome {
    bool threw = false;
    int code = 0;
    std::string text;
};

// Takes params and info by reference because the run changes both: it may lower the preferred
// encoding, and it fills in the session. The expected response in
// VncAuthenticationAnswersTheChallengeWithTheDesResponse is computed for the default password, so
// the two must change together.
Outcome RunHandshake(ScriptedSource& source, CRfbConnParams& params, RfbSessionInfo& info,
                     const std::string& password = "tamotest")
{
    Outcome outcome;
    try {
        RfbHandshake(source, params, info).Run(password);
    } catch (const CAvException& e) {
        outcome = {true, e.GetCode(), e.GetText()};
    }
    return outcome;
}

TEST(RfbHandshake, NoAuthenticationSendsExactBytesAndRecordsTheRequestedFormat)
{
    // A 3.8 server is answered with 3.4 and still picks the type as one u32.
    ScriptedSource source(Bytes().Text("RFB 003.008\n").U32(1).ServerInit(1024, 768, "Lesson desk"));
    CRfbConnParams params;
    RfbSessionInfo info;
    RfbHandshake handshake(source, params, info);
    handshake.Run("unused");

    const std::vector<std::uint8_t> expected =
        Bytes().Raw(kClientVersion).U8(1).Raw(kSetPixelFormat16).Raw(kSetEncodingsDefault);
    EXPECT_EQ(source.Written(), expected);
    // The handshake must consume exactly the server's bytes. One left over would be taken for the
    // start of the first message after it.
    EXPECT_EQ(source.Unread(), 0u);
    EXPECT_EQ(handshake.GetMajorVersion(), 3);
    EXPECT_EQ(handshake.GetMinorVersion(), 4);
    EXPECT_EQ(info.width, 1024);
    EXPECT_EQ(info.height, 768);
    EXPECT_EQ(info.desktopName, "Lesson desk");
    // The recorded format is the one requested in the pixel format message, since later pixel data
    // has to be decoded by it.
    EXPECT_EQ(info.pixelFormat.bitsPerPixel, 16);
    EXPECT_EQ(info.pixelFormat.depth, 16);
    EXPECT_EQ(info.pixelFormat.greenMax, 63);
    EXPECT_EQ(info.pixelFormat.redShift, 11);
}

TEST(RfbHandshake, VncAuthenticationAnswersTheChallengeWithTheDesResponse)
{
    ScriptedSource source(Bytes()
                              .Text("RFB 003.003\n")
                              .U32(2)
                              .Hex("000102030405060708090a0b0c0d0e0f")
                              .U32(0)
                              .ServerInit(640, 480, ""));
    CRfbConnParams params;
    RfbSessionInfo info;
    ASSERT_FALSE(RunHandshake(source, params, info).threw);

    // Response computed independently (DES-ECB with the bit-reversed key).
    const std::vector<std::uint8_t> expected = Bytes()
                                                   .Raw(kClientVersion)
                                                   .Hex("2221fc91ce4bfc136e679f80a3e35c33")
                                                   .U8(1)
                                                   .Raw(kSetPixelFormat16)
                                                   .Raw(kSetEncodingsDefault);
    EXPECT_EQ(source.Written(), expected);
    // A desktop name of length 0 is accepted and recorded as empty.
    EXPECT_EQ(info.desktopName, "");
}

// Runs one login that succeeds and one that fails under the same log capture, because each path
// writes its own lines and either could let the password slip in.
TEST(RfbHandshake, LogsTheOutcomeButNeverThePassword)
{
    const std::string password = "Sec7Ret!";
    const Bytes challenge = Bytes().Text("RFB 003.008\n").U32(2).Hex("000102030405060708090a0b0c0d0e0f");
    LogCapture log;
    {
        // Each run appends to its own copy of the challenge bytes: result 0 for success here,
        // result 1 for a wrong password below.
        ScriptedSource source(Bytes(challenge).U32(0).ServerInit(4, 4, "desk"));
        CRfbConnParams params;
        RfbSessionInfo info;
        ASSERT_FALSE(RunHandshake(source, params, info, password).threw);
    }
    {
        ScriptedSource source(Bytes(challenge).U32(1));
        CRfbConnParams params;
        RfbSessionInfo info;
        ASSERT_TRUE(RunHandshake(source, params, info, password).threw);
    }
    EXPECT_TRUE(log.Contains(LogLevels::INFO, "RFB protocol version 3.8"));
    EXPECT_TRUE(log.Contains(LogLevels::INFO, "VNC authentication succeeded"));
    EXPECT_TRUE(log.Contains(LogLevels::INFO, "read sess info: fb_w=4 fb_h=4dname=desk"));
    EXPECT_TRUE(log.Contains(LogLevels::WARNING, "VNC authentication failed. Wrong Password"));
    // Looks for the first four characters of the password, so a shortened copy of it in the log is
    // found as well.
    for (const LogCapture::Line& line : log.Lines())
        EXPECT_EQ(line.message.find("Sec7"), std::string::npos) << line.message;
}

// What the server sends before its data ends, and the exact code and text the handshake must end
// with.
struct RefusalCase {
    const char* name;
    std::vector<std::uint8_t> server;
    int code;
    const char* text;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class RfbHandshakeRefusal : public testing::TestWithParam<RefusalCase> {};

// The scripted data just stops, which the client must take as the server hanging up. Unlike the
// live connection's test, the text is compared whole.
TEST_P(RfbHandshakeRefusal, EndsWithTheFamilyException)
{
    const RefusalCase& c = GetParam();
    LogCapture log;
    ScriptedSource source(c.server);
    CRfbConnParams params;
    RfbSessionInfo info;
    const Outcome outcome = RunHandshake(source, params, info);
    ASSERT_TRUE(outcome.threw);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.text, c.text);
    // Every failure during authentication leaves its line in the log.
    const bool duringAuthentication = c.code == 11004 || c.code == 11007;
    // Compares both ways: the line must be there for codes 11004 and 11007 and must be missing for
    // 11002 and 11005.
    EXPECT_EQ(log.Contains(LogLevels::SEVERE, std::string("Failed to auth: ") + c.text),
              duringAuthentication);
}

const Bytes kVersion = Bytes().Text("RFB 003.008\n");
// Ends right after the 16-byte challenge, so a case can append an authentication result or leave
// it out.
const Bytes kVncAuth = Bytes(kVersion).U32(2).Hex("00112233445566778899aabbccddeeff");
// No authentication and a ServerInit up to its name length.
const Bytes kServerInitHead = Bytes(kVersion).U32(1).Hex(
    "00080008"
    "20180001"
    "00ff00ff00ff"
    "100800"
    "000000");

// MalformedVersion is 12 bytes long like a real version, so it is the content that gets refused.
// TruncatedDesktopName announces 10 bytes and sends 3. OversizedDesktopName announces 0xFFFFFFF0,
// which would be -16 as a signed number, so the length check must hold for such values too.
INSTANTIATE_TEST_SUITE_P(
    Servers, RfbHandshakeRefusal,
    testing::Values(
        RefusalCase{"MalformedVersion", Bytes().Text("HELLO WORLD\n"), 11002,
                    "Unable to negotiate protocol version"},
        RefusalCase{"TruncatedVersion", Bytes().Text("RFB 00"), 11002,
                    "Unable to negotiate protocol version"},
        RefusalCase{"RefusedWithReason", Bytes(kVersion).U32(0).U32(6).Text("go away"), 11004,
                    "RFB connection failed"},
        RefusalCase{"RefusedWithoutReasonLength", Bytes(kVersion).U32(0), 11004, "RFB connection failed"},
        // A length of 4 GiB must be refused before anything is allocated.
        RefusalCase{"OversizedReason", Bytes(kVersion).U32(0).U32(0xFFFFFFFFu), 11004,
                    "RFB connection failed"},
        RefusalCase{"UnknownSecurityType", Bytes(kVersion).U32(19), 11004, "Unknown authentication scheme"},
        RefusalCase{"WrongPassword", Bytes(kVncAuth).U32(1), 11004, "Wrong Password"},
        RefusalCase{"TooManyTries", Bytes(kVncAuth).U32(2), 11004, "too many tries"},
        RefusalCase{"UnknownAuthResult", Bytes(kVncAuth).U32(9), 11004, "Unknown VNC authentication result"},
        // A server that hangs up is reported as a broken connection, not as
        // an authentication failure that would blame the password.
        RefusalCase{"ClosedBeforeSecurityType", Bytes(kVersion), 11007, "connection closed by the server"},
        RefusalCase{"ClosedDuringChallenge", Bytes(kVersion).U32(2).Hex("0011"), 11007,
                    "connection closed by the server"},
        RefusalCase{"ClosedBeforeAuthResult", Bytes(kVncAuth), 11007, "connection closed by the server"},
        RefusalCase{"TruncatedServerInit", Bytes(kVersion).U32(1).Hex("0400030020"), 11005,
                    "Failed to recv server init msg"},
        RefusalCase{"TruncatedDesktopName", Bytes(kServerInitHead).U32(10).Text("abc"), 11005,
                    "Failed to recv server init msg"},
        RefusalCase{"OversizedDesktopName", Bytes(kServerInitHead).U32(0xFFFFFFF0u), 11005,
                    "Failed to recv server init msg"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// One set of request parameters with the two messages it must produce. preferredAfter is the
// preferred encoding that the handshake leaves behind in the parameters.
struct FormatCase {
    const char* name;
    bool eightBitColour;
    std::int32_t preferredEncoding;
    std::vector<int> enabled;
    bool cursorShapeUpdates;
    std::vector<std::uint8_t> setPixelFormat;
    std::vector<std::uint8_t> setEncodings;
    std::int32_t preferredAfter;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class RfbHandshakeRequest : public testing::TestWithParam<FormatCase> {};

TEST_P(RfbHandshakeRequest, SendsPixelFormatAndEncodings)
{
    const FormatCase& c = GetParam();
    ScriptedSource source(Bytes().Text("RFB 003.008\n").U32(1).ServerInit(320, 200, "x"));
    CRfbConnParams params;
    params.eightBitColour = c.eightBitColour;
    params.preferredEncoding = c.preferredEncoding;
    params.cursorShapeUpdates = c.cursorShapeUpdates;
    // Clears the defaults first, so that exactly the encodings listed in the case are enabled.
    params.encodingEnabled.fill(false);
    for (int e : c.enabled)
        params.encodingEnabled[e] = true;
    RfbSessionInfo info;
    ASSERT_FALSE(RunHandshake(source, params, info).threw);

    const std::vector<std::uint8_t> expected =
        Bytes().Raw(kClientVersion).U8(1).Raw(c.setPixelFormat).Raw(c.setEncodings);
    EXPECT_EQ(source.Written(), expected);
    // The handshake writes its choice back to the caller's parameters, so the caller can see which
    // encoding was really requested first.
    EXPECT_EQ(params.preferredEncoding, c.preferredAfter);
    EXPECT_EQ(info.pixelFormat.bitsPerPixel, c.eightBitColour ? 8 : 16);
}

// 8 bits per pixel with maxima 7, 7 and 3 and shifts 0, 3 and 6: three bits of red, three of green
// and two of blue fill the byte.
const std::vector<std::uint8_t> kSetPixelFormat8 = Bytes().Hex(
    "00000000"
    "08080001"
    "000700070003"
    "000306"
    "000000");

// With 5 preferred out of 2, 5 and 16, the order sent is 5, then 16 and 2 descending, then
// 0xffffff11 for the cursor and 0xffffff21, a count of 5. A preferred 17 that is not enabled drops
// to 16. With nothing enabled the preferred encoding becomes -1, and 0xffffff21 is sent alone.
INSTANTIATE_TEST_SUITE_P(
    Params, RfbHandshakeRequest,
    testing::Values(
        FormatCase{"Defaults", false, 16, {16}, false, kSetPixelFormat16, kSetEncodingsDefault, 16},
        FormatCase{"EightBitColour", true, 16, {16}, false, kSetPixelFormat8, kSetEncodingsDefault, 16},
        // The preferred encoding is not enabled: the next lower enabled one leads.
        FormatCase{
            "PreferredLoweredToEnabled", false, 17, {16}, false, kSetPixelFormat16, kSetEncodingsDefault, 16},
        FormatCase{"PreferredFirstThenDescendingAndCursor",
                   false,
                   5,
                   {2, 5, 16},
                   true,
                   kSetPixelFormat16,
                   Bytes().Hex("02000005"
                               "00000005"
                               "00000010"
                               "00000002"
                               "ffffff11"
                               "ffffff21"),
                   5},
        FormatCase{"NothingEnabled",
                   false,
                   16,
                   {},
                   false,
                   kSetPixelFormat16,
                   Bytes().Hex("02000001"
                               "ffffff21"),
                   -1}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvu::test
