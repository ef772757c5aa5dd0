/*
 * Wraps a 64-bit time so that it converts to and from REFERENCE_TIME implicitly, while a count of
 * milliseconds needs an explicit conversion.
 */
#pragma once
// A reference time in 100 ns units, as the clock and the samples carry it.
#include <windows.h>
#ifndef NO_DSHOW_STRSAFE
#define NO_DSHOW_STRSAFE
#endif
#include <strmif.h>

constexpr LONGLONG UNITS = 10000000;
constexpr LONGLONG MILLISECONDS = 10000;

class CRefTime {
public:
    CRefTime() = default;
    // The multiplication is done in 64 bits because MILLISECONDS is a LONGLONG: 1500 ms becomes
    // 15000000 units.
    explicit CRefTime(LONG milliseconds) : m_time(milliseconds * MILLISECONDS) {}
    CRefTime(REFERENCE_TIME time) : m_time(time) {}

    operator REFERENCE_TIME() const { return m_time; }
    CRefTime& operator=(REFERENCE_TIME time)
    {
        m_time = time;
        return *this;
    }
    CRefTime& operator+=(const CRefTime& other)
    {
        m_time += other.m_time;
        return *this;
    }
    CRefTime& operator-=(const CRefTime& other)
    {
        m_time -= other.m_time;
        return *this;
    }
    // Drops the fraction, so 19999 units give 1 ms. The result must fit a LONG, which is about 24
    // days.
    LONG Millisecs() const { return static_cast<LONG>(m_time / MILLISECONDS); }
    REFERENCE_TIME GetUnits() const { return m_time; }

    REFERENCE_TIME m_time = 0;
};
