#pragma once

#include "ui/MenuItem.h"

namespace vidmira::ui {

// The published state the Edit menu is a function of.
struct EditMenuState {
    bool isTextSelectionActive = false;
    bool hasSelectedDisplayText = false;
    bool mirakeyReady = false;
    bool isTypingClipboard = false;
    bool isRecording = false;
    bool isTextLogging = false;
    bool hasCaptureArea = false;
};

// What the Edit menu's commands ask of the capture engine, the display and the dongle.
class EditMenuActions {
public:
    virtual ~EditMenuActions() = default;
    // True only when non-empty selected text went to the clipboard.
    virtual bool copySelectedDisplayText() = 0;
    virtual void captureAndCopyScreenshot() = 0;
    virtual void captureAndCopyText() = 0;
    // Opens the text-selection tool, or closes it while it is open.
    virtual void toggleTextSelection() = 0;
    virtual void typeClipboardPlainText() = 0;
    virtual void captureAndSaveScreenshot() = 0;
    virtual void toggleRecording() = 0;
    virtual void toggleTextLogging() = 0;
    virtual void setCaptureArea() = 0;
    virtual void clearCaptureArea() = 0;
};

// The Edit menu, top to bottom: the copy, text-selection, paste and save commands, then
// recording and the text log, then the capture area. The paste command keeps its place
// while hidden. The actions must outlive the items.
MenuItems editMenuItems(const EditMenuState& state, EditMenuActions& actions);

} // namespace vidmira::ui
