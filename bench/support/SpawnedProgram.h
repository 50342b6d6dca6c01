#pragma once

#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <unistd.h> // environ
#include <vector>

namespace vidmira::bench {

// What a program's descriptors become before it runs, in the order they are named here.
class ChildDescriptors {
public:
    ChildDescriptors() { posix_spawn_file_actions_init(&actions_); }
    ~ChildDescriptors() { posix_spawn_file_actions_destroy(&actions_); }
    ChildDescriptors(const ChildDescriptors&) = delete;
    ChildDescriptors& operator=(const ChildDescriptors&) = delete;

    ChildDescriptors& open(int descriptor, const std::string& path, int flags, mode_t mode = 0)
    {
        posix_spawn_file_actions_addopen(&actions_, descriptor, path.c_str(), flags, mode);
        return *this;
    }
    ChildDescriptors& move(int from, int to)
    {
        posix_spawn_file_actions_adddup2(&actions_, from, to);
        return *this;
    }
    ChildDescriptors& close(int descriptor)
    {
        posix_spawn_file_actions_addclose(&actions_, descriptor);
        return *this;
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Starts arguments[0], looked up on PATH, with the rest as its arguments. Answers 0 with the
// child's id in `child`, or the error number when it could not be started.
inline int spawnProgram(pid_t& child, const std::vector<std::string>& arguments, const ChildDescriptors& descriptors,
                        char* const* environment = environ)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return posix_spawnp(&child, argv[0], descriptors.actions(), nullptr, argv.data(), environment);
}

} // namespace vidmira::bench
