#pragma once

#include "platform/io/FileDescriptor.h"
#include "platform/video/CaptureDevice.h"
#include "platform/video/v4l2/V4l2CaptureFormat.h"
#include "platform/video/v4l2/V4l2NodeProbe.h"
#include "platform/video/v4l2/V4l2Stream.h"
#include "platform/video/v4l2/VideoNodeRecord.h"
#include "platform/dispatch/Mutex.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace vidmira::platform::v4l2 {

class V4l2System;

// One V4L2 capture node as a capture device.
//
// Configuration goes to the driver when the outermost configuration lock is released, all
// at once: a new format (S_FMT) and frame interval (S_PARM), each read back as the driver
// granted it. A node that streams cannot change either, so the stream is stopped, the
// values set and the stream restarted, on the calling (capture-session) queue.
//
// uvcvideo lets only one open descriptor change the format: the first that does holds the
// node until it is closed. So configuration uses the descriptor of an open input when there
// is one, and otherwise a descriptor opened for the lock alone, closed again at unlock.
class V4l2CaptureDevice final : public CaptureDevice, public std::enable_shared_from_this<V4l2CaptureDevice> {
public:
    // Opens the node briefly to read its formats and the format and interval it holds.
    V4l2CaptureDevice(V4l2System& system, VideoNodeRecord node, V4l2NodeInfo info);
    ~V4l2CaptureDevice() override;

    std::string uniqueID() const override { return uniqueID_; }
    std::string localizedName() const override;
    std::string manufacturer() const override { return node_.vendorName; }
    std::string modelID() const override;
    std::uint32_t transportType() const override;
    bool hasMediaType(MediaType type) const override { return type == MediaType::video; }

    std::vector<CaptureFormatPtr> formats() const override;

    std::optional<CaptureError> lockForConfiguration() override;
    void unlockForConfiguration() override;

    CaptureFormatPtr activeFormat() const override;
    void setActiveFormat(CaptureFormatPtr format) override;
    MediaDuration activeMinFrameDuration() const override;
    void setActiveMinFrameDuration(MediaDuration duration) override;
    MediaDuration activeMaxFrameDuration() const override;
    void setActiveMaxFrameDuration(MediaDuration duration) override;
    CaptureColorSpace activeColorSpace() const override;
    void setActiveColorSpace(CaptureColorSpace space) override;

    CaptureResult<std::shared_ptr<CaptureInput>> makeInput() override;

    // --- For the layer's session, input and system ----------------------------------------
    const VideoNodeRecord& node() const { return node_; }
    bool isConnected() const;
    // The node is gone: streaming stops and every later request fails as disconnected.
    void markDisconnected();

    // Streams from an input's descriptor into sink: 0, or -errno. onEnd hears, on the reader
    // thread, of a stream that ends without stopStreaming.
    int startStreaming(int fd, V4l2Stream::FrameSink sink, V4l2Stream::EndHandler onEnd = nullptr);
    void stopStreaming(int fd);
    bool isStreaming() const;
    // An input's descriptor closes: streaming from it ends first.
    void inputClosed(int fd);

    // Buffers dropped as corrupt since the device was found.
    std::uint64_t corruptFrames() const;

private:
    int configurationFdLocked() const;
    void readDriverStateLocked(int fd);
    void enumerateFormatsLocked(int fd) const;
    V4l2CaptureFormatPtr formatMatchingLocked(std::uint32_t pixelFormat, std::uint32_t width,
                                              std::uint32_t height) const;
    void applyPendingLocked();
    int startStreamLocked();
    void stopStreamLocked();

    V4l2System& system_;
    const VideoNodeRecord node_;
    const V4l2NodeInfo info_;
    const std::string uniqueID_;

    // Taken by the session and the system while they hold their own.
    mutable threading::Mutex mutex_{"V4l2CaptureDevice.mutex", "V4l2CaptureSession.mutex V4l2CaptureSystem.mutex"};
    bool connected_ = true;
    mutable std::vector<V4l2CaptureFormatPtr> formats_;
    V4l2CaptureFormatPtr active_;
    V4l2Fraction interval_{0, 1};
    CaptureColorSpace colorSpace_ = CaptureColorSpace::sRGB;

    int lockDepth_ = 0;
    // The lock's own descriptor, while no input or stream holds the node.
    FileDescriptor controlFd_;
    V4l2CaptureFormatPtr pendingFormat_;
    std::optional<V4l2Fraction> pendingInterval_;

    std::set<int> inputFds_;
    int streamFd_ = -1;
    std::unique_ptr<V4l2Stream> stream_;
    V4l2Stream::FrameSink sink_;
    V4l2Stream::EndHandler onEnd_;
    std::uint64_t corruptOfEarlierStreams_ = 0;
};

using V4l2CaptureDevicePtr = std::shared_ptr<V4l2CaptureDevice>;

} // namespace vidmira::platform::v4l2
