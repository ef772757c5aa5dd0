/*
 * Keeps one random password per data folder in a file sealed with Windows data protection. Loading
 * reads the file up to a size limit, unseals it and accepts the result only if it has the exact
 * form of a generated password. Creating tries loading first; only when that gives nothing does it
 * draw a new password, seal it and move it into place through a temporary file. The public
 * functions report failure as an empty string.
 */
#include "recorder/screen/ScreenServerPassword.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "board/model/FileReplace.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Leaves out the closing zero, which gives 62 characters; a zero byte in unsealed text therefore
// never passes IsPassword.
constexpr std::size_t kAlphabetSize = sizeof kAlphabet - 1;

bool IsPassword(const std::string& text)
{
    if (text.size() != kScreenServerPasswordChars)
        return false;
    for (char c : text) {
        if (!std::char_traits<char>::find(kAlphabet, kAlphabetSize, c))
            return false;
    }
    return true;
}

// Frees what CryptUnprotectData and CryptProtectData hand back.
struct LocalBlob {
    DATA_BLOB blob = {};
    ~LocalBlob()
    {
        if (blob.pbData) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
};

std::string Unseal(std::vector<BYTE>& sealed)
{
    DATA_BLOB in = {static_cast<DWORD>(sealed.size()), sealed.data()};
    LocalBlob out;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
        return std::string();
    std::string password(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
    if (IsPassword(password))
        return password;
    // Text of the wrong form is wiped before the string gives its memory back.
    SecureZeroMemory(password.data(), password.size());
    return std::string();
}

bool Store(const std::string& folder, std::string& password)
{
    DATA_BLOB in = {static_cast<DWORD>(password.size()), reinterpret_cast<BYTE*>(password.data())};
    LocalBlob sealed;
    if (!CryptProtectData(&in, L"TamoPresenter screen server", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &sealed.blob))
        return false;
    const std::string target = folder + kScreenServerKeyFile;
    const std::string temporary = CreateTemporaryFileBeside(target);
    if (temporary.empty())
        return false;
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(sealed.blob.pbData), sealed.blob.cbData);
        // Closing writes out what the stream still buffers, so a full disk may show only here;
        // fail() has to be asked afterwards.
        file.close();
        written = !file.fail();
    }
    // The flush comes before the replacement so that the target never names data that has not
    // reached the disk.
    if (written && FlushFileToDisk(temporary) && ReplaceFileWith(temporary, target))
        return true;
    RemoveFileQuietly(temporary);
    return false;
}

}  // namespace

std::string LoadScreenServerPassword(const std::string& folder)
{
    if (folder.empty())
        return std::string();  // no folder known: never a name relative to the current folder
    std::ifstream file(folder + kScreenServerKeyFile, std::ios::binary);
    if (!file)
        return std::string();
    std::vector<BYTE> sealed;
    char chunk[512];
    // A short last read fails but its bytes still count: 700 bytes arrive as 512 and then 188, and
    // the next read gets none and ends the loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        sealed.insert(sealed.end(), chunk, chunk + file.gcount());
        if (sealed.size() > kMaxScreenServerKeyFileBytes)
            return std::string();
    }
    return Unseal(sealed);
}

std::string LoadOrCreateScreenServerPassword(const std::string& folder)
{
    if (folder.empty())
        return std::string();
    std::string password = LoadScreenServerPassword(folder);
    if (!password.empty())
        return password;
    // A key file that could not be unsealed also leads here and is replaced by the new one.
    password = MakeScreenServerPassword();
    if (password.empty() || !Store(folder, password))
        return std::string();
    return password;
}

std::string MakeScreenServerPassword()
{
    // Bytes of 248 and above are drawn again, so every character is equally likely.
    constexpr unsigned kUsable = 256 - 256 % kAlphabetSize;
    std::string password;
    while (password.size() < kScreenServerPasswordChars) {
        UCHAR random[16];
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return std::string();
        for (UCHAR r : random) {
            // 248 is four times 62, so each character has four byte values: 0, 62, 124 and 186 all
            // give 'A'.
            if (r < kUsable && password.size() < kScreenServerPasswordChars)
                password.push_back(kAlphabet[r % kAlphabetSize]);
        }
        SecureZeroMemory(random, sizeof random);
    }
    return password;
}
