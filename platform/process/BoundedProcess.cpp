#include "platform/process/BoundedProcess.h"

#include "platform/io/FileDescriptor.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vidmira::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How often the child's memory is looked at while it runs.
constexpr int memoryCheckMilliseconds = 10;

std::string errorText(int error)
{
    return std::strerror(error);
}

// The child's resident memory in bytes, from /proc; -1 when it cannot be read.
std::int64_t residentBytes(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/statm";
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return -1;
    char text[128] = {};
    const ssize_t got = ::read(file.get(), text, sizeof text - 1);
    if (got <= 0)
        return -1;
    long long size = 0;
    long long resident = 0;
    if (std::sscanf(text, "%lld %lld", &size, &resident) != 2)
        return -1;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The input as a file in memory, so that the child reads it at its own pace and no pipe
// can fill up between the two.
FileDescriptor inputFile(const std::string& input)
{
    FileDescriptor file(::memfd_create("helper-input", MFD_CLOEXEC));
    if (!file.valid())
        return file;
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t put = ::write(file.get(), input.data() + written, input.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return FileDescriptor();
        written += std::size_t(put);
    }
    if (::lseek(file.get(), 0, SEEK_SET) != 0)
        return FileDescriptor();
    return file;
}

ProcessRun notStarted(std::string why)
{
    ProcessRun run;
    run.end = ProcessRun::End::notStarted;
    run.failure = std::move(why);
    return run;
}

// Kills the child and reaps it; SIGKILL cannot be caught, so the wait ends at once.
void killAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

ProcessRun runBoundedProcess(const ProcessRequest& request, const ProcessLimits& limits,
                             const std::atomic<bool>& stop)
{
    FileDescriptor input = inputFile(request.input);
    if (!input.valid())
        return notStarted("its input could not be prepared: " + errorText(errno));
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return notStarted("no pipe could be made: " + errorText(errno));
    FileDescriptor outputRead(pipeEnds[0]);
    FileDescriptor outputWrite(pipeEnds[1]);

    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : request.environment)
            replaced = replaced || text.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            environment.push_back(text);
    }
    for (const auto& [name, value] : request.environment)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argumentTexts{request.program};
    argumentTexts.insert(argumentTexts.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentTexts)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Its own process group: nothing sent to ours (a terminal's Ctrl+C) reaches it
    // half-way, and it cannot signal us as a group.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return notStarted(errorText(spawned));
    outputWrite.reset();
    input.reset();

    ProcessRun run;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.seconds));
    const auto ending = [&run](ProcessRun::End end) {
        run.end = end;
        return run;
    };
    std::optional<int> reaped;
    bool outputOpen = true;
    for (;;) {
        if (stop.load() || Clock::now() >= deadline) {
            if (!reaped)
                killAndReap(pid);
            return ending(stop.load() ? ProcessRun::End::stopped : ProcessRun::End::timedOut);
        }
        if (!reaped) {
            if (residentBytes(pid) > limits.residentBytes) {
                killAndReap(pid);
                return ending(ProcessRun::End::memoryExceeded);
            }
            int status = 0;
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid)
                reaped = status;
            else if (ended < 0 && errno != EINTR) {
                run.failure = "it could not be waited for: " + errorText(errno);
                killAndReap(pid);
                return ending(ProcessRun::End::notStarted);
            }
        }
        // Done once it has ended and everything it wrote has been read.
        if (reaped && !outputOpen) {
            run.code = WIFEXITED(*reaped) ? WEXITSTATUS(*reaped) : WTERMSIG(*reaped);
            return ending(WIFEXITED(*reaped) ? ProcessRun::End::exited : ProcessRun::End::signalled);
        }
        if (!outputOpen) {
            ::poll(nullptr, 0, memoryCheckMilliseconds);
            continue;
        }
        pollfd readable{outputRead.get(), POLLIN, 0};
        if (::poll(&readable, 1, memoryCheckMilliseconds) <= 0)
            continue;
        char piece[4096];
        const ssize_t got = ::read(outputRead.get(), piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            outputOpen = false;
            continue;
        }
        const std::size_t room = limits.outputBytes - std::min(limits.outputBytes, run.output.size());
        run.output.append(piece, std::min(room, std::size_t(got)));
    }
}

} // namespace vidmira::platform
