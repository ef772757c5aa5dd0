/*
 * Wires the notice's messages in its constructor: the dialog is scaled and made translucent on
 * WM_INITDIALOG, and the scaling is undone on WM_DESTROY.
 */
#include "app/recording/CRecordNoticeDlg.h"

#include "uikit/resource/ResourceIds.h"
#include "uikit/ui/CLayeredWindowLib.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Message;

CRecordNoticeDlg::CRecordNoticeDlg() : Dialog(IDD_RECORD_NOTICE)
{
    Messages().OnMessage(WM_INITDIALOG, [this](Message&) {
        m_scaler.Scale(tamo::ui::Module().GetResourceInstance(), Handle(), IDD_RECORD_NOTICE, kDotsPerInch);
        CLayeredWindowLib::AddLayeredStyle(Handle());
        CLayeredWindowLib().SetOpacityPercent(Handle(), kOpacityPercent);
        return TRUE;
    });
    // Every point reports as title bar, so the system's own caption drag moves the window.
    Messages().OnMessage(WM_NCHITTEST, [](Message&) { return HTCAPTION; });
    Messages().OnMessage(WM_SHOWWINDOW, [](Message&) { return 0; });
    Messages().OnMessage(WM_DESTROY, [this](Message&) {
        m_scaler.Restore();
        return 0;
    });
}
