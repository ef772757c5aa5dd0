#pragma once
// Runs a command line through the shell and keeps what it wrote to standard
// output and how it ended: the native tests use it for our command-line tools,
// ffprobe and ffmpeg. POSIX only.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tamo::test {

struct ShellRun {
    std::string output;
    // The command's exit code; -1 when no shell started or it did not exit.
    int exitCode = -1;
};

// Standard output only; callers add "2>&1" where they want the errors too.
inline ShellRun RunShell(const std::string& command)
{
    ShellRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace tamo::test
