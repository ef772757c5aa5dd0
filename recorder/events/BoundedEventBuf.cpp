/*
 * Confines a stream's writes to storage the caller provides: the whole of it is the put area, so
 * overflow is reached only at its end, and the refusal is remembered until Rewind.
 */
#include "recorder/events/BoundedEventBuf.h"

#include <climits>

namespace morvu {

BoundedEventBuf::BoundedEventBuf(char* storage, std::size_t capacityBytes)
    : m_storage(storage), m_capacityBytes(capacityBytes)
{
    static_assert(sizeof(std::size_t) >= sizeof(int));
    setp(m_storage, m_storage + m_capacityBytes);
}

void BoundedEventBuf::Rewind(std::size_t position)
{
    if (position > Position())
        position = Position();
    // setp returns to the start of the storage, from which pbump counts forward.
    setp(m_storage, m_storage + m_capacityBytes);
    // pbump takes an int; the storage is far below INT_MAX bytes.
    pbump(static_cast<int>(position));
    m_overflowed = false;
}

BoundedEventBuf::int_type BoundedEventBuf::overflow(int_type ch)
{
    // An eof argument carries no character, so nothing was lost.
    if (!traits_type::eq_int_type(ch, traits_type::eof()))
        m_overflowed = true;
    return traits_type::eof();
}

}  // namespace morvu
