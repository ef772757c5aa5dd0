/*
 * Looks up the server's notice, makes a fresh random challenge for this one connection and opens
 * it with that challenge required. The callback passed to OpenProven leaves the challenge in the
 * notice under the connection's local port, and the entry is withdrawn on success and failure
 * alike.
 */
#include "remote/server/OwnScreenServer.h"

#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>

#include "remote/rfb/CAvException.h"
#include "remote/rfb/CRfbConnection.h"
#include "remote/server/ScreenServerNotice.h"

namespace morvu {

void ConnectToOwnScreenServer(CRfbConnection& connection, const std::string& password,
                              const CRfbConnParams& params)
{
    ScreenServerNotice notice = ScreenServerNotice::Find();
    if (!notice.Valid() || notice.Port() == 0)
        throw FailedToConnectServerException("The screen server is not running");
    std::uint8_t challenge[kVncChallengeBytes];
    if (!BCRYPT_SUCCESS(
            BCryptGenRandom(nullptr, challenge, sizeof challenge, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw FailedToConnectServerException("No random challenge could be made");
    // Set only after Leave has succeeded, so a failure before that withdraws 0 and not a port that
    // was never entered.
    int announced = 0;
    try {
        connection.OpenProven(notice.Port(), password, params, challenge, [&](int localPort) {
            if (!notice.Leave(localPort, challenge))
                throw FailedToConnectServerException("The screen server has no room for another connection");
            announced = localPort;
        });
    } catch (...) {
        // The bare rethrow keeps the exception's type, which callers use to tell an unproven
        // server from an unreachable one.
        notice.Withdraw(announced);
        throw;
    }
    // The server took it when it answered; nothing is left behind.
    notice.Withdraw(announced);
}

}  // namespace morvu
