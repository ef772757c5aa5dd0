#pragma once
// The real VNC servers that tests/remote/vnc-peers starts on 127.0.0.1.

namespace morvu::test {

constexpr const char* kPeerPassword = "tamotest";

struct VncPeer {
    const char* name;
    int port;
    int width;
    int height;
    const char* desktopName;
};

constexpr VncPeer kXvncNoAuth{"Xvnc without authentication", 5950, 800, 600, "TamoXvncNone"};
constexpr VncPeer kXvncVncAuth{"Xvnc with VNC authentication", 5951, 640, 480, "TamoXvncAuth"};
constexpr VncPeer kXvncTlsOnly{"Xvnc offering TLS only", 5952, 320, 240, "TamoXvncTls"};
constexpr VncPeer kX11vncNoAuth{"x11vnc without authentication", 5953, 1024, 768, "TamoX11None"};
constexpr VncPeer kX11vncVncAuth{"x11vnc with VNC authentication", 5954, 1024, 768, "TamoX11Auth"};
constexpr int kDeadPeerPort = 5969;  // never started

}  // namespace morvu::test
