#pragma once

#include <cstddef>
#include <utility>

namespace vidmira::platform::v4l2 {

class V4l2System;

// One driver buffer mapped into memory through the system-call boundary; unmapped on
// every way out.
class BufferMapping {
public:
    BufferMapping(V4l2System& system, void* address, std::size_t length)
        : system_(&system), address_(address), length_(length)
    {
    }
    ~BufferMapping() { reset(); }

    BufferMapping(BufferMapping&& other) noexcept
        : system_(other.system_), address_(std::exchange(other.address_, nullptr)), length_(other.length_)
    {
    }
    BufferMapping& operator=(BufferMapping&& other) noexcept
    {
        if (this != &other) {
            reset();
            system_ = other.system_;
            address_ = std::exchange(other.address_, nullptr);
            length_ = other.length_;
        }
        return *this;
    }
    BufferMapping(const BufferMapping&) = delete;
    BufferMapping& operator=(const BufferMapping&) = delete;

    const void* address() const { return address_; }
    std::size_t length() const { return length_; }

private:
    void reset();

    V4l2System* system_;
    void* address_;
    std::size_t length_;
};

} // namespace vidmira::platform::v4l2
