#pragma once
// The program's connection to this session's own screen server: at the port
// the server published for the session, and only once the server has shown
// the challenge the program left for it, so a stranger on any port gets no
// answer to a challenge of its own and cannot put its screen into a lesson.
#include <string>

namespace morvu {

class CRfbConnection;
struct CRfbConnParams;

// Throws FailedToConnectServerException when no server of ours runs in the
// session or it cannot be reached, ServerUnprovenException when whatever
// answered on its port was not it, and the handshake's own failures after
// that (a refused key included).
void ConnectToOwnScreenServer(CRfbConnection& connection, const std::string& password,
                              const CRfbConnParams& params);

}  // namespace morvu
