// ZephConvServer.exe: the document conversion server.
#include <windows.h>

#include "convserver/control/ConverterSet.h"
#include "convserver/server/ServerEntry.h"
#include "convserver/server/VirtualPrinterSetup.h"
#include "platform/security/LibrarySearch.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int)
{
    // Before the interpreter, the rasteriser or any delay-loaded import loads.
    tamo::security::LibrarySearch::Restrict();
    tamo::convserver::ConverterSet converters;
    tamo::convserver::SpoolerPrinterSetup printer;
    return tamo::convserver::RunConvServer(instance, commandLine, {converters, printer});
}
