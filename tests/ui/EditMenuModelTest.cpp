#include "ui/EditMenuModel.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace vidmira::ui {
namespace {

struct RecordedEditActions : EditMenuActions {
    bool selectedTextCopies = false;
    std::vector<QString> calls;
    bool copySelectedDisplayText() override
    {
        calls.push_back("copy selected");
        return selectedTextCopies;
    }
    void captureAndCopyScreenshot() override { calls.push_back("copy frame"); }
    void captureAndCopyText() override { calls.push_back("copy text"); }
    void toggleTextSelection() override { calls.push_back("selection"); }
    void typeClipboardPlainText() override { calls.push_back("paste"); }
    void captureAndSaveScreenshot() override { calls.push_back("save"); }
    void toggleRecording() override { calls.push_back("recording"); }
    void toggleTextLogging() override { calls.push_back("text log"); }
    void setCaptureArea() override { calls.push_back("set area"); }
    void clearCaptureArea() override { calls.push_back("clear area"); }
};

QStringList titles(const MenuItems& items)
{
    QStringList out;
    for (const MenuItem& item : items)
        out << (item.kind == MenuItem::Kind::separator ? QStringLiteral("---") : item.title);
    return out;
}

TEST(EditMenuModel, ItemsInOrderWithTheirShortcuts)
{
    RecordedEditActions actions;
    const MenuItems items = editMenuItems({.mirakeyReady = true}, actions);
    EXPECT_EQ(titles(items), (QStringList{"Copy Frame", "Copy Text", "Select Text", "Paste Text to Mirakey", "Save Photo",
                                          "---", "Start Video Capture", "Start Text Logging", "---",
                                          "Set Capture Area", "Clear Capture Area"}));
    // Command is Ctrl, Option is Alt, and an upper-case key character also needs Shift.
    const QKeySequence shortcuts[] = {
        QKeySequence("Ctrl+Shift+C"), QKeySequence("Ctrl+Shift+T"), QKeySequence("Ctrl+Alt+Shift+T"),
        QKeySequence("Ctrl+Alt+V"), QKeySequence("Ctrl+Shift+S"), QKeySequence(),
        QKeySequence("Ctrl+Shift+R"), QKeySequence("Ctrl+Shift+L"), QKeySequence(),
        QKeySequence("Ctrl+Shift+M"), QKeySequence()};
    ASSERT_EQ(items.size(), std::size(shortcuts));
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].shortcut, shortcuts[i]) << items[i].title.toStdString();
}

TEST(EditMenuModel, TitlesEnabledAndShownFollowThePublishedState)
{
    struct Case {
        const char* what;
        EditMenuState state;
        QStringList changed; // titles of entries 1, 2, 3, 4, 7, 8
        bool copyFrameEnabled, pasteShown, pasteEnabled, clearEnabled;
    };
    const Case cases[] = {
        {"idle", {}, {"Copy Frame", "Copy Text", "Select Text", "Paste Text to Mirakey", "Start Video Capture",
                      "Start Text Logging"}, true, false, true, false},
        {"tool open, nothing selected", {.isTextSelectionActive = true},
         {"Copy Selected Text", "Copy Text", "Cancel Text Selection", "Paste Text to Mirakey", "Start Video Capture",
          "Start Text Logging"}, false, false, true, false},
        {"tool open, text selected", {.isTextSelectionActive = true, .hasSelectedDisplayText = true},
         {"Copy Selected Text", "Copy Selected Text", "Cancel Text Selection", "Paste Text to Mirakey",
          "Start Video Capture", "Start Text Logging"}, true, false, true, false},
        {"selected text with the tool closed", {.hasSelectedDisplayText = true},
         {"Copy Frame", "Copy Selected Text", "Select Text", "Paste Text to Mirakey", "Start Video Capture",
          "Start Text Logging"}, true, false, true, false},
        {"dongle ready, typing, recording, logging, area set",
         {.mirakeyReady = true, .isTypingClipboard = true, .isRecording = true, .isTextLogging = true,
          .hasCaptureArea = true},
         {"Copy Frame", "Copy Text", "Select Text", "Pasting Text to Mirakey...", "Stop Video Capture",
          "Stop Text Logging"}, true, true, false, true},
    };
    for (const Case& c : cases) {
        RecordedEditActions actions;
        const MenuItems items = editMenuItems(c.state, actions);
        const QStringList changed{items[0].title, items[1].title, items[2].title,
                                  items[3].title, items[6].title, items[7].title};
        EXPECT_EQ(changed, c.changed) << c.what;
        EXPECT_EQ(items[0].enabled, c.copyFrameEnabled) << c.what;
        EXPECT_EQ(items[3].visible, c.pasteShown) << c.what;
        EXPECT_EQ(items[3].enabled, c.pasteEnabled) << c.what;
        EXPECT_EQ(items[10].enabled, c.clearEnabled) << c.what;
        for (std::size_t i : {1u, 2u, 4u, 6u, 7u, 9u})
            EXPECT_TRUE(items[i].enabled && items[i].visible) << c.what << " " << i;
    }
}

TEST(EditMenuModel, CopyCommandsFallBackOnlyWhenNoSelectedTextWasCopied)
{
    for (const bool copied : {false, true}) {
        RecordedEditActions actions;
        actions.selectedTextCopies = copied;
        const MenuItems items = editMenuItems({}, actions);
        items[0].action(true);
        items[1].action(true);
        const std::vector<QString> expected = copied
            ? std::vector<QString>{"copy selected", "copy selected"}
            : std::vector<QString>{"copy selected", "copy frame", "copy selected", "copy text"};
        EXPECT_EQ(actions.calls, expected) << copied;
    }
}

TEST(EditMenuModel, EachOtherCommandCallsItsOperation)
{
    RecordedEditActions actions;
    const MenuItems items = editMenuItems({.mirakeyReady = true, .hasCaptureArea = true}, actions);
    for (std::size_t i : {2u, 3u, 4u, 6u, 7u, 9u, 10u})
        items[i].action(true);
    EXPECT_EQ(actions.calls, (std::vector<QString>{"selection", "paste", "save", "recording", "text log", "set area",
                                                   "clear area"}));
}

} // namespace
} // namespace vidmira::ui
