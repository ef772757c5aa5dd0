#pragma once
// Resource ids, command ids and private messages of TamoPresenter.exe, shared
// by the code and TamoPresenter.rc (windres reads this file too, so it holds
// #define lines only).

// Icons, accelerators, bitmaps, dialogs.
#define IDR_MAINFRAME 128
#define IDD_MAINDLG 276
#define IDB_MAIN_BACKGROUND 250
// The board canvas's pen cursor (the canvas loads it by this number).
#define IDR_PEN_CURSOR 900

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
#define IDC_PEN_PENCIL 2009
#define IDC_PEN_MARKER 2012
#define IDC_TOOL_HANDWRITE 1040
#define IDC_PAUSE_RECORDING 1082
// Commands without a control of the main dialog: the arc tool, the page
// list's moves, removal and refresh (the preview bar sends 1066), replay.
#define IDC_TOOL_ARC 1044
#define IDC_PAGE_MOVE_UP 1062
#define IDC_PAGE_MOVE_DOWN 1063
#define IDC_DELETE_PAGE 1065
#define IDC_PAGES_CHANGED 1066
#define IDC_REPLAY 1081
// Slot buttons: colour 1011-1020 and width 1021-1030 (only the first four
// and three exist).
#define IDC_COLOR_LAST 1020
#define IDC_WIDTH_LAST 1030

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
#define ID_NEW_FILE 32799
#define ID_REPLAY 32803
#define ID_SAVE_AS_JPEGS 32808
#define ID_DO_NOTHING 32829
#define ID_IMPORT_SINGLE_IMAGE 32833
#define ID_IMPORT_MULTIPLE_IMAGES 32834
#define ID_SAVE_PAGE_PICTURE 57604
#define ID_PRINT_SETUP 57606
#define ID_PRINT 57607
#define ID_APP_ABOUT 57664
#define ID_HELP 57670
#define ID_RECENT_FILE_FIRST 2401
#define ID_RECENT_FILE_LAST 2405
// The preview bar's context menu.
#define IDM_PREVIEW_MENU 146
#define ID_PREVIEW_MOVE_UP 147
#define ID_PREVIEW_MOVE_DOWN 148
#define ID_PREVIEW_REMOVE 149
// Cursors over the board in Board mode (drawn by make_art.py).
#define IDC_CURSOR_PENCIL 261
#define IDC_CURSOR_MARKER 262
#define IDC_CURSOR_BRUSH 263
#define IDC_CURSOR_UNDERLINE 264
#define IDC_CURSOR_RECT 265
#define IDC_CURSOR_LINE 267
#define IDC_CURSOR_ERASER 268
#define IDC_CURSOR_CIRCLE 1025
#define IDC_CURSOR_DEFAULT 2008

// Private messages to the main dialog: open the file named on the command
// line, which the dialog keeps (the message carries no data).
#define WM_TAMO_OPEN_BOARD_FILE 0x8304
#define WM_TAMO_OPEN_RECORDING 0x8305
// Private message to the main dialog: the owner window was activated, the
// board goes back in front of it (the message carries no data).
#define WM_TAMO_BOARD_TO_FRONT 0x8306
// Replay: a board-event sample waits in the replay canvas's queue (the
// message carries no data), the canvas's own note that a sample was shown,
// and the canvas's note to the replay dialog.
#define WM_REPLAY_EVENTS 0x83E8
#define WM_REPLAY_SAMPLE_SHOWN 0x83E9
#define WM_REPLAY_RENDERED 0x87D0
// Shell desktop-toolbar notifications.
#define WM_TAMO_APPBAR 0xE000

// Timers of the main dialog.
#define IDT_ACTIVATE_OWNER 1100
#define IDT_BOARD_STACKING 1101

// Dialogs of the user-interface kit.
#define IDD_ABOUTBOX 100
#define IDD_ERROR 130
#define IDD_THICKNESS 206
#define IDD_TOOL_PALETTE 232
#define IDD_PROGRESS 240
#define IDD_CORNER_PANEL 242
#define IDD_IMPORT_IMAGES 282
#define IDD_CAMERA_PANEL 456

