// Feeds the client handshake arbitrary server bytes. The first byte picks
// the client's parameters; the rest is what the server sends. Every outcome
// but a family exception or a terminated source is a finding.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "remote/rfb/RfbHandshake.h"
#include "tests/remote/ScriptedSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    using namespace morvu;
    CRfbConnParams params;
    params.eightBitColour = data[0] & 1;
    params.cursorShapeUpdates = data[0] & 2;
    params.preferredEncoding = data[0] >> 2;
    params.encodingEnabled[data[0]] = true;

    test::ScriptedSource source(std::vector<std::uint8_t>(data + 1, data + size));
    RfbSessionInfo info;
    try {
        RfbHandshake(source, params, info).Run("fuzzpass");
    } catch (const CAvException&) {
    } catch (const DataSourceTerminated&) {
    }
    return 0;
}
