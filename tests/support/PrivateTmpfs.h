#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vidmira::testing {

// A small tmpfs of the test's own, for a disk that really fills up. The calling thread
// first moves into a mount namespace of its own, with every mount private to it, so the
// tmpfs is seen only by it and by the threads and processes it starts from then on, and
// nothing stays mounted after the test process ends. Needs the right to mount (root).
class PrivateTmpfs {
public:
    explicit PrivateTmpfs(std::size_t bytes)
    {
        if (::unshare(CLONE_NEWNS) != 0) {
            unavailable_ = std::string("no mount namespace of our own: ") + std::strerror(errno);
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            unavailable_ = std::string("mounts cannot be made private: ") + std::strerror(errno);
            return;
        }
        std::string pattern = "/tmp/vidmira-tmpfs-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) {
            unavailable_ = std::string("no folder to mount on: ") + std::strerror(errno);
            return;
        }
        path_ = name.data();
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            unavailable_ = std::string("tmpfs cannot be mounted: ") + std::strerror(errno);
            ::rmdir(path_.c_str());
            path_.clear();
            return;
        }
        mounted_ = true;
    }

    ~PrivateTmpfs()
    {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty())
            ::rmdir(path_.c_str());
    }

    PrivateTmpfs(const PrivateTmpfs&) = delete;
    PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

    // Empty when the tmpfs is mounted; otherwise why not, for the test's skip message.
    const std::string& unavailable() const { return unavailable_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string unavailable_;
    bool mounted_ = false;
};

} // namespace vidmira::testing
