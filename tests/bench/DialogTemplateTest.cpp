// A dialog made from an .rc template compiled by windres: created, read, closed.
#include <gtest/gtest.h>
#include <windows.h>

#include "BenchResources.h"

namespace {

// Opens the same template once as a modal and once as a modeless dialog. The modal one closes
// itself during WM_INITDIALOG and carries the label check out through its result: 42 for the
// expected text, 7 for another.
INT_PTR CALLBACK ClosesOnInit(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        wchar_t text[64] = {};
        GetDlgItemTextW(dialog, IDC_BENCH_LABEL, text, 64);
        EndDialog(dialog, wcscmp(text, L"Template text") == 0 ? 42 : 7);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK DoesNothing(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

}  // namespace

TEST(DialogTemplate, ModalDialogReadsItsTemplateAndEnds)
{
    // DialogBoxParamW returns -1 when the dialog can't be created, so the result tells a missing
    // template from a wrong label.
    const INT_PTR result =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_BENCH), nullptr, ClosesOnInit, 0);
    EXPECT_EQ(result, 42);
}

TEST(DialogTemplate, ModelessDialogCreatedAndDestroyed)
{
    HWND dialog =
        CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_BENCH), nullptr, DoesNothing, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(GetDlgItem(dialog, IDOK), nullptr);
    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_FALSE(IsWindow(dialog));
}
