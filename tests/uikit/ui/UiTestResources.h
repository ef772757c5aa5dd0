#pragma once
// Resource ids of the user-interface kit's test program (beside the kit's own).
#define IDD_TEST_SCALED 900
#define IDD_TEST_SCALED_MENU 901
#define IDM_TEST_MENU 902
#define IDC_TEST_FIRST 911
#define IDC_TEST_SECOND 912
#define IDS_TEST_MESSAGE 26005
