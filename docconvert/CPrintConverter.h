#pragma once
// Converts a document by printing it: the virtual printer becomes the
// default printer, the shell prints the file with the application
// registered for it, and the printer side reports the page files to a
// hidden "VPrintNotifyWnd" window by WM_COPYDATA.
//
// A report is taken only when it carries the job's key in its dwData: a
// random value that this converter hands to the printing process it starts
// (in that process's environment, kNotifyKeyVariable, as hexadecimal). The
// sender window it names must belong to that process too, and the report
// must pass ParseNotifyPayload. A report with a wrong key is refused and
// changes nothing: no number of them keeps the report with the key out (a
// count that shut a sender out could be aimed at the printing process's own
// window, which any sender may name). The wait for the
// printing process is bounded. The printing process is also handed a job
// folder this converter made (kOutputFolderVariable) for its pages:
// destruction deletes that folder and nothing outside it, whatever a report
// listed.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "docconvert/ComApartment.h"
#include "docconvert/ConverterPages.h"
#include "docconvert/IDocConverter.h"
#include "docconvert/core/NotifyPayload.h"

namespace tamo::docconvert {

inline constexpr wchar_t kNotifyWindowClass[] = L"VPrintNotifyWnd";
inline constexpr wchar_t kNotifyWindowTitle[] = L"CorvelPrintNotifyWindow";
inline constexpr wchar_t kVirtualPrinter[] = L"Tandrel Virtual Printer";
inline constexpr wchar_t kOlderVirtualPrinter[] = L"Dunvrelco Corvel Virtual Printer";
// How long the report may come after the printing process ended, and how
// long the printing process itself may run.
inline constexpr DWORD kReportWaitMs = 10000;
inline constexpr DWORD kPrintingProcessLimitMs = 120000;
// The environment variable that hands the job's key to the printing process.
inline constexpr wchar_t kNotifyKeyVariable[] = L"CORVEL_NOTIFY_KEY";
// The environment variable that hands the job's folder to the printing process.
inline constexpr wchar_t kOutputFolderVariable[] = L"CORVEL_OUTPUT_FOLDER";

class CPrintConverter : public IDocConverter {
public:
    explicit CPrintConverter(HINSTANCE module);
    ~CPrintConverter() override;

    HRESULT OpenFile(const wchar_t* path) override;
    HRESULT CloseFile() override { return S_OK; }
    HRESULT Convert(PageCallback callback, void* user) override;
    HRESULT GetPageNum(int* count) override { return m_pages.GetPageNum(count); }
    HRESULT GetPageTitle(int index, wchar_t* buffer, int length) override
    {
        return m_pages.GetPageTitle(index, buffer, length);
    }
    HRESULT GetPagePath(int index, wchar_t* buffer, int length) override
    {
        return m_pages.GetPagePath(index, buffer, length);
    }
    HRESULT GetLastError(wchar_t* buffer, int length) override
    {
        return m_pages.GetLastError(buffer, length);
    }

    static LRESULT CALLBACK NotifyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    HRESULT Fail(HRESULT code, std::wstring text);
    // Starts the print verb with the job's key in its environment.
    bool StartPrinting(SHELLEXECUTEINFOW& execute);
    // Takes a report; false when it is refused. Called under the table lock.
    bool TakeReport(HWND sender, const COPYDATASTRUCT& data);
    void WaitForReport(HANDLE process);
    void BuildPageList();
    void ForgetWindow();

    ComApartment m_com;  // the shell's print verb may need COM
    HINSTANCE m_module;
    std::wstring m_path;
    std::wstring m_savedPrinter;
    bool m_printerSaved = false;
    HWND m_window = nullptr;
    DWORD m_printingProcessId = 0;
    ULONG_PTR m_reportKey = 0;
    // Made for the first conversion, removed with everything in it at the end.
    std::wstring m_jobFolder;
    bool m_done = false;
    NotifyPayload m_report;
    ConverterPages m_pages;
};

}  // namespace tamo::docconvert
