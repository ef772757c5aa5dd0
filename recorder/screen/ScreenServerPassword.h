#pragma once
// The password between the program and its screen-capture server. Each
// user makes their own at random the first time it is needed and keeps it in
// the user's data folder (UserDataFolder.h) in "deskfeed.key", sealed with the
// user's data protection key, so it is neither built in nor stored readable.
// The server reads the same file. The password is never logged or shown.
#include <cstddef>
#include <string>

inline constexpr char kScreenServerKeyFile[] = "deskfeed.key";
// VNC authentication uses the first eight bytes of a password.
inline constexpr std::size_t kScreenServerPasswordChars = 8;
// A sealed password is a few hundred bytes; anything larger is not ours.
inline constexpr std::size_t kMaxScreenServerKeyFileBytes = 4096;

// The password stored in `folder` (with trailing backslash); empty when there
// is none or `folder` is empty, or the file is damaged, too large or sealed for another user.
std::string LoadScreenServerPassword(const std::string& folder);

// The stored password; when there is none, a new one, stored first (the
// file replaced in one step). Empty when no password could be made or kept.
std::string LoadOrCreateScreenServerPassword(const std::string& folder);

// Eight characters from letters and digits, from the system's random source;
// empty when that fails.
std::string MakeScreenServerPassword();
