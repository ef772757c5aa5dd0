/*
 * Turns the server's command line into one ServerCommand. ParseServerCommand runs FindSwitch over
 * the whole line twice, first for the two registration words and then for "Service", so
 * registration wins wherever it stands: "-Service -RegServer" gives RegServer.
 */
#include "convserver/common/ServerCommandLine.h"

#include <cwctype>
#include <optional>

namespace tamo::convserver {

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

bool WordEquals(std::wstring_view word, std::wstring_view name)
{
    if (word.size() != name.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(word[i])) != std::towlower(static_cast<wint_t>(name[i])))
            return false;
    }
    return true;
}

// Calls `visit` with the word after each '-' or '/' until it returns a value.
template <typename Visit>
auto FindSwitch(std::wstring_view commandLine, Visit visit) -> decltype(visit(commandLine))
{
    // The scan moves on by one character, not by one word: in "/-RegServer" the word "-RegServer"
    // is tried first, then "RegServer" matches.
    for (size_t i = 0; i < commandLine.size(); ++i) {
        if (commandLine[i] != L'-' && commandLine[i] != L'/')
            continue;
        size_t end = i + 1;
        while (end < commandLine.size() && !IsSeparator(commandLine[end]))
            ++end;
        if (auto found = visit(commandLine.substr(i + 1, end - i - 1)))
            return found;
    }
    return std::nullopt;
}

}  // namespace

ServerCommand ParseServerCommand(std::wstring_view commandLine)
{
    // Both words are tested in one pass, so their order in the line decides: "-RegServer
    // -UnregServer" gives RegServer.
    const auto registration =
        FindSwitch(commandLine, [](std::wstring_view word) -> std::optional<ServerCommand> {
            if (WordEquals(word, L"UnregServer"))
                return ServerCommand::UnregServer;
            if (WordEquals(word, L"RegServer"))
                return ServerCommand::RegServer;
            return std::nullopt;
        });
    if (registration)
        return *registration;
    const auto service = FindSwitch(commandLine, [](std::wstring_view word) -> std::optional<ServerCommand> {
        if (WordEquals(word, L"Service"))
            return ServerCommand::Service;
        return std::nullopt;
    });
    // No match in either pass means a normal run.
    return service.value_or(ServerCommand::Run);
}

}  // namespace tamo::convserver
