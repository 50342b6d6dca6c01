#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vidmira::bench {

// vidmira-mcp as an MCP client runs it: a child process with pipes for its standard streams.
class BridgeProcess {
public:
    BridgeProcess(const std::string& program, const std::string& home)
    {
        int input[2], output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            std::exit(1);
        std::string homeVariable = "HOME=" + home;
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        char* envp[] = {homeVariable.data(), nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        toBridge_ = input[1];
        fromBridge_ = output[0];
    }

    ~BridgeProcess()
    {
        ::close(toBridge_);
        ::waitpid(pid_, nullptr, 0);
        ::close(fromBridge_);
    }

    std::string exchange(const std::string& line)
    {
        if (::write(toBridge_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            std::exit(1);
        for (;;) {
            auto feed = buffer_.find('\n');
            if (feed != std::string::npos) {
                std::string answer = buffer_.substr(0, feed);
                buffer_.erase(0, feed + 1);
                return answer;
            }
            char chunk[65536];
            ssize_t count = ::read(fromBridge_, chunk, sizeof chunk);
            if (count <= 0)
                std::exit(1);
            buffer_.append(chunk, static_cast<std::size_t>(count));
        }
    }

private:
    pid_t pid_ = -1;
    int toBridge_ = -1;
    int fromBridge_ = -1;
    std::string buffer_;
};

} // namespace vidmira::bench
