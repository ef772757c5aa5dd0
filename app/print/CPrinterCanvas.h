#pragma once
// The canvas a board page draws itself on for printing, one print job long.
// A page renders at screen resolution into a bitmap, which is then
// stretched onto the paper inside the margins, proportions kept, centred.
#include <windows.h>

#include "app/print/PrintFit.h"
#include "board/canvas/IDrawCanvas.h"
#include "board/model/BoardDocument.h"

class CPrinterCanvas : public IDrawCanvas {
public:
    CPrinterCanvas(BoardDocument* document, const PrintMargins& margins);

    CPrinterCanvas(const CPrinterCanvas&) = delete;
    CPrinterCanvas& operator=(const CPrinterCanvas&) = delete;

    const char* GetName() const override { return "printercanvas"; }
    void Show(int) override {}
    void Move(int, int, int, int) override {}
    void SetPen(IDrawPen*) override {}
    void SetPenColor(COLORREF) override {}
    void SetPenWidth(int) override {}
    void SetTool(IDrawTool*) override {}
    HWND GetHwnd() override { return nullptr; }
    HDC GetDrawDC() override { return m_drawDc; }
    HDC GetDrawDC2() override { return m_drawDc; }
    void GetOrigin(POINT& origin) override { origin = POINT{0, 0}; }
    void Refresh(const RECT*) override {}
    RefPtr<BoardPage> GetPage() override { return {}; }

    // The print job's steps for one page on the printer's DC.
    void BeforePage(HDC dc);
    // False for a page past the document's last: the job is cancelled then.
    bool PrintPage(int32_t pageIndex, HDC dc);
    void AfterPage(HDC dc);

    // Prints the pages first..last (0-based) on `dc`; false when the job
    // could not start or was cancelled (it is aborted then).
    bool PrintJob(HDC dc, const wchar_t* documentName, const wchar_t* output, int32_t first, int32_t last);

private:
    int m_savedState = 0;
    BoardDocument* m_document;
    HDC m_drawDc = nullptr;
    PrintMargins m_margins;
};
