// The board document's office import: the job converts on its thread while
// the progress dialog runs modally here.
#include <windows.h>

#include <memory>
#include <vector>

#include "uikit/ui/CProgressDlg.h"
#include "board/office/OfficeImport.h"
#include "board/stream/ApErrorCodes.h"

void ImportOfficeDocument(BoardDocument& document, const std::string& path,
                          COfficeImportJob::ServerFactory factory)
{
    // Both are shared with the job's thread, which keeps them while a hung
    // server holds it beyond the wait below.
    auto dialog = std::make_shared<CProgressDlg>();
    auto job = std::make_shared<COfficeImportJob>(path, dialog, std::move(factory));
    if (!COfficeImportJob::Launch(job))
        throw CApException(kErrOfficeImportFailed, "Failed to start the conversion");
    const INT_PTR result = dialog->DoModal(::GetActiveWindow());
    // The job posts its end just before it lets go of the server; the results
    // are read only once its thread is done with them.
    job->Stop(CWorkerThread::kDestroyTimeoutMs);
    if (!job->Finished())
        return;
    if (result == IDOK && !job->Failed()) {
        // Every picture loads before any page joins the board.
        std::vector<RefPtr<BoardPage>> pages;
        for (const std::string& file : job->PageFiles()) {
            RefPtr<BoardPage> page(new BoardPage());
            page->LoadBackgroundBytes(file);
            pages.push_back(page);
        }
        document.InsertPagesChecked(pages, -1);
        return;
    }
    if (job->Failed())
        throw job->Error();
    if (result == -1)
        throw CApException(kErrOfficeImportFailed, "Failed to show the progress dialog");
}

void BoardDocument::ImportOfficeFile(const char* path)
{
    ImportOfficeDocument(*this, path ? path : "", {});
}