// Button strips: five images (normal, pushed, hover, disabled, selected)
// side by side, 32 bits with alpha. The Menu button's strip has four; the
// tool palette's one.
#define IDB_WINDOW_MODE 202
#define IDB_BOARD_MODE 203
#define IDB_PEN_PENCIL 204
#define IDB_PEN_BRUSH 205
#define IDB_PEN_MARKER 206
#define IDB_TOOL_LINE 207
#define IDB_TOOL_RECT 208
#define IDB_TOOL_CIRCLE 209
#define IDB_TOOL_UNDERLINE 210
#define IDB_TOOL_ERASER 211
#define IDB_ERASE_ALL 212
#define IDB_PEN_POINTER 214
// The replay canvas's pointer image strip (32 x 32 images).
#define IDB_REPLAY_POINTER 318
#define IDB_PAGE_UP 215
#define IDB_PAGE_DOWN 216
#define IDB_NEW_PAGE 217
#define IDB_OPEN_FILE 220
#define IDB_SAVE_FILE 221
// The colour buttons' strip: the program paints the pen colour over the key
// colour RGB(0xFF, 0x02, 0x03).
#define IDB_COLOR 222
#define IDB_RECORD 224
#define IDB_PAUSE 226
#define IDB_STOP_RECORDING 227
#define IDB_CAMERA 229
#define IDB_IMPORT_FILE 231
#define IDB_IMPORT_PICTURE 232
#define IDB_UNDO 233
#define IDB_MAGNIFIER 234
#define IDB_PALETTE_CAPTURE 239
#define IDB_PALETTE_REGION 240
#define IDB_PALETTE_RETURN 241
#define IDB_MAGNIFIER_ZOOMED 243
#define IDB_CAPTURE_SCREEN 245
#define IDB_PREVIEW_TOGGLE 255
#define IDB_MENU 256
// Pen widths 1 to 10 have the strips IDB_WIDTH_BASE + width.
#define IDB_WIDTH_BASE 300
#define IDB_PEN_SPEED 317

// Strings of the user-interface kit.
#define IDS_ERROR_CAPTION 1000
#define IDS_ERROR_OK 1001
#define IDS_ABOUT_VERSION 20019

// Controls of the kit's dialogs.
#define IDC_ABOUT_VERSION 1061
#define IDC_ABOUT_WEB 1072
#define IDC_ERROR_DETAIL_BUTTON 1101
#define IDC_ERROR_MESSAGE 1102
#define IDC_ERROR_DETAIL_GROUP 1103
#define IDC_ERROR_DETAIL_TEXT 1104
#define IDC_ERROR_ICON 1105
#define IDC_THICKNESS_EDIT 2013
#define IDC_THICKNESS_SPIN 2017
#define IDC_IMPORT_ADD_MORE 1069
#define IDC_IMPORT_MOVE_UP 1111
#define IDC_IMPORT_MOVE_DOWN 1112
#define IDC_IMPORT_LIST 1114
#define IDC_PROGRESS_BAR 1090
#define IDC_CAPTURE 1070
#define IDC_PALETTE_CAPTURE 1088
#define IDC_PALETTE_REGION 1089
#define IDC_PALETTE_RETURN 1090
#define IDC_CORNER_TOP_LEFT 2020
#define IDC_CORNER_TOP_RIGHT 2021
#define IDC_CORNER_BOTTOM_LEFT 2022
#define IDC_CORNER_BOTTOM_RIGHT 2023
#define IDC_CAMERA_FIRST_BUTTON 1110
#define IDC_CAMERA_LAST_BUTTON 1124
#define IDC_CAMERA_LAST_CAPTION 1125
#define IDC_CAMERA_EXTRA 1061
// The command that opens the camera panel.
#define IDC_CAMERA_PANEL 1093

// The corner panel asks the main dialog to scroll the zoomed board to a
// corner (wParam 0 to 3).
#define WM_TAMO_PANEL_SCROLL 0x8021

// The text tool's input window. Its style buttons take their tooltips from
// the strings of the same ids, where the program has them (only underline).
#define IDD_TEXT_INPUT 452
#define IDC_TEXT_BOLD 1051
#define IDC_TEXT_ITALIC 1054
#define IDC_TEXT_UNDERLINE 1046
#define IDC_TEXT_LEFT 1056
#define IDC_TEXT_CENTER 1057
#define IDC_TEXT_RIGHT 1058
#define IDC_TEXT_DONE 1059
#define IDC_TEXT_EDIT 1053
#define IDC_TEXT_FONT 1048
#define IDC_TEXT_SIZE 1049
#define IDB_TEXT_BOLD 311
#define IDB_TEXT_ITALIC 312
#define IDB_TEXT_UNDERLINE 313
#define IDB_TEXT_LEFT 314
#define IDB_TEXT_CENTER 315
#define IDB_TEXT_RIGHT 316
// The font list's mark of TrueType faces: 15 pixels wide, white is clear.
#define IDB_TRUETYPE_MARK 261

