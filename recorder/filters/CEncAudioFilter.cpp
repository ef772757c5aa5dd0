/*
 * Matches the sound pin against one wave format of the writer input and supplies the byte and time
 * arithmetic with which the base renderer cuts sound at the recording's ends. A successful
 * MatchInputFormat stores the silence value, byte rate and block size; CopySampleData,
 * LengthWithin and DurationOf read them later on the streaming thread.
 */
#include "recorder/filters/CEncAudioFilter.h"

#include <mmreg.h>

#include <cstdint>
#include <cstring>

#include "recorder/filters/InputFormat.h"

namespace morvu {

const CLSID CLSID_EncAudioFilter = {
    0x74180e1e, 0x2ffa, 0x4b18, {0x94, 0x9f, 0x4b, 0xd8, 0xcf, 0x51, 0x5f, 0xa5}};

namespace {

// Format tag through cbSize.
constexpr std::size_t kWaveHeaderBytes = 18;

}  // namespace

CEncAudioFilter::CEncAudioFilter(HRESULT* result)
    : CEncBaseFilter(CLSID_EncAudioFilter, TEXT("Morvu EncAudioFilter"), result)
{}

bool CEncAudioFilter::MatchInputFormat(const CMediaType& offered, IWMInputMediaProps* format)
{
    const InputFormat input(format);
    const WM_MEDIA_TYPE* wanted = input.Type();
    if (!wanted || offered.majortype != wanted->majortype || offered.subtype != wanted->subtype ||
        offered.formattype != wanted->formattype || offered.formattype != FORMAT_WaveFormatEx)
        return false;
    if (!offered.pbFormat || !wanted->pbFormat || offered.cbFormat < kWaveHeaderBytes ||
        wanted->cbFormat < kWaveHeaderBytes)
        return false;
    // cbSize may be missing from an 16-byte PCMWAVEFORMAT; compare what both have.
    if (std::memcmp(offered.pbFormat, wanted->pbFormat, kWaveHeaderBytes) != 0)
        return false;
    // The first 18 bytes are equal here, so the values read from the offered format are the writer
    // format's too.
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(offered.pbFormat);
    m_silenceByte = wave->wBitsPerSample == 8 ? 0x80 : 0;
    m_bytesPerSecond = wave->nAvgBytesPerSec;
    // LengthWithin divides by this, so a zero block size becomes 1.
    m_blockAlign = wave->nBlockAlign ? wave->nBlockAlign : 1;
    return true;
}

void CEncAudioFilter::CopySampleData(BYTE* target, const BYTE* data, std::size_t lengthBytes)
{
    if (m_silent)
        std::memset(target, m_silenceByte, lengthBytes);
    else
        CEncBaseFilter::CopySampleData(target, data, lengthBytes);
}

// Rounds down to whole blocks so that a cut never splits a frame. At 176400 bytes per second and
// blocks of 4, a duration of 12345 gives 217 bytes, then 216. An unknown rate keeps the whole
// sample.
std::size_t CEncAudioFilter::LengthWithin(REFERENCE_TIME duration, std::size_t lengthBytes) const
{
    const DWORD bytesPerSecond = m_bytesPerSecond;
    if (bytesPerSecond == 0)
        return lengthBytes;
    if (duration <= 0)
        return 0;
    const WORD block = m_blockAlign;
    const auto within = static_cast<std::uint64_t>(duration) * bytesPerSecond / 10000000 / block * block;
    return within < lengthBytes ? static_cast<std::size_t>(within) : lengthBytes;
}

// The inverse of LengthWithin in 100 ns units: 1764 bytes at 176400 bytes per second last 100000,
// which is 10 ms.
REFERENCE_TIME CEncAudioFilter::DurationOf(std::size_t lengthBytes) const
{
    const DWORD bytesPerSecond = m_bytesPerSecond;
    return bytesPerSecond ? static_cast<REFERENCE_TIME>(static_cast<std::uint64_t>(lengthBytes) * 10000000 /
                                                        bytesPerSecond)
                          : 0;
}

}  // namespace morvu
