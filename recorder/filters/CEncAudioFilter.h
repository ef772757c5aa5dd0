#pragma once
// The sound branch's end: takes PCM exactly as a writer input format gives it.
#include "recorder/filters/CEncBaseFilter.h"

namespace morvu {

// {74180E1E-2FFA-4B18-949F-4BD8CF515FA5}
extern const CLSID CLSID_EncAudioFilter;

class CEncAudioFilter final : public CEncBaseFilter {
public:
    explicit CEncAudioFilter(HRESULT* result);

protected:
    bool MatchInputFormat(const CMediaType& offered, IWMInputMediaProps* format) override;
};

}  // namespace morvu