// The recording notice and the "Recording" page of the preferences.
#define IDD_RECORD_NOTICE 243
#define IDD_RECORD_SETTINGS 275
#define IDC_RECORD_NOTICE_TEXT 1000
#define IDC_RECORD_VIDEO_SOURCE 1038
#define IDC_RECORD_AUDIO_SOURCE 1039
#define IDC_RECORD_VIDEO_DEVICE 2003
#define IDC_RECORD_VIDEO_SIZE 2004
#define IDC_RECORD_AUDIO_DEVICE 2006
#define IDC_RECORD_PROFILE 2008
#define IDC_RECORD_FILE_NAME 2014

// The replay dialog: a strip along the bottom of the screen over the replay
// canvas. Its buttons' tooltips are the strings with their ids.
#define IDD_REPLAY 241
#define IDB_REPLAY_PLAY 225
#define IDB_REPLAY_CUT 238
#define IDS_MEDIA_CHANGED 20008
#define IDC_REPLAY_PLAY 1081
#define IDC_REPLAY_PAUSE 1083
#define IDC_REPLAY_CUT 1025
#define IDC_REPLAY_UNDO 1085
#define IDC_REPLAY_CAMERA 1084
#define IDC_REPLAY_CLOSE 1199
#define IDC_REPLAY_POINTER 2008
#define IDC_REPLAY_TOTAL_CAPTION 1033
#define IDC_REPLAY_TOTAL 1026
#define IDC_REPLAY_BEGIN_CAPTION 1034
#define IDC_REPLAY_BEGIN_TIME 1028
#define IDC_REPLAY_BEGIN 1027
#define IDC_REPLAY_BEGIN_SPIN 2016
#define IDC_REPLAY_PLAY_CAPTION 1035
#define IDC_REPLAY_PLAY_TIME 1030
#define IDC_REPLAY_POSITION 1029
#define IDC_REPLAY_PLAY_SPIN 2018
#define IDC_REPLAY_END_CAPTION 1036
#define IDC_REPLAY_END_TIME 1032
#define IDC_REPLAY_END 1031
#define IDC_REPLAY_END_SPIN 2019
#define IDC_REPLAY_ABOUT 1074
#define IDC_REPLAY_OPEN_OTHER 2119
#define IDT_REPLAY_POSITION 100
#define WM_REPLAY_OPEN 0x87D1
#define WM_REPLAY_ATEND 0x87D2
// The reader's end of file, handed from its thread to the dialog's.
#define WM_REPLAY_ENDED 0x87D3

// The update check: its download dialog (bar IDC_PROGRESS_BAR, Cancel IDCANCEL),
// the question's caption (left to language modules) and the download's note
// to the dialog that it has ended.
#define IDD_UPDATE_DOWNLOAD 284
#define IDS_UPDATE_CAPTION 7132
#define WM_UPDATE_DOWNLOADED 0x800B

// The "General" page of the preferences and its width preview's image list.
#define IDD_PREF_GENERAL 205
#define IDB_PREF_WIDTH_SAMPLE 223
#define IDC_PREF_COLOR_1 1011
#define IDC_PREF_COLOR_2 1012
#define IDC_PREF_COLOR_3 1013
#define IDC_PREF_COLOR_4 1014
#define IDC_PREF_WIDTH_1 1021
#define IDC_PREF_WIDTH_2 1022
#define IDC_PREF_WIDTH_3 1023
#define IDC_PREF_WIDTH_EDIT_1 1040
#define IDC_PREF_WIDTH_SPIN_1 1041
#define IDC_PREF_WIDTH_EDIT_2 1042
#define IDC_PREF_WIDTH_SPIN_2 1043
#define IDC_PREF_WIDTH_EDIT_3 1044
#define IDC_PREF_WIDTH_SPIN_3 1047
#define IDC_PREF_VOLUME 1069
#define IDC_PREF_LANGUAGE 2015
#define IDC_PREF_TABLET_SETUP 2025

// The region-capture overlay's cursors: choosing the rectangle, placing it.
#define IDC_CURSOR_CAPTURE_PLACE 208
#define IDC_CURSOR_CAPTURE_SELECT 209
