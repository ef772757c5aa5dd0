#pragma once
// The sound branch's end: takes PCM exactly as a writer input format gives it.
#include "recorder/filters/CEncBaseFilter.h"

namespace morvu {

// {74180E1E-2FFA-4B18-949F-4BD8CF515FA5}
extern const CLSID CLSID_EncAudioFilter;

class CEncAudioFilter final : public CEncBaseFilter {
public:
    explicit CEncAudioFilter(HRESULT* result);

    // Writes silence in place of the captured sound, keeping its timing.
    void SetSilent(bool silent) { m_silent = silent; }

protected:
    bool MatchInputFormat(const CMediaType& offered, IWMInputMediaProps* format) override;
    void CopySampleData(BYTE* target, const BYTE* data, std::size_t lengthBytes) override;
    std::size_t LengthWithin(REFERENCE_TIME duration, std::size_t lengthBytes) const override;
    REFERENCE_TIME DurationOf(std::size_t lengthBytes) const override;

private:
    std::atomic<bool> m_silent{false};
    // 8-bit PCM is unsigned: its silence is the middle value.
    std::atomic<BYTE> m_silenceByte{0};
    // The connected format's, for cutting a sample at whole frames.
    std::atomic<DWORD> m_bytesPerSecond{0};
    std::atomic<WORD> m_blockAlign{1};
};

}  // namespace morvu
