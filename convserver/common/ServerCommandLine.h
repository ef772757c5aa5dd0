#pragma once
// The conversion server's command-line switches. A switch starts with '-' or
// '/' and is a whole word in any case. "UnregServer" and "RegServer" are
// looked for first and the first of them decides; "Service" only counts
// when neither is present. Anything else (COM's "-Embedding", no switch)
// runs the server.
#include <string_view>

namespace tamo::convserver {

enum class ServerCommand {
    Run = 1,
    RegServer,
    UnregServer,
    Service,
};

ServerCommand ParseServerCommand(std::wstring_view commandLine);

}  // namespace tamo::convserver
