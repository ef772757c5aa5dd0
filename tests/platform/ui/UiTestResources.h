#pragma once
// Resource ids of the window-layer tests.
#define IDD_UI_TEST 100
#define IDD_UI_PAGE_ONE 101
#define IDD_UI_PAGE_TWO 102
#define IDD_UI_MISSING 199

#define IDC_UI_LABEL 1001
#define IDC_UI_EDIT 1002
#define IDC_UI_OWNERDRAWN 1003
#define IDC_UI_CHECK 1004
#define IDC_UI_HIDE 1005
#define IDC_UI_DISABLE 1006
#define IDC_UI_FINISH 1007

#define IDR_UI_MENUIMAGES 300
#define IDR_UI_MENU 301
#define ID_UI_ALPHA 40001
#define ID_UI_BETA 40002
#define ID_UI_GAMMA 40003
#define ID_UI_DELTA 40004

// Strings: one in both the program and the language module, one only in the
// program, one only in the language module, one in neither.
#define IDS_UI_BOTH 2001
#define IDS_UI_PROGRAM_ONLY 2002
#define IDS_UI_LANGUAGE_ONLY 2003
#define IDS_UI_NOWHERE 2004
