/*
 * Selects an object into a new memory context and puts the previous one back before the base
 * destructor deletes the context.
 */
#include "remote/display/gdi/MemoryDcWithObject.h"

#include "remote/display/gdi/SystemErrorText.h"
#include "remote/rfb/CAvException.h"

namespace morvu {

MemoryDcWithObject::MemoryDcWithObject(HDC reference, HGDIOBJ object)
    : MemoryDcHolder(reference), m_previous(::SelectObject(Dc(), object))
{
    if (!m_previous || m_previous == HGDI_ERROR) {
        // Read before Delete, whose GDI call could change the last error.
        const std::string text = LastErrorText();
        m_previous = nullptr;
        Delete();
        throw SystemErrException(text);
    }
}

MemoryDcWithObject::~MemoryDcWithObject()
{
    if (m_previous && Dc())
        ::SelectObject(Dc(), m_previous);
}

}  // namespace morvu
