/*
 * Keeps a text behind a pointer that is null when the text is empty; copies are deep, so two
 * records do not share a string.
 */
#include "board/pens/StrokeText.h"

#include <utility>

StrokeText::StrokeText(const StrokeText& other)
    : m_text(other.m_text ? std::make_unique<std::string>(*other.m_text) : nullptr)
{}

StrokeText& StrokeText::operator=(const StrokeText& other)
{
    // The new string is made before the old one is freed, so a failed allocation leaves the text
    // as it was.
    if (this != &other)
        m_text = other.m_text ? std::make_unique<std::string>(*other.m_text) : nullptr;
    return *this;
}

const std::string& StrokeText::Get() const
{
    static const std::string empty;
    return m_text ? *m_text : empty;
}

void StrokeText::Set(std::string text)
{
    // Keeps IsEmpty true for an empty text, as it tests only the pointer.
    if (text.empty())
        m_text.reset();
    else
        m_text = std::make_unique<std::string>(std::move(text));
}
