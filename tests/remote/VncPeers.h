#pragma once
// The real VNC servers that tests/remote/vnc-peers starts on 127.0.0.1, each
// on a port it found free and wrote to its ports file.

#include <fstream>
#include <sstream>
#include <string>

namespace morvu::test {

constexpr const char* kPeerPassword = "tamotest";

struct VncPeer {
    const char* name;
    const char* key;  // the server's name in the ports file
    int width;
    int height;
    const char* desktopName;
};

constexpr VncPeer kXvncNoAuth{"Xvnc without authentication", "xvnc-none", 800, 600, "TamoXvncNone"};
constexpr VncPeer kXvncVncAuth{"Xvnc with VNC authentication", "xvnc-vncauth", 640, 480, "TamoXvncAuth"};
constexpr VncPeer kXvncTlsOnly{"Xvnc offering TLS only", "xvnc-tls", 320, 240, "TamoXvncTls"};
constexpr VncPeer kX11vncNoAuth{"x11vnc without authentication", "x11vnc-none", 1024, 768, "TamoX11None"};
constexpr VncPeer kX11vncVncAuth{"x11vnc with VNC authentication", "x11vnc-vncauth", 1024, 768,
                                 "TamoX11Auth"};

// The port the start script recorded for `key`, or 0 when it recorded none.
inline int PeerPort(const std::string& key)
{
    std::ifstream file(TAMO_VNC_PEER_PORTS);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name;
        int port = 0;
        if (fields >> name >> port && name == key && port > 0 && port < 65536)
            return port;
    }
    return 0;
}

}  // namespace morvu::test
