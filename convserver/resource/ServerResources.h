// Resource ids of ZephConvServer.exe, shared by its code and its .rc.
#pragma once

#define IDS_SERVICE_NAME 100
#define IDS_SERVICE_DISPLAY_NAME 1001
#define IDS_SERVICE_DESCRIPTION 1002

// The type library is TYPELIB 1.
#define IDR_TYPELIB 1
