/*
 * Starts the application as a process independent of the bridge. launchVidmira picks the
 * executable and, when the user's service manager seems reachable, wraps it in a systemd-run
 * command with the plain executable as fallback. runDetached forks twice, and the second child
 * turns itself into the command or, failing that, the fallback. Strings and pointer arrays are all
 * built before the first fork, because a child of a threaded process may not allocate memory
 * safely.
 */
#include "mcp/ApplicationLauncher.h"

#include "platform/BuildConfig.h"
#include "platform/paths/RunningExecutable.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vidmira::mcp {

namespace {

bool isExecutableFile(const std::string& path)
{
    // The regular-file test matters because access() also grants X_OK on a folder that may be
    // searched.
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string userRuntimeDirectory()
{
    return "/run/user/" + std::to_string(::getuid());
}

std::string reachableSystemdRun()
{
    struct stat status{};
    // The socket's presence only suggests that a manager is listening. If systemd-run then fails,
    // the fallback given to runDetached takes over.
    if (::stat((userRuntimeDirectory() + "/bus").c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return {};
    for (const char* candidate : {"/usr/bin/systemd-run", "/bin/systemd-run"}) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

// Our environment, with the user's runtime folder named, so that systemd-run finds the
// service manager even when the MCP client passed a bare environment.
std::vector<std::string> environmentWithRuntimeDirectory()
{
    const std::string_view name = "XDG_RUNTIME_DIR=";
    std::vector<std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // An inherited entry is dropped so that the name occurs once; with two, a lookup would
        // usually find the older one first. The equals sign in the prefix keeps longer names that
        // merely begin alike.
        if (!std::string_view(*entry).starts_with(name))
            result.emplace_back(*entry);
    }
    result.push_back(std::string(name) + userRuntimeDirectory());
    return result;
}

// The result borrows the strings' memory, so they must outlive it unchanged. The closing null is
// what execve needs, and for an empty list it is the sole element, which becomeDetached reads as
// having no fallback.
std::vector<char*> pointers(const std::vector<std::string>& strings)
{
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (const std::string& text : strings)
        result.push_back(const_cast<char*>(text.c_str()));
    result.push_back(nullptr);
    return result;
}

// Only async-signal-safe calls from here on: the bridge has other threads running.
[[noreturn]] void becomeDetached(char* const* command, char* const* fallback, char* const* environment)
{
    ::setsid();
    // The bridge ignores SIGPIPE; the application must start with the default.
    ::signal(SIGPIPE, SIG_DFL);
    // The flag closes this descriptor at exec, while the copies made by dup2 do not inherit it. If
    // the open fails, the inherited streams stay in place.
    int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullDevice >= 0) {
        ::dup2(nullDevice, STDIN_FILENO);
        ::dup2(nullDevice, STDOUT_FILENO);
        ::dup2(nullDevice, STDERR_FILENO);
    }
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);

    if (fallback[0] == nullptr)
        ::execve(command[0], command, environment);
    else {
        // A successful exec never returns, so a command with a fallback runs in a child whose exit
        // status can be examined. Status 127 reports that the exec itself failed.
        pid_t child = ::fork();
        if (child == 0) {
            ::execve(command[0], command, environment);
            ::_exit(127);
        }
        int status = 0;
        while (child > 0 && ::waitpid(child, &status, 0) < 0) {
        }
        // Only a normal exit with status 0 ends the matter. A failed fork, a signal or any other
        // status leads to the fallback, which gets the bridge's own environment and not the one
        // passed in.
        if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ::_exit(0);
        ::execve(fallback[0], fallback, environ);
    }
    ::_exit(127);
}

} // namespace

std::string vidmiraExecutable(const std::string& ownExecutable, const std::string& installedExecutable)
{
    auto slash = ownExecutable.rfind('/');
    if (slash != std::string::npos) {
        // For /opt/app/bridge this gives /opt/app/vidmira. The installed path, in contrast, is
        // returned without a check.
        std::string beside = ownExecutable.substr(0, slash + 1) + "vidmira";
        if (isExecutableFile(beside))
            return beside;
    }
    return installedExecutable;
}

std::vector<std::string> launchCommand(const std::string& executable, const std::string& systemdRun)
{
    if (systemdRun.empty())
        return {executable};
    // The double dash ends systemd-run's own options, and --collect lets the unit be unloaded even
    // after it failed.
    return {systemdRun, "--user", "--quiet", "--collect", "--", executable};
}

void launchVidmira()
{
    std::string executable = vidmiraExecutable(vidmira::platform::runningExecutablePath(), vidmira::build::installedExecutable);
    std::string systemdRun = reachableSystemdRun();
    if (systemdRun.empty()) {
        std::vector<std::string> inherited;
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
            inherited.emplace_back(*entry);
        runDetached(launchCommand(executable, {}), {}, inherited);
    } else {
        runDetached(launchCommand(executable, systemdRun), {executable}, environmentWithRuntimeDirectory());
    }
}

void runDetached(const std::vector<std::string>& command, const std::vector<std::string>& fallback,
                 const std::vector<std::string>& environment)
{
    // Without this, execve would be handed a null program path.
    if (command.empty())
        return;
    std::vector<char*> commandPointers = pointers(command);
    std::vector<char*> fallbackPointers = pointers(fallback);
    std::vector<char*> environmentPointers = pointers(environment);

    // The intermediate child exits at once and is reaped here; the program it leaves
    // behind belongs to the system's reaper from then on.
    pid_t intermediate = ::fork();
    if (intermediate < 0)
        return;
    if (intermediate == 0) {
        pid_t detached = ::fork();
        // becomeDetached does not return, so only the intermediate child reaches the _exit below,
        // which skips the exit handlers and stream buffers copied from the bridge.
        if (detached == 0)
            becomeDetached(commandPointers.data(), fallbackPointers.data(), environmentPointers.data());
        ::_exit(detached < 0 ? 1 : 0);
    }
    int status = 0;
    // Repeated only when a signal interrupts the wait. The wait is short because the intermediate
    // child does not wait for the program, and its status is not used.
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace vidmira::mcp
