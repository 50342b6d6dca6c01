#pragma once

#include "platform/video/v4l2/V4l2FormatList.h"
#include "platform/video/v4l2/V4l2System.h"

#include <linux/videodev2.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vidmira::testing {

// Frame sizes and intervals as a driver lists them in its ENUM_FRAMESIZES and
// ENUM_FRAMEINTERVALS answers.
struct FakeIntervals {
    enum class Type { discrete, stepwise, continuous } type = Type::discrete;
    std::vector<platform::v4l2::V4l2Fraction> discrete;
    platform::v4l2::V4l2Fraction min, max, step; // stepwise and continuous
};

struct FakeFrameSize {
    enum class Type { discrete, stepwise, continuous } type = Type::discrete;
    std::uint32_t width = 0, height = 0; // discrete
    std::uint32_t minWidth = 0, maxWidth = 0, stepWidth = 1, minHeight = 0, maxHeight = 0, stepHeight = 1;
    FakeIntervals intervals;
};

struct FakePixelFormat {
    std::uint32_t fourcc = 0; // V4L2's little-endian code
    std::string description;
    bool compressed = false;
    std::vector<FakeFrameSize> sizes;
    platform::v4l2::V4l2Colorimetry colorimetry;
};

// One video node as a driver presents it.
struct FakeNodeTable {
    std::string devNode;
    std::string card;
    std::string driver;
    std::string busInfo;
    std::uint32_t deviceCaps = 0;
    // False: the rate follows the input; G_PARM reports it without V4L2_CAP_TIMEPERFRAME and
    // S_PARM is not implemented (ENOTTY).
    bool timePerFrame = true;
    // False: the driver implements neither G_PARM nor S_PARM (ENOTTY).
    bool streamParameters = true;
    std::vector<FakePixelFormat> formats;
};

// A scripted V4L2 driver behind the system-call boundary: it answers the ioctls the
// capture layer makes from tables of real devices, keeps the format, interval and buffer
// queue state a driver keeps, and lets tests fill buffers, unplug nodes and make a node
// busy as if another program streamed from it.
//
// Its descriptors are real ones, one end of a socket pair each, so that their owners in
// the layer close them as any descriptor; the driver sees a close when it finds the
// other end hung up, which it looks for before it answers anything.
class FakeV4l2System final : public platform::v4l2::V4l2System {
public:
    FakeV4l2System();
    ~FakeV4l2System() override;

    void addNode(const FakeNodeTable& table);
    // The node disappears: open fails with ENOENT, calls on open descriptors with ENODEV and
    // a waiting poll reports a hang-up.
    void unplug(const std::string& devNode);
    // Another program holds the node: format changes and buffer requests fail with EBUSY.
    void setHeldElsewhere(const std::string& devNode, bool held);
    // REQBUFS grants this many buffers whatever is asked, as drivers with their own minimum
    // or maximum do; 0 grants what is asked, up to 8.
    void setGrantedBuffers(const std::string& devNode, std::uint32_t count);
    // open() fails with this errno (EACCES: the user is not in the video group); 0 clears it.
    void setOpenError(const std::string& devNode, int error);
    // The stream breaks as a failing device's does: poll reports an error condition and
    // DQBUF fails with this errno (EIO); 0 mends it.
    void failStreaming(const std::string& devNode, int error);

    // Fills the next queued buffer with bytes (a frame from the device). False when the
    // driver has no queued buffer (the frame is lost, as a driver drops it).
    bool pushFrame(const std::string& devNode, const std::vector<std::uint8_t>& bytes, bool errorFlag = false);

    // The ioctl names this node was sent, in order, since the last call ("S_FMT", ...).
    std::vector<std::string> takeCalls(const std::string& devNode);
    bool isStreaming(const std::string& devNode) const;
    // The format and interval the driver holds now.
    v4l2_pix_format currentFormat(const std::string& devNode) const;
    platform::v4l2::V4l2Fraction currentInterval(const std::string& devNode) const;
    int openDescriptors(const std::string& devNode) const;
    int mappedBuffers() const;

    // V4l2System
    Opened open(const std::string& path) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    void* mmap(int fd, std::size_t length, std::int64_t offset, int* error) override;
    int munmap(void* address, std::size_t length) override;
    Opened openWakeup() override;
    void signalWakeup(int wakeFd) override;
    void clearWakeup(int wakeFd) override;
    PollResult poll(int fd, int wakeFd, int timeoutMs) override;

private:
    struct Node;
    struct Buffer {
        std::vector<std::uint8_t> memory;
        std::uint32_t bytesUsed = 0;
        bool error = false;
        enum class State { dequeued, queued, done } state = State::dequeued;
        std::uint64_t sequence = 0;
    };

    struct Descriptor {
        Node* node = nullptr; // nullptr: a wake-up object
        platform::FileDescriptor driverEnd;
        bool woken = false;
    };

    Opened openDescriptor(Node* node);
    // Runs the close of every descriptor whose owner closed it since the last look.
    void reapClosedLocked() const;
    void closedLocked(int fd, Node& node) const;
    Node* nodeForFd(int fd);
    int handle(Node& node, int fd, unsigned long request, void* argument);
    bool fit(const Node& node, v4l2_pix_format& format) const;
    platform::v4l2::V4l2Fraction nearestInterval(const Node& node, platform::v4l2::V4l2Fraction wanted) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::unique_ptr<Node>> nodes_;
    std::vector<std::unique_ptr<Node>> unplugged_;
    mutable std::map<int, Descriptor> descriptors_;
    int mapped_ = 0;
};

} // namespace vidmira::testing
