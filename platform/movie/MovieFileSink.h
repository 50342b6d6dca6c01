#pragma once

#include "platform/io/FileDescriptor.h"
#include "platform/movie/MovieFileCalls.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vidmira::platform {

// The bytes of one movie file. A movie's index is written last, after all of its pictures,
// so beside the file the sink keeps space on the same file system, in a file without a
// name, large enough for the picture being written when the disk fills up and for that
// index: the kept space is then given back at once, the picture is completed, and the
// movie can still be closed as a playable file of what came before. One thread at a time.
class MovieFileSink {
public:
    // Opens path, which exists, for writing, and keeps kept bytes beside it. Throws
    // MovieError.
    MovieFileSink(const std::string& path, MovieFileCalls& calls, std::int64_t kept);
    ~MovieFileSink();
    MovieFileSink(const MovieFileSink&) = delete;
    MovieFileSink& operator=(const MovieFileSink&) = delete;

    // All of it, or an errno value. On a full disk the kept space is given back and the
    // write goes on; the full disk is still noted as the error that ends the recording.
    int write(const std::uint8_t* data, std::size_t size);
    // As lseek, with SEEK_SET, SEEK_CUR and SEEK_END; minus an errno value on failure.
    std::int64_t seek(std::int64_t offset, int whence);
    std::int64_t size() const;

    // Keeps at least bytes for the movie's ending, asking the disk for more in large
    // steps. A disk that cannot give it is noted as full.
    void keepSpaceFor(std::int64_t bytes);
    std::int64_t keptSpace() const { return kept_; }

    // The errno value of the first failure, 0 while there is none.
    int error() const { return error_; }
    // False once a write could not be made even with the kept space given back: the file
    // lacks bytes the movie points to and cannot be finished.
    bool intact() const { return intact_; }


private:
    void giveBackKeptSpace();
    void note(int error);

    MovieFileCalls& calls_;
    FileDescriptor file_;
    FileDescriptor keptFile_;
    std::int64_t kept_ = 0;
    int error_ = 0;
    bool intact_ = true;
};

} // namespace vidmira::platform
