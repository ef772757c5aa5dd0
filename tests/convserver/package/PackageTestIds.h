// Resource ids of the test packages, shared by the test and its .rc.
#pragma once

#define IDR_TEST_PACKAGE 401
#define IDR_ALTERED_PACKAGE 402
#define IDR_MISSING_PACKAGE 499
