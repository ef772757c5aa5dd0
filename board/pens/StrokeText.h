#pragma once

#include <memory>
#include <string>

// The text a stroke segment record carries. The program never gives a
// segment text, so an empty one costs a single pointer and no allocation:
// a board holds a million of them. A text read from a file is kept, so it
// is written back unchanged.
class StrokeText {
public:
    StrokeText() = default;
    StrokeText(const StrokeText& other);
    StrokeText(StrokeText&&) noexcept = default;
    StrokeText& operator=(const StrokeText& other);
    StrokeText& operator=(StrokeText&&) noexcept = default;
    ~StrokeText() = default;

    const std::string& Get() const;
    void Set(std::string text);
    bool IsEmpty() const { return !m_text; }

    friend bool operator==(const StrokeText& a, const StrokeText& b) { return a.Get() == b.Get(); }

private:
    std::unique_ptr<std::string> m_text;  // null when empty
};
