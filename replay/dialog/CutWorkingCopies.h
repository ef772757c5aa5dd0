#pragma once
// The files a cut writes: each cut copies the recording into the program's
// temporary folder under a name of its own, "WBX<hex>.tmp.RVZ" (a reserved
// temporary name, "WBX<hex>.tmp", with the recording extension), and the
// replay deletes it on every way out. A copy left by a program that ended
// without getting that far is deleted at the next start.
#include <string>

namespace morvu {

class CutWorkingCopies {
public:
    // How long a delete is retried while a reader thread still lets go of
    // the file it played.
    static constexpr unsigned kDeleteRetryMs = 3000;
    static constexpr unsigned kDeleteRetryStepMs = 50;

    // A fresh name for a cut: `reservation` is the empty file that keeps the
    // name ours while the copy is written (deleted by the caller), `name`
    // the copy's. False when no temporary name could be made.
    static bool MakeName(std::string& reservation, std::string& name);
    // Deletes a working copy, retrying for a moment while the file is still
    // in use. True when it is gone.
    static bool Remove(const std::string& path);
    // True for the file names (without folder) that only a cut makes:
    // "WBX" and 1 to 4 hex digits, ".tmp", then ".RVZ" or nothing.
    static bool IsOurName(const std::wstring& fileName);
    // Deletes the working copies, and the empty reservations, that an
    // earlier run left in the temporary folder. Returns how many went.
    // Only one copy of the program runs, so none of them is in use.
    static int RemoveLeftOver();
};

}  // namespace morvu
