/*
 * Numeric ids of the bench dialog template and its label.
 */
#pragma once
#define IDD_BENCH 100
#define IDC_BENCH_LABEL 1001
