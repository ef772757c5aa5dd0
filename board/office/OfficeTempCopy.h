#pragma once
// The copy of a document that the conversion server reads: a name the
// system makes unique in the temporary folder (never a guessable one), with
// the document's extension, since the server goes by it. Both the reserved
// name and the copy are deleted when the object goes.
#include <string>

class OfficeTempCopy {
public:
    // Throws CApException 26018 "file <source> not exist" when the copy
    // cannot be made.
    explicit OfficeTempCopy(const std::string& source);
    ~OfficeTempCopy();
    OfficeTempCopy(const OfficeTempCopy&) = delete;
    OfficeTempCopy& operator=(const OfficeTempCopy&) = delete;

    const std::string& Path() const { return m_copy; }

    static constexpr int kAttempts = 8;

private:
    std::string m_reserved;
    std::string m_copy;
};
