#pragma once
// Helpers of the converter tests: GDI+ for the whole run, converters run to
// their end with every report recorded, and test documents made on the spot.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convserver/threads/CConvThread.h"

namespace tamo::convserver::test {

// What a converter reported, in order: "printing", "converting",
// "progress <current> <total>", "complete" or "error".
struct ConversionLog {
    std::vector<std::string> reports;
    HRESULT errorCode = S_OK;
    std::wstring errorText;
    LONG exitCode = -1;

    bool Completed() const { return !reports.empty() && reports.back() == "complete"; }
    bool Failed() const { return !reports.empty() && reports.back() == "error"; }
};

// How the test's thread waits: a thread whose apartment owns objects the
// converter calls into must dispatch messages meanwhile, as the server's does.
enum class Waiting { Blocked, DispatchingMessages };

// A conversion of a dozen slides takes some 15 s on an idle machine and
// several times that with every core busy; the bound only ends a hung one.
constexpr DWORD kConversionEndMs = 150000;

// Binds recording callbacks, starts the converter and waits for its thread.
ConversionLog RunToEnd(CConvThread& converter, DWORD timeoutMs = kConversionEndMs,
                       Waiting waiting = Waiting::Blocked);

// A folder of its own in the temporary folder, deleted with what it holds.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::wstring File(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

void WriteBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);

// A PDF of the given objects (numbered from 1, the first the catalogue) with
// a correct cross-reference table, under a "%PDF-<version>" header.
std::string PdfOf(const std::vector<std::string>& objects, const char* version = "1.7");

// A PDF file whose pages have these sizes in points, with a page tree that
// states `statedCount` pages (-1: the true count).
std::string MakePdf(const std::vector<std::pair<int, int>>& pagePoints, long long statedCount = -1);

// A picture of noise over gradients (hard to compress), in the format of
// the path's extension, through the picture kit.
void WriteTestPicture(const std::wstring& path, int32_t width, int32_t height);

// Width and height of a picture file, read with GDI+; 0 x 0 when unreadable.
SIZE PictureSize(const std::wstring& path);

// A service's caller: an impersonation token of the test's own account,
// opened with `rights` (without TOKEN_IMPERSONATE the thread cannot act as it).
std::shared_ptr<const CallerIdentity> TestCaller(DWORD rights = TOKEN_IMPERSONATE | TOKEN_QUERY);

}  // namespace tamo::convserver::test
