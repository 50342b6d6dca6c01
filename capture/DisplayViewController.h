#pragma once

#include "capture/VideoColorMetadata.h"
#include "platform/video/VideoFrame.h"

#include <QString>

namespace vidmira {

// What the capture controller needs of the display's main view controller. The display
// implements it; the controller holds it weakly.
class DisplayViewController {
public:
    virtual ~DisplayViewController() = default;

    // Video-output queue, every delivered frame; must not wait for the main thread.
    virtual void displayVideoFrame(const platform::FramePtr& frame, const VideoColorMetadata& colorMetadata) = 0;
    // Main thread: shows text over the bottom of the video for duration seconds.
    virtual void showTransientMessage(const QString& text, double duration) = 0;
    // Main thread, once, during termination.
    virtual void prepareForTermination() = 0;
    // Main thread: lays the interactive capture-area selection over the picture.
    virtual void startCropSelection() = 0;
    // Main thread: clears the capture area and removes its outline from the picture.
    virtual void clearCropSelection() = 0;
};

} // namespace vidmira
