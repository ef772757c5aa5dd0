#pragma once
// Resource ids of the system helper tests.
#define IDB_TEST_RGB24 101
#define IDB_TEST_ARGB32 102
#define IDB_TEST_PAL8 103
#define IDB_TEST_SHORT24 104
