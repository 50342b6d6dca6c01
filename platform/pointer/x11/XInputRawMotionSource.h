#pragma once

#include "platform/io/FileDescriptor.h"
#include "platform/pointer/RawMotionSource.h"

#include <thread>

namespace vidmira::platform {

// Raw motion of the X server's relative pointing devices through XInput2 raw events, read on
// a connection of its own so that Qt's event loop never sees them. Absolute devices (tablets,
// touch screens, synthetic pointers) are skipped: their raw values are positions, not motion.
class XInputRawMotionSource final : public RawMotionSource {
public:
    XInputRawMotionSource() = default;
    ~XInputRawMotionSource() override;

    bool start(Handler handler) override;
    void stop() override;

private:
    void run(Handler handler);

    void* display_ = nullptr; // Display*
    int opcode_ = 0;
    FileDescriptor wakeFd_; // an eventfd that ends the reading thread
    std::thread reader_;
};

} // namespace vidmira::platform
