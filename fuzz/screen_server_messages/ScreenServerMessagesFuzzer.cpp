// Feeds the screen server's message reader arbitrary viewer bytes after a
// valid handshake, answering every update request from a small screen that
// changes, and now and then changes size, between requests. Every outcome
// but an exception of the remote family is a finding.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "remote/encode/ScreenFrame.h"
#include "remote/rfb/CAvException.h"
#include "remote/server/RfbServerHandshake.h"
#include "remote/server/RfbServerSession.h"
#include "tests/remote/ServerLoopback.h"

namespace {

constexpr char kPassword[] = "fuzzpass";
constexpr int kMaxUpdates = 64;

std::vector<std::uint8_t> Handshake(const std::uint8_t challenge[morvu::kVncChallengeBytes])
{
    const char version[] = "RFB 003.004\n";
    std::vector<std::uint8_t> bytes(version, version + 12);
    std::uint8_t response[morvu::kVncChallengeBytes];
    std::memcpy(response, challenge, sizeof response);
    morvu::VncAuthResponse(kPassword, response);
    bytes.insert(bytes.end(), response, response + sizeof response);
    bytes.push_back(1);  // shared
    return bytes;
}

std::shared_ptr<morvu::ScreenFrame> Paint(int step)
{
    auto shared = std::make_shared<morvu::ScreenFrame>();
    morvu::ScreenFrame& frame = *shared;
    const int width = 40 + (step % 3) * 30;
    const int height = 30 + (step % 2) * 50;
    frame.Resize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.Row(y)[x] = static_cast<std::uint32_t>(((x + step) / 7 + y / 5) * 0x10305u) & 0xFFFFFF;
    return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace morvu;
    const std::uint8_t challenge[kVncChallengeBytes] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    std::vector<std::uint8_t> input = Handshake(challenge);
    input.insert(input.end(), data, data + size);
    test::MemoryLink link(std::move(input));
    ServerDescription server{40, 30, ServerPixelFormat(), "fuzz"};
    RfbServerHandshake(link).Run(kPassword, challenge, server);

    RfbServerSession session(link, server.width, server.height);
    try {
        for (int step = 0; step < kMaxUpdates;) {
            session.HandleMessage();
            if (session.HasPendingRequest()) {
                session.SendUpdate(Paint(step++));
                link.Written().clear();
            }
        }
    } catch (const CAvException&) {
    }
    return 0;
}
