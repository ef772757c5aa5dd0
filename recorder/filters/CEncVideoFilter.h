#pragma once
// The camera branch's end: takes frames of the writer input's size in a
// format the input accepts (the input compresses them).
#include "recorder/filters/CEncBaseFilter.h"

namespace morvu {

// {FC2B2FA8-252F-4431-A705-381B658A2CC8}
extern const CLSID CLSID_EncVideoFilter;

class CEncVideoFilter final : public CEncBaseFilter {
public:
    explicit CEncVideoFilter(HRESULT* result);

protected:
    bool MatchInputFormat(const CMediaType& offered, IWMInputMediaProps* format) override;
};

}  // namespace morvu
