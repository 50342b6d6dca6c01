#include "ui/EditMenuModel.h"

namespace vidmira::ui {

namespace {

MenuItem command(QString id, QString title, QKeySequence shortcut, std::function<void(bool)> action)
{
    return {.kind = MenuItem::Kind::action, .title = std::move(title), .id = std::move(id),
            .shortcut = std::move(shortcut), .action = std::move(action)};
}

} // namespace

MenuItems editMenuItems(const EditMenuState& state, EditMenuActions& actions)
{
    const QString copySelected = QStringLiteral("Copy Selected Text");
    MenuItems items;
    // Both copy commands copy the selected text when there is some, and fall back to
    // their own kind of copy only when nothing was copied.
    MenuItem copyFrame = command(QStringLiteral("copyFrame"),
                                 state.isTextSelectionActive ? copySelected : QStringLiteral("Copy Frame"),
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [&actions](bool) {
                                     if (!actions.copySelectedDisplayText())
                                         actions.captureAndCopyScreenshot();
                                 });
    copyFrame.enabled = !(state.isTextSelectionActive && !state.hasSelectedDisplayText);
    items.push_back(std::move(copyFrame));
    items.push_back(command(QStringLiteral("copyText"),
                            state.hasSelectedDisplayText ? copySelected : QStringLiteral("Copy Text"),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [&actions](bool) {
                                if (!actions.copySelectedDisplayText())
                                    actions.captureAndCopyText();
                            }));
    items.push_back(command(QStringLiteral("selectText"),
                            state.isTextSelectionActive ? QStringLiteral("Cancel Text Selection")
                                                        : QStringLiteral("Select Text"),
                            QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_T),
                            [&actions](bool) { actions.toggleTextSelection(); }));
    MenuItem paste = command(QStringLiteral("pasteToMirakey"),
                             state.isTypingClipboard ? QStringLiteral("Pasting Text to Mirakey...")
                                                     : QStringLiteral("Paste Text to Mirakey"),
                             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V),
                             [&actions](bool) { actions.typeClipboardPlainText(); });
    paste.visible = state.mirakeyReady;
    paste.enabled = !state.isTypingClipboard;
    items.push_back(std::move(paste));
    items.push_back(command(QStringLiteral("savePhoto"), QStringLiteral("Save Photo"),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                            [&actions](bool) { actions.captureAndSaveScreenshot(); }));
    items.push_back(MenuItem::separator());
    items.push_back(command(QStringLiteral("videoCapture"),
                            state.isRecording ? QStringLiteral("Stop Video Capture") : QStringLiteral("Start Video Capture"),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [&actions](bool) { actions.toggleRecording(); }));
    items.push_back(command(QStringLiteral("textLogging"),
                            state.isTextLogging ? QStringLiteral("Stop Text Logging") : QStringLiteral("Start Text Logging"),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), [&actions](bool) { actions.toggleTextLogging(); }));
    items.push_back(MenuItem::separator());
    items.push_back(command(QStringLiteral("setCaptureArea"), QStringLiteral("Set Capture Area"),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), [&actions](bool) { actions.setCaptureArea(); }));
    MenuItem clear = command(QStringLiteral("clearCaptureArea"), QStringLiteral("Clear Capture Area"), QKeySequence(),
                             [&actions](bool) { actions.clearCaptureArea(); });
    clear.enabled = state.hasCaptureArea;
    items.push_back(std::move(clear));
    return items;
}

} // namespace vidmira::ui
