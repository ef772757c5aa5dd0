// Resource ids of printersetup.exe, shared by its code and its .rc.
#pragma once

#define IDS_INSTALLED 103
#define IDS_DRIVER_FAILED 107
#define IDS_PORT_FAILED 108
#define IDS_PRINTER_FAILED 110
#define IDS_MONITOR_FAILED 111
#define IDS_COPY_FAILED 112
#define IDS_OTHER_RUN 113
