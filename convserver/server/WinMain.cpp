// ZephConvServer.exe: the document conversion server.
#include <windows.h>

#include "convserver/control/ConverterSet.h"
#include "convserver/server/ServerEntry.h"
#include "convserver/server/VirtualPrinterSetup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int)
{
    tamo::convserver::ConverterSet converters;
    tamo::convserver::SpoolerPrinterSetup printer;
    return tamo::convserver::RunConvServer(instance, commandLine, {converters, printer});
}
