#pragma once
// Resource ids, command ids and private messages of TamoPresenter.exe, shared
// by the code and TamoPresenter.rc (windres reads this file too, so it holds
// #define lines only).

// Icons, accelerators, bitmaps, dialogs.
#define IDR_MAINFRAME 128
#define IDD_MAINDLG 276
#define IDB_MAIN_BACKGROUND 250

// Strings.
#define IDS_PRODUCT_NAME 128
#define IDS_HELP_FILE 129
#define IDS_UPDATE_QUESTION 7131
#define IDS_DETAIL_COLLAPSED 20001
#define IDS_DETAIL_EXPANDED 20003
#define IDS_PREFERENCE 20004
#define IDS_LANGUAGE_CHANGED 20005
#define IDS_LANGUAGE_CHANGED_CAPTION 20006
#define IDS_BOARD_MODIFIED 20007
#define IDS_ERASE_ALL_QUESTION 20009
#define IDS_COMPONENT_CAPTION 26200
#define IDS_COMPONENT_MISSING 26201
#define IDS_COMPONENT_LOAD_FAILED 26203
#define IDS_COMPONENT_VERSION 26208

// Controls of the main dialog (the tooltip of a button is the string with its id).
#define IDC_MENU_BUTTON 1001
#define IDC_COLOR_1 1011
#define IDC_COLOR_2 1012
#define IDC_COLOR_3 1013
#define IDC_COLOR_4 1014
#define IDC_WIDTH_1 1021
#define IDC_WIDTH_2 1022
#define IDC_WIDTH_3 1023
#define IDC_TOOL_LINE 1041
#define IDC_TOOL_RECT 1042
#define IDC_TOOL_CIRCLE 1043
#define IDC_TOOL_UNDERLINE 1046
#define IDC_TOOL_ERASER 1052
#define IDC_ERASE_ALL 1055
#define IDC_PAGE_UP 1060
#define IDC_PAGE_DOWN 1061
#define IDC_NEW_PAGE 1064
#define IDC_OPEN_FILE 1071
#define IDC_SAVE_FILE 1072
#define IDC_IMPORT_PICTURE 1073
#define IDC_RECORD 1080
#define IDC_STOP_RECORDING 1083
#define IDC_CAMERA 1084
#define IDC_UNDO 1085
#define IDC_MAGNIFIER 1086
#define IDC_CLOCK 1087
#define IDC_CAPTURE_SCREEN 2000
#define IDC_WINDOW_MODE 2001
#define IDC_BOARD_MODE 2002
#define IDC_PREVIEW_TOGGLE 2003
#define IDC_IMPORT_FILE 2005
#define IDC_PEN_POINTER 2008
#define IDC_PEN_BRUSH 2010
#define IDC_PEN_SPEED 2011
#define IDC_PEN_MARKER 2012

// Menu and accelerator commands.
#define ID_TOGGLE_CANVAS 32000
#define ID_IMPORT_OFFICE 32783
#define ID_IMPORT_PICTURE 32784
#define ID_NEW_PAGE 32785
#define ID_DELETE_PAGE 32786
#define ID_PREFERENCE 32788
#define ID_CAPTURE 32793
#define ID_FILE_OPEN 57601
#define ID_FILE_SAVE 57603
#define ID_APP_EXIT 57665

// Private messages to the main dialog: wParam points at a path in the
// start-up routine's command-line buffer.
#define WM_TAMO_OPEN_BOARD_FILE 0x8304
#define WM_TAMO_OPEN_RECORDING 0x8305
// Shell desktop-toolbar notifications.
#define WM_TAMO_APPBAR 0xE000

// Timers of the main dialog.
#define IDT_ACTIVATE_OWNER 1100
