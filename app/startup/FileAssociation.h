#pragma once
// Registers the program as the opener of one file type under
// HKEY_CLASSES_ROOT. Registry failures are not reported: an account without
// write access there still starts the program.
#include <string>

class CFileAssociation {
public:
    virtual ~CFileAssociation() = default;

    virtual void Clear();
    // RegisterExtension, then RegisterProgId; always true.
    virtual bool Register();
    // ".<extension>" -> ProgID, and its open command. Nothing without an extension.
    virtual bool RegisterExtension();
    // ProgID -> description, default icon and open command. Nothing without a ProgID.
    virtual bool RegisterProgId();

    const std::string& GetExtension() const { return m_extension; }
    void SetExtension(const std::string& extension) { m_extension = extension; }
    const std::string& GetOpenCommand() const { return m_openCommand; }
    void SetOpenCommand(const std::string& command) { m_openCommand = command; }
    const std::string& GetProgId() const { return m_progId; }
    void SetProgId(const std::string& progId) { m_progId = progId; }
    const std::string& GetDescription() const { return m_description; }
    void SetDescription(const std::string& description) { m_description = description; }
    const std::string& GetDefaultIcon() const { return m_defaultIcon; }
    void SetDefaultIcon(const std::string& icon) { m_defaultIcon = icon; }

private:
    std::string m_extension;  // without the dot
    std::string m_openCommand;
    std::string m_progId;
    std::string m_description;
    std::string m_defaultIcon;
};

// The ProgID that board files and recordings share.
inline constexpr char kDocumentProgId[] = "TamoPresenter.Document";

// Associates ".WBX" and ".RVZ" with the program at `programPath`, overwriting
// what was there. The path is quoted in the open command and the icon, so a
// folder with blanks cannot change what the shell starts.
void RegisterFileAssociations(const std::string& programPath);

// The same for the running program file.
void RegisterFileAssociations();
