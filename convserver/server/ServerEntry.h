#pragma once
// The conversion server's program: its command line, registration and
// serving. ZephConvServer.exe calls it with the real converters; tests build
// servers of their own around it.
#include <windows.h>

#include "convserver/control/IConverterFactory.h"
#include "convserver/server/VirtualPrinterSetup.h"

namespace tamo::convserver {

struct ServerParts {
    IConverterFactory& converters;
    IVirtualPrinterSetup& printer;
};

// Returns the process's exit code.
int RunConvServer(HINSTANCE instance, const wchar_t* commandLine, ServerParts parts);

}  // namespace tamo::convserver
