#pragma once
// The modeless notice shown while a recording starts: translucent, centred,
// draggable by any point. The record command creates and destroys it.
#include "uikit/ui/CDialogScaler.h"
#include "platform/ui/Dialog.h"

class CRecordNoticeDlg : public tamo::ui::Dialog {
public:
    static constexpr double kDotsPerInch = 96.0;
    static constexpr BYTE kOpacityPercent = 90;

    CRecordNoticeDlg();

private:
    CDialogScaler m_scaler;
};
