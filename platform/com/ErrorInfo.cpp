/*
 * Fills a new error object through ICreateErrorInfo, then hands it to the thread through
 * IErrorInfo. When either interface is unavailable, the thread's earlier error object stays in
 * place.
 */
#include "platform/com/ErrorInfo.h"

#include <oleauto.h>

#include "platform/ui/ComPtr.h"

namespace tamo::com {

void SetErrorInfo(const std::wstring& description, REFIID iid, const std::wstring& source)
{
    ui::ComPtr<ICreateErrorInfo> create;
    if (FAILED(::CreateErrorInfo(create.ReleaseAndGetAddressOf())))
        return;
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    create->SetGUID(iid);
    create->SetSource(const_cast<LPOLESTR>(source.c_str()));
    ui::ComPtr<IErrorInfo> info = create.As<IErrorInfo>();
    if (info)
        ::SetErrorInfo(0, info.Get());
}

}  // namespace tamo::com
