/*
 * Extracts a zip held in memory into a folder, accepting only the files a manifest lists.
 * UnpackZip walks the entries once: it checks each name, compares the stated size, creates the
 * parent folders and has ExtractFile write the data while hashing it. Folder entries need only an
 * acceptable name. One flag per manifest file catches doubles during the walk and gaps after it.
 * Failures throw PackageError and leave behind what was already written, so the caller must delete
 * the folder.
 */
#include "convserver/package/PackageUnpacker.h"

#include "convserver/package/PackageEntryName.h"
#include "convserver/package/PackageError.h"
#include "convserver/package/Sha256Hasher.h"
#include "convserver/package/ZipMemorySource.h"

#include <windows.h>

#include <vector>

namespace tamo::convserver {

namespace {

constexpr size_t kCopyChunkBytes = 64 * 1024;

// Owns the zip handle. Null is allowed, because UnpackZip wraps the result of Open before testing
// it.
class ZipHandle {
public:
    explicit ZipHandle(unzFile zip) : m_zip(zip) {}
    ~ZipHandle()
    {
        if (m_zip)
            ::unzClose(m_zip);
    }
    ZipHandle(const ZipHandle&) = delete;
    ZipHandle& operator=(const ZipHandle&) = delete;
    unzFile Get() const { return m_zip; }

private:
    unzFile m_zip;
};

// Owns a file handle; INVALID_HANDLE_VALUE is allowed, because ExtractFile tests it only after
// wrapping.
class FileHandle {
public:
    explicit FileHandle(HANDLE file) : m_file(file) {}
    ~FileHandle()
    {
        if (m_file != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_file);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return m_file; }

private:
    HANDLE m_file;
};

// Names passed ClassifyEntryName, so they are printable ASCII.
std::wstring TargetPath(const std::wstring& folder, const std::string& name)
{
    std::wstring path = folder + L"\\";
    for (char c : name)
        path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    // A folder entry keeps its final '/', which became a backslash: "bin/" ends up as
    // "<folder>\bin".
    if (path.back() == L'\\')
        path.pop_back();
    return path;
}

// Creates every folder on the way to the entry (and the entry itself when it is one).
void CreateFolders(const std::wstring& folder, const std::string& name)
{
    size_t end = 0;
    // Each '/' closes one folder, parents first. "a/b/c.txt" makes a, then a\b, and leaves c.txt
    // alone; "a/b/" makes the same two.
    while ((end = name.find('/', end)) != std::string::npos) {
        const std::wstring path = TargetPath(folder, name.substr(0, end));
        // Entries share parents, so an existing folder is no failure.
        if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            throw PackageError(PackageFailure::EntryNotWritten, name);
        ++end;
    }
}

void ExtractFile(unzFile zip, const PackageFile& expected, const std::wstring& path)
{
    const std::string name = expected.name;
    // CREATE_NEW never overwrites a file, and share mode 0 keeps others from opening it while it
    // is written.
    FileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        // A second entry of the same name lands here too.
        throw PackageError(::GetLastError() == ERROR_FILE_EXISTS ? PackageFailure::ManifestMismatch
                                                                 : PackageFailure::EntryNotWritten,
                           name);
    }
    if (::unzOpenCurrentFile(zip) != UNZ_OK)
        throw PackageError(PackageFailure::ZipNotOpened, name);

