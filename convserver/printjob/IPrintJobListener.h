#pragma once
// What a print job hears from the print-job listener, on the listener's
// reader thread (abortDoc also on the thread that ends the process).
#include <windows.h>

#include <functional>
#include <string>

namespace tamo::convserver {

class IPrintJobListener {
public:
    virtual void startDoc() = 0;
    virtual void procDoc(LONG byteCount) = 0;
    virtual void endDoc(const std::wstring& spoolFilePath) = 0;
    virtual void abortDoc() = 0;
    virtual void setFinishCallback(std::function<void()> callback) = 0;

protected:
    ~IPrintJobListener() = default;
};

}  // namespace tamo::convserver
