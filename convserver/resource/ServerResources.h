// Resource ids of ZephConvServer.exe, shared by its code and its .rc.
#pragma once

#define IDS_SERVICE_NAME 100
#define IDS_SERVICE_DISPLAY_NAME 1001
#define IDS_SERVICE_DESCRIPTION 1002

// The type library is TYPELIB 1.
#define IDR_TYPELIB 1

// The printer package (type "ZIPFILE"); the same id as kPrinterPackageId.
#define IDR_PRINTER_PACKAGE 201

// Failure texts the converters store for the client.
#define IDS_SHELL_PRINT_FAILED 2001
#define IDS_PRINT_JOB_BUSY 2002
#define IDS_PRINT_LOCK_FAILED 2003
#define IDS_PRINT_TIMEOUT 2004
#define IDS_IMAGE_MISSING 2005
#define IDS_PRINT_ABORTED 2006
#define IDS_DEFAULT_PRINTER_FAILED 2007
#define IDS_GHOSTSCRIPT_FAILED 2008
#define IDS_INVALID_PRESENTATION 2009