    Sha256Hasher hasher;
    std::vector<char> buffer(kCopyChunkBytes);
    uint64_t totalBytes = 0;
    for (;;) {
        const int read = ::unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        // Negative values are error codes of the zip library, zero is the end of the entry.
        if (read < 0) {
            ::unzCloseCurrentFile(zip);
            throw PackageError(PackageFailure::ZipNotOpened, name);
        }
        if (read == 0)
            break;
        totalBytes += static_cast<uint64_t>(read);
        // Stop at once when the data runs past what the manifest promises.
        if (totalBytes > expected.sizeBytes) {
            ::unzCloseCurrentFile(zip);
            throw PackageError(PackageFailure::ManifestMismatch, name);
        }
        DWORD written = 0;
        // Hashes the very bytes it writes; a short write counts as a failure.
        if (!hasher.Add(buffer.data(), static_cast<size_t>(read)) ||
            !::WriteFile(file.Get(), buffer.data(), static_cast<DWORD>(read), &written, nullptr) ||
            written != static_cast<DWORD>(read)) {
            ::unzCloseCurrentFile(zip);
            throw PackageError(PackageFailure::EntryNotWritten, name);
        }
    }
    // The zip's own checksum is checked here.
    if (::unzCloseCurrentFile(zip) != UNZ_OK)
        throw PackageError(PackageFailure::ZipNotOpened, name);
    // UnpackZip compared the size the zip states; this compares the bytes that really came out.
    if (totalBytes != expected.sizeBytes || hasher.FinishHex() != expected.sha256Hex)
        throw PackageError(PackageFailure::ManifestMismatch, name);
}

}  // namespace

void UnpackZip(const uint8_t* data, size_t sizeBytes, const PackageManifest& manifest,
               const std::wstring& folder)
{
    ZipMemorySource source(data, sizeBytes);
    // Declared after the source, so the zip is closed before the source it was opened from goes
    // away.
    ZipHandle zip(source.Open());
    if (!zip.Get())
        throw PackageError(PackageFailure::ZipNotOpened);
    unz_global_info64 global{};
    if (::unzGetGlobalInfo64(zip.Get(), &global) != UNZ_OK)
        throw PackageError(PackageFailure::ZipNotOpened);
    // Refused before the walk, so nothing has been written yet.
    if (global.number_entry > kMaxPackageEntries)
        throw PackageError(PackageFailure::UnsafeEntry, "too many entries");

    std::vector<bool> seen(manifest.count, false);
    int status = ::unzGoToFirstFile(zip.Get());
    for (; status == UNZ_OK; status = ::unzGoToNextFile(zip.Get())) {
        unz_file_info64 info{};
        char rawName[kMaxPackageEntryNameChars + 1];
        if (::unzGetCurrentFileInfo64(zip.Get(), &info, rawName, sizeof(rawName), nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            throw PackageError(PackageFailure::ZipNotOpened);
        // size_filename is the full length even when the name was cut to fit the buffer, so this
        // catches names of 201 characters and more.
        if (info.size_filename > kMaxPackageEntryNameChars)
            throw PackageError(PackageFailure::UnsafeEntry, "entry name too long");
        // Built from the stated length, so a zero byte inside the name is kept and
        // ClassifyEntryName rejects it instead of seeing a shortened name.
        const std::string raw(rawName, info.size_filename);
        const EntryNameKind kind = ClassifyEntryName(raw);
        if (kind == EntryNameKind::Rejected)
            throw PackageError(PackageFailure::UnsafeEntry, raw);
        // Manifest names use '/', so an entry "bin\setup.exe" is looked up as "bin/setup.exe".
        const std::string name = NormalizedEntryName(raw);
        if (kind == EntryNameKind::Folder) {
            CreateFolders(folder, name);
            continue;
        }
        const PackageFile* expected = manifest.Find(name);
        if (!expected || info.uncompressed_size != expected->sizeBytes)
            throw PackageError(PackageFailure::ManifestMismatch, name);
        // Find returns a pointer into manifest.files, so the difference is the entry's index.
        const size_t index = static_cast<size_t>(expected - manifest.files);
        if (seen[index])
            throw PackageError(PackageFailure::ManifestMismatch, name);
        seen[index] = true;
        // A zip need not hold entries for its folders, so the parents are made here as well.
        CreateFolders(folder, name);
        ExtractFile(zip.Get(), *expected, TargetPath(folder, name));
    }
    // The loop also stops on errors; only this status shows that the list was walked to its end.
    if (status != UNZ_END_OF_LIST_OF_FILE)
        throw PackageError(PackageFailure::ZipNotOpened);
    for (size_t i = 0; i < manifest.count; ++i) {
        if (!seen[i])
            throw PackageError(PackageFailure::ManifestMismatch,
                               std::string("missing ") + manifest.files[i].name);
    }
}

}  // namespace tamo::convserver
